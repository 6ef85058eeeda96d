#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class QWidget;

// What every benchmark program shares: an isolated home folder, media made with the
// system's ffmpeg, plain child processes, a main-thread tick monitor and the table.
namespace bench {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start);
double msBetween(Clock::time_point start, Clock::time_point end);

// A home folder of its own for the whole program (settings, "Converted Files"), made
// before anything reads HOME and removed at exit; the offscreen platform unless another
// one was asked for. Call first thing in main.
class Isolation {
public:
    Isolation();
    ~Isolation();
    Isolation(const Isolation &) = delete;
    Isolation &operator=(const Isolation &) = delete;

    const QString &home() const { return home_; }
    // A new empty folder inside the isolated home.
    QString folder(const QString &name) const;

private:
    QString home_;
};

// Online processors, as the scheduler sees them.
int coreCount();
// Load average over the last minute.
double loadAverage();

// CPU time this process has used so far (all its threads, not its children), in ms.
double processCpuMs();

// Resident memory of this process, in KiB (after returning freed heap to the system).
long residentKiB();

// A testsrc/sine clip made with the system's ffmpeg: MPEG-2 video and MP2 audio in an
// MPEG program stream. Empty on failure.
QString makeClip(const QString &path, double seconds, int width, int height, int channels = 2);

// Runs a program to its end with no shell: standard input from /dev/null, standard output
// and error to /dev/null, and file descriptor 3 open on /dev/null when `fd3` is set.
// Answers the exit status (-1 when it could not start, 128+n when killed by signal n).
int run(const std::string &program, const std::vector<std::string> &args, bool fd3 = false);

// The first file named `name` along PATH, else empty.
std::string findInPath(const std::string &name);

// The two programs compared side by side: the encoder executable and the real ffmpeg in
// PATH. False, after saying on standard error what is missing, when either is not there.
bool findEncoderAndTool(std::string &encoder, std::string &tool);

// Counts the longest gap between the ticks of a 10 ms timer on the calling thread, and how
// much of that gap the thread spent running and how much it spent ready to run but waiting
// for a processor (the rest it slept, waiting for the next event).
class TickMonitor : public QObject {
public:
    TickMonitor();
    ~TickMonitor() override;
    TickMonitor(const TickMonitor &) = delete;
    TickMonitor &operator=(const TickMonitor &) = delete;
    void start();
    void stop();
    double longestGapMs() const { return static_cast<double>(longestNs_) / 1e6; }
    double longestGapBusyMs() const { return static_cast<double>(longestBusyNs_) / 1e6; }
    double longestGapWaitMs() const { return static_cast<double>(longestWaitNs_) / 1e6; }
    // When the longest gap ended, from start().
    double longestGapEndMs() const { return static_cast<double>(longestEndNs_) / 1e6; }
    long ticks() const { return ticks_; }

private:
    void tick();
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 lastNs_ = 0;
    qint64 lastCpuNs_ = 0;
    qint64 lastWaitNs_ = 0;
    qint64 longestWaitNs_ = 0;
    int schedstat_ = -1; // the thread's run and wait times
    qint64 longestNs_ = 0;
    qint64 longestBusyNs_ = 0;
    qint64 longestEndNs_ = 0;
    long ticks_ = 0;
};

// Processes events until the condition holds (checked every 20 ms) or the deadline passes.
// Answers whether it holds.
bool spinUntil(const std::function<bool()> &condition, int timeoutMs);

// Shows the window at 900x600 and waits (up to 10 s) until it is exposed. When it never
// is, says so on standard error and answers false.
bool showWindow(QWidget &window);

// The window's figures of each round: where the longest pause of its main thread went, and
// the process's own CPU time during the window's run.
struct MainThreadSamples {
    std::vector<double> gaps;     // the longest gap between the monitor's ticks
    std::vector<double> gapsBusy; // how much of each longest gap the main thread ran
    std::vector<double> gapsWait; // how much of it the main thread waited for a processor
    std::vector<double> gapsEnd;  // when it ended, from the start of the run
    std::vector<double> ownCpu;   // the window process's own CPU time during its run

    // The round just ended: the monitor, stopped, and the CPU time the process used.
    void add(const TickMonitor &ticks, double cpuMs);
    void clear();
};

double median(std::vector<double> values);
// a[i] / b[i] for each i both have: the ratio within each round of a benchmark.
std::vector<double> ratios(const std::vector<double> &a, const std::vector<double> &b);
double minimum(const std::vector<double> &values);
double maximum(const std::vector<double> &values);

// A plain text table: a title, rows of cells, printed with aligned columns.
class Table {
public:
    explicit Table(std::string title);
    void header(std::vector<std::string> cells);
    void row(std::vector<std::string> cells);
    void note(std::string line);
    // Prints the table, then the closing line (the ratio).
    void print(const std::string &lastLine) const;

private:
    std::string title_;
    std::vector<std::string> header_;
    std::vector<std::vector<std::string>> rows_;
    std::vector<std::string> notes_;
};

// Tables of one column per round. The head: the first column's title, "round 1" to
// "round N", then the closing columns.
void roundsHeader(Table &table, const std::string &title, int rounds,
                  const std::vector<std::string> &closing);
// A row: the label, each round's value with `decimals` decimals (blank for a round without
// one), then the closing cells.
void roundsRow(Table &table, const std::string &label, const std::vector<double> &values,
               int rounds, int decimals, const std::vector<std::string> &closing = {});
// The row of a[i] / b[i] for each round, with their median; answers that median.
double ratioRow(Table &table, const std::string &label, const std::vector<double> &a,
                const std::vector<double> &b, int rounds);
// The rows of the window's main-thread gaps (with their maximum) and of its own CPU time
// (with its median).
void responsivenessRows(Table &table, const MainThreadSamples &samples, int rounds);

// Number with a fixed count of decimals.
std::string fixed(double value, int decimals = 1);
// "machine: N cores, load X" line for the head of each table.
std::string machineLine();

} // namespace bench
