// The application's "ffmpeg" resource: checks the argument list it is given, describes
// the input with FFmpeg's libraries and runs the real ffmpeg tool for the conversion,
// rewriting everything into the text the application reads (see messages.h).

#include "encoder/job.h"
#include "encoder/media.h"
#include "encoder/messages.h"
#include "encoder/output.h"
#include "encoder/parts.h"
#include "encoder/plan.h"
#include "encoder/protocol.h"
#include "encoder/relay.h"
#include "encoder/start.h"
#include "encoder/stop.h"
#include "encoder/tool.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace {

using namespace tovenc;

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

std::string cannotStart(const std::string &tool, int error) {
    return "Error: cannot start " + sanitize(tool) + ": " + sanitize(std::strerror(error));
}

// The last line and the exit status, once the tools (and the join) have ended.
int verdict(const Job &job, OutputClaim &output, int status, std::optional<Failure> failure,
            bool killed, bool expectAudio) {
    const bool toolFailed = WIFSIGNALED(status) || WEXITSTATUS(status) != 0;
    // A partial file cut off by a full disk is no result, even after a stop request.
    if (failure == Failure::DiskFull ||
        (toolFailed && stopSignal() == 0 && diskIsFull(job.output))) {
        writeLine(failureLine(Failure::DiskFull));
        return protocol::ExitDiskFull;
    }
    if (stopSignal() != 0) {
        const std::string said = "Stopped on request (signal " + std::to_string(stopSignal()) + ")";
        // What a tool that had to be ended wrote into the output has no index when it is an
        // MP4 file: a file that cannot even be opened is no result.
        bool kept = !output.empty();
        if (kept && killed && !describeInput(job.output).readable) {
            output.remove();
            kept = false;
        }
        const std::string ended = killed ? "; ffmpeg did not finish within 10 s and was ended" : "";
        if (kept)
            writeLine(said + ended + "; the part converted so far is kept");
        else if (killed)
            writeLine(said + ended + ", so nothing was kept");
        else
            writeLine(said + " before anything was converted; nothing was kept");
        return protocol::ExitStopped + stopSignal();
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
    if (const std::string bad = verifyOutput(job, expectAudio); !bad.empty()) {
        writeLine(bad);
        return protocol::ExitFailed;
    }
    return protocol::ExitDone;
}

// What the runs left once they ended.
struct Relayed {
    Ending ending;
    int status = 0;      // the wait status of the first run that failed, else 0
    bool killed = false; // runs (or the join) were killed after the grace
    std::optional<Failure> failure;
};

// Relays the runs' text and progress until they have ended, and reaps them. This process
// keeps its priority meanwhile: the join and the check that follow the tools lie on the
// conversion's path, and a lowered priority (which only a privileged process could raise
// again) would leave them waiting on a busy machine.
Relayed relayRuns(const Job &job, const Plan &plan, const std::vector<Child> &children) {
    std::vector<int> slots;
    for (const ToolRun &run : plan.runs)
        slots.push_back(run.slot);
    Relayed r;
    {
        Relay relay(children, slots, job.mode == Mode::Video,
                    std::strtod(job.frameRate.c_str(), nullptr), job.output);
        relay.run();
        r.killed = relay.killed();
        r.failure = relay.failure();
        r.ending.pictureWhole = relay.finished(kPictureSlot);
        r.ending.pictureFrames = relay.frames(kPictureSlot);
        r.ending.secondWhole = relay.finished(kSecondPictureSlot);
        r.ending.secondFrames = relay.frames(kSecondPictureSlot);
        r.ending.soundWhole = relay.finished(kSoundSlot);
    }
    // The first tool that failed speaks for the file.
    for (std::size_t i = 0; i < children.size(); ++i) {
        int st = 0;
        while (::waitpid(children[i].pid, &st, 0) < 0 && errno == EINTR) {
        }
        if (plan.runs[i].slot == kPictureSlot)
            r.ending.pictureSucceeded = st == 0;
        if (r.status == 0)
            r.status = st;
    }
    forgetTools();
    r.ending.stopped = stopSignal() != 0;
    r.ending.failed =
        WIFSIGNALED(r.status) || WEXITSTATUS(r.status) != 0 || r.failure == Failure::DiskFull;
    return r;
}

// Joins the parts as `join` says; after a stop, a join that fails with the sound (its tool
// stopped before it wrote anything) is made again with the picture alone, rather than
// nothing. The join's status speaks for the file unless a run failed before it. False when
// the tool could not start.
bool joinInto(const std::string &tool, const PartFiles &parts, const Join &join,
              const std::string &output, Relayed &r) {
    bool killed = false;
    int st = joinParts(tool, parts, join.secondHalf, join.sound, output, killed, r.failure);
    if (st != 0 && st != -1 && join.sound && r.ending.stopped && !killed)
        st = joinParts(tool, parts, join.secondHalf, false, output, killed, r.failure);
    if (st == -1)
        return false;
    if (r.status == 0)
        r.status = st;
    r.killed = r.killed || killed;
    return true;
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
    // (the sound's track and start, whether there is sound, a picture made in halves). An
    // audio file's one tool starts first, so that its start-up and the description overlap.
    std::optional<InputInfo> described;
    if (job.mode == Mode::Video)
        described = describeInput(job.input);
    const Source source = described ? described->source : Source{};

    // Stop requests have been held back since the start: take any that came, then start
    // the tools or not. One that comes while they start is held until their pids are known,
    // and then forwarded.
    setStopSignalsBlocked(false);
    setStopSignalsBlocked(true);
    if (stopSignal() != 0) {
        writeLine("Stopped on request (signal " + std::to_string(stopSignal()) +
                  ") before the conversion began; nothing was written");
        return protocol::ExitStopped + stopSignal();
    }

    // Plan, with the part files it needs; where they cannot be made, one tool makes it all.
    const PictureSource picture = described ? described->picture : PictureSource{};
    const bool hasSound = described && described->hasAudio;
    PartFiles parts(job.output);
    Plan plan = planConversion(job, picture, hasSound, true);
    if (plan.joined && !makeParts(plan, parts))
        plan = planConversion(job, picture, hasSound, false);

    // Start.
    std::vector<Child> children;
    const int startError = startRuns(*tool, job, source, plan, parts, children);
    setStopSignalsBlocked(false);
    forwardStop();
    if (startError != 0) {
        endChildren(children, plan);
        writeLine(cannotStart(*tool, startError));
        return protocol::ExitNoTool;
    }

    // The description comes before any of the tools' text: nothing is read from their pipes
    // until it is written.
    const InputInfo info = described ? std::move(*described) : describeInput(job.input);
    if (const std::optional<Failure> refusal = refusalOf(job, info); refusal || !info.readable) {
        // What the tools may have begun is no output of this input: the claimed file goes
        // with the failure, even when a stop request came meanwhile.
        endChildren(children, plan);
        writeLine(refusal ? failureLine(*refusal)
                          : "Error: cannot read the input '" + sanitize(job.input) +
                                "': " + sanitize(info.reason));
        return protocol::ExitFailed;
    }
    writeText(info.text);
    // An audio file's tool, started with the arguments that suit most inputs (the first
    // audio stream, channels as they come), gives way to one with those the input needs.
    // Stop requests wait meanwhile, and then reach the new one; a tool that was already
    // asked to stop is kept to finish its file.
    if (job.mode == Mode::Audio && toolArguments(job, info.source) != toolArguments(job, source)) {
        setStopSignalsBlocked(true);
        if (stopSignal() == 0) {
            endChild(children.front(), kPictureSlot);
            children.front() = spawnTool(*tool, toolArguments(job, info.source), kPictureSlot);
        }
        setStopSignalsBlocked(false);
        if (children.front().pid < 0) {
            forgetTools();
            writeLine(cannotStart(*tool, children.front().error));
            return protocol::ExitNoTool;
        }
        forwardStop();
    }

    // Relay, until every tool has ended.
    Relayed relayed = relayRuns(job, plan, children);

    // Join: the parts go into the output, also after a stop (see joinAfter).
    const Join join = joinAfter(plan, relayed.ending);
    if (join.gap) {
        writeLine("Error: the picture's first half ended early, so the halves cannot be joined");
        return protocol::ExitFailed;
    }
    if (join.run && !joinInto(*tool, parts, join, job.output, relayed))
        return protocol::ExitNoTool;

    return verdict(job, output, relayed.status, relayed.failure, relayed.killed, info.hasAudio);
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
        const bool stopped = status > 128 && stopSignal() != 0;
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
