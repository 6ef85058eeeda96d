#pragma once

#include "encoder/messages.h"
#include "encoder/tool.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Passing the tools' text on to the application while they run.
namespace tovenc {

// How far one tool has got: its slot and its last progress block, if any.
struct SideProgress {
    int slot = 0;
    std::optional<ProgressBlock> last;
    bool ended = false; // it reported the end of its file
};

// One block for the whole conversion: the first side's, with the picture's frames and time
// (its halves added up), held back to where the sound has got while it has not finished,
// and the sizes added up. It ends when every side has ended. `fps` turns the sound's time
// into frames.
ProgressBlock mergeProgress(const std::vector<SideProgress> &sides, double fps);

// Passes the tools' text on and turns their progress blocks into progress lines until all
// of their pipes are closed. Tools that have not finished their files kStopGrace after a
// stop request are killed. With a picture and a sound side, each line tells how far the
// slower of the two has got; a picture made in two halves has got as far as both together.
class Relay {
public:
    // `children`: the whole conversion, or the picture's tools and the sound's, each with
    // its slot in `slots` (where a stop request finds it).
    Relay(const std::vector<Child> &children, const std::vector<int> &slots, bool video, double fps,
          std::string outputPath);
    Relay(const Relay &) = delete;
    Relay &operator=(const Relay &) = delete;
    ~Relay();

    void run();

    // Whether the tools had to be killed after a stop request.
    bool killed() const { return killed_; }
    // The first reason the tools' messages named, if any.
    std::optional<Failure> failure() const { return failure_; }
    // Whether the tool in `slot` reported the end of its file, and with how many frames
    // (none when there is no such tool).
    bool finished(int slot) const;
    std::int64_t frames(int slot) const;

private:
    using Clock = std::chrono::steady_clock;
    struct Side {
        pid_t pid;
        int output;
        int progress;
        LineSplitter lines;
        ProgressParser parser;
        SideProgress shown;
    };

    const Side *inSlot(int slot) const;
    void dropSecondHalfBehindAShortFirst();
    bool open() const;
    void readOutput(Side &side);
    void passOn(const std::string &line);
    void readProgress(Side &side);
    void writeProgress(const std::string &line, Clock::time_point now);

    bool video_;
    double fps_;
    std::vector<Side> sides_;
    std::optional<Clock::time_point> stopDue_;
    bool killed_ = false;
    std::string outputPath_;
    std::optional<Failure> failure_;
    std::optional<std::string> lastLine_;
    Clock::time_point lastLineDue_{};
    Clock::time_point lastWrite_{};
};

} // namespace tovenc
