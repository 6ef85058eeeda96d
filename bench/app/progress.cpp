// The cost of one progress chunk must not grow with the length of a conversion: the same
// chunk handled after 10 and after 100,000 earlier chunks, by the plain reader (video and
// audio forms) and by the window's readPipe (reader, tail of the encoder's last words and
// the progress bar). The last line is the larger of the "after 100,000 / after 10" ratios.
#include "bench_support.h"

#include "app/oak_winctrl.h"
#include "engine/progress_reader.h"
#include "platform/Preferences.h"

#include <QApplication>
#include <QByteArray>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Many short repetitions, run in random order (see main): a machine that gets slower or
// faster meanwhile then weighs on both sides of each comparison alike.
constexpr int kRepetitions = 15;
// The largest ratio still taken for "equal": the repetitions spread by a few percent.
constexpr double kWithinNoise = 1.10;

// The text the encoder writes before the first progress line.
const QByteArray kDescription =
    "Input #0, mpeg, from '/home/someone/Videos/clip.mpg':\n"
    "  Duration: 00:40:00.00, start: 0.500000, bitrate: 4250 kb/s\n"
    "  Stream #0:0[0x1e0]: Video: mpeg2video (Main), yuv420p(tv, progressive), 640x480 "
    "[SAR 1:1 DAR 4:3], 4000 kb/s, 25 fps, 25 tbr, 90k tbn\n"
    "  Stream #0:1[0x1c0]: Audio: mp2, 48000 Hz, stereo, s16p, 192 kb/s\n";

QByteArray videoLine(long n) {
    return QByteArray("frame=") + QByteArray::number(n).rightJustified(5, ' ') +
           " q=2.0 size=" + QByteArray::number(n * 3).rightJustified(8, ' ') +
           "kB time=" + QByteArray::number(static_cast<double>(n) / 25.0, 'f', 2) +
           " bitrate=1711.2kbits/s speed=4.37x\n";
}

QByteArray audioLine(long n) {
    return QByteArray("size=") + QByteArray::number(n * 3).rightJustified(8, ' ') +
           "kB time=" + QByteArray::number(static_cast<double>(n) / 4.0, 'f', 2) +
           " bitrate= 192.0kbits/s speed=38.1x\n";
}

// The measured chunk: the same whatever came before it.
const QByteArray kVideoChunk = videoLine(30000);
const QByteArray kAudioChunk = audioLine(4800);

struct Form {
    const char *suffix;
    QByteArray (*line)(long);
    const QByteArray *chunk;
};
const Form kForms[] = {{".mp4", videoLine, &kVideoChunk}, {".aac", audioLine, &kAudioChunk}};

void ReaderChunk(benchmark::State &state) {
    const Form &form = kForms[state.range(1)];
    const QString suffix = QString::fromLatin1(form.suffix);
    const QString frameRate = QStringLiteral("25");
    ProgressState prepared;
    readProgressChunk(prepared, kDescription, suffix, frameRate);
    for (long i = 0; i < state.range(0); ++i)
        readProgressChunk(prepared, form.line(i % 60000), suffix, frameRate);
    for (auto _ : state) {
        // Each handling starts from the state after exactly that many earlier chunks.
        ProgressState s = prepared;
        const ProgressUpdate update = readProgressChunk(s, *form.chunk, suffix, frameRate);
        benchmark::DoNotOptimize(update);
    }
}

