// Where the built and the installed application find their parts, and its icon.
#include "app/install_layout.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// bin/ and the installed resources under one prefix, as cmake --install lays them out.
TEST(InstallLayoutTest, ResourcesBesideTheExecutableElseWhereTheyAreInstalled) {
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    const QString bin = prefix.path() + "/bin";
    const QString installed = QDir::cleanPath(bin + "/" + TOVALINE_RESOURCES_FROM_BINDIR);
    ASSERT_TRUE(installed.startsWith(prefix.path() + "/"));
    ASSERT_TRUE(QDir().mkpath(bin));
    EXPECT_EQ(resourceFolder(bin), bin + "/resources") << "neither exists: the built place";

    ASSERT_TRUE(QDir().mkpath(installed));
    EXPECT_EQ(resourceFolder(bin), installed);
    EXPECT_EQ(resourceFolder(bin + "/"), installed);

    ASSERT_TRUE(QDir().mkpath(bin + "/resources"));
    EXPECT_EQ(resourceFolder(bin), bin + "/resources") << "a build tree";
}

TEST(InstallLayoutTest, TheIconIsBuiltInAtEverySize) {
    EXPECT_EQ(desktopId(), "io.github.tovaline.Tovaline");
    const QIcon icon = applicationIcon();
    ASSERT_FALSE(icon.isNull());
    for (const int size : {16, 32, 48, 256})
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
}

} // namespace
