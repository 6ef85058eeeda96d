#include "engine/batch_progress.h"

#include <gtest/gtest.h>

namespace {

TEST(BatchProgress, DurationText) {
    EXPECT_EQ(batch::durationSeconds("00:01:30"), 90);
    EXPECT_EQ(batch::durationSeconds("01:00:05"), 3605);
    for (const char *bad : {"", "N/A", "1:30", "00:xx:10", "00:-1:10"})
        EXPECT_EQ(batch::durationSeconds(bad), 0) << bad;
}

TEST(BatchProgress, FilesWeighByDuration) {
    // A 10 s file done and a 30 s file a third done: 20 of 40 s.
    EXPECT_DOUBLE_EQ(batch::fraction({10, 30}, 1, 1.0 / 3.0), 0.5);
    EXPECT_DOUBLE_EQ(batch::fraction({10, 30}, 0, 0.5), 5.0 / 40.0);
    // Unknown durations weigh as the mean of the known ones, or all alike.
    EXPECT_DOUBLE_EQ(batch::fraction({10, 0, 30}, 2, 0.0), 30.0 / 60.0);
    EXPECT_DOUBLE_EQ(batch::fraction({0, 0, 0, 0}, 1, 0.5), 1.5 / 4.0);
    // Out of range or nonsense values stay within [0, 1].
    EXPECT_DOUBLE_EQ(batch::fraction({10, 30}, 1, 7.0), 1.0);
    EXPECT_DOUBLE_EQ(batch::fraction({10, 30}, 0, std::nan("")), 0.0);
    EXPECT_DOUBLE_EQ(batch::fraction({}, 0, 0.5), 0.0);
}

TEST(BatchProgress, TimeLeftFromTheSpeedSoFar) {
    EXPECT_EQ(batch::secondsLeft(72, 0.42), 99); // 72 / 0.42 * 0.58 = 99.4
    EXPECT_EQ(batch::secondsLeft(60, 1.0), 0);
    EXPECT_FALSE(batch::secondsLeft(1, 0.5));   // too soon
    EXPECT_FALSE(batch::secondsLeft(100, 0.0)); // nothing done yet
}

TEST(BatchProgress, Texts) {
    EXPECT_EQ(batch::formatTime(0), "0:00");
    EXPECT_EQ(batch::formatTime(72), "1:12");
    EXPECT_EQ(batch::formatTime(725), "12:05");
    EXPECT_EQ(batch::formatTime(3723), "1:02:03");
    EXPECT_EQ(batch::runningText(3, 7, 0.42, 72),
              "File 3 of 7 · 42 % of the batch · 1:12 elapsed · about 1:39 left");
    EXPECT_EQ(batch::runningText(1, 7, 0.0, 0), "File 1 of 7 · 0 % of the batch · 0:00 elapsed");
    // Never "100 %" while a file still converts.
    EXPECT_TRUE(batch::runningText(7, 7, 0.999, 600).startsWith("File 7 of 7 · 99 % of the batch"));

    const batch::Outcome o =
        batch::outcome({"finished", "failed", "stopped", "Ready", "finished", "converting"});
    EXPECT_EQ(batch::doneText(o, 271), "2 converted, 1 failed, 3 stopped · 4:31");
}

} // namespace
