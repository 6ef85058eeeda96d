/*
 * Watches the pipes of one or more tool runs with poll, passing their message lines on sanitized
 * and merging their progress blocks into one progress line for each block. Each Side holds a
 * child's two pipe descriptors, its line splitter and progress parser and the last block it sent;
 * a pipe is closed and set to -1 at its end, and run loops until every pipe is closed and any held
 * last line is written. After a stop signal the tools get kStopGrace, then all are killed and
 * their pipes drained for kDrainAfterKill more. The first failure named in the messages is kept
 * for the caller.
 */
#include "encoder/relay.h"

#include "encoder/stop.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tovenc {

namespace {

// After the kill that ends the grace, what the tools' pipes still hold is read for at most
// this long.
constexpr auto kDrainAfterKill = std::chrono::seconds(1);

// The last progress line stands this long after the one before it, so that the two never
// reach the reader in one piece (it takes the first "frame=" of a piece).
constexpr auto kLastLineGap = std::chrono::milliseconds(30);

// The +1 rounds up so poll does not wake just before the due time: 0.4 ms left gives 0 + 1 = 1.
int millisecondsUntil(std::chrono::steady_clock::time_point due,
                      std::chrono::steady_clock::time_point now) {
    return static_cast<int>(
               std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count()) +
           1;
}

// End of data or an error closes the descriptor and sets it to -1, which drops it from open();
// poll skips negative descriptors.
bool readSome(int &fd, std::string &into) {
    char buf[65536];
    ssize_t n = 0;
    do {
        n = ::read(fd, buf, sizeof buf);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        ::close(fd);
        fd = -1;
        return false;
    }
    into.assign(buf, static_cast<std::size_t>(n));
    return true;
}

} // namespace

// Halves at 10 s and 8 s with the sound at 12 s and not ended give 18 s of picture, held back to
// 12 s and to at most 12 × fps frames; an ended sound holds nothing back. Missing and negative
// values count as 0.
ProgressBlock mergeProgress(const std::vector<SideProgress> &sides, double fps) {
    if (sides.empty())
        return {};
    ProgressBlock shown = sides.front().last.value_or(ProgressBlock{});
    if (sides.size() == 1)
        return shown;
    // end starts true and stays so only if every side has ended.
    shown.end = true;
    std::int64_t size = 0;
    std::int64_t pictureUs = 0;
    std::int64_t pictureFrames = 0;
    std::optional<std::int64_t> soundUs;
    for (const SideProgress &side : sides) {
        shown.end = shown.end && side.ended;
        const ProgressBlock b = side.last.value_or(ProgressBlock{});
        size += std::max<std::int64_t>(0, b.totalSize.value_or(0));
        const std::int64_t us = std::max<std::int64_t>(0, b.outTimeUs.value_or(0));
        if (side.slot == kSoundSlot) {
            if (!side.ended)
                soundUs = us;
            continue;
        }
        pictureUs += us;
        pictureFrames += std::max<std::int64_t>(0, b.frame.value_or(0));
    }
    shown.outTimeUs = pictureUs;
    shown.frame = pictureFrames;
    if (soundUs && *soundUs < pictureUs) {
        shown.outTimeUs = soundUs;
        shown.frame = std::min(
            *shown.frame, static_cast<std::int64_t>(static_cast<double>(*soundUs) / 1e6 * fps));
    }
    shown.totalSize = size;
    return shown;
}

Relay::Relay(const std::vector<Child> &children, const std::vector<int> &slots, bool video,
             double fps, std::string outputPath)
    : video_(video), fps_(fps), outputPath_(std::move(outputPath)) {
    for (std::size_t i = 0; i < children.size(); ++i) {
        // Child i takes slots[i]; at() throws when slots is shorter than children.
        const Child &c = children[i];
        sides_.push_back(Side{c.pid, c.output, c.progress, LineSplitter(), ProgressParser(),
                              SideProgress{slots.at(i), {}, false}});
    }
}

