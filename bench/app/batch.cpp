// A batch of clips converted under the default preset three ways, side by side:
//   - through the window (files given to the open dialog, Encode pressed, until the run
//     has ended), the window shown on the offscreen platform;
//   - a plain loop running the encoder executable with the window's own argument lists;
//   - a plain loop running the real ffmpeg with the encoder's translation of those lists.
// Also the longest gap between the ticks of a 10 ms timer on the main thread during the
// window's run. The last line is the window's time over the real ffmpeg's.
#include "bench_support.h"

#include "app/oak_winctrl.h"
#include "encoder/job.h"
#include "filelist/FileTableModel.h"
#include "platform/Dialogs.h"
#include "platform/Preferences.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

namespace {

// Defaults: five clips of 20 s each and seven timed rounds.
struct Options {
    int clips = 5;
    double seconds = 20.0;
    int rounds = 7;
};

// Flags are read in pairs as in the other benchmark; --seconds goes through atof, so it accepts
// fractions.
Options parseOptions(int argc, char **argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--clips") == 0)
            o.clips = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--seconds") == 0)
            o.seconds = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--rounds") == 0)
            o.rounds = std::atoi(argv[i + 1]);
    }
    return o;
}

// Each QString is converted through toStdString for the process runner.
std::vector<std::string> toStd(const QStringList &list) {
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(list.size()));
    for (const QString &s : list)
        out.push_back(s.toStdString());
    return out;
}

// Only regular files are counted (QDir::Files), so each arm's outputs can be compared with the
// clip count.
int filesIn(const QString &folder) {
    return static_cast<int>(QDir(folder).entryList(QDir::Files).size());
}

// Removes the folder's files but not its subfolders, so each run's outputs are counted from zero.
void emptyFolder(const QString &folder) {
    QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files))
        dir.remove(name);
}

// The list with its output (the last argument) moved into another folder.
QStringList withOutputIn(QStringList args, const QString &folder) {
    // Example: for folder "/e", a last argument "/w/clip-1.x" becomes "/e/clip-1.x". The list must
    // hold at least one argument.
    args.last() = folder + '/' + args.last().section('/', -1);
    return args;
}

// Same order as outFolder, times and labels, which are all indexed by Arm.
enum Arm { Window, EncoderLoop, ToolLoop, ArmCount };

} // namespace

