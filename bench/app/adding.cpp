// Fifty files added at once: from the open dialog's answer to the last of them listed in
// the window (shown on the offscreen platform), against fifty "ffmpeg -i" run one after
// another. Also the encoder's own probe in the same plain loop, and the longest gap
// between the ticks of a 10 ms timer on the main thread while the window adds. The last
// line is the window's time over the ffmpeg loop's.
#include "bench_support.h"

#include "app/oak_winctrl.h"
#include "filelist/FileTableModel.h"
#include "platform/Dialogs.h"
#include "platform/Preferences.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Options {
    int files = 50;
    int rounds = 5;
};

Options parseOptions(int argc, char **argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--files") == 0)
            o.files = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--rounds") == 0)
            o.rounds = std::atoi(argv[i + 1]);
    }
    return o;
}

enum Arm { Window, EncoderLoop, ToolLoop, ArmCount };

} // namespace

int main(int argc, char **argv) {
    bench::Isolation isolation;
    const Options options = parseOptions(argc, argv);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tovaline"));
    QApplication::setApplicationName(QStringLiteral("Tovaline"));

    const std::string encoder = TOVALINE_ENCODER_PATH;
    const std::string tool = bench::findInPath("ffmpeg");
    if (!QFileInfo(QString::fromStdString(encoder)).isExecutable() || tool.empty()) {
        std::fprintf(stderr, "needs the encoder %s (target tovaline_encoder) and ffmpeg in PATH\n",
                     encoder.c_str());
        return 2;
    }

    // One short clip, copied under as many names.
    const QString media = isolation.folder(QStringLiteral("media"));
    const QString clip = bench::makeClip(media + QStringLiteral("/source.mpg"), 2.0, 640, 480);
    if (clip.isEmpty()) {
        std::fprintf(stderr, "could not make a clip with ffmpeg\n");
        return 2;
    }
    QStringList files;
    for (int i = 1; i <= options.files; ++i) {
        const QString path =
            QStringLiteral("%1/holiday clip %2.mpg").arg(media).arg(i, 2, 10, QChar('0'));
        if (!QFile::copy(clip, path)) {
            std::fprintf(stderr, "could not copy the clip\n");
            return 2;
        }
        files << path;
    }

    Preferences::standardUserDefaults().removeAllStoredValues();
    std::vector<std::pair<QString, QString>> alerts;
    dialogs::setAlertHandler([&alerts](const QString &title, const QString &message) {
        alerts.emplace_back(title, message);
    });
    bench::Clock::time_point answered{};
    dialogs::setOpenFilesHandler([&](const QString &, const QStringList &) {
        answered = bench::Clock::now();
        return files;
    });

    oak_winctrl window;
    window.realExecPath = QString::fromStdString(encoder);
    window.resize(900, 600);
    window.show();
    if (!bench::spinUntil(
            [&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 10000)) {
        std::fprintf(stderr, "the window was never shown\n");
        return 2;
    }
    bench::Clock::time_point lastListed{};
    QObject::connect(window.tableModel, &QAbstractItemModel::rowsInserted, &window, [&] {
        if (window.mediaFiles.size() == files.size())
            lastListed = bench::Clock::now();
    });

    bench::TickMonitor ticks;
    std::vector<double> times[ArmCount];
    std::vector<double> gaps;
    std::vector<double> gapsBusy; // how much of each longest gap the main thread ran
    std::vector<double> gapsWait; // how much of it the main thread waited for a processor
    std::vector<double> gapsEnd;  // when it ended, from the start of the run
    std::vector<double> ownCpu;   // the window process's own CPU time during its run
    QStringList failures;

    const auto runWindow = [&] {
        window.removeAll();
        // The children of the last round have ended before this one starts.
        bench::spinUntil([&] { return window.findChildren<QProcess *>().isEmpty(); }, 10000);
        lastListed = {};
        const double cpuBefore = bench::processCpuMs();
        ticks.start();
        window.addFile();
        const bool listed =
            bench::spinUntil([&] { return lastListed != bench::Clock::time_point{}; }, 120000);
        ticks.stop();
        if (!listed) {
            failures << QStringLiteral("window: %1 of %2 listed")
                            .arg(window.mediaFiles.size())
                            .arg(files.size());
            return;
        }
        times[Window].push_back(bench::msBetween(answered, lastListed));
        gaps.push_back(ticks.longestGapMs());
        gapsBusy.push_back(ticks.longestGapBusyMs());
        gapsWait.push_back(ticks.longestGapWaitMs());
        gapsEnd.push_back(ticks.longestGapEndMs());
        ownCpu.push_back(bench::processCpuMs() - cpuBefore);
        for (const MediaFilePtr &file : std::as_const(window.mediaFiles)) {
            if (file->duration() != QLatin1String("00:00:02"))
                failures << QStringLiteral("window: %1 listed with duration '%2'")
                                .arg(file->fileName(), file->duration());
        }
    };
    const auto runLoop = [&](Arm arm) {
        const std::string &program = arm == EncoderLoop ? encoder : tool;
        // ffmpeg given only an input describes it and ends with status 1 (no output named).
        const int expected = arm == EncoderLoop ? 0 : 1;
        const auto start = bench::Clock::now();
        for (const QString &file : std::as_const(files)) {
            if (const int status = bench::run(program, {"-i", file.toStdString()});
                status != expected)
                failures << QStringLiteral("%1 -i: exit status %2")
                                .arg(QString::fromStdString(program))
                                .arg(status);
        }
        times[arm].push_back(bench::msSince(start));
    };

    // One untimed pass of each first: the libraries and the files are then in memory.
    runLoop(ToolLoop);
    runLoop(EncoderLoop);
    runWindow();
    for (auto &t : times)
        t.clear();
    gaps.clear();
    gapsBusy.clear();
    gapsWait.clear();
    gapsEnd.clear();
    ownCpu.clear();

    for (int round = 0; round < options.rounds; ++round) {
        for (int k = 0; k < ArmCount; ++k) {
            const Arm arm = static_cast<Arm>((round + k) % ArmCount);
            if (arm == Window)
                runWindow();
            else
                runLoop(arm);
        }
    }
    for (const auto &[title, message] : alerts)
        failures << QStringLiteral("alert: %1 %2").arg(title, message);

    bench::Table table("adding: " + std::to_string(options.files) +
                       " files at once (2 s 640x480 MPEG-2 clips), " +
                       std::to_string(options.rounds) + " rounds");
    std::vector<std::string> head{"wall time (ms)"};
    for (int r = 1; r <= options.rounds; ++r)
        head.push_back("round " + std::to_string(r));
    head.insert(head.end(), {"median", "per file"});
    table.header(head);
    const char *labels[ArmCount] = {"window: dialog answer to last row listed",
                                    "plain loop: encoder -i", "plain loop: ffmpeg -i"};
    for (int arm = 0; arm < ArmCount; ++arm) {
        std::vector<std::string> cells{labels[arm]};
        for (const double t : times[arm])
            cells.push_back(bench::fixed(t, 0));
        cells.resize(static_cast<size_t>(options.rounds) + 1);
        const double m = bench::median(times[arm]);
        cells.push_back(bench::fixed(m, 0));
        cells.push_back(bench::fixed(m / options.files, 1));
        table.row(cells);
    }
    {
        std::vector<std::string> cells{"window: longest main-thread gap (ms)"};
        for (const double g : gaps)
            cells.push_back(bench::fixed(g, 1));
        cells.resize(static_cast<size_t>(options.rounds) + 1);
        cells.push_back(bench::fixed(bench::maximum(gaps), 1) + " max");
        table.row(cells);
    }
    {
        std::vector<std::string> cells{"  of which the main thread ran (ms)"};
        for (const double b : gapsBusy)
            cells.push_back(bench::fixed(b, 1));
        cells.resize(static_cast<size_t>(options.rounds) + 1);
        table.row(cells);
    }
    {
        std::vector<std::string> cells{"  of which it waited for a processor (ms)"};
        for (const double w : gapsWait)
            cells.push_back(bench::fixed(w, 1));
        cells.resize(static_cast<size_t>(options.rounds) + 1);
        table.row(cells);
    }
    {
        std::vector<std::string> cells{"  ended at (ms into the run)"};
        for (const double e : gapsEnd)
            cells.push_back(bench::fixed(e, 0));
        cells.resize(static_cast<size_t>(options.rounds) + 1);
        table.row(cells);
    }
    {
        std::vector<std::string> cells{"window: its own CPU time (ms)"};
        for (const double c : ownCpu)
            cells.push_back(bench::fixed(c, 0));
        cells.resize(static_cast<size_t>(options.rounds) + 1);
        cells.push_back(bench::fixed(bench::median(ownCpu), 0));
        table.row(cells);
    }
    // Each round's arms ran back to back: their ratio within the round is the least
    // disturbed by a machine whose speed drifts, and the median of those is the figure.
    const auto ratioRow = [&](const std::string &label, Arm a, Arm b) {
        const std::vector<double> r = bench::ratios(times[a], times[b]);
        std::vector<std::string> cells{label};
        for (const double x : r)
            cells.push_back(bench::fixed(x, 3));
        cells.resize(static_cast<size_t>(options.rounds) + 1);
        cells.push_back(bench::fixed(bench::median(r), 3));
        table.row(cells);
        return bench::median(r);
    };
    const double windowToTool = ratioRow("ratio window / ffmpeg -i loop", Window, ToolLoop);
    ratioRow("ratio window / encoder -i loop", Window, EncoderLoop);
    table.note("ratio of the medians, window / ffmpeg -i loop: " +
               bench::fixed(bench::median(times[Window]) / bench::median(times[ToolLoop]), 3));
    table.note("responsiveness while adding: longest gap " + bench::fixed(bench::maximum(gaps), 1) +
               " ms (target < 50 ms)");
    for (const QString &f : std::as_const(failures))
        table.note("FAILED: " + f.toStdString());
    table.print("ratio window / ffmpeg -i loop (median of the rounds): " +
                bench::fixed(windowToTool, 3) + " (target <= 0.7)");
    dialogs::setAlertHandler({});
    dialogs::setOpenFilesHandler({});
    return failures.isEmpty() ? 0 : 1;
}
