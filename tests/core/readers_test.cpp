#include "engine/probe_reader.h"
#include "engine/progress_reader.h"
#include "engine/text_rules.h"

#include <gtest/gtest.h>

namespace {

const char *heading = "Input #0, mpeg, from 'clip.mpg':\n  Duration: 00:01:30.50, start: 0.5\n";

// A video is read by its frames; sound, and a picture at its source's rate (whose frame
// count the window cannot expect), by the time.
TEST(ProgressReader, WorkedExampleForVideoAndAudio) {
    for (const auto &[suffix, rate] : {std::pair{".mp4", "25"}, std::pair{".mp3", "25"},
                                       std::pair{".aac", "25"}, std::pair{".mp4", "source"}}) {
        SCOPED_TRACE(std::string(suffix) + " " + rate);
        ProgressState s;
        EXPECT_FALSE(readProgressChunk(s, heading, suffix, rate).maxChanged); // one "#" only
        // The chunk that completes the duration never moves the bar, even with a progress line.
        const ProgressUpdate done =
            readProgressChunk(s, "  Stream #0:0 x\nframe= 1000 q=1 time=40.00 b", suffix, rate);
        EXPECT_TRUE(done.maxChanged);
        EXPECT_FALSE(done.value);
        EXPECT_EQ(s.durationOfFile, 90);
        EXPECT_DOUBLE_EQ(s.maxValue, 10.0);
        const bool byFrames = QString(suffix) == ".mp4" && QString(rate) != "source";
        EXPECT_DOUBLE_EQ(s.totalFrames, byFrames ? 2250.0 : 0.0);

        const ProgressUpdate step = readProgressChunk(
            s, "frame= 1234 fps=25 q=2.0 size= 1kB time=49.36 bitrate=1kbits/s\nframe= 2000 q=1",
            suffix, rate);
        ASSERT_TRUE(step.value) << suffix;
        EXPECT_NEAR(*step.value, byFrames ? 1234.0 / 2250.0 * 10.0 : 49.36 / 90.0 * 10.0, 1e-12);
        EXPECT_FALSE(readProgressChunk(s, "no counter here", suffix, rate).value);
    }
}

TEST(ProgressReader, SplitDurationZeroDivisorsAndTheNextFile) {
    ProgressState s;
    readProgressChunk(s, "Input #0\n  Duration: 01:00:", ".mp4", "23.97");
    readProgressChunk(s, "00.00, start\n  Stream #0:0", ".mp4", "23.97");
    EXPECT_EQ(s.durationOfFile, 3600);
    EXPECT_DOUBLE_EQ(s.maxValue, 1000.0);
    EXPECT_NEAR(s.totalFrames, 3600 * 23.97, 1e-6);

    s.resetForNextFile();
    EXPECT_EQ(s.hasADuration, 0);
    EXPECT_DOUBLE_EQ(s.maxValue, 1000.0); // kept until the next duration is read
    // Two "#" without any duration: nothing to divide by, so the bar is empty, never the
    // last file's fraction.
    const ProgressUpdate unknown = readProgressChunk(s, "# #", ".mp4", "25");
    EXPECT_EQ(s.hasADuration, 1);
    EXPECT_DOUBLE_EQ(s.maxValue, 0.1);
    EXPECT_EQ(unknown.value, 0.0);
    EXPECT_EQ(readProgressChunk(s, "frame=10 q", ".mp4", "25").value, 0.0);
    EXPECT_EQ(readProgressChunk(s, "time=10 b", ".mp3", "25").value, 0.0);
    EXPECT_FALSE(readProgressChunk(s, "no counter", ".mp4", "25").value);
}

TEST(EncoderText, AFloodOfTextIsCutOffAtTheBound) {
    const QByteArray flood(qsizetype{64} * 1024, 'x');
    const int most = static_cast<int>(enctext::MaxText / flood.size()) + 1;

    ProbeReader probe;
    int fed = 0;
    ProbeReader::Verdict verdict = ProbeReader::Verdict::Pending;
    while (verdict == ProbeReader::Verdict::Pending && fed <= most) {
        verdict = probe.feed(flood);
        ++fed;
    }
    EXPECT_EQ(verdict, ProbeReader::Verdict::Refused);
    EXPECT_LE(fed, most);

    // While the duration is awaited, and as one endless line once progress is read.
    for (const bool durationRead : {false, true}) {
        SCOPED_TRACE(durationRead);
        ProgressState state;
        if (durationRead)
            readProgressChunk(state, heading + QByteArray("# #\n"), ".mp4", "25");
        fed = 0;
        bool tooMuch = false;
        while (!tooMuch && fed <= most) {
            tooMuch = readProgressChunk(state, flood, ".mp4", "25").tooMuchText;
            ++fed;
        }
        EXPECT_TRUE(tooMuch);
        EXPECT_LE(fed, most);
        EXPECT_LE(state.outputContext.size(), enctext::MaxText);
    }

    // As much text in lines of a sane length is no flood.
    ProgressState lines;
    readProgressChunk(lines, heading + QByteArray("# #\n"), ".mp4", "25");
    QByteArray line(1000, 'y');
    line += '\n';
    const QByteArray chunk = line.repeated(64);
    for (int i = 0; i < 2 * most; ++i)
        ASSERT_FALSE(readProgressChunk(lines, chunk, ".mp4", "25").tooMuchText);
}

TEST(ProbeReader, Verdicts) {
    struct Case {
        std::vector<const char *> chunks;
        std::vector<ProbeReader::Verdict> verdicts;
        const char *duration;
    };
    using V = ProbeReader::Verdict;
    const char *good = "Input #0, mpeg (x), from 'a':\n  Duration: 00:03:27.12, start: 0\n"
                       "  Stream #0:0[0x1e0]: Video: mpeg1video (y), 320x240\n";
    const Case cases[] = {
        {{good}, {V::Listed}, "00:03:27"},
        // One ")" is not enough even with two "#" and a whole duration line.
        {{"Input #0 Duration: 00:00:01.00, #1)"}, {V::Pending}, ""},
        // ")" and a line feed at the end of one chunk, "[" at the start of the next.
        {{"encoder (x) (probe)\n", "[error] bad input\n"}, {V::Pending, V::Refused}, ""},
        {{"a) b)\n[error]"}, {V::Refused}, ""},
        // The last ")" is followed by a line feed and something else: on to the "#" test.
        {{"a) b)\nx # #  Duration: 00:00:05.00,"}, {V::Listed}, "00:00:05"},
        // "Duration:" split across chunks is found in the collected text.
        {{"Input #0 (a) (b)\n  Dura", "tion: 00:00:02.50, s\n #0"},
         {V::Pending, V::Listed},
         "00:00:02"},
        {{"(a) (b) # # Duration:"}, {V::Listed}, ""},
        {{"(a) (b) # # no duration"}, {V::Listed}, ""},
        {{"(a) (b) # # Duration: N/A, x"}, {V::Listed}, "N/A"},
    };
    for (const Case &c : cases) {
        ProbeReader r;
        for (size_t i = 0; i < c.chunks.size(); ++i)
            EXPECT_EQ(r.feed(c.chunks[i]), c.verdicts[i]) << c.chunks[i];
        if (c.verdicts.back() == V::Listed) {
            EXPECT_EQ(r.duration(), c.duration) << c.chunks[0];
        }
    }
}

} // namespace
