// Start-up: from process start to the window shown, on the offscreen platform. The program
// starts itself again as a child that does what the application's main does (QApplication,
// the menu controller, a new document with its window shown) and reports when the window
// was exposed and when its first frame was painted; the parent takes the time from just
// before it spawned the child, so loading and linking count too. The last line is the
// median over the 300 ms budget.
#include "bench_support.h"

#include "app/MyDocument.h"
#include "app/oak_menuctrl.h"
#include "app/oak_winctrl.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

constexpr double kBudgetMs = 300.0;

long long monotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               bench::Clock::now().time_since_epoch())
        .count();
}

// Watches for the main window's first exposure and first paint.
class Watcher : public QObject {
public:
    long long showReturned = 0;
    long long exposed = 0;
    long long painted = 0;
    int reportFd = -1;

    bool eventFilter(QObject *object, QEvent *event) override {
        if (event->type() == QEvent::Expose && exposed == 0) {
            if (auto *w = qobject_cast<QWindow *>(object); w && w->isExposed())
                exposed = monotonicNs();
        } else if (event->type() == QEvent::Paint && painted == 0 &&
                   qobject_cast<oak_winctrl *>(object)) {
            painted = -1;
            // Runs once the paint under way (every widget of the window) is done.
            QTimer::singleShot(0, this, [this] {
                painted = monotonicNs();
                report();
            });
        }
        return false;
    }

    void report() const {
        char line[128];
        const int n =
            std::snprintf(line, sizeof line, "%lld %lld %lld\n", showReturned, exposed, painted);
        (void)!::write(reportFd, line, static_cast<size_t>(n));
        QCoreApplication::quit();
    }
};

int child(int &argc, char **argv, int reportFd) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tovaline"));
    QApplication::setApplicationName(QStringLiteral("Tovaline"));
    Watcher watcher;
    watcher.reportFd = reportFd;
    app.installEventFilter(&watcher);
    oak_menuctrl::shared();
    // The document goes with its window when quitting closes it.
    MyDocument::newDocument();
    watcher.showReturned = monotonicNs();
    // Should nothing ever be painted, the parent still hears back.
    QTimer::singleShot(20000, &watcher, [&watcher] { watcher.report(); });
    return QApplication::exec();
}

struct Sample {
    double showReturned = 0;
    double exposed = 0;
    double painted = 0;
    bool ok = false;
};

Sample spawnChild(const char *self) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    const std::string fd = std::to_string(fds[1]);
    char *argv[] = {const_cast<char *>(self), const_cast<char *>("--child"),
                    const_cast<char *>(fd.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The write end stays open in the child under its own number.
    posix_spawn_file_actions_adddup2(&actions, fds[1], fds[1]);
    const long long start = monotonicNs();
    pid_t pid = -1;
    const int error = posix_spawn(&pid, self, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    Sample s;
    if (error != 0) {
        ::close(fds[0]);
        return s;
    }
    std::string text;
    char buf[256];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        text.append(buf, static_cast<size_t>(n));
        if (text.find('\n') != std::string::npos)
            break;
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    long long shown = 0;
    long long exposed = 0;
    long long painted = 0;
    if (std::sscanf(text.c_str(), "%lld %lld %lld", &shown, &exposed, &painted) == 3 &&
        exposed > 0 && painted > 0) {
        s.showReturned = static_cast<double>(shown - start) / 1e6;
        s.exposed = static_cast<double>(exposed - start) / 1e6;
        s.painted = static_cast<double>(painted - start) / 1e6;
        s.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return s;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0) {
        // The parent's isolated home and platform come through the environment.
        const int fd = std::atoi(argv[2]);
        int childArgc = 1;
        return child(childArgc, argv, fd);
    }
    bench::Isolation isolation;
    int runs = 11;
    if (argc == 3 && std::strcmp(argv[1], "--runs") == 0)
        runs = std::max(2, std::atoi(argv[2]));

    bench::Table table("start-up: process start to window shown (offscreen), " +
                       std::to_string(runs) + " starts");
    table.header({"start", "show() returned", "exposed", "first frame painted"});
    std::vector<double> exposed;
    std::vector<double> painted;
    std::vector<double> shown;
    int failed = 0;
    for (int i = 0; i < runs; ++i) {
        const Sample s = spawnChild("/proc/self/exe");
        if (!s.ok) {
            ++failed;
            table.row({std::to_string(i + 1), "failed"});
            continue;
        }
        // The first start makes the output folder and reads no stored settings.
        table.row({std::to_string(i + 1) + (i == 0 ? " (first)" : ""), bench::fixed(s.showReturned),
                   bench::fixed(s.exposed), bench::fixed(s.painted)});
        if (i == 0)
            continue;
        shown.push_back(s.showReturned);
        exposed.push_back(s.exposed);
        painted.push_back(s.painted);
    }
    table.row({"median of later starts", bench::fixed(bench::median(shown)),
               bench::fixed(bench::median(exposed)), bench::fixed(bench::median(painted))});
    table.row({"worst of later starts", bench::fixed(bench::maximum(shown)),
               bench::fixed(bench::maximum(exposed)), bench::fixed(bench::maximum(painted))});
    table.note("times in ms from just before the process was spawned");
    if (failed != 0)
        table.note("FAILED: " + std::to_string(failed) + " starts reported nothing");
    const bool met = bench::median(painted) < kBudgetMs;
    if (!met)
        table.note("FAILED: target missed");
    table.print("ratio median start-up (first frame painted) / 300 ms: " +
                bench::fixed(bench::median(painted) / kBudgetMs, 3) + " (target < 1)");
    return failed == 0 && met ? 0 : 1;
}
