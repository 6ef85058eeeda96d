/*
 * Checks MediaFile's path splitting and its key lookup. parseFilePath keeps the path whole, then
 * splits an absolute path after its last slash, so the folder keeps its trailing slash and any
 * doubled slash, and a path ending in a slash has an empty name. valueForKey reads a field by its
 * key's name and gives an empty string for unset fields and for unknown keys.
 */
#include "filelist/MediaFile.h"

#include <gtest/gtest.h>

namespace {

struct PathCase {
    const char *path;
    const char *fileName;
    const char *partPath;
};

class ParseFilePath : public ::testing::TestWithParam<PathCase> {};

TEST_P(ParseFilePath, SplitsNameAndFolder) {
    const PathCase c = GetParam();
    MediaFile f;
    f.parseFilePath(c.path);
    EXPECT_EQ(f.fullPath(), QString(c.path));
    EXPECT_EQ(f.fileName(), QString(c.fileName));
    EXPECT_EQ(f.partPath(), QString(c.partPath));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ParseFilePath,
    ::testing::Values(PathCase{"/Users/ann/Movies/clip01.mpg", "clip01.mpg", "/Users/ann/Movies/"},
                      PathCase{"/clip.vob", "clip.vob", "/"},
                      PathCase{"/Users//clip.mpg", "clip.mpg", "/Users//"},
                      PathCase{"/Users/ann/", "", "/Users/ann/"},
                      PathCase{"clip.mpg", "clip.mpg", ""},
                      PathCase{"dir/clip.mpg", "clip.mpg", "/"},
                      PathCase{"/home/me/my clip (1).mpg", "my clip (1).mpg", "/home/me/"}));

TEST(MediaFile, KeysNameTheFields) {
    MediaFile f;
    for (const char *key :
         {"fileName", "duration", "targetFormat", "status", "fullPath", "partPath"})
        EXPECT_TRUE(f.valueForKey(key).isEmpty()) << key;

    f.setDuration("00:03:27");
    // Setting the duration from its own getter must leave it as it was.
    f.setDuration(f.duration());
    EXPECT_EQ(f.valueForKey("duration"), "00:03:27");

    f.setStatus("Ready");
    f.setTargetFormat("mp4");
    EXPECT_EQ(f.valueForKey("status"), "Ready");
    EXPECT_EQ(f.valueForKey("targetFormat"), "mp4");
    EXPECT_TRUE(f.valueForKey("nonsense").isEmpty());
}

} // namespace