int main(int argc, char **argv) {
    bench::Isolation isolation;
    const Options options = parseOptions(argc, argv);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tovaline"));
    QApplication::setApplicationName(QStringLiteral("Tovaline"));

    std::string encoder;
    std::string tool;
    if (!bench::findEncoderAndTool(encoder, tool))
        return 2;

    // The clips.
    const QString media = isolation.folder(QStringLiteral("media"));
    QStringList clips;
    // Clips are numbered from 1, clip-1.mpg to clip-5.mpg by default; any clip that cannot be made
    // stops the benchmark with status 2.
    for (int i = 1; i <= options.clips; ++i) {
        const QString clip = bench::makeClip(QStringLiteral("%1/clip-%2.mpg").arg(media).arg(i),
                                             options.seconds, 640, 480);
        if (clip.isEmpty()) {
            std::fprintf(stderr, "could not make clip %d with ffmpeg\n", i);
            return 2;
        }
        clips << clip;
    }

    // Each arm has its own output folder, so each arm's output count is checked separately.
    const QString outFolder[ArmCount] = {isolation.folder(QStringLiteral("out-window")),
                                         isolation.folder(QStringLiteral("out-encoder")),
                                         isolation.folder(QStringLiteral("out-ffmpeg"))};

    // The window, under the default preset, writing into its own folder.
    Preferences &store = Preferences::standardUserDefaults();
    // Preferences start empty apart from the output folder, so the window uses its default preset
    // and writes into out-window.
    store.removeAllStoredValues();
    store.setObject(outFolder[Window] + '/', prefkeys::Path);
    std::vector<std::pair<QString, QString>> alerts;
    dialogs::setAlertHandler([&alerts](const QString &title, const QString &message) {
        alerts.emplace_back(title, message);
    });
    // Every request to the open dialog is answered with the whole clip list.
    dialogs::setOpenFilesHandler([&clips](const QString &, const QStringList &) { return clips; });

    oak_winctrl window;
    window.realExecPath = QString::fromStdString(encoder);
    if (!bench::showWindow(window))
        return 2;
    window.addFile();
    // Waits until aTask is null and aTaskArray is empty, then requires every clip to be listed;
    // otherwise the run would start on a partial list.
    if (!bench::spinUntil([&] { return window.aTask == nullptr && window.aTaskArray.isEmpty(); },
                          60000) ||
        window.mediaFiles.size() != clips.size()) {
        std::fprintf(stderr, "the clips were not all listed (%d of %d)\n",
                     static_cast<int>(window.mediaFiles.size()), static_cast<int>(clips.size()));
        return 2;
    }

    // The argument list of every file as the window gives it, and the moment its run ends
    // (the last status change, made after the window is back to "not running").
    QList<QStringList> argumentLists;
    bench::Clock::time_point runEnded{};
    bool capture = true;
    // Only the changed row's index is taken from dataChanged.
    QObject::connect(window.tableModel, &QAbstractItemModel::dataChanged, &window,
                     [&](const QModelIndex &changed) {
                         // A file starts: its list is the one the encoder was just given.
                         const MediaFilePtr file = window.mediaFiles.value(changed.row());
                         // startFile builds arguArray before it sets "converting", so at this
                         // status change arguArray holds the list the encoder was just given.
                         if (capture && file && window.isRunning() &&
                             file->status() == QLatin1String("converting"))
                             argumentLists << window.arguArray;
                         // endRun sets beNotRunning to 1 before its last changeStatus, so that
                         // status change is the first one to pass this test. runEnded keeps only
                         // the first stamp until runWindow clears it.
                         if (window.beNotRunning == 1 && window.ffmpeg() == nullptr &&
                             runEnded == bench::Clock::time_point{})
                             runEnded = bench::Clock::now();
                     });

    bench::TickMonitor ticks;
    std::vector<double> times[ArmCount];
    bench::MainThreadSamples mainThread;
    QStringList failures;

    const auto runWindow = [&] {
        // The previous round's outputs are removed, so the count check below sees only this
        // round's files.
        emptyFolder(outFolder[Window]);
        runEnded = {};
        const double cpuBefore = bench::processCpuMs();
        ticks.start();
        // Timed from the Encode action itself to the end-of-run status change.
        const auto start = bench::Clock::now();
        window.runFFMPEG();
        const bool ended =
            bench::spinUntil([&] { return runEnded != bench::Clock::time_point{}; }, 600000);
        ticks.stop();
        // Capturing stops after the first window run, so argumentLists keeps one list per clip and
        // later rounds reuse it.
        capture = false;
        if (!ended) {
            failures << QStringLiteral("the window's run did not end");
            return;
        }
        times[Window].push_back(bench::msBetween(start, runEnded));
        mainThread.add(ticks, bench::processCpuMs() - cpuBefore);
        // Every file must end as "finished"; its status detail goes into the failure line.
        for (const MediaFilePtr &file : std::as_const(window.mediaFiles)) {
            if (file->status() != QLatin1String("finished"))
                failures << QStringLiteral("window: %1 %2: %3")
                                .arg(file->fileName(), file->status(), file->statusDetail());
        }
        // The window's output folder must hold one file per clip.
        if (filesIn(outFolder[Window]) != clips.size())
            failures << QStringLiteral("window: %1 outputs").arg(filesIn(outFolder[Window]));
    };
    const auto runLoop = [&](Arm arm) {
        emptyFolder(outFolder[arm]);
        std::vector<std::vector<std::string>> commands;
        for (const QStringList &args : std::as_const(argumentLists)) {
            const std::vector<std::string> list = toStd(withOutputIn(args, outFolder[arm]));
            // The encoder loop runs the window's own lists; only their output folder is changed.
            if (arm == EncoderLoop) {
                commands.push_back(list);
                continue;
            }
            // For the real ffmpeg, each list goes through the encoder's own parser and
            // toolArguments. A refused list records a failure and ends this arm for the round
            // without a time.
            const auto job = tovenc::parseArguments(list);
            if (const auto *refused = std::get_if<tovenc::ArgumentError>(&job)) {
                failures << QString::fromStdString("encoder refused: " + refused->message);
                return;
            }
            commands.push_back(tovenc::toolArguments(std::get<tovenc::Job>(job), {}, 3));
        }
        const std::string &program = arm == EncoderLoop ? encoder : tool;
        // Timing starts only after every command is built, so parsing and translating are not
        // counted.
        const auto start = bench::Clock::now();
        for (const auto &command : commands) {
            if (const int status = bench::run(program, command, arm == ToolLoop); status != 0)
                failures << QStringLiteral("%1 exit status %2")
                                .arg(QString::fromStdString(program))
                                .arg(status);
        }
        times[arm].push_back(bench::msSince(start));
        if (filesIn(outFolder[arm]) != clips.size())
            failures << QStringLiteral("%1 outputs in %2")
                            .arg(filesIn(outFolder[arm]))
                            .arg(outFolder[arm]);
    };

    // Rounds with the arms in turn at the front, so that none is always first or last.
    for (int round = 0; round < options.rounds; ++round) {
        for (int k = 0; k < ArmCount; ++k) {
            const Arm arm = static_cast<Arm>((round + k) % ArmCount);
            // Loops run only once one list per clip is captured. In round 0 the window comes
            // first, since (0 + 0) % 3 is Window, so its lists exist before either loop runs.
            if (arm == Window)
                runWindow();
            else if (argumentLists.size() == clips.size())
                runLoop(arm);
        }
        // If the first window run did not yield one list per clip, the remaining rounds are
        // skipped.
        if (round == 0 && argumentLists.size() != clips.size()) {
            failures << QStringLiteral("%1 argument lists captured").arg(argumentLists.size());
            break;
        }
    }
    for (const auto &[title, message] : alerts)
        failures << QStringLiteral("alert: %1 %2").arg(title, message);

    bench::Table table("batch: " + std::to_string(options.clips) + " clips of " +
                       bench::fixed(options.seconds, 0) +
                       " s (640x480, stereo MPEG-2), default preset, " +
                       std::to_string(options.rounds) + " rounds");
    bench::roundsHeader(table, "wall time (ms)", options.rounds, {"median", "per file"});
    const char *labels[ArmCount] = {"window: Encode to run ended", "plain loop: encoder",
                                    "plain loop: real ffmpeg"};
    for (int arm = 0; arm < ArmCount; ++arm) {
        // Per-file column: the median over the clip count, with no decimals; 40000 ms over 5 clips
        // gives 8000.
        const double m = bench::median(times[arm]);
        bench::roundsRow(table, labels[arm], times[arm], options.rounds, 0,
                         {bench::fixed(m, 0), bench::fixed(m / options.clips, 0)});
    }
    bench::responsivenessRows(table, mainThread, options.rounds);
    // The 1.03 target below is checked against this returned value.
    const double windowToTool = bench::ratioRow(table, "ratio window / real ffmpeg loop",
                                                times[Window], times[ToolLoop], options.rounds);
    // The two further ratios split the gap into the encoder against ffmpeg, and the window against
    // the encoder loop.
    bench::ratioRow(table, "ratio encoder loop / real ffmpeg loop", times[EncoderLoop],
                    times[ToolLoop], options.rounds);
    bench::ratioRow(table, "ratio window / encoder loop", times[Window], times[EncoderLoop],
                    options.rounds);
    // The ratio of the two medians is a separate figure and can differ from the value the target
    // uses.
    table.note("ratio of the medians, window / real ffmpeg loop: " +
               bench::fixed(bench::median(times[Window]) / bench::median(times[ToolLoop]), 3));
    table.note("responsiveness during the batch: longest gap " +
               bench::fixed(bench::maximum(mainThread.gaps), 1) + " ms (target < 50 ms)");
    // Missed targets count as failures, so they make the exit status 1.
    if (windowToTool > 1.03)
        failures << QStringLiteral("target missed: window / real ffmpeg loop above 1.03");
    if (bench::maximum(mainThread.gaps) >= 50.0)
        failures << QStringLiteral("target missed: a main-thread gap of 50 ms or more");
    for (const QString &f : std::as_const(failures))
        table.note("FAILED: " + f.toStdString());
    table.print("ratio window / real ffmpeg loop (median of the rounds): " +
                bench::fixed(windowToTool, 3) + " (target <= 1.03)");
    // Both handlers are reset before the variables their lambdas capture go out of scope.
    dialogs::setAlertHandler({});
    dialogs::setOpenFilesHandler({});
    return failures.isEmpty() ? 0 : 1;
}
