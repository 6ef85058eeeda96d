/*
 * Tests the enctext text helpers that read the encoder's output. These are: the word after
 * "Duration:", cutting it into a clock time and then seconds, a locale-independent number reader,
 * the frame= and time= fields, mapping bytes to ASCII, and the progress maximum and frame total.
 * Each case pairs an input with the exact result.
 */
#include "engine/text_rules.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace enctext;

namespace {

TEST(EncoderText, DurationWordCutAndSeconds) {
    // Words are split on blanks only, and "Duration:" must stand as a whole word. So "xDuration:"
    // and "Duration:\n00:…" (one word, because of the line feed) both give an empty result.
    const std::pair<const char *, const char *> words[] = {
        {"Input #0, mpeg\n  Duration: 00:01:30.50, start: 0.5", "00:01:30.50,"},
        {"a Duration:  00:00:01.00,", ""},      // two blanks: the next word is empty
        {"Duration: one Duration: two", "one"}, // the first one counts
        {"  Duration:", ""},                    // the last word: nothing follows
        {"xDuration: 00:00:02.00,", ""},        // not a whole word
        {"Duration:\n00:00:02.00, x", ""},      // a line feed does not split words
        {"Duration: N/A, start", "N/A,"},
    };
    for (const auto &[text, word] : words)
        EXPECT_EQ(durationWord(text), QByteArray(word)) << text;

    // cutDuration keeps what comes before the first '.' or ','. For example, "1.5,2" gives "1".
    EXPECT_EQ(cutDuration("00:01:30.50,"), "00:01:30");
    EXPECT_EQ(cutDuration("01:00:00"), "01:00:00");
    EXPECT_EQ(cutDuration("1.5,2"), "1");
    EXPECT_EQ(cutDuration("N/A,"), "N/A");

    // A single field counts as hours ("2" is 7200) and two fields as hours and minutes ("00:02" is
    // 120). Each field is read by its leading digits, so "1a:2b:3c" is 3600 + 120 + 3 = 3723. A
    // total too large to fit stops at INT_MAX.
    const std::pair<const char *, int> seconds[] = {{"00:01:30", 90},
                                                    {"01:00:00", 3600},
                                                    {"00:00:10", 10},
                                                    {"2", 7200},
                                                    {"", 0},
                                                    {"N/A", 0},
                                                    {"00:02", 120},
                                                    {"1a:2b:3c", 3723},
                                                    {"99999999999:00:00", INT_MAX}};
    for (const auto &[text, value] : seconds)
        EXPECT_EQ(durationSeconds(text), value) << text;
}

TEST(EncoderText, NumbersReadLikeAtofWhateverTheLocale) {
    // Leading blanks and tabs are skipped, one sign is read, an exponent is honoured, and reading
    // stops at the first character that does not fit. So "+-1" gives 0.
    const std::pair<const char *, double> cases[] = {
        {"23.97", 23.97}, {"00", 0.0},  {"12abc", 12.0}, {"  \t7", 7.0},  {"-3.5x", -3.5},
        {"+4", 4.0},      {"abc", 0.0}, {"", 0.0},       {"1e3", 1000.0}, {"+-1", 0.0}};
    for (const auto &[text, value] : cases)
        EXPECT_DOUBLE_EQ(readNumber(text), value) << text;
}

TEST(EncoderText, FrameAndTimeFields) {
    EXPECT_EQ(frameField("frame= 1234 fps=25 q=2.0 size="), 1234.0);
    EXPECT_EQ(frameField("frame=   12 q=3"), 12.0);
    // The field runs from "frame=" to "q" with its blanks removed. When no "q" follows it runs to
    // the end of the chunk. At most ten characters are read, which is why the twenty-digit field
    // gives 1234567890.
    EXPECT_EQ(frameField("frame=1 2 q="), 12.0);            // blanks inside are dropped
    EXPECT_EQ(frameField("frame=5 q=1\nframe=9 q=1"), 5.0); // the first marker only
    EXPECT_EQ(frameField("frame=7\n8 q"), 7.0);             // a line feed is kept
    EXPECT_EQ(frameField("no marker here"), std::nullopt);
    EXPECT_EQ(frameField("frame=42"), 42.0);                             // chunk ends before "q"
    EXPECT_EQ(frameField("frame=12345678901234567890 q"), 1234567890.0); // ten characters
    EXPECT_EQ(timeField("size= 10kB time=49.36 bitrate= 128kbits/s"), 49.36);
    EXPECT_EQ(timeField("time=12.75 b"), 12.75);
    // A clock-form time reads as 0, because number reading stops at the first ':'.
    EXPECT_EQ(timeField("time=00:00:49.36 bitrate"), 0.0);
    EXPECT_EQ(timeField("frame=3 q"), std::nullopt);
}

TEST(EncoderText, BytesOutsideAsciiAreReadAsQuestionMarks) {
    const QByteArray raw("frame=\xc3\xa9 12\0 q", 14);
    const QByteArray ascii = toAscii(raw);
    EXPECT_EQ(ascii, QByteArray("frame=?? 12? q"));
    EXPECT_EQ(getOccurenceTimes(ascii, '?'), 3);
    EXPECT_EQ(frameField(ascii), 0.0);
}

TEST(EncoderText, MaximumIsAPowerOfTen) {
    // With no frames, the result is the largest power of ten below the seconds, and never less
    // than 0.1. For example, 3600 gives 1000, 11 gives 10 and 10 gives 1.
    const std::tuple<double, int, double> cases[] = {
        {0, 0, 0.1},       {0, 1, 0.1},    {0, 2, 1},     {0, 10, 1},
        {0, 11, 10},       {0, 100, 10},   {0, 101, 100}, {0, 3600, 1000},
        {0, 10001, 10000}, {2250, 90, 10}, {5, 90, 1},    {0, INT_MAX, 1e9}};
    for (const auto &[frames, seconds, max] : cases)
        EXPECT_DOUBLE_EQ(modifyMaxValue(frames, seconds), max) << frames << " " << seconds;
    // Seconds times the rate read from text: 100 × 23.97 = 2397.
    EXPECT_DOUBLE_EQ(getTotalFrames(100, "23.97"), 2397.0);
    EXPECT_DOUBLE_EQ(getTotalFrames(90, "25"), 2250.0);
}

} // namespace
