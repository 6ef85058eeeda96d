// The application's "ffmpeg" resource: checks the argument list it is given, describes
// the input with FFmpeg's libraries and runs the real ffmpeg tool for the conversion,
// rewriting everything into the text the application reads (see text.h).

#include "encoder/arguments.h"
#include "encoder/media.h"
#include "encoder/output.h"
#include "encoder/protocol.h"
#include "encoder/text.h"
#include "encoder/tool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace tovenc;

static_assert(std::atomic<pid_t>::is_always_lock_free, "the pid is read in a signal handler");
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set in a signal handler");

volatile std::sig_atomic_t g_stopSignal = 0;
// The tools at work: the whole conversion, or its picture and its sound side by side, the
// picture perhaps in two halves (slots 0 and 2).
constexpr int kSlots = 3;
constexpr int kPictureSlot = 0;
constexpr int kSoundSlot = 1;
constexpr int kSecondPictureSlot = 2;
std::atomic<pid_t> g_children[kSlots] = {0, 0, 0};
// Per tool: whether it has shown that it runs its conversion (its first progress block), so
// that it finishes its file on a stop request instead of dying of it before its own
// handlers are in place; and whether the stop request was sent to it.
std::atomic<bool> g_listening[kSlots] = {false, false, false};
std::atomic<bool> g_stopSent[kSlots] = {false, false, false};
bool g_outputGone = false;

constexpr std::initializer_list<int> kStopSignals = {SIGTERM, SIGINT, SIGHUP};

// A tool that has not finished its file this long after the stop request is killed.
constexpr auto kStopGrace = std::chrono::seconds(10);
// After that kill, what the tool's pipes still hold is read for at most this long.
constexpr auto kDrainAfterKill = std::chrono::seconds(1);

// The last progress line stands this long after the one before it, so that the two never
// reach the reader in one piece (it takes the first "frame=" of a piece).
constexpr auto kLastLineGap = std::chrono::milliseconds(30);

// Only the first stop request reaches each tool: a second one while it writes its trailer
// would end it at once and leave an unplayable file. A tool that has not yet shown that it
// converts gets it once it has (see listening). Async-signal-safe.
void forwardStop() {
    const int sig = g_stopSignal;
    if (sig == 0)
        return;
    for (int slot = 0; slot < kSlots; ++slot) {
        const pid_t child = g_children[slot].load();
        if (child <= 0 || !g_listening[slot].load() || g_stopSent[slot].exchange(true))
            continue;
        // ffmpeg finishes its file on SIGINT and SIGTERM, but dies on SIGHUP. A tool held
        // with SIGSTOP is let go on, so that it can finish its file too.
        ::kill(child, sig == SIGINT ? SIGINT : SIGTERM);
        ::kill(child, SIGCONT);
    }
}

void setStopSignalsBlocked(bool blocked) {
    sigset_t set;
    ::sigemptyset(&set);
    for (const int sig : kStopSignals)
        ::sigaddset(&set, sig);
    ::sigprocmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

// A tool's first progress block came: a stop request held back for it goes out now.
void listening(int slot) {
    if (g_listening[slot].exchange(true))
        return;
    setStopSignalsBlocked(true);
    forwardStop();
    setStopSignalsBlocked(false);
}

void requestStop(int sig) {
    if (g_stopSignal == 0)
        g_stopSignal = sig;
    forwardStop();
}

void onStopSignal(int sig) {
    const int saved = errno;
    requestStop(sig);
    errno = saved;
}

// The encoder is ended, as on Stop, when whoever started it dies: the application may be
// killed outright, and nobody would read or stop the conversion any more. Its parent may
// already have died before this took effect: then the request is made here.
void stopWithParent() {
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent)
        ::raise(SIGTERM);
}

void publish(int slot, pid_t pid) {
    g_listening[slot].store(false);
    g_children[slot].store(pid);
}

void publishChild(pid_t pid) {
    publish(kPictureSlot, pid);
}

void publishSound(pid_t pid) {
    publish(kSoundSlot, pid);
}

void publishSecondPicture(pid_t pid) {
    publish(kSecondPictureSlot, pid);
}

void forgetChildren() {
    for (std::atomic<pid_t> &child : g_children)
        child.store(0);
}

// With a standard descriptor closed, a pipe made later could take its number and the
// tool's messages would land in it.
void ensureStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0 && ::open("/dev/null", O_RDWR) < 0)
            std::_Exit(1);
    }
}