// A process that hands out prepared text instead of a child's: what the window's readPipe
// reads with readAll().
class FedProcess : public QProcess {
public:
    // Open for reading without starting anything.
    FedProcess() { setOpenMode(QIODevice::ReadOnly); }
    void feed(const QByteArray &chunk) { pending_ = chunk; }
    qint64 bytesAvailable() const override { return pending_.size() + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override {
        const qint64 n = std::min<qint64>(maxSize, pending_.size());
        std::memcpy(data, pending_.constData(), static_cast<size_t>(n));
        pending_.remove(0, n);
        return n;
    }

private:
    QByteArray pending_;
};

oak_winctrl *theWindow = nullptr;

void WindowReadPipe(benchmark::State &state) {
    oak_winctrl &window = *theWindow;
    FedProcess process;
    const auto give = [&](const QByteArray &chunk) {
        process.feed(chunk);
        window.readPipe(&process);
    };
    // A conversion of a video at 25 frames a second, following the fed process.
    window.conversion = std::make_unique<Conversion>(std::make_shared<MediaFile>(), QString(),
                                                     QStringLiteral(".mp4"), QStringLiteral("25"));
    window.conversion->adopt(&process);
    give(kDescription);
    for (long i = 0; i < state.range(0); ++i)
        give(videoLine(i % 60000));
    const ProgressState prepared = window.conversion->progress();
    for (auto _ : state) {
        window.conversion->setProgress(prepared);
        give(kVideoChunk);
    }
    if (window.indicatorMaxValue() <= 0.0 || window.indicatorDoubleValue() <= 0.0)
        state.SkipWithError("the window read no progress");
    window.conversion.reset();
}

BENCHMARK(ReaderChunk)
    ->ArgNames({"earlier", "audio"})
    ->ArgsProduct({{10, 100000}, {0, 1}})
    ->MinTime(0.05)
    ->Repetitions(kRepetitions)
    ->DisplayAggregatesOnly(true);
BENCHMARK(WindowReadPipe)
    ->ArgName("earlier")
    ->Arg(10)
    ->Arg(100000)
    ->MinTime(0.05)
    ->Repetitions(kRepetitions)
    ->DisplayAggregatesOnly(true);

// Keeps Google Benchmark's own report and collects the median CPU time per chunk of each
// benchmark (CPU time: the machine may be shared, and the reading is all on this thread).
class Collector : public benchmark::ConsoleReporter {
public:
    explicit Collector(OutputOptions options) : ConsoleReporter(options) {}
    std::map<std::string, double> medianNs;
    std::map<std::string, double> spread; // coefficient of variation

    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.error_occurred)
                continue;
            const std::string name = run.run_name.function_name + '/' + run.run_name.args;
            if (run.aggregate_name == "median")
                medianNs[name] = run.GetAdjustedCPUTime();
            else if (run.aggregate_name == "cv")
                spread[name] = run.cpu_accumulated_time; // a fraction, not a time
        }
    }
};

} // namespace

int main(int argc, char **argv) {
    bench::Isolation isolation;
    QApplication app(argc, argv);
    Preferences::standardUserDefaults().removeAllStoredValues();
    oak_winctrl window;
    theWindow = &window;

    // Repetitions of all benchmarks interleaved, unless asked otherwise on the command line.
    std::vector<char *> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int argCount = static_cast<int>(args.size());
    benchmark::Initialize(&argCount, args.data());
    Collector collector(::isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Defaults
                                                : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    bench::Table table("progress chunk: cost after 10 and after 100,000 earlier chunks "
                       "(CPU time, median of " +
                       std::to_string(kRepetitions) + " interleaved repetitions)");
    table.header({"path", "after 10 (ns)", "cv", "after 100,000 (ns)", "cv", "ratio"});
    const struct {
        const char *label;
        std::string shortRun;
        std::string longRun;
    } rows[] = {
        {"reader, video (frame=)", "ReaderChunk/earlier:10/audio:0",
         "ReaderChunk/earlier:100000/audio:0"},
        {"reader, audio (time=)", "ReaderChunk/earlier:10/audio:1",
         "ReaderChunk/earlier:100000/audio:1"},
        {"window readPipe, video", "WindowReadPipe/earlier:10", "WindowReadPipe/earlier:100000"},
    };
    double worst = 0.0;
    bool complete = true;
    const auto percent = [&collector](const std::string &name) {
        return bench::fixed(collector.spread[name] * 100.0, 1) + " %";
    };
    for (const auto &r : rows) {
        const auto a = collector.medianNs.find(r.shortRun);
        const auto b = collector.medianNs.find(r.longRun);
        if (a == collector.medianNs.end() || b == collector.medianNs.end()) {
            table.row({r.label, "failed"});
            complete = false;
            continue;
        }
        const double ratio = b->second / a->second;
        worst = std::max(worst, ratio);
        table.row({r.label, bench::fixed(a->second, 1), percent(r.shortRun),
                   bench::fixed(b->second, 1), percent(r.longRun), bench::fixed(ratio, 3)});
    }
    table.note("cv: spread of the repetitions (standard deviation over mean)");
    if (!complete)
        table.note("FAILED: not every benchmark ran");
    // Within noise: a reader that kept earlier chunks would be many times slower.
    const bool met = worst <= kWithinNoise;
    if (!met)
        table.note("FAILED: target missed");
    table.print("ratio after 100,000 / after 10 chunks, largest: " + bench::fixed(worst, 3) +
                " (target <= " + bench::fixed(kWithinNoise, 2) + ", 1 within noise)");
    return complete && met ? 0 : 1;
}
