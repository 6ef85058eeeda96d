#pragma once

#include "encoder/job.h"

#include <cstdint>
#include <vector>

// Which runs of the real tool make a file, and how their parts are joined: plain decisions,
// made without starting anything.
namespace tovenc {

// One run of the real tool.
struct ToolRun {
    int slot = 0;               // where a stop request finds it; its part file's too
    Part part = Part::Whole;    // what it makes
    FrameRange frames;          // the picture's frames it makes (all when empty)
    const char *kind = nullptr; // its part file's name ("video", ...); none for Part::Whole
};

struct Plan {
    std::vector<ToolRun> runs; // in the order they start
    long long cut = 0;         // frames of the picture's first half; 0 when made whole
    bool joined = false;       // the runs make parts, joined into the output at the end
    bool withSound = false;    // one of the parts is the sound
};

// The plan for a job. An audio file is made by one run. A video file is made by a run for
// its picture and one for its sound (when it has sound) side by side, into part files that
// are joined afterwards: the real tool encodes sound and picture one after the other in one
// thread, so one run alone keeps only one core busy. A long picture that is cheap to decode
// (see pictureCut) is made in two halves by two runs, so that the cores stay busy once the
// sound is done. Without `partsWork` (the output's folder cannot hold part files), and for a
// codec whose encoder keeps the cores busy with its own threads, one run makes the whole
// video.
Plan planConversion(const Job &job, const PictureSource &picture, bool hasSound, bool partsWork);

// How the runs of a joined plan ended, as far as the join depends on it.
struct Ending {
    bool stopped = false; // a stop request came
    bool failed = false;  // a run failed, or the disk filled up
    // Whether each run reported the end of its file (after a stop too: it finishes its file
    // first; a run killed after the grace did not), the frames the picture's runs made, and
    // whether the first half's run exited with success.
    bool pictureWhole = false;
    std::int64_t pictureFrames = 0;
    bool pictureSucceeded = false;
    bool secondWhole = false;
    std::int64_t secondFrames = 0;
    bool soundWhole = false;
};

struct Join {
    bool run = false;        // the parts are joined
    bool secondHalf = false; // the picture's second half follows its first
    bool sound = false;      // the sound part goes in
    // The halves cannot follow each other, though nothing stopped or failed: a gap no file
    // may hide, so the conversion fails.
    bool gap = false;
};

// What is joined once the runs ended. After a stop: what each run finished, up to where the
// shorter part ends; a picture whose sound run did not finish is kept without its sound, the
// second half follows only a whole first half, and a picture whose (first) run did not finish
// leaves nothing to join.
Join joinAfter(const Plan &plan, const Ending &ending);

} // namespace tovenc
