// The encoder's decisions without a process: the plan of tool runs for a job, the join once
// they ended, the merge of their progress, and the part files' lifetime.

#include "encoder/parts.h"
#include "encoder/plan.h"
#include "encoder/relay.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

using namespace tovenc;

namespace {

Job videoJob() {
    Job job;
    job.mode = Mode::Video;
    job.input = "in.mpg";
    job.output = "out.mp4";
    job.audioCodec = "aac";
    job.audioKbps = 128;
    job.channels = 2;
    job.sampleRate = 44100;
    job.videoKbps = 800;
    job.frameRate = "25";
    job.width = 320;
    job.height = 240;
    return job;
}

// One run as "slot:part:first-end:kind", e.g. "0:picture:0-250:video".
std::string shown(const ToolRun &run) {
    const char *part = run.part == Part::Whole     ? "whole"
                       : run.part == Part::Picture ? "picture"
                                                   : "sound";
    return std::to_string(run.slot) + ":" + part + ":" + std::to_string(run.frames.first) + "-" +
           std::to_string(run.frames.end) + ":" + (run.kind != nullptr ? run.kind : "-");
}

std::vector<std::string> shown(const Plan &plan) {
    std::vector<std::string> runs;
    for (const ToolRun &run : plan.runs)
        runs.push_back(shown(run));
    return runs;
}

} // namespace

TEST(EncoderPlan, RunsFollowTheJobTheInputAndTheFolder) {
    const PictureSource shortClip{"mpeg1video", 640, 480, 4'000'000};
    const PictureSource longClip{"mpeg1video", 640, 480, 20'000'000};
    const PictureSource costly{"h264", 640, 480, 20'000'000};
    Job audio = videoJob();
    audio.mode = Mode::Audio;
    audio.output = "out.mp3";
    const struct {
        const char *name;
        Job job;
        PictureSource picture;
        bool hasSound;
        bool partsWork;
        std::vector<std::string> runs;
        long long cut;
        bool joined;
        bool withSound;
    } cases[] = {
        {"audio file", audio, {}, true, true, {"0:whole:0-0:-"}, 0, false, false},
        {"short video",
         videoJob(),
         shortClip,
         true,
         true,
         {"0:picture:0-0:video", "1:sound:0-0:audio"},
         0,
         true,
         true},
        {"long video cheap to decode",
         videoJob(),
         longClip,
         true,
         true,
         {"0:picture:0-250:video", "1:sound:0-0:audio", "2:picture:250-0:video2"},
         250,
         true,
         true},
        {"long video costly to decode",
         videoJob(),
         costly,
         true,
         true,
         {"0:picture:0-0:video", "1:sound:0-0:audio"},
         0,
         true,
         true},
        {"video without sound",
         videoJob(),
         longClip,
         false,
         true,
         {"0:picture:0-250:video", "2:picture:250-0:video2"},
         250,
         true,
         false},
        {"folder without part files",
         videoJob(),
         longClip,
         true,
         false,
         {"0:whole:0-0:-"},
         0,
         false,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Plan plan = planConversion(c.job, c.picture, c.hasSound, c.partsWork);
        EXPECT_EQ(shown(plan), c.runs);
        EXPECT_EQ(plan.cut, c.cut);
        EXPECT_EQ(plan.joined, c.joined);
        EXPECT_EQ(plan.withSound, c.withSound);
    }
}

TEST(EncoderPlan, TheJoinTakesWhatEachRunFinished) {
    const Plan halves =
        planConversion(videoJob(), {"mpeg1video", 640, 480, 20'000'000}, true, true);
    const Plan whole = planConversion(videoJob(), {"mpeg1video", 640, 480, 4'000'000}, true, true);
    const Plan single = planConversion(videoJob(), {}, true, false);
    ASSERT_EQ(halves.cut, 250);
    // stopped, failed, pictureWhole, pictureFrames, pictureSucceeded, secondWhole,
    // secondFrames, soundWhole
    const Ending allDone{false, false, true, 250, true, true, 250, true};
    const struct {
        const char *name;
        const Plan &plan;
        Ending ending;
        Join join; // run, secondHalf, sound, gap
    } cases[] = {
        {"all done", halves, allDone, {true, true, true, false}},
        {"one run without parts", single, allDone, {false, false, false, false}},
        {"a run failed", whole, {false, true, true, 100, true, false, 0, true}, {}},
        {"first half short without a stop",
         halves,
         {false, false, true, 240, true, true, 250, true},
         {false, false, false, true}},
        {"stopped during the first half",
         halves,
         {true, false, true, 120, false, false, 0, true},
         {true, false, true, false}},
        {"stopped during the second half",
         halves,
         {true, false, true, 250, true, true, 40, true},
         {true, true, true, false}},
        {"stopped, second half ended after the grace",
         halves,
         {true, false, true, 250, true, false, 40, true},
         {true, false, true, false}},
        {"stopped, sound ended after the grace",
         whole,
         {true, false, true, 100, false, false, 0, false},
         {true, false, false, false}},
        {"stopped, picture ended after the grace",
         whole,
         {true, false, false, 100, false, false, 0, true},
         {false, false, false, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Join join = joinAfter(c.plan, c.ending);
        EXPECT_EQ(join.run, c.join.run);
        EXPECT_EQ(join.secondHalf, c.join.secondHalf);
        EXPECT_EQ(join.sound, c.join.sound);
        EXPECT_EQ(join.gap, c.join.gap);
    }
}

TEST(EncoderRelay, ProgressShowsTheSlowerOfPictureAndSound) {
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
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ProgressBlock merged = mergeProgress(c.sides, 25.0);
        EXPECT_EQ(merged.frame.value_or(-1), c.frame);
        EXPECT_EQ(merged.outTimeUs.value_or(-1), static_cast<std::int64_t>(c.seconds * 1e6));
        EXPECT_EQ(merged.totalSize.value_or(-1), c.size);
        EXPECT_EQ(merged.end, c.end);
    }
}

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
