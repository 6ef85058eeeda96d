#include "encoder/stop.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace tovenc {

namespace {

static_assert(std::atomic<pid_t>::is_always_lock_free, "the pid is read in a signal handler");
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set in a signal handler");

volatile std::sig_atomic_t g_stopSignal = 0;
std::atomic<pid_t> g_children[kSlots] = {0, 0, 0};
// Per tool: whether it has shown that it runs its conversion (see listening), and whether
// the stop request was sent to it.
std::atomic<bool> g_listening[kSlots] = {false, false, false};
std::atomic<bool> g_stopSent[kSlots] = {false, false, false};
bool g_outputGone = false;

} // namespace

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

int stopSignal() {
    return g_stopSignal;
}

void requestStop(int sig) {
    if (g_stopSignal == 0)
        g_stopSignal = sig;
    forwardStop();
}

void setStopSignalsBlocked(bool blocked) {
    sigset_t set;
    ::sigemptyset(&set);
    for (const int sig : kStopSignals)
        ::sigaddset(&set, sig);
    ::sigprocmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

void publishTool(int slot, pid_t pid) {
    g_listening[slot].store(false);
    g_children[slot].store(pid);
}

void forgetTool(int slot) {
    g_children[slot].store(0);
}

void forgetTools() {
    for (std::atomic<pid_t> &child : g_children)
        child.store(0);
}

void listening(int slot) {
    if (g_listening[slot].exchange(true))
        return;
    setStopSignalsBlocked(true);
    forwardStop();
    setStopSignalsBlocked(false);
}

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
            requestStop(SIGPIPE);
        }
    }
}

void writeLine(const std::string &line) {
    writeText(line + "\n");
}

} // namespace tovenc
