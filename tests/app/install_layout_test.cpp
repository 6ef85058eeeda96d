// Where the built and the installed application find their parts, and its icon.
#include "app/install_layout.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// bin/ with the installed encoder and user guide under one prefix, as cmake --install lays
// them out; a build tree has both in resources/ beside the executable.
TEST(InstallLayoutTest, PartsBesideTheExecutableElseWhereTheyAreInstalled) {
    const struct {
        const char *part;
        QString (*folder)(const QString &);
        const char *beside;
        const char *fromBinDir;
    } parts[] = {
        {"encoder", resourceFolder, "resources", TOVALINE_LIBEXEC_FROM_BINDIR},
        {"user guide", helpFolder, "resources/help", TOVALINE_HELP_FROM_BINDIR},
    };
    for (const auto &p : parts) {
        SCOPED_TRACE(p.part);
        QTemporaryDir prefix;
        ASSERT_TRUE(prefix.isValid());
        const QString bin = prefix.path() + "/bin";
        const QString built = bin + "/" + p.beside;
        const QString installed = QDir::cleanPath(bin + "/" + p.fromBinDir);
        ASSERT_TRUE(installed.startsWith(prefix.path() + "/"));
        ASSERT_FALSE(installed.startsWith(bin + "/")) << "installed apart from the executable";
        ASSERT_TRUE(QDir().mkpath(bin));
        EXPECT_EQ(p.folder(bin), built) << "neither exists: the built place";

        ASSERT_TRUE(QDir().mkpath(installed));
        EXPECT_EQ(p.folder(bin), installed);
        EXPECT_EQ(p.folder(bin + "/"), installed);

        ASSERT_TRUE(QDir().mkpath(built));
        EXPECT_EQ(p.folder(bin), built) << "a build tree";
    }
}

TEST(InstallLayoutTest, TheIconIsBuiltInAtEverySize) {
    EXPECT_EQ(desktopId(), "io.github.tovaline.Tovaline");
    const QIcon icon = applicationIcon();
    ASSERT_FALSE(icon.isNull());
    for (const int size : {16, 32, 48, 256})
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
}

} // namespace
