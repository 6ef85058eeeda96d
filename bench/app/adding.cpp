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

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Defaults when no flag is given: fifty files and five timed rounds.
struct Options {
    int files = 50;
    int rounds = 5;
};

// Reads flags in pairs from argv[1]; a trailing flag without a value is ignored, unknown flags are
// skipped, and a non-numeric value becomes 0 through atoi.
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

// The three timed arms; ArmCount sizes the arrays of times and labels and drives the rotation of
// the rounds.
enum Arm { Window, EncoderLoop, ToolLoop, ArmCount };

} // namespace

int main(int argc, char **argv) {
    bench::Isolation isolation;
    const Options options = parseOptions(argc, argv);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tovaline"));
    QApplication::setApplicationName(QStringLiteral("Tovaline"));

    // Both paths are filled by findEncoderAndTool. Exit status 2 marks a failed setup, apart from
    // 1, which marks failures or missed targets.
    std::string encoder;
    std::string tool;
    if (!bench::findEncoderAndTool(encoder, tool))
        return 2;

    // One short clip, copied under as many names.
    const QString media = isolation.folder(QStringLiteral("media"));
    const QString clip = bench::makeClip(media + QStringLiteral("/source.mpg"), 2.0, 640, 480);
    if (clip.isEmpty()) {
        std::fprintf(stderr, "could not make a clip with ffmpeg\n");
        return 2;
    }
    QStringList files;
    for (int i = 1; i <= options.files; ++i) {
        // The number is padded to two digits: i = 7 gives "holiday clip 07.mpg".
        const QString path =
            QStringLiteral("%1/holiday clip %2.mpg").arg(media).arg(i, 2, 10, QChar('0'));
        if (!QFile::copy(clip, path)) {
            std::fprintf(stderr, "could not copy the clip\n");
            return 2;
        }
        files << path;
    }

    // Stored values are wiped, so the window starts from none.
    Preferences::standardUserDefaults().removeAllStoredValues();
    std::vector<std::pair<QString, QString>> alerts;
    // Alerts are recorded instead of shown, and each one becomes a failure at the end.
    dialogs::setAlertHandler([&alerts](const QString &title, const QString &message) {
        alerts.emplace_back(title, message);
    });
    bench::Clock::time_point answered{};
    // answered is stamped when the window asks the open dialog for files; that moment starts the
    // window's timing.
    dialogs::setOpenFilesHandler([&](const QString &, const QStringList &) {
        answered = bench::Clock::now();
        return files;
    });

    oak_winctrl window;
    window.realExecPath = QString::fromStdString(encoder);
    if (!bench::showWindow(window))
        return 2;
    bench::Clock::time_point lastListed{};
    // Stamped when a row insertion brings the list to the full count, which is the moment the last
    // file is listed.
    QObject::connect(window.tableModel, &QAbstractItemModel::rowsInserted, &window, [&] {
        if (window.mediaFiles.size() == files.size())
            lastListed = bench::Clock::now();
    });

    bench::TickMonitor ticks;
    std::vector<double> times[ArmCount];
    bench::MainThreadSamples mainThread;
    QStringList failures;

    const auto runWindow = [&] {
        // removeAll empties the list, so each round adds every file again and the full-count test
        // can fire once more.
        window.removeAll();
        // The children of the last round have ended before this one starts.
        bench::spinUntil([&] { return window.findChildren<QProcess *>().isEmpty(); }, 10000);
        // Cleared so that the wait below ends on this round's last row, not the previous round's.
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
        // Timed from the dialog's answer, not from the addFile call, to the last file listed.
        times[Window].push_back(bench::msBetween(answered, lastListed));
        // This round's tick gaps and CPU time feed the responsiveness rows of the table.
        mainThread.add(ticks, bench::processCpuMs() - cpuBefore);
        for (const MediaFilePtr &file : std::as_const(window.mediaFiles)) {
            // Each clip lasts 2.0 s, so every listed file must show exactly that duration.
            if (file->duration() != QLatin1String("00:00:02"))
                failures << QStringLiteral("window: %1 listed with duration '%2'")
                                .arg(file->fileName(), file->duration());
        }
    };
    const auto runLoop = [&](Arm arm) {
        // Both loops run the same "-i file" for every file; only the program and the expected exit
        // status differ.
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
    // The warm-up results are dropped, times and main-thread samples alike.
    for (auto &t : times)
        t.clear();
    mainThread.clear();

    for (int round = 0; round < options.rounds; ++round) {
        for (int k = 0; k < ArmCount; ++k) {
            // The arm at the front shifts by one each round: round 0 runs Window, EncoderLoop,
            // ToolLoop, and round 1 runs EncoderLoop, ToolLoop, Window.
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
    bench::roundsHeader(table, "wall time (ms)", options.rounds, {"median", "per file"});
    const char *labels[ArmCount] = {"window: dialog answer to last row listed",
                                    "plain loop: encoder -i", "plain loop: ffmpeg -i"};
    for (int arm = 0; arm < ArmCount; ++arm) {
        // The per-file column is the median divided by the file count: 5000 ms over 50 files gives
        // 100.0.
        const double m = bench::median(times[arm]);
        bench::roundsRow(table, labels[arm], times[arm], options.rounds, 0,
                         {bench::fixed(m, 0), bench::fixed(m / options.files, 1)});
    }
    bench::responsivenessRows(table, mainThread, options.rounds);
    // The value returned here is the one the 0.7 target below is checked against.
    const double windowToTool = bench::ratioRow(table, "ratio window / ffmpeg -i loop",
                                                times[Window], times[ToolLoop], options.rounds);
    bench::ratioRow(table, "ratio window / encoder -i loop", times[Window], times[EncoderLoop],
                    options.rounds);
    // The ratio of the two medians is a separate figure and can differ from the value the target
    // uses.
    table.note("ratio of the medians, window / ffmpeg -i loop: " +
               bench::fixed(bench::median(times[Window]) / bench::median(times[ToolLoop]), 3));
    table.note("responsiveness while adding: longest gap " +
               bench::fixed(bench::maximum(mainThread.gaps), 1) + " ms (target < 50 ms)");
    // Missed targets count as failures, so they make the exit status 1.
    if (windowToTool > 0.7)
        failures << QStringLiteral("target missed: window / ffmpeg -i loop above 0.7");
    if (bench::maximum(mainThread.gaps) >= 50.0)
        failures << QStringLiteral("target missed: a main-thread gap of 50 ms or more");
    for (const QString &f : std::as_const(failures))
        table.note("FAILED: " + f.toStdString());
    table.print("ratio window / ffmpeg -i loop (median of the rounds): " +
                bench::fixed(windowToTool, 3) + " (target <= 0.7)");
    // Both handlers are reset before the variables their lambdas capture go out of scope.
    dialogs::setAlertHandler({});
    dialogs::setOpenFilesHandler({});
    return failures.isEmpty() ? 0 : 1;
}
