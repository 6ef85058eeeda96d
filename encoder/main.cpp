// The application's "ffmpeg" resource: checks the argument list it is given, describes
// the input with FFmpeg's libraries and runs the real ffmpeg tool for the conversion,
// rewriting everything into the text the application reads (see text.h).

#include "encoder/arguments.h"
#include "encoder/media.h"
#include "encoder/text.h"
#include "encoder/tool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace tovenc;

static_assert(std::atomic<pid_t>::is_always_lock_free, "the pid is read in a signal handler");

volatile std::sig_atomic_t g_stopSignal = 0;
std::atomic<pid_t> g_child{0};
bool g_outputGone = false;

// The last progress line stands this long after the one before it, so that the two never
// reach the reader in one piece (it takes the first "frame=" of a piece).
constexpr auto kLastLineGap = std::chrono::milliseconds(30);

void onStopSignal(int sig) {
    const int saved = errno;
    if (g_stopSignal == 0)
        g_stopSignal = sig;
    // ffmpeg finishes its file on SIGINT and SIGTERM, but dies on SIGHUP.
    if (const pid_t child = g_child.load(); child > 0)
        ::kill(child, sig == SIGINT ? SIGINT : SIGTERM);
    errno = saved;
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
    for (const int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
    // A reader that went away must not kill the encoder while the tool still writes.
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
            g_outputGone = true;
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
        return 0;
    }
    writeText(std::string(heading) + "[error] '" + sanitizeReason(job.input) +
              "': " + sanitizeReason(info.reason) + "\n");
    return 1;
}

void removeIfEmpty(const std::string &path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
        ::unlink(path.c_str());
}

void removeIfRegular(const std::string &path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        ::unlink(path.c_str());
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
// of its pipes are closed.
class Relay {
public:
    Relay(const Child &child, bool video, std::string outputPath)
        : output_(child.output), progress_(child.progress), video_(video),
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
            if (lastLine_) {
                const auto now = Clock::now();
                if (now >= lastLineDue_) {
                    writeProgress(*lastLine_, now);
                    lastLine_.reset();
                    continue;
                }
                timeout = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               lastLineDue_ - now)
                                               .count()) +
                          1;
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

    // The first reason the tool's messages named, if any.
    std::optional<Failure> failure() const { return failure_; }

private:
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

    int output_;
    int progress_;
    bool video_;
    std::string outputPath_;
    std::optional<Failure> failure_;
    LineSplitter lines_;
    ProgressParser parser_;
    std::optional<std::string> lastLine_;
    Clock::time_point lastLineDue_{};
    Clock::time_point lastWrite_{};
};

int runConversion(const Job &job) {
    const std::optional<std::string> tool = findRealTool(std::getenv("PATH"));
    if (!tool) {
        writeLine("Error: the real ffmpeg program was not found in PATH (it comes with the "
                  "ffmpeg package)");
        return 127;
    }
    if (const std::string problem = inputFileProblem(job.input); !problem.empty()) {
        writeLine("Error: cannot read the input '" + sanitize(job.input) +
                  "': " + sanitize(problem));
        return 1;
    }
    if (g_stopSignal != 0)
        return 128 + g_stopSignal;

    if (!outputFolderWritable(job.output)) {
        writeLine(failureLine(Failure::FolderNotWritable));
        return 1;
    }
    struct stat before {};
    const bool outputExisted = ::lstat(job.output.c_str(), &before) == 0;

    // The tool starts first, with the arguments that suit most inputs (the first audio
    // stream, channels as they come): its start-up and the loading of the libraries below
    // then overlap. An input that needs other arguments restarts it.
    std::vector<std::string> arguments = toolArguments(job);
    Child child = spawnTool(*tool, arguments, publishChild);
    if (child.pid < 0) {
        g_child.store(0);
        writeLine("Error: cannot start " + sanitize(*tool) + ": " +
                  sanitize(std::strerror(child.error)));
        return 127;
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
        endChild(child);
        // What the tool may have begun is no output of this input.
        if (!outputExisted)
            removeIfRegular(job.output);
        if (g_stopSignal != 0)
            return 128 + g_stopSignal;
        writeLine(refusal ? failureLine(*refusal)
                          : "Error: cannot read the input '" + sanitize(job.input) +
                                "': " + sanitize(info.reason));
        return 1;
    }
    writeText(info.text);
    if (std::vector<std::string> fitting = toolArguments(job, info.source);
        fitting != arguments && g_stopSignal == 0) {
        endChild(child);
        arguments = std::move(fitting);
        child = spawnTool(*tool, arguments, publishChild);
        if (child.pid < 0) {
            g_child.store(0);
            writeLine("Error: cannot start " + sanitize(*tool) + ": " +
                      sanitize(std::strerror(child.error)));
            return 127;
        }
        // A stop request between the two tools reached neither.
        if (g_stopSignal != 0)
            ::kill(child.pid, g_stopSignal == SIGINT ? SIGINT : SIGTERM);
    }

    // From here on this process only relays and checks: at a lower priority than the tool,
    // so that on a busy machine its work fills the tool's pauses instead of taking a core
    // from the conversion. The tool keeps the priority it started with (a restarted tool
    // would inherit a lower one, hence only now).
    ::setpriority(PRIO_PROCESS, 0, 10);

    std::optional<Failure> failure;
    {
        Relay relay(child, job.mode == Mode::Video, job.output);
        relay.run();
        failure = relay.failure();
    }

    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    g_child.store(0);

    if (g_stopSignal != 0) {
        writeLine("Stopped on request (signal " + std::to_string(g_stopSignal) +
                  "); the part converted so far is kept");
        return 128 + g_stopSignal;
    }
    if (WIFSIGNALED(status)) {
        writeLine("Error: ffmpeg was ended by signal " + std::to_string(WTERMSIG(status)));
        removeIfEmpty(job.output);
        return 1;
    }
    if (WEXITSTATUS(status) != 0) {
        writeLine(failure ? failureLine(*failure)
                          : "Error: the conversion failed (ffmpeg exit status " +
                                std::to_string(WEXITSTATUS(status)) + ")");
        removeIfEmpty(job.output);
        return 1;
    }
    if (const std::string bad = verifyOutput(job, info.hasAudio); !bad.empty()) {
        writeLine(bad);
        removeIfEmpty(job.output);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    ensureStandardDescriptors();
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        const auto parsed = parseArguments(args);
        if (const auto *error = std::get_if<ArgumentError>(&parsed)) {
            writeLine(error->message);
            return 2;
        }
        const Job &job = std::get<Job>(parsed);
        if (job.mode == Mode::Probe)
            return runProbe(job);
        if (const std::string error = overwriteError(job); !error.empty()) {
            writeLine(error);
            return 2;
        }
        installSignalHandlers();
        return runConversion(job);
    } catch (const std::exception &) {
        // Only allocation can fail here; a child already started dies with this process.
        writeText("Error: out of memory\n");
        return 1;
    }
}
