/*
 * Finds the real ffmpeg along a search path and starts it as a child wired to pipes. findRealTool
 * checks the path entries in order and skips any candidate that is the running program itself.
 * spawnTool builds argv before forking, forks with every signal blocked, and in the child remaps
 * descriptors before exec. A third close-on-exec pipe reports a failed start: the parent reads it
 * until it closes or yields an errno, and reaps the child in the second case.
 */
#include "encoder/tool.h"

#include "encoder/stop.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

namespace tovenc {

namespace {

bool sameFile(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string realPath(const std::string &path) {
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) != nullptr ? std::string(buf) : std::string();
}

void closeFd(int &fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

std::optional<std::string> findRealTool(const char *searchPath, const std::string &self) {
    // With no search path, a fixed list of three system folders is searched instead.
    const std::string_view path =
        searchPath != nullptr ? searchPath : "/usr/local/bin:/usr/bin:/bin";
    struct stat selfStat {};
    const bool haveSelf = ::stat(self.c_str(), &selfStat) == 0;
    const std::string selfReal = realPath(self);
    std::size_t start = 0;
    // `<=` lets the entry after the last colon be read: for "a:" the loop reads "a", then the
    // empty last entry, which is skipped.
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view dir = path.substr(start, end - start);
        start = end + 1;
        // An empty entry would mean the current folder: never search there.
        if (dir.empty())
            continue;
        std::string candidate(dir);
        if (candidate.back() != '/')
            candidate += '/';
        candidate += "ffmpeg";
        struct stat st {};
        if (::stat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            ::access(candidate.c_str(), X_OK) != 0)
            continue;
        // stat follows symlinks, so a link to the running program shows the same device and inode
        // and is caught here.
        if (haveSelf && sameFile(st, selfStat))
            continue;
        if (!selfReal.empty() && realPath(candidate) == selfReal)
            continue;
        return candidate;
    }
    return std::nullopt;
}

Child spawnTool(const std::string &program, const std::vector<std::string> &args, int slot,
                const std::vector<int> &files) {
    Child child;
    constexpr std::size_t kMaxFiles = 4;
    // The child moves the extra files through a fixed array of four entries, so more than four
    // cannot be placed.
    if (files.size() > kMaxFiles) {
        child.error = EINVAL;
        return child;
    }
    // Everything the child needs is made before fork: it may only make async-signal-safe
    // calls afterwards.
    std::vector<std::string> owned;
    owned.reserve(args.size() + 1);
    owned.push_back(program);
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char *> argv;
    argv.reserve(owned.size() + 1);
    // These pointers stay valid because nothing is added to `owned` after this loop.
    for (std::string &s : owned)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    int out[2] = {-1, -1};
    int prog[2] = {-1, -1};
    int status[2] = {-1, -1};
    int devnull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (devnull < 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(prog, O_CLOEXEC) != 0 ||
        ::pipe2(status, O_CLOEXEC) != 0) {
        child.error = errno;
        for (int *fd : {&out[0], &out[1], &prog[0], &prog[1], &status[0], &status[1], &devnull})
            closeFd(*fd);
        return child;
    }

    sigset_t all;
    sigset_t previous;
    ::sigfillset(&all);
    ::sigprocmask(SIG_SETMASK, &all, &previous);
    // The parent's pid is taken before fork so that the child can tell whether it has already been
    // reparented.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The tool must not outlive the encoder, even when the encoder is killed outright;
        // if the encoder already died before this took effect, stop here.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the encoder died between fork and prctl, the death signal would never come; a changed
        // parent pid shows that this happened.
        if (::getppid() != parent)
            ::_exit(127);
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE})
            ::sigaction(sig, &dfl, nullptr);
        // The tool takes every signal, whatever the encoder held back.
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // Move the ends out of the way first, so no dup2 overwrites another source.
        const int nul = ::fcntl(devnull, F_DUPFD_CLOEXEC, 10);
        const int o = ::fcntl(out[1], F_DUPFD_CLOEXEC, 10);
        const int p = ::fcntl(prog[1], F_DUPFD_CLOEXEC, 10);
        int moved[kMaxFiles] = {};
        bool ok = nul >= 0 && o >= 0 && p >= 0;
        for (std::size_t i = 0; ok && i < files.size(); ++i) {
            moved[i] = ::fcntl(files[i], F_DUPFD_CLOEXEC, 10);
            ok = moved[i] >= 0;
        }
        // The moved copies keep close-on-exec, but dup2 clears that flag on its targets, so only
        // 0–3 and the files survive exec.
        ok = ok && ::dup2(nul, 0) >= 0 && ::dup2(o, 1) >= 0 && ::dup2(o, 2) >= 0 &&
             ::dup2(p, 3) >= 0;
        for (std::size_t i = 0; ok && i < files.size(); ++i)
            ok = ::dup2(moved[i], static_cast<int>(4 + i)) >= 0;
        if (!ok) {
            const int e = errno;
            (void)!::write(status[1], &e, sizeof e);
            ::_exit(127);
        }
        // Descriptors inherited from whoever started the encoder stay out of the tool.
        ::close_range(static_cast<unsigned>(4 + files.size()), ~0U, CLOSE_RANGE_CLOEXEC);
        ::execv(program.c_str(), argv.data());
        const int e = errno;
        (void)!::write(status[1], &e, sizeof e);
        ::_exit(127);
    }
    const int forkErrno = errno;
    if (pid > 0 && slot >= 0)
        publishTool(slot, pid);
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);

    // Once the parent closes its copies of the write ends, a read on the status pipe sees
    // end-of-file as soon as the child has exec'd or exited.
    closeFd(out[1]);
    closeFd(prog[1]);
    closeFd(status[1]);
    closeFd(devnull);
    if (pid < 0) {
        child.error = forkErrno;
        closeFd(out[0]);
        closeFd(prog[0]);
        closeFd(status[0]);
        return child;
    }
    // The status pipe closes on a successful exec, or carries the errno of a failed one.
    int execErrno = 0;
    ssize_t n = 0;
    do {
        n = ::read(status[0], &execErrno, sizeof execErrno);
    } while (n < 0 && errno == EINTR);
    closeFd(status[0]);
    // A full errno means setup or exec failed and the child exits with 127, reaped here; a zero or
    // short read counts as a started child.
    if (n == static_cast<ssize_t>(sizeof execErrno)) {
        int ignored = 0;
        while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
        }
        child.error = execErrno;
        closeFd(out[0]);
        closeFd(prog[0]);
        return child;
    }
    child.pid = pid;
    child.output = out[0];
    child.progress = prog[0];
    return child;
}

} // namespace tovenc