Relay::~Relay() {
    for (const Side &side : sides_) {
        for (const int fd : {side.output, side.progress}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
}

void Relay::run() {
    // The loop outlives the pipes while a last line is held, so that line still goes out after its
    // gap.
    while (open() || lastLine_) {
        int timeout = -1;
        const auto now = Clock::now();
        if (lastLine_) {
            if (now >= lastLineDue_) {
                writeProgress(*lastLine_, now);
                lastLine_.reset();
                continue;
            }
            timeout = millisecondsUntil(lastLineDue_, now);
        }
        // The grace is set once, at the first look at a stop request, and only then is a second
        // half dropped.
        if (stopSignal() != 0 && !stopDue_) {
            stopDue_ = now + kStopGrace;
            dropSecondHalfBehindAShortFirst();
        }
        if (stopDue_) {
            if (now >= *stopDue_) {
                // A second expiry means the pipes stayed open a whole drain after the kill, so the
                // loop gives up.
                if (killed_)
                    break; // something else still holds the pipes open
                for (const Side &side : sides_)
                    ::kill(side.pid, SIGKILL);
                killed_ = true;
                stopDue_ = now + kDrainAfterKill;
            }
            const int untilDue = millisecondsUntil(*stopDue_, now);
            timeout = timeout < 0 ? untilDue : std::min(timeout, untilDue);
        }
        std::vector<pollfd> fds;
        for (const Side &side : sides_) {
            fds.push_back({side.output, POLLIN, 0});
            fds.push_back({side.progress, POLLIN, 0});
        }
        // Any poll error but EINTR ends the relay.
        if (::poll(fds.data(), fds.size(), timeout) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (std::size_t i = 0; i < sides_.size(); ++i) {
            // Side i's output is entry 2i and its progress 2i + 1; any event, a hang-up included,
            // leads to a read, where the end of data closes the pipe.
            if (fds[2 * i].revents != 0)
                readOutput(sides_[i]);
            if (fds[2 * i + 1].revents != 0)
                readProgress(sides_[i]);
        }
    }
}

bool Relay::finished(int slot) const {
    const Side *side = inSlot(slot);
    return side != nullptr && side->shown.ended;
}

std::int64_t Relay::frames(int slot) const {
    const Side *side = inSlot(slot);
    return side != nullptr && side->shown.last ? side->shown.last->frame.value_or(0) : 0;
}

const Relay::Side *Relay::inSlot(int slot) const {
    const auto it = std::find_if(sides_.begin(), sides_.end(),
                                 [slot](const Side &s) { return s.shown.slot == slot; });
    return it == sides_.end() ? nullptr : &*it;
}

// A stop while the picture's first half runs leaves that half short of the cut, so nothing
// the second half made can follow it: the second is ended at once rather than asked to
// finish (until it has made a frame it could not even take the request).
void Relay::dropSecondHalfBehindAShortFirst() {
    const Side *first = inSlot(kPictureSlot);
    const Side *second = inSlot(kSecondPictureSlot);
    // Acts only while both halves exist and the first has not ended.
    if (first == nullptr || second == nullptr || first->shown.ended)
        return;
    forgetTool(kSecondPictureSlot);
    ::kill(second->pid, SIGKILL);
}

bool Relay::open() const {
    return std::any_of(sides_.begin(), sides_.end(),
                       [](const Side &s) { return s.output >= 0 || s.progress >= 0; });
}

void Relay::readOutput(Side &side) {
    std::string data;
    if (readSome(side.output, data)) {
        for (const std::string &line : side.lines.feed(data))
            passOn(line);
    } else if (auto rest = side.lines.finish()) {
        passOn(*rest);
    }
}

void Relay::passOn(const std::string &line) {
    // Only the first failure named is kept; later lines cannot replace it.
    if (!failure_)
        failure_ = failureIn(line, outputPath_);
    writeLine(sanitize(withoutDescriptorPaths(line)));
}

void Relay::readProgress(Side &side) {
    std::string data;
    if (!readSome(side.progress, data))
        return;
    for (const ProgressBlock &block : side.parser.feed(data)) {
        // A side's first block calls listening for its slot before it is recorded.
        if (!side.shown.last)
            listening(side.shown.slot);
        side.shown.last = block;
        side.shown.ended = side.shown.ended || block.end;
        std::vector<SideProgress> all;
        all.reserve(sides_.size());
        for (const Side &s : sides_)
            all.push_back(s.shown);
        const ProgressBlock shown = mergeProgress(all, fps_);
        const std::string line = progressLine(shown, video_);
        // The ending line waits until kLastLineGap after the previous write; when that time has
        // passed already, run writes it on its next turn.
        if (shown.end) {
            lastLine_ = line;
            lastLineDue_ = lastWrite_ + kLastLineGap;
        } else {
            writeProgress(line, Clock::now());
        }
    }
}

// The time of each write is kept to space the last line from it.
void Relay::writeProgress(const std::string &line, Clock::time_point now) {
    writeLine(line);
    lastWrite_ = now;
}

} // namespace tovenc
