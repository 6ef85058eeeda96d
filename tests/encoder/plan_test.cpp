// The plan of tool runs for a job and the join once they ended, decided without a process.

#include "encoder/plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tovenc;

namespace {

// The baseline job every case starts from: cases copy it and change one field (mode, output or
// videoCodec), so a different plan can be traced to that field alone.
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
    // Any part that is neither Whole nor Picture prints as "sound", and a null kind prints as "-",
    // so every run reduces to a comparable string.
    const char *part = run.part == Part::Whole     ? "whole"
                       : run.part == Part::Picture ? "picture"
                                                   : "sound";
    // Putting slot, part, frame range and kind in one string lets one EXPECT_EQ on the whole
    // vector compare them all, and a failure prints each run readably; "2:picture:250-0:video2" is
    // slot 2, the picture from frame 250, kind "video2".
    return std::to_string(run.slot) + ":" + part + ":" + std::to_string(run.frames.first) + "-" +
           std::to_string(run.frames.end) + ":" + (run.kind != nullptr ? run.kind : "-");
}

// Runs are kept in plan order, so the expectations also check the order and the slot numbers, not
// just which runs exist.
std::vector<std::string> shown(const Plan &plan) {
    std::vector<std::string> runs;
    for (const ToolRun &run : plan.runs)
        runs.push_back(shown(run));
    return runs;
}

} // namespace

TEST(EncoderPlan, RunsFollowTheJobTheInputAndTheFolder) {
    // shortClip and longClip differ only in their fourth field, and costly differs from longClip
    // only in its codec name; each case can then be traced to one difference in the source.
    const PictureSource shortClip{"mpeg1video", 640, 480, 4'000'000};
    const PictureSource longClip{"mpeg1video", 640, 480, 20'000'000};
    const PictureSource costly{"h264", 640, 480, 20'000'000};
    // Named rather than "{}" in the table: GCC 12 at -O3 takes the latter's string for
    // uninitialised (a false -Wmaybe-uninitialized).
    const PictureSource noPicture{};
    // Audio mode with an mp3 output: the table expects one whole run and no join.
    Job audio = videoJob();
    audio.mode = Mode::Audio;
    audio.output = "out.mp3";
    // x264's own threads keep the cores busy: one run, even for a long cheap picture.
    Job h264 = videoJob();
    // Only the video codec differs from videoJob(), so this case's single whole run follows from
    // the codec alone.
    h264.videoCodec = "h264";
    // hasSound and partsWork are passed as planConversion's third and fourth arguments; runs, cut,
    // joined and withSound are the expected plan.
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
        {"audio file", audio, noPicture, true, true, {"0:whole:0-0:-"}, 0, false, false},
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
        {"H.264 video", h264, longClip, true, true, {"0:whole:0-0:-"}, 0, false, false},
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
    // In "video without sound" slot 1 is missing but the second half keeps slot 2, so slots are
    // fixed per role and not numbered in sequence.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The long cheap clip yields the halves split at frame 250, which is also the expected
        // cut; every case with a whole run has cut 0 and joined false.
        const Plan plan = planConversion(c.job, c.picture, c.hasSound, c.partsWork);
        EXPECT_EQ(shown(plan), c.runs);
        EXPECT_EQ(plan.cut, c.cut);
        EXPECT_EQ(plan.joined, c.joined);
        EXPECT_EQ(plan.withSound, c.withSound);
    }
}

TEST(EncoderPlan, TheJoinTakesWhatEachRunFinished) {
    // Three plans: halves (the long cheap clip, cut at 250), whole (short clip, picture and sound
    // apart with no halves) and single (partsWork false, one whole run).
    const Plan halves =
        planConversion(videoJob(), {"mpeg1video", 640, 480, 20'000'000}, true, true);
    const Plan whole = planConversion(videoJob(), {"mpeg1video", 640, 480, 4'000'000}, true, true);
    const Plan single = planConversion(videoJob(), {}, true, false);
    // The frame counts in the table (250, 240, 120, 40) only mean what they do relative to this
    // cut, so a different cut ends the test here.
    ASSERT_EQ(halves.cut, 250);
    // stopped, failed, pictureWhole, pictureFrames, pictureSucceeded, secondWhole,
    // secondFrames, soundWhole
    const Ending allDone{false, false, true, 250, true, true, 250, true};
    const struct {
        const char *name;
        // A reference is enough because halves, whole and single outlive the table.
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
        // Traced: "first half short without a stop" reports 240 frames against the cut of 250 with
        // no stop, so gap is set and nothing is joined; with a stop, a first half of 120 frames
        // joins the run and sound but drops the second half.
        const Join join = joinAfter(c.plan, c.ending);
        EXPECT_EQ(join.run, c.join.run);
        EXPECT_EQ(join.secondHalf, c.join.secondHalf);
        EXPECT_EQ(join.sound, c.join.sound);
        EXPECT_EQ(join.gap, c.join.gap);
    }
}
