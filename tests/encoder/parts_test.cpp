// The part files of a split conversion: made, reached, and gone with their descriptors.

#include "encoder/parts.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

using namespace tovenc;

// Each part is open, reachable through its descriptor's name, and nameless from the start:
// nothing is left in the folder, and closing the parts frees them.
TEST(EncoderParts, PartsLiveOnlyAsLongAsTheirDescriptors) {
    QTemporaryDir dir;
    const std::string output = QDir(dir.path()).filePath("clip.mp4").toStdString();
    std::vector<int> seen;
    {
        PartFiles parts(output);
        EXPECT_EQ(parts.fd(kPictureSlot), -1);
        ASSERT_TRUE(parts.make(kPictureSlot, "video"));
        ASSERT_TRUE(parts.make(kSoundSlot, "audio"));
        const int picture = parts.fd(kPictureSlot);
        EXPECT_TRUE(parts.make(kPictureSlot, "video")) << "made once";
        EXPECT_EQ(parts.fd(kPictureSlot), picture);
        EXPECT_EQ(parts.fd(kSecondPictureSlot), -1);
        for (const int slot : {kPictureSlot, kSoundSlot}) {
            const int fd = parts.fd(slot);
            seen.push_back(fd);
            const std::string name = "/proc/self/fd/" + std::to_string(fd);
            const int again = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(again, 0);
            EXPECT_EQ(::write(again, "abc", 3), 3);
            ::close(again);
            EXPECT_EQ(::lseek(fd, 0, SEEK_END), 3) << "written through the name, in the part";
        }
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
    for (const int fd : seen)
        EXPECT_LT(::fcntl(fd, F_GETFD), 0) << "still open: " << fd;

    // A folder that cannot be written gives no parts.
    PartFiles nowhere("/proc/clip.mp4");
    EXPECT_FALSE(nowhere.make(kPictureSlot, "video"));
    EXPECT_EQ(nowhere.fd(kPictureSlot), -1);
}
