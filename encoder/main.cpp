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
#include <sys/prctl.h>
#include <sys/resource.h>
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
#include <variant>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace tovenc;

static_assert(std::atomic<pid_t>::is_always_lock_free, "the pid is read in a signal handler");
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set in a signal handler");

volatile std::sig_atomic_t g_stopSignal = 0;
std::atomic<pid_t> g_child{0};
std::atomic<bool> g_stopForwarded{false};
bool g_outputGone = false;

constexpr std::initializer_list<int> kStopSignals = {SIGTERM, SIGINT, SIGHUP};

// A tool that has not finished its file this long after the stop request is killed.
constexpr auto kStopGrace = std::chrono::seconds(10);
// After that kill, what the tool's pipes still hold is read for at most this long.
constexpr auto kDrainAfterKill = std::chrono::seconds(1);

// The last progress line stands this long after the one before it, so that the two never
// reach the reader in one piece (it takes the first "frame=" of a piece).
constexpr auto kLastLineGap = std::chrono::milliseconds(30);

// Only the first stop request reaches the tool: a second one while it writes its trailer
// would end it at once and leave an unplayable file. Async-signal-safe.
void forwardStop() {
    const int sig = g_stopSignal;
    const pid_t child = g_child.load();
    if (sig == 0 || child <= 0 || g_stopForwarded.exchange(true))
        return;
    // ffmpeg finishes its file on SIGINT and SIGTERM, but dies on SIGHUP.
    ::kill(child, sig == SIGINT ? SIGINT : SIGTERM);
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

void setStopSignalsBlocked(bool blocked) {
    sigset_t set;
    ::sigemptyset(&set);
    for (const int sig : kStopSignals)
        ::sigaddset(&set, sig);
    ::sigprocmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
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

void publishChild(pid_t pid) {
    g_child.store(pid);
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
void endChild(Child &child) {
    g_child.store(0);
    ::kill(child.pid, SIGKILL);
    while (::waitpid(child.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    for (int *fd : {&child.output, &child.progress}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

// Passes the tool's text on and turns its progress blocks into progress lines until both
// of its pipes are closed. A tool that has not finished its file kStopGrace after a stop
// request is killed.
class Relay {
public:
    Relay(const Child &child, bool video, std::string outputPath)
        : tool_(child.pid), output_(child.output), progress_(child.progress), video_(video),
          outputPath_(std::move(outputPath)) {}
    Relay(const Relay &) = delete;
    Relay &operator=(const Relay &) = delete;
    ~Relay() {
        for (const int fd : {output_, progress_}) {
            if (fd >= 0)
                ::close(fd);
        }
    }

    void run() {
        while (output_ >= 0 || progress_ >= 0 || lastLine_) {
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
            if (g_stopSignal != 0 && !stopDue_)
                stopDue_ = now + kStopGrace;
            if (stopDue_) {
                if (now >= *stopDue_) {
                    if (killed_)
                        break; // something else still holds the pipes open
                    ::kill(tool_, SIGKILL);
                    killed_ = true;
                    stopDue_ = now + kDrainAfterKill;
                }
                const int untilDue = millisecondsUntil(*stopDue_, now);
                timeout = timeout < 0 ? untilDue : std::min(timeout, untilDue);
            }
            pollfd fds[2] = {{output_, POLLIN, 0}, {progress_, POLLIN, 0}};
            if (::poll(fds, 2, timeout) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (fds[0].revents != 0)
                readOutput();
            if (fds[1].revents != 0)
                readProgress();
        }
    }

    // Whether the tool had to be killed after a stop request.
    bool killed() const { return killed_; }
    // The first reason the tool's messages named, if any.
    std::optional<Failure> failure() const { return failure_; }

private:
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

    void readOutput() {
        std::string data;
        if (readSome(output_, data)) {
            for (const std::string &line : lines_.feed(data))
                passOn(line);
        } else if (auto rest = lines_.finish()) {
            passOn(*rest);
        }
    }

    void passOn(const std::string &line) {
        if (!failure_)
            failure_ = failureIn(line, outputPath_);
        writeLine(sanitize(line));
    }

    void readProgress() {
        std::string data;
        if (!readSome(progress_, data))
            return;
        for (const ProgressBlock &block : parser_.feed(data)) {
            const std::string line = progressLine(block, video_);
            if (block.end) {
                lastLine_ = line;
                lastLineDue_ = lastWrite_ + kLastLineGap;
            } else {
                writeProgress(line, Clock::now());
            }
        }
    }

    void writeProgress(const std::string &line, Clock::time_point now) {
        writeLine(line);
        lastWrite_ = now;
    }

    pid_t tool_;
    int output_;
    int progress_;
    bool video_;
    std::optional<Clock::time_point> stopDue_;
    bool killed_ = false;
    std::string outputPath_;
    std::optional<Failure> failure_;
    LineSplitter lines_;
    ProgressParser parser_;
    std::optional<std::string> lastLine_;
    Clock::time_point lastLineDue_{};
    Clock::time_point lastWrite_{};
};

// Ends with the tool's exit; the output is removed by the caller unless this returns 0 or
// a stop status.
int runConversion(const Job &job, const OutputClaim &output) {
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

    // The tool starts first, with the arguments that suit most inputs (the first audio
    // stream, channels as they come): its start-up and the loading of the libraries below
    // then overlap. An input that needs other arguments restarts it.
    std::vector<std::string> arguments = toolArguments(job);
    Child child = spawnTool(*tool, arguments, publishChild);
    setStopSignalsBlocked(false);
    forwardStop();
    if (child.pid < 0) {
        g_child.store(0);
        writeLine("Error: cannot start " + sanitize(*tool) + ": " +
                  sanitize(std::strerror(child.error)));
        return protocol::ExitNoTool;
    }

    // The description comes before any of the tool's text: nothing is read from its pipes
    // until it is written.
    const InputInfo info = describeInput(job.input);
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
        // What the tool may have begun is no output of this input: the claimed file goes
        // with the failure, even when a stop request came meanwhile.
        endChild(child);
        writeLine(refusal ? failureLine(*refusal)
                          : "Error: cannot read the input '" + sanitize(job.input) +
                                "': " + sanitize(info.reason));
        return protocol::ExitFailed;
    }
    writeText(info.text);
    if (std::vector<std::string> fitting = toolArguments(job, info.source); fitting != arguments) {
        // Stop requests wait while one tool gives way to the other, and then reach the new
        // one; a tool that was already asked to stop is kept to finish its file.
        setStopSignalsBlocked(true);
        if (g_stopSignal == 0) {
            endChild(child);
            arguments = std::move(fitting);
            child = spawnTool(*tool, arguments, publishChild);
        }
        setStopSignalsBlocked(false);
        if (child.pid < 0) {
            g_child.store(0);
            writeLine("Error: cannot start " + sanitize(*tool) + ": " +
                      sanitize(std::strerror(child.error)));
            return protocol::ExitNoTool;
        }
        forwardStop();
    }

    // From here on this process only relays and checks: at a lower priority than the tool,
    // so that on a busy machine its work fills the tool's pauses instead of taking a core
    // from the conversion. The tool keeps the priority it started with (a restarted tool
    // would inherit a lower one, hence only now).
    ::setpriority(PRIO_PROCESS, 0, 10);

    bool killedAfterStop = false;
    std::optional<Failure> failure;
    {
        Relay relay(child, job.mode == Mode::Video, job.output);
        relay.run();
        killedAfterStop = relay.killed();
        failure = relay.failure();
    }

    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    g_child.store(0);

    const bool toolFailed = WIFSIGNALED(status) || WEXITSTATUS(status) != 0;
    // A partial file cut off by a full disk is no result, even after a stop request.
    if (failure == Failure::DiskFull ||
        (toolFailed && g_stopSignal == 0 && diskIsFull(job.output))) {
        writeLine(failureLine(Failure::DiskFull));
        return protocol::ExitDiskFull;
    }
    if (g_stopSignal != 0) {
        const std::string stopped =
            "Stopped on request (signal " + std::to_string(g_stopSignal) + ")";
        if (killedAfterStop)
            writeLine(stopped + "; ffmpeg did not finish the file within 10 s and was ended, so "
                                "the partial file may be unplayable");
        else if (output.empty())
            writeLine(stopped + " before anything was converted; nothing was kept");
        else
            writeLine(stopped + "; the part converted so far is kept");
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