// Only for a conversion: a probe has nothing to finish and simply ends on a stop request,
// even while blocked opening a file. No SA_RESTART: a stop request interrupts waiting.
void installSignalHandlers() {
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    ::sigemptyset(&sa.sa_mask);
    for (const int sig : kStopSignals)
        ::sigaction(sig, &sa, nullptr);
    // A reader that went away must not kill the encoder while the tool still writes: it
    // stops the conversion instead (see writeText).
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

// All text goes to stderr at once, unbuffered. Each call is one write where possible, so a
// line (or the whole description) reaches the reader in one piece.
void writeText(std::string_view text) {
    while (!text.empty() && !g_outputGone) {
        const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
        if (n > 0) {
            text.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{STDERR_FILENO, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else if (n < 0 && errno != EINTR) {
            // Nobody reads any more (the application is gone): the conversion ends as on
            // Stop.
            g_outputGone = true;
            requestStop(SIGPIPE);
        }
    }
}

void writeLine(const std::string &line) {
    writeText(line + "\n");
}

int runProbe(const Job &job) {
    // Two ')' before anything else: the reader decides from what follows the last of them.
    // A refusal puts "\n[" right after it, a description never does.
    static constexpr std::string_view heading = "Tovaline encoder (FFmpeg front end) (probe)\n";
    const InputInfo info = describeInput(job.input);
    if (info.readable) {
        writeText(std::string(heading) + info.text);
        return protocol::ExitDone;
    }
    writeText(std::string(heading) + "[error] '" + sanitizeReason(job.input) +
              "': " + sanitizeReason(info.reason) + "\n");
    return protocol::ExitFailed;
}

// Whether the file system holding `path` has no room left for an ordinary user.
bool diskIsFull(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    struct statvfs fs {};
    return ::statvfs(dir.c_str(), &fs) == 0 && fs.f_bavail == 0;
}

// Ends a tool whose work is not wanted: killed, reaped, its pipes closed.
void endChild(Child &child, int slot = 0) {
    g_children[slot].store(0);
    ::kill(child.pid, SIGKILL);
    while (::waitpid(child.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    for (int *fd : {&child.output, &child.progress}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

// Passes the tools' text on and turns their progress blocks into progress lines until all
// of their pipes are closed. Tools that have not finished their files kStopGrace after a
// stop request are killed. With a picture and a sound side, each line tells how far the
// slower of the two has got; a picture made in two halves has got as far as both together.
class Relay {
public:
    // `children`: the whole conversion, or the picture's tools and the sound's, each with
    // its slot in `slots` (where a stop request finds it); `fps` turns the sound's time into
    // frames.
    Relay(const std::vector<Child> &children, const std::vector<int> &slots, bool video, double fps,
          std::string outputPath)
        : video_(video), fps_(fps), outputPath_(std::move(outputPath)) {
        for (std::size_t i = 0; i < children.size(); ++i) {
            const Child &c = children[i];
            sides_.push_back(Side{c.pid,
                                  c.output,
                                  c.progress,
                                  LineSplitter(),
                                  ProgressParser(),
                                  {},
                                  false,
                                  slots.at(i)});
        }
    }
    Relay(const Relay &) = delete;
    Relay &operator=(const Relay &) = delete;
    ~Relay() {
        for (const Side &side : sides_) {
            for (const int fd : {side.output, side.progress}) {
                if (fd >= 0)
                    ::close(fd);
            }
        }
    }

    void run() {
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
            if (g_stopSignal != 0 && !stopDue_) {
                stopDue_ = now + kStopGrace;
                dropSecondHalfBehindAShortFirst();
            }
            if (stopDue_) {
                if (now >= *stopDue_) {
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
            if (::poll(fds.data(), fds.size(), timeout) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            for (std::size_t i = 0; i < sides_.size(); ++i) {
                if (fds[2 * i].revents != 0)
                    readOutput(sides_[i]);
                if (fds[2 * i + 1].revents != 0)
                    readProgress(sides_[i]);
            }
        }
    }

    // Whether the tools had to be killed after a stop request.
    bool killed() const { return killed_; }
    // The first reason the tools' messages named, if any.
    std::optional<Failure> failure() const { return failure_; }
    // Whether the tool in `slot` reported the end of its file, and with how many frames
    // (none when there is no such tool).
    bool finished(int slot) const {
        const Side *side = inSlot(slot);
        return side != nullptr && side->ended;
    }
    std::int64_t frames(int slot) const {
        const Side *side = inSlot(slot);
        return side != nullptr && side->last ? side->last->frame.value_or(0) : 0;
    }

private:
    struct Side {
        pid_t pid;
        int output;
        int progress;
        LineSplitter lines;
        ProgressParser parser;
        std::optional<ProgressBlock> last;
        bool ended;
        int slot;
    };

    // A stop while the picture's first half runs leaves that half short of the cut, so
    // nothing the second half made can follow it: the second is ended at once rather than
    // asked to finish (until it has made a frame it could not even take the request).
    const Side *inSlot(int slot) const {
        const auto it = std::find_if(sides_.begin(), sides_.end(),
                                     [slot](const Side &s) { return s.slot == slot; });
        return it == sides_.end() ? nullptr : &*it;
    }

    void dropSecondHalfBehindAShortFirst() {
        const Side *first = inSlot(kPictureSlot);
        const Side *second = inSlot(kSecondPictureSlot);
        if (first == nullptr || second == nullptr || first->ended)
            return;
        g_children[kSecondPictureSlot].store(0);
        ::kill(second->pid, SIGKILL);
    }

    bool open() const {
        return std::any_of(sides_.begin(), sides_.end(),
                           [](const Side &s) { return s.output >= 0 || s.progress >= 0; });
    }

    static int millisecondsUntil(Clock::time_point due, Clock::time_point now) {
        return static_cast<int>(
                   std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count()) +
               1;
    }

    static bool readSome(int &fd, std::string &into) {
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

    void readOutput(Side &side) {
        std::string data;
        if (readSome(side.output, data)) {
            for (const std::string &line : side.lines.feed(data))
                passOn(line);
        } else if (auto rest = side.lines.finish()) {
            passOn(*rest);
        }
    }

    void passOn(const std::string &line) {
        if (!failure_)
            failure_ = failureIn(line, outputPath_);
        writeLine(sanitize(withoutDescriptorPaths(line)));
    }

    void readProgress(Side &side) {
        std::string data;
        if (!readSome(side.progress, data))
            return;
        for (const ProgressBlock &block : side.parser.feed(data)) {
            if (!side.last)
                listening(side.slot);
            side.last = block;
            side.ended = side.ended || block.end;
            const ProgressBlock shown = slowest();
            const std::string line = progressLine(shown, video_);
            if (shown.end) {
                lastLine_ = line;
                lastLineDue_ = lastWrite_ + kLastLineGap;
            } else {
                writeProgress(line, Clock::now());
            }
        }
    }

    // The first side's block with the picture's frames and time (its halves added up), held
    // back to where the sound has got while it has not finished; the sizes added up. It
    // ends when every side has ended.
    ProgressBlock slowest() const {
        ProgressBlock shown = sides_.front().last.value_or(ProgressBlock{});
        if (sides_.size() == 1)
            return shown;
        shown.end = true;
        std::int64_t size = 0;
        std::int64_t pictureUs = 0;
        std::int64_t pictureFrames = 0;
        std::optional<std::int64_t> soundUs;
        for (const Side &side : sides_) {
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
            shown.frame =
                std::min(*shown.frame,
                         static_cast<std::int64_t>(static_cast<double>(*soundUs) / 1e6 * fps_));
        }
        shown.totalSize = size;
        return shown;
    }

    void writeProgress(const std::string &line, Clock::time_point now) {
        writeLine(line);
        lastWrite_ = now;
    }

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

// Where a tool finds its part file: the part is handed to it open, as its descriptor 4 (a
// join gets its files as 4, 5, ...).
constexpr const char *kPartPath = "/proc/self/fd/4";

std::string descriptorPath(std::size_t index) {
    return "/proc/self/fd/" + std::to_string(4 + index);
}

// The picture's and the sound's part files of a split conversion, beside the output (the
// same disk, which the output's claim showed writable). Each is created under a hidden
// name and its name removed at once: the tools reach it through the descriptor held here,
// so no part file outlives the encoder, however it ends (even killed outright). Where the
// folder's file system cannot reach a file that way there are no parts (not ready()), and
// one tool makes the whole file.
struct PartFiles {
    int picture = -1;
    int sound = -1;
    int secondPicture = -1; // the picture's second half, when two tools make it

    bool makeSecondPicture(const std::string &output) {
        if (secondPicture < 0)
            secondPicture = hiddenFile(output, "video2");
        return secondPicture >= 0;
    }

    static PartFiles make(const std::string &output) {
        PartFiles parts;
        parts.picture = hiddenFile(output, "video");
        if (parts.picture >= 0)
            parts.sound = hiddenFile(output, "audio");
        return parts;
    }
    bool ready() const { return picture >= 0 && sound >= 0; }

    PartFiles() = default;
    PartFiles(const PartFiles &) = delete;
    PartFiles &operator=(const PartFiles &) = delete;
    PartFiles(PartFiles &&other) noexcept
        : picture(std::exchange(other.picture, -1)), sound(std::exchange(other.sound, -1)),
          secondPicture(std::exchange(other.secondPicture, -1)) {}
    PartFiles &operator=(PartFiles &&) = delete;
    ~PartFiles() {
        for (const int fd : {picture, sound, secondPicture}) {
            if (fd >= 0)
                ::close(fd);
        }
    }

private:
    // Whether a tool can reach the unlinked file through its descriptor's name, and write
    // and read it there. Some file systems cannot: a FUSE folder mounted with hard_remove
    // forgets a file as soon as its name is gone, open or not.
    static bool reachable(int fd) {
        const int again =
            ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDWR | O_CLOEXEC);
        if (again < 0)
            return false;
        char byte = 0;
        const bool ok = ::pwrite(again, "x", 1, 0) == 1 && ::pread(fd, &byte, 1, 0) == 1 &&
                        byte == 'x' && ::ftruncate(fd, 0) == 0;
        ::close(again);
        return ok;
    }

    // ".NAME.KIND.tmp.mp4" in the output's folder, made exclusively (a number is added when
    // that name is taken) and unlinked at once; -1 when none could be made.
    static int hiddenFile(const std::string &output, const char *kind) {
        const std::size_t slash = output.rfind('/');
        const std::string folder = slash == std::string::npos ? "" : output.substr(0, slash + 1);
        const std::string name = slash == std::string::npos ? output : output.substr(slash + 1);
        for (int attempt = 0; attempt < 100; ++attempt) {
            // Built by appending: GCC 12 at -O3 reports a false -Wrestrict for a literal put
            // before a temporary string.
            std::string path = folder;
            path += '.';
            path += name;
            path += '.';
            path += kind;
            if (attempt > 0) {
                path += '.';
                path += std::to_string(attempt);
            }
            path += ".tmp.mp4";
            const int fd =
                ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0) {
                ::unlink(path.c_str());
                if (reachable(fd))
                    return fd;
                ::close(fd);
                return -1;
            }
            if (errno != EEXIST)
                return -1;
        }
        return -1;
    }
};

// The list of picture parts a join reads, in a file of its own that lives in memory only;
// -1 when none could be made.
int pictureList(std::size_t parts) {
    const int fd = ::memfd_create("tovaline-parts", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < parts; ++i)
        paths.push_back(descriptorPath(1 + i));
    const std::string list = concatList(paths);
    if (::write(fd, list.data(), list.size()) != static_cast<ssize_t>(list.size())) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Joins the parts into the output with one more run of the tool, and returns its wait
// status, or -1 when it could not start. After a stop request the file ends where the
// shorter part ends, and the tool is not asked to stop but killed if it has not finished
// kStopGrace after the request. The picture's second half follows its first with
// `secondPicture`.
int join(const std::string &tool, const PartFiles &parts, bool secondPicture, bool withSound,
         const std::string &output, bool &killed, std::optional<Failure> &failure) {
    std::vector<int> files;
    int list = -1;
    if (secondPicture) {
        list = pictureList(2);
        if (list < 0) {
            writeLine("Error: cannot join the parts: " + sanitize(std::strerror(errno)));
            return -1;
        }
        files = {list, parts.picture, parts.secondPicture};
    } else {
        files = {parts.picture};
    }
    if (withSound)
        files.push_back(parts.sound);
    const Child child = spawnTool(tool,
                                  joinArguments(descriptorPath(0),
                                                withSound ? descriptorPath(files.size() - 1) : "",
                                                g_stopSignal != 0, output, secondPicture),
                                  nullptr, files);
    if (list >= 0)
        ::close(list);
    if (child.pid < 0) {
        writeLine("Error: cannot start " + sanitize(tool) + ": " +
                  sanitize(std::strerror(child.error)));
        return -1;
    }
    {
        Relay relay({child}, {kPictureSlot}, false, 0, output);
        relay.run();
        killed = killed || relay.killed();
        if (!failure)
            failure = relay.failure();
    }
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Ends with the tool's exit; the output is removed by the caller unless this returns 0 or
// a stop status.
int runConversion(const Job &job, OutputClaim &output) {
    const std::optional<std::string> tool = findRealTool(std::getenv("PATH"));
    if (!tool) {
        writeLine("Error: the real ffmpeg program was not found in PATH (it comes with the "
                  "ffmpeg package)");
        return protocol::ExitNoTool;
    }
    if (const std::string problem = inputFileProblem(job.input); !problem.empty()) {
        writeLine("Error: cannot read the input '" + sanitize(job.input) +
                  "': " + sanitize(problem));
        return protocol::ExitFailed;
    }
    // A video's tools start once its input is described, since what they make depends on it
    // (the sound's track and start, a picture made in halves): a tool started before would
    // mostly be started again, its start-up spent for nothing. An audio file's one tool
    // starts first, so that its start-up and the description below overlap.
    std::optional<InputInfo> described;
    if (job.mode == Mode::Video)
        described = describeInput(job.input);
    const Source source = described ? described->source : Source{};

    // Stop requests have been held back since the start: take any that came, then start
    // the tool or not. One that comes while the tool starts is held until its pid is
    // known, and then forwarded.
    setStopSignalsBlocked(false);
    setStopSignalsBlocked(true);
    if (g_stopSignal != 0) {
        writeLine("Stopped on request (signal " + std::to_string(g_stopSignal) +
                  ") before the conversion began; nothing was written");
        return protocol::ExitStopped + g_stopSignal;
    }

    // A video file is made by two tools at once, one for the picture and one for the sound,
    // each into a part file of its own, and joined when both have ended: the real tool
    // encodes sound and picture one after the other in one thread, so one tool alone keeps
    // only one core busy. Audio files stay with one tool.
    PartFiles parts = job.mode == Mode::Video ? PartFiles::make(job.output) : PartFiles{};
    const bool split = parts.ready();
    const std::vector<int> pictureFiles =
        split ? std::vector<int>{parts.picture} : std::vector<int>{};
    const std::vector<int> soundFiles = split ? std::vector<int>{parts.sound} : std::vector<int>{};

    // A long picture that is cheap to decode is made in two halves by two tools, so that
    // the cores stay busy once the sound is done.
    const long long cut = split && described ? pictureCut(job, described->picture) : 0;
    const bool halves = cut > 0 && parts.makeSecondPicture(job.output);

    // An audio file's tool starts with the arguments that suit most inputs (the first audio
    // stream, channels as they come); an input that needs others restarts it (below).
    std::vector<std::string> arguments =
        split ? toolArguments(job, source, 3, Part::Picture, kPartPath,
                              halves ? FrameRange{0, cut} : FrameRange{})
              : toolArguments(job, source);
    const std::vector<std::string> soundArguments =
        split ? toolArguments(job, source, 3, Part::Sound, kPartPath) : std::vector<std::string>{};
    Child child = spawnTool(*tool, arguments, publishChild, pictureFiles);
    Child sound;
    Child second;
    if (split && child.pid >= 0)
        sound = spawnTool(*tool, soundArguments, publishSound, soundFiles);
    if (halves && sound.pid >= 0)
        second = spawnTool(*tool, toolArguments(job, source, 3, Part::Picture, kPartPath, {cut, 0}),
                           publishSecondPicture, {parts.secondPicture});
    setStopSignalsBlocked(false);
    forwardStop();
    if (child.pid < 0 || (split && sound.pid < 0) || (halves && second.pid < 0)) {
        const int error = child.pid < 0 ? child.error : sound.pid < 0 ? sound.error : second.error;
        if (child.pid >= 0)
            endChild(child);
        if (sound.pid >= 0)
            endChild(sound, kSoundSlot);
        forgetChildren();
        writeLine("Error: cannot start " + sanitize(*tool) + ": " + sanitize(std::strerror(error)));
        return protocol::ExitNoTool;
    }

    // The description comes before any of the tools' text: nothing is read from their pipes
    // until it is written.
    const InputInfo info = described ? std::move(*described) : describeInput(job.input);
    std::optional<Failure> refusal;
    if (info.encrypted)
        refusal = Failure::Encrypted;
    else if (info.damaged)
        refusal = Failure::Damaged;
    else if (info.readable && job.mode == Mode::Video && !info.hasVideo)
        refusal = Failure::NoPicture;
    else if (info.readable && job.mode == Mode::Audio && !info.hasAudio)
        refusal = Failure::NoSound;
    if (refusal || !info.readable) {
        // What the tools may have begun is no output of this input: the claimed file goes
        // with the failure, even when a stop request came meanwhile.
        endChild(child);
        if (split)
            endChild(sound, kSoundSlot);
        if (halves)
            endChild(second, kSecondPictureSlot);
        writeLine(refusal ? failureLine(*refusal)
                          : "Error: cannot read the input '" + sanitize(job.input) +
                                "': " + sanitize(info.reason));
        return protocol::ExitFailed;
    }
    writeText(info.text);
    // A video without sound is only its picture.
    const bool withSound = split && info.hasAudio;
    if (split && !withSound)
        endChild(sound, 1);
    // An audio file's tool, started before the description, gives way to one with the
    // arguments the input needs (a video's tools started with them).
    std::vector<std::string> fitting = toolArguments(job, info.source);
    if (job.mode == Mode::Audio && fitting != arguments) {
        // Stop requests wait while one tool gives way to the other, and then reach the new
        // one; a tool that was already asked to stop is kept to finish its file.
        setStopSignalsBlocked(true);
        if (g_stopSignal == 0) {
            endChild(child);
            arguments = std::move(fitting);
            child = spawnTool(*tool, arguments, publishChild, pictureFiles);
        }
        setStopSignalsBlocked(false);
        if (child.pid < 0) {
            forgetChildren();
            writeLine("Error: cannot start " + sanitize(*tool) + ": " +
                      sanitize(std::strerror(child.error)));
            return protocol::ExitNoTool;
        }
        forwardStop();
    }

    const bool twoPictures = second.pid > 0;

    // This process keeps its priority while it relays: the join and the check that follow
    // the tools lie on the conversion's path, and a lowered priority (which only a
    // privileged process could raise again) would leave them waiting on a busy machine.

    std::vector<Child> children = {child};
    std::vector<int> slots = {kPictureSlot};
    if (withSound) {
        children.push_back(sound);
        slots.push_back(kSoundSlot);
    }
    if (twoPictures) {
        children.push_back(second);
        slots.push_back(kSecondPictureSlot);
    }
    bool killedAfterStop = false;
    std::optional<Failure> failure;
    // The second half follows the first in the file only when the first is whole.
    bool secondHalf = false;
    bool secondHalfMade = false;
    // A part is whole once its tool reported the end of its file (after a stop too: it
    // finishes its file first); a tool ended after the grace left no readable part.
    bool pictureWhole = false;
    bool soundWhole = false;
    {
        Relay relay(children, slots, job.mode == Mode::Video,
                    std::strtod(job.frameRate.c_str(), nullptr), job.output);
        relay.run();
        killedAfterStop = relay.killed();
        failure = relay.failure();
        secondHalfMade = relay.frames(kSecondPictureSlot) > 0;
        secondHalf = secondHalfMade && relay.finished(kSecondPictureSlot) &&
                     relay.finished(kPictureSlot) && relay.frames(kPictureSlot) == cut;
        pictureWhole = relay.finished(kPictureSlot);
        soundWhole = relay.finished(kSoundSlot);
    }

    // The first tool that failed speaks for the file.
    int status = 0;
    int firstHalfStatus = 0;
    for (const Child &c : children) {
        int st = 0;
        while (::waitpid(c.pid, &st, 0) < 0 && errno == EINTR) {
        }
        if (&c == &children.front())
            firstHalfStatus = st;
        if (status == 0)
            status = st;
    }
    forgetChildren();
    secondHalf = secondHalf && firstHalfStatus == 0;
    // Without a stop, both halves belong in the file: a first half that ended short of the
    // cut would leave a gap, which no file may hide.
    if (secondHalfMade && !secondHalf && g_stopSignal == 0 && status == 0) {
        writeLine("Error: the picture's first half ended early, so the halves cannot be joined");
        return protocol::ExitFailed;
    }

    // The parts are joined into the output, also after a stop: up to where both got. After
    // a stop, a picture whose sound tool had to be ended is kept without its sound; a picture
    // whose (first) tool had to be ended leaves nothing to join.
    bool toolFailed = WIFSIGNALED(status) || WEXITSTATUS(status) != 0;
    const bool stopped = g_stopSignal != 0;
    if (split && (stopped ? pictureWhole : !toolFailed && failure != Failure::DiskFull)) {
        const bool joinSound = withSound && (!stopped || soundWhole);
        bool joinKilled = false;
        int st = join(*tool, parts, secondHalf, joinSound, job.output, joinKilled, failure);
        // Stopped before the sound tool wrote anything: the picture alone, rather than
        // nothing.
        if (st != 0 && st != -1 && joinSound && stopped && !joinKilled)
            st = join(*tool, parts, secondHalf, false, job.output, joinKilled, failure);
        killedAfterStop = killedAfterStop || joinKilled;
        if (st == -1)
            return protocol::ExitNoTool;
        if (!toolFailed)
            status = st;
        toolFailed = WIFSIGNALED(status) || WEXITSTATUS(status) != 0;
    }

    // A partial file cut off by a full disk is no result, even after a stop request.
    if (failure == Failure::DiskFull ||
        (toolFailed && g_stopSignal == 0 && diskIsFull(job.output))) {
        writeLine(failureLine(Failure::DiskFull));
        return protocol::ExitDiskFull;
    }
    if (g_stopSignal != 0) {
        const std::string said = "Stopped on request (signal " + std::to_string(g_stopSignal) + ")";
        // What a tool that had to be ended wrote into the output has no index when it is an
        // MP4 file: a file that cannot even be opened is no result.
        bool kept = !output.empty();
        if (kept && killedAfterStop && !describeInput(job.output).readable) {
            output.remove();
            kept = false;
        }
        const std::string ended =
            killedAfterStop ? "; ffmpeg did not finish within 10 s and was ended" : "";
        if (kept)
            writeLine(said + ended + "; the part converted so far is kept");
        else if (killedAfterStop)
            writeLine(said + ended + ", so nothing was kept");
        else
            writeLine(said + " before anything was converted; nothing was kept");
        return protocol::ExitStopped + g_stopSignal;
    }
    if (WIFSIGNALED(status)) {
        writeLine("Error: ffmpeg was ended by signal " + std::to_string(WTERMSIG(status)));
        return protocol::ExitFailed;
    }
    if (WEXITSTATUS(status) != 0) {
        writeLine(failure ? failureLine(*failure)
                          : "Error: the conversion failed (ffmpeg exit status " +
                                std::to_string(WEXITSTATUS(status)) + ")");
        return protocol::ExitFailed;
    }
    if (const std::string bad = verifyOutput(job, info.hasAudio); !bad.empty()) {
        writeLine(bad);
        return protocol::ExitFailed;
    }
    return protocol::ExitDone;
}

} // namespace

int main(int argc, char **argv) {
    ensureStandardDescriptors();
    // Held back until a conversion can act on them (see runConversion); a probe takes
    // them as they come.
    setStopSignalsBlocked(true);
    stopWithParent();
    std::optional<OutputClaim> output;
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        const auto parsed = parseArguments(args);
        if (const auto *error = std::get_if<ArgumentError>(&parsed)) {
            writeLine(error->message);
            return protocol::ExitBadArguments;
        }
        const Job &job = std::get<Job>(parsed);
        if (job.mode == Mode::Probe) {
            setStopSignalsBlocked(false);
            return runProbe(job);
        }
        if (const std::string error = overwriteError(job); !error.empty()) {
            writeLine(error);
            return protocol::ExitBadArguments;
        }
        installSignalHandlers();
        output.emplace(job.output);
        if (!output->claimed()) {
            writeLine(output->refusal());
            return output->refusalStatus();
        }
        const int status = runConversion(job, *output);
        // Only a stop keeps a partial file, and only one that holds something.
        const bool stopped = status > 128 && g_stopSignal != 0;
        if (status != 0 && (!stopped || output->empty()))
            output->remove();
        return status;
    } catch (const std::exception &) {
        // Only allocation can fail here; a child already started dies with this process.
        writeText("Error: out of memory\n");
        if (output && output->claimed())
            output->remove();
        return protocol::ExitFailed;
    }
}
