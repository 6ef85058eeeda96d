/*
 * Gives the benchmark programs their shared groundwork. Isolation points HOME, the XDG folders and
 * a runtime folder at a fresh temporary folder, and picks the offscreen platform before Qt starts.
 * Programs are spawned directly or through QProcess, and machine, CPU and memory figures are read
 * from the kernel. TickMonitor runs a 10 ms precise timer on the thread that made it; at each tick
 * it compares wall time, thread CPU time and run-queue wait with the previous tick and keeps the
 * figures of the longest gap, so start() must come before the ticks and stop() closes the last
 * stretch. MainThreadSamples gathers one stopped monitor's figures per round, and the row helpers
 * turn such per-round vectors into Table rows whose columns print() sizes.
 */
#include "bench_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

namespace bench {

double msSince(Clock::time_point start) {
    return msBetween(start, Clock::now());
}

// Converts the steady-clock difference to fractional milliseconds, so sub-millisecond spans keep
// their fraction, e.g. 1500 µs gives 1.5.
double msBetween(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double, std::milli>(end - start).count();
}

Isolation::Isolation() {
    QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/tovaline-bench-XXXXXX";
    // mkdtemp rewrites the trailing XXXXXX in place inside pattern's buffer, so pattern then holds
    // the real folder name; on failure the program ends with status 3 instead of running against
    // the user's own home.
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(3);
    }
    home_ = QString::fromLocal8Bit(pattern);
    // Nothing of the user's own: settings, caches and the output folder all land here.
    ::setenv("HOME", pattern.constData(), 1);
    // Each XDG variable gets a lowercased subfolder of the new home, e.g. XDG_CACHE_HOME becomes
    // <home>/xdg_cache_home, created before the variable points at it.
    for (const char *var : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
        const QByteArray path = pattern + '/' + QByteArray(var).toLower();
        QDir().mkpath(QString::fromLocal8Bit(path));
        ::setenv(var, path.constData(), 1);
    }
    const QByteArray runtime = pattern + "/runtime";
    QDir().mkpath(QString::fromLocal8Bit(runtime));
    // The runtime folder is limited to its owner (mode 0700), as the XDG base directory rules ask
    // of XDG_RUNTIME_DIR.
    QFile::setPermissions(QString::fromLocal8Bit(runtime),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ::setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
    // A platform the caller already chose is kept; offscreen is set only when none is set.
    if (::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

Isolation::~Isolation() {
    // Removes the whole temporary home with everything the run wrote, including the folders
    // folder() handed out.
    QDir(home_).removeRecursively();
}

QString Isolation::folder(const QString &name) const {
    QString path = home_ + '/' + name;
    // Earlier content under the same name is removed first, so every call answers an empty folder
    // even when a name is asked for twice.
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

int coreCount() {
    return static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN));
}

double loadAverage() {
    double load[1] = {0.0};
    // getloadavg answers how many samples it filled; anything but one, failure included, gives -1.
    return ::getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

// User and system time are both counted; seconds become ms by times 1e3 and microseconds by
// dividing by 1e3, e.g. 2 s and 500000 µs give 2500 ms.
double processCpuMs() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// malloc_trim first hands freed heap back to the system, so the figure follows memory still in use
// rather than memory the allocator kept.
long residentKiB() {
    ::malloc_trim(0);
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 2)
        return -1;
    // The second statm field is the resident size in pages; times the page size in KiB (e.g. 4096
    // / 1024 = 4) gives KiB, so 1000 pages read as 4000.
    return fields[1].toLong() * (::sysconf(_SC_PAGESIZE) / 1024);
}

QString makeClip(const QString &path, double seconds, int width, int height, int channels) {
    const QString duration = QString::number(seconds);
    // Any channel count other than 1 gives a stereo layout.
    const QString layout = channels == 1 ? QStringLiteral("mono") : QStringLiteral("stereo");
    const QStringList args{
        "-hide_banner",
        "-nostdin",
        "-loglevel",
        "error",
        "-y",
        "-f",
        "lavfi",
        "-i",
        QString("testsrc=size=%1x%2:rate=25:duration=%3").arg(width).arg(height).arg(duration),
        "-f",
        "lavfi",
        "-i",
        QString("sine=frequency=440:sample_rate=48000:duration=%1").arg(duration),
        "-af",
        "aformat=channel_layouts=" + layout,
        "-shortest",
        "-c:v",
        "mpeg2video",
        "-b:v",
        "4000k",
        "-c:a",
        "mp2",
        "-b:a",
        "192k",
        "-f",
        "mpeg",
        path};
    QProcess p;
    // ffmpeg's error output goes straight to this process's standard error; its standard output is
    // captured by QProcess and never read.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("ffmpeg"), args);
    // Fails when ffmpeg does not end within 300000 ms, crashes or exits nonzero; a zero exit still
    // needs the file to exist.
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QFile::exists(path) ? path : QString();
}

int run(const std::string &program, const std::vector<std::string> &args, bool fd3) {
    // The exec convention: the program name first, then the arguments, then a null terminator; the
    // pointers borrow the caller's strings, which outlive the spawn.
    std::vector<char *> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The file actions run in the child in this order: 0 and 1 are opened on /dev/null, then 2 is
    // duplicated from 1, so all three end on /dev/null.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (fd3)
        posix_spawn_file_actions_addopen(&actions, 3, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawn takes a path and does not search PATH, so program must name the file; environ
    // hands down this process's environment, Isolation's variables included.
    const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return -1;
    int status = 0;
    // waitpid is retried when a signal interrupts it; any other error answers -1, like a failed
    // start.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    // The shell's convention: a child killed by signal 9 answers 137.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

std::string findInPath(const std::string &name) {
    const char *path = ::getenv("PATH");
    // An unset PATH acts as an empty one and answers empty; empty entries between colons are
    // skipped, not taken as the current folder.
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty())
            continue;
        std::string candidate = dir;
        candidate += '/';
        candidate += name;
        // Only executability is checked, and the first match along PATH wins.
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

bool findEncoderAndTool(std::string &encoder, std::string &tool) {
    // The encoder's path comes from the TOVALINE_ENCODER_PATH macro, while ffmpeg is looked up;
    // both out-parameters are filled even when false is answered.
    encoder = TOVALINE_ENCODER_PATH;
    tool = findInPath("ffmpeg");
    if (::access(encoder.c_str(), X_OK) == 0 && !tool.empty())
        return true;
    std::fprintf(stderr, "needs the encoder %s (target tovaline_encoder) and ffmpeg in PATH\n",
                 encoder.c_str());
    return false;
}

TickMonitor::TickMonitor() {
    // A precise 10 ms interval keeps the expected gap small, so a gap far beyond 10 ms means the
    // event loop was held up.
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, &TickMonitor::tick);
    // "run-ns wait-ns slices" of the thread that made the monitor (the one it ticks on).
    schedstat_ = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
}

TickMonitor::~TickMonitor() {
    // A descriptor left at -1 by a failed open is not closed; the wait figures then stay at zero.
    if (schedstat_ >= 0)
        ::close(schedstat_);
}

namespace {
qint64 threadCpuNs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<qint64>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Time the thread has spent ready to run but waiting for a processor.
qint64 runQueueWaitNs(int schedstat) {
    char buf[128];
    // pread at offset 0 rereads the file from its start without seeking, so one descriptor serves
    // every tick; one byte is kept for the terminating null, and a missing descriptor, error or
    // empty read all answer 0.
    const ssize_t n = schedstat < 0 ? -1 : ::pread(schedstat, buf, sizeof buf - 1, 0);
    if (n <= 0)
        return 0;
    buf[n] = '\0';
    long long run = 0;
    long long wait = 0;
    // Only the second number, the wait, is used; a line that does not parse answers 0.
    return std::sscanf(buf, "%lld %lld", &run, &wait) == 2 ? wait : 0;
}
} // namespace

void TickMonitor::start() {
    // Every figure is reset and the baselines taken before the timer starts, so the first tick
    // measures from here and the monitor can be restarted for each round.
    longestNs_ = 0;
    longestBusyNs_ = 0;
    longestEndNs_ = 0;
    ticks_ = 0;
    clock_.start();
    lastNs_ = 0;
    lastCpuNs_ = threadCpuNs();
    lastWaitNs_ = runQueueWaitNs(schedstat_);
    longestWaitNs_ = 0;
    timer_.start();
}

void TickMonitor::stop() {
    timer_.stop();
    // The stretch since the last tick counts too.
    tick();
    // That closing tick is not a timer tick, so the count is lowered again.
    --ticks_;
}

void TickMonitor::tick() {
    const qint64 now = clock_.nsecsElapsed();
    const qint64 cpu = threadCpuNs();
    const qint64 wait = runQueueWaitNs(schedstat_);
    // Only a strictly longer gap replaces the record, and its CPU, wait and end figures come from
    // that same gap; ticks at 10, 20 and 65 ms give a longest gap of 45 ms ending at 65.
    if (now - lastNs_ > longestNs_) {
        longestNs_ = now - lastNs_;
        longestBusyNs_ = cpu - lastCpuNs_;
        longestWaitNs_ = wait - lastWaitNs_;
        longestEndNs_ = now;
    }
    lastNs_ = now;
    lastCpuNs_ = cpu;
    lastWaitNs_ = wait;
    ++ticks_;
}

bool spinUntil(const std::function<bool()> &condition, int timeoutMs) {
    // A condition already true answers at once without running a loop.
    if (condition())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    // The moments measured are taken by the callers' own signal handlers: this only ends
    // the loop, and wakes the thread seldom so as to cost the run next to nothing.
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start();
    deadline.start(timeoutMs);
    loop.exec();
    // Checked once more after the loop, so a condition that came true right at the deadline still
    // counts.
    return condition();
}

bool showWindow(QWidget &window) {
    window.resize(900, 600);
    window.show();
    // isExposed needs a native window handle, so the handle is checked for null first.
    if (!spinUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); },
                   10000)) {
        std::fprintf(stderr, "the window was never shown\n");
        return false;
    }
    return true;
}

