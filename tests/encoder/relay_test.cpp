// The relay's merge of the tools' progress into the one the application reads.

#include "encoder/relay.h"
#include "encoder/stop.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tovenc;

// mergeProgress is given 25.0 frames per second and the sides' blocks; the tests show the merged
// time follows the side that is further behind, sizes add up, and finished halves add their frames
// and times.
TEST(EncoderRelay, ProgressShowsTheSlowerOfPictureAndSound) {
    // Seconds are turned into microseconds for outTimeUs, so 2.0 becomes 2,000,000.
    const auto block = [](std::int64_t frame, double seconds, std::int64_t size, bool end = false) {
        ProgressBlock b;
        b.frame = frame;
        b.outTimeUs = static_cast<std::int64_t>(seconds * 1e6);
        b.totalSize = size;
        b.end = end;
        return b;
    };
    const struct {
        const char *name;
        std::vector<SideProgress> sides;
        std::int64_t frame;
        double seconds;
        std::int64_t size;
        bool end;
    } cases[] = {
        {"one tool", {{kPictureSlot, block(50, 2.0, 10), false}}, 50, 2.0, 10, false},
        {"the sound behind",
         {{kPictureSlot, block(100, 4.0, 10), false}, {kSoundSlot, block(0, 1.0, 5), false}},
         25,
         1.0,
         15,
         false},
        {"the picture behind",
         {{kPictureSlot, block(25, 1.0, 10), false}, {kSoundSlot, block(0, 3.0, 5), false}},
         25,
         1.0,
         15,
         false},
        {"the sound done",
         {{kPictureSlot, block(50, 2.0, 10), false}, {kSoundSlot, block(0, 9.0, 5, true), true}},
         50,
         2.0,
         15,
         false},
        {"halves added up",
         {{kPictureSlot, block(250, 10.0, 10, true), true},
          {kSoundSlot, block(0, 20.0, 5, true), true},
          {kSecondPictureSlot, block(50, 2.0, 3), false}},
         300,
         12.0,
         18,
         false},
        {"all ended",
         {{kPictureSlot, block(250, 10.0, 10, true), true},
          {kSoundSlot, block(0, 20.0, 5, true), true},
          {kSecondPictureSlot, block(250, 10.0, 3, true), true}},
         500,
         20.0,
         18,
         true},
        {"nothing yet",
         {{kPictureSlot, std::nullopt, false}, {kSoundSlot, std::nullopt, false}},
         0,
         0.0,
         0,
         false},
    };
    // "the sound behind": picture at 4.0 s, sound at 1.0 s, so the merged time is 1.0 s, the frame
    // is 1.0 × 25 = 25, and the size is 10 + 5 = 15; in "the sound done" an ended sound at 9.0 s
    // no longer holds it back.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ProgressBlock merged = mergeProgress(c.sides, 25.0);
        // value_or(-1) makes a missing field fail, and "nothing yet" expects 0 for each, so the
        // merge fills every field even with no blocks; "halves added up" gives 250 + 50 = 300
        // frames and 10 + 2 = 12 s.
        EXPECT_EQ(merged.frame.value_or(-1), c.frame);
        EXPECT_EQ(merged.outTimeUs.value_or(-1), static_cast<std::int64_t>(c.seconds * 1e6));
        EXPECT_EQ(merged.totalSize.value_or(-1), c.size);
        EXPECT_EQ(merged.end, c.end);
    }
}