// Each call appends to all five vectors, keeping them the same length, so index i is round i.
void MainThreadSamples::add(const TickMonitor &ticks, double cpuMs) {
    gaps.push_back(ticks.longestGapMs());
    gapsBusy.push_back(ticks.longestGapBusyMs());
    gapsWait.push_back(ticks.longestGapWaitMs());
    gapsEnd.push_back(ticks.longestGapEndMs());
    ownCpu.push_back(cpuMs);
}

void MainThreadSamples::clear() {
    gaps.clear();
    gapsBusy.clear();
    gapsWait.clear();
    gapsEnd.clear();
    ownCpu.clear();
}

// Takes its values by copy so sorting leaves the caller's vector alone; {3,1,4,2} sorts to
// {1,2,3,4} and answers (2+3)/2 = 2.5; empty answers 0.
double median(std::vector<double> values) {
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

std::vector<double> ratios(const std::vector<double> &a, const std::vector<double> &b) {
    std::vector<double> out;
    // Stops at the shorter vector, so a round missing from either side gives no ratio.
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        out.push_back(a[i] / b[i]);
    return out;
}

double minimum(const std::vector<double> &values) {
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

double maximum(const std::vector<double> &values) {
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

Table::Table(std::string title) : title_(std::move(title)) {}

void Table::header(std::vector<std::string> cells) {
    header_ = std::move(cells);
}

void Table::row(std::vector<std::string> cells) {
    rows_.push_back(std::move(cells));
}

void Table::note(std::string line) {
    notes_.push_back(std::move(line));
}

void Table::print(const std::string &lastLine) const {
    // Widths start from the header and grow to the widest cell of any row; a row longer than the
    // header adds columns.
    std::vector<size_t> widths(header_.size(), 0);
    const auto widen = [&widths](const std::vector<std::string> &cells) {
        if (widths.size() < cells.size())
            widths.resize(cells.size(), 0);
        for (size_t i = 0; i < cells.size(); ++i)
            widths[i] = std::max(widths[i], cells[i].size());
    };
    widen(header_);
    for (const auto &r : rows_)
        widen(r);
    const auto line = [&widths](const std::vector<std::string> &cells) {
        std::string out;
        for (size_t i = 0; i < cells.size(); ++i) {
            std::string cell = cells[i];
            // The first column is a label (left), the others are figures (right).
            if (i == 0)
                cell.resize(widths[i], ' ');
            else
                cell.insert(0, widths[i] - cell.size(), ' ');
            // Columns after the first are separated by two spaces.
            out += (i == 0 ? "" : "  ") + cell;
        }
        // Drops the padding a short last cell or a padded label leaves at the end.
        while (!out.empty() && out.back() == ' ')
            out.pop_back();
        return out;
    };
    // Each column counts its width plus two separator spaces, less the two after the last, so
    // widths 9 and 4 give a rule of 9+2+4 = 15 dashes, as long as the header line.
    size_t total = 0;
    for (const size_t w : widths)
        total += w + 2;
    std::printf("\n== %s ==\n%s\n", title_.c_str(), machineLine().c_str());
    if (!header_.empty()) {
        std::printf("%s\n%s\n", line(header_).c_str(), std::string(total - 2, '-').c_str());
    }
    for (const auto &r : rows_)
        std::printf("%s\n", line(r).c_str());
    for (const auto &n : notes_)
        std::printf("%s\n", n.c_str());
    std::printf("%s\n", lastLine.c_str());
    std::fflush(stdout);
}

void roundsHeader(Table &table, const std::string &title, int rounds,
                  const std::vector<std::string> &closing) {
    // Rounds 3 and closing {"median"} give the title, round 1, round 2, round 3, median.
    std::vector<std::string> cells{title};
    for (int r = 1; r <= rounds; ++r)
        cells.push_back("round " + std::to_string(r));
    cells.insert(cells.end(), closing.begin(), closing.end());
    table.header(std::move(cells));
}

void roundsRow(Table &table, const std::string &label, const std::vector<double> &values,
               int rounds, int decimals, const std::vector<std::string> &closing) {
    std::vector<std::string> cells{label};
    for (const double v : values)
        cells.push_back(fixed(v, decimals));
    // Resizing to rounds+1 cells blanks missing rounds with empty strings and drops values beyond
    // rounds, so the closing cells stay under the header's closing columns.
    cells.resize(static_cast<size_t>(rounds) + 1);
    cells.insert(cells.end(), closing.begin(), closing.end());
    table.row(std::move(cells));
}

double ratioRow(Table &table, const std::string &label, const std::vector<double> &a,
                const std::vector<double> &b, int rounds) {
    // Each round's arms ran back to back: their ratio within the round is the least
    // disturbed by a machine whose speed drifts, and the median of those is the figure.
    const std::vector<double> r = ratios(a, b);
    const double m = median(r);
    roundsRow(table, label, r, rounds, 3, {fixed(m, 3)});
    return m;
}

void responsivenessRows(Table &table, const MainThreadSamples &samples, int rounds) {
    // The closing cell is the worst round's gap, not a median.
    roundsRow(table, "window: longest main-thread gap (ms)", samples.gaps, rounds, 1,
              {fixed(maximum(samples.gaps), 1) + " max"});
    roundsRow(table, "  of which the main thread ran (ms)", samples.gapsBusy, rounds, 1);
    roundsRow(table, "  of which it waited for a processor (ms)", samples.gapsWait, rounds, 1);
    roundsRow(table, "  ended at (ms into the run)", samples.gapsEnd, rounds, 0);
    roundsRow(table, "window: its own CPU time (ms)", samples.ownCpu, rounds, 0,
              {fixed(median(samples.ownCpu), 0)});
}

std::string fixed(double value, int decimals) {
    char buf[64];
    // "%.*f" takes the decimals from the argument; 2.345 with 1 gives "2.3".
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    return buf;
}

std::string machineLine() {
    // A load average that could not be read shows as -1.00.
    return "machine: " + std::to_string(coreCount()) + " cores, load average " +
           fixed(loadAverage(), 2);
}

} // namespace bench
