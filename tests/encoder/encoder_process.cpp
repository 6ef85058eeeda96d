/*
 * Runs the built encoder as a child process and hands its text, one chunk at a time, to the
 * application's progress and probe readers, recording what they report in a Conversion or a Probe.
 * convert and probe both start the encoder and poll it with 50 ms waits until it exits or a
 * deadline passes. Each then reads once more after the loop, so the last bytes still count. The
 * other helpers build argument lists the way the application does, put a fake tool first in PATH,
 * and check outputs with the system's ffprobe and ffmpeg. They also make shared input clips once,
 * all inside the one temporary folder that workPath keeps for the whole test process.
 */
#include "encoder_process.h"

#include "encoder/protocol.h"
#include "engine/argument_list.h"
#include "engine/probe_reader.h"
#include "engine/progress_reader.h"
#include "engine/text_rules.h"
#include "settings/SettingsModel.h"
#include "support/media.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>

namespace enctest {

namespace {

// What the window passes the progress reader for a list: the output suffix and the frame
// rate shown.
std::pair<QString, QString> readerSettings(const QStringList &args) {
    // The list's length picks its kind. An audio list holds the codec at index 3 (after
    // "-acodec"), which becomes the suffix. A video list holds the frame rate at index 15 (after
    // "-r"). Any other length gives two empty strings.
    if (args.size() == static_cast<qsizetype>(protocol::AudioArgs))
        return {'.' + args[3], QString()};
    if (args.size() == static_cast<qsizetype>(protocol::VideoArgs))
        return {QStringLiteral(".mp4"), args[15]};
    return {};
}

// Each mark is looked for only within this one chunk.
bool holdsProgressMark(const QByteArray &chunk) {
    return chunk.contains(QByteArrayView(protocol::FrameMark.data(), protocol::FrameMark.size())) ||
           chunk.contains(QByteArrayView(protocol::TimeMark.data(), protocol::TimeMark.size()));
}

} // namespace

Conversion convert(const QStringList &args, const ChunkHook &hook, const QProcessEnvironment &env,
                   int deadlineMs, const std::function<void()> &childSetup) {
    Conversion r;
    QProcess p;
    p.setProcessEnvironment(env);
    if (childSetup)
        p.setChildProcessModifier(childSetup);
    // With merged channels, readAll returns stdout and stderr together in the order they arrived.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(TOVALINE_ENCODER_PATH, args);
    // If the encoder does not start within 10 s, r comes back with finished false and exitCode -1.
    if (!p.waitForStarted(10000))
        return r;
    // Example: an audio list with codec "mp3" gives suffix ".mp3" and no rate, so video is false
    // and progress is kept in seconds.
    const auto settings = readerSettings(args);
    const QString suffix = settings.first;
    const QString frameRate = settings.second;
    // Counted in frames, as the window counts them, unless the picture keeps its source's rate.
    const bool video =
        suffix == QLatin1String(".mp4") &&
        frameRate != QLatin1String(protocol::FrameRateOfSource.data(),
                                   static_cast<qsizetype>(protocol::FrameRateOfSource.size()));
    ProgressState state;
    const QDeadlineTimer deadline(deadlineMs);
    const auto readChunk = [&] {
        const QByteArray bytes = p.readAll();
        if (bytes.isEmpty())
            return;
        r.raw += bytes;
        // Taken before the chunk is read: if the duration is still unknown after reading it, but
        // the chunk held a progress mark, progress came before the description.
        const bool describing = state.hasADuration == 0;
        const ProgressUpdate update = readProgressChunk(state, bytes, suffix, frameRate);
        if (describing && state.hasADuration == 0 && holdsProgressMark(bytes))
            r.progressBeforeDescription = true;
        if (update.maxChanged)
            r.seconds = state.durationOfFile;
        // The bar's value back in frames or seconds.
        if (update.value) {
            ++r.progressChunks;
            // Example: value 50 of maxValue 200 with totalFrames 250 gives a fraction of 0.25, and
            // lastFrame becomes round(62.5) = 63.
            const double fraction = *update.value / state.maxValue;
            if (video)
                r.lastFrame = std::round(fraction * state.totalFrames);
            else
                r.lastTime = fraction * state.durationOfFile;
        }
        // The hook runs only for non-empty chunks, after r has been updated, so it sees the latest
        // counts.
        if (hook)
            hook(p, r);
    };
    // The deadline runs from just after the start, and each pass waits at most 50 ms for output.
    while (p.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        p.waitForReadyRead(50);
        readChunk();
    }
    // Past the deadline the encoder is killed, and r is returned with finished false and exitCode
    // still -1.
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    // Takes any bytes that arrived between the last wait and the exit.
    readChunk();
    r.finished = p.exitStatus() == QProcess::NormalExit;
    r.exitCode = p.exitCode();
    return r;
}

Probe probe(const QString &path) {
    Probe r;
    QProcess p;
    // No channel mode is set, so only stderr is read below and stdout is left unread.
    p.start(TOVALINE_ENCODER_PATH, {"-i", path});
    if (!p.waitForStarted(10000))
        return r;
    ProbeReader reader;
    ProbeReader::Verdict verdict = ProbeReader::Verdict::Pending;
    const auto read = [&](const QByteArray &bytes) {
        r.raw += bytes;
        // Once the reader has given a verdict other than Pending, it gets no more bytes, but raw
        // still keeps every byte.
        if (verdict == ProbeReader::Verdict::Pending && !bytes.isEmpty())
            verdict = reader.feed(bytes);
    };
    const QDeadlineTimer deadline(30000);
    while (p.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        p.waitForReadyRead(50);
        read(p.readAllStandardError());
    }
    // After the 30 s loop, the process gets up to 5 s more before it is killed.
    if (!p.waitForFinished(5000))
        p.kill();
    read(p.readAllStandardError());
    r.refused = verdict == ProbeReader::Verdict::Refused;
    r.listed = verdict == ProbeReader::Verdict::Listed;
    if (r.listed)
        r.seconds = enctext::durationSeconds(reader.duration());
    // A crash or a kill gives -1 instead of an exit code.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

QStringList videoArgs(const QString &in, const QString &abr, const QString &channels,
                      const QString &rate, const QString &vbr, const QString &fps,
                      const QString &size, const QString &out) {
    return {"-i",  in,   "-acodec", protocol::CodecAAC.data(),
            "-ab", abr,  "-ac",     channels,
            "-ar", rate, "-vcodec", protocol::CodecMPEG4.data(),
            "-b",  vbr,  "-r",      fps,
            "-s",  size, "-y",      out};
}

QStringList presetArgs(const PresetDescription &preset, const QString &in, const QString &out) {
    // A model of its own: the builder records a custom preset's values in it.
    SettingsModel model;
    model.initController();
    model.initCustomOptionValues();
    return establishArguments(controlsShowing(preset.title, preset.values), in, out, model);
}

QList<PresetDescription> fixedVideoPresets() {
    QList<PresetDescription> fixed;
    // Keeps the table's order, so test instances come out in the same order on every run.
    for (const PresetDescription &preset : presetTable()) {
        if (preset.isVideo() && !preset.hasCustomValues())
            fixed << preset;
    }
    return fixed;
}

std::string presetName(const PresetDescription &preset) {
    std::string name;
    for (const QChar c : preset.title) {
        // Only ASCII letters and digits are kept. Example: "Web (H.264)" becomes "WebH264".
        if (c.isLetterOrNumber() && c.unicode() < 0x80)
            name += static_cast<char>(c.unicode());
    }
    return name;
}

QStringList audioArgs(const QString &in, const QString &codec, const QString &abr,
                      const QString &channels, const QString &rate, const QString &out) {
    return {"-i", in, "-acodec", codec, "-ab", abr, "-ac", channels, "-ar", rate, "-y", out};
}

QProcessEnvironment fakeTool(const QString &name, const QString &script) {
    const QString bin = workPath("tool-" + name);
    QDir().mkpath(bin);
    QFile tool(bin + "/ffmpeg");
    if (tool.open(QIODevice::WriteOnly | QIODevice::Truncate))
        tool.write(
            ("#!/bin/sh\nfor a; do out=$a; done\nout=${out#file:}\n" + script + "\n").toUtf8());
    tool.close();
    // Set even when the open failed, and the environment is returned either way.
    tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Prepended, so a call to "ffmpeg" finds this script before the system's tool.
    env.insert("PATH", bin + ":" + env.value("PATH"));
    return env;
}

QByteArray lastLine(const QByteArray &raw) {
    // Trailing blank lines are dropped first. Empty text gives an empty line.
    return raw.trimmed().split('\n').last();
}

double playableSeconds(const QString &path) {
    const QJsonObject probed = testmedia::probe(path);
    // Returns -1 when ffprobe returns nothing, or when the full decode exits non-zero or prints
    // any error text.
    if (probed.isEmpty())
        return -1;
    const testmedia::Result decoded =
        testmedia::run("ffmpeg", {"-v", "error", "-i", path, "-f", "null", "-"});
    if (decoded.exitCode != 0 || !decoded.err.trimmed().isEmpty())
        return -1;
    return probed.value("format").toObject().value("duration").toString().toDouble();
}

QString workPath(const QString &name) {
    // Static: one folder per process, made on the first call and removed when the process ends.
    static QTemporaryDir dir;
    return dir.filePath(name);
}

QStringList hiddenLeftovers() {
    // Keeps only the names that start with a dot.
    return QDir(workPath(""))
        .entryList(QDir::Files | QDir::Hidden | QDir::System)
        .filter(QRegularExpression("^\\."));
}

StreamSeconds streamSeconds(const QString &path) {
    const QJsonObject probed = testmedia::probe(path);
    const auto seconds = [&probed](const char *kind) {
        const QJsonObject s = testmedia::stream(probed, kind);
        // A missing stream gives -1. A stream without a duration string gives 0.
        return s.isEmpty() ? -1.0 : s.value("duration").toString().toDouble();
    };
    return {seconds("video"), seconds("audio")};
}

// The test pattern with a little noise: plain, it is so easy to code that the encoder
// stays far below any video bitrate asked for, and a wrong unit could not be seen.
QString mpeg1Clip() {
    // Static: the clip is made on the first call, and later calls get the same path without making
    // it again.
    static const QString path =
        testmedia::clip(workPath("clip.mpg"), 2.0, 320, 240,
                        {"-vf", "noise=alls=8:allf=t", "-c:v", "mpeg1video", "-b:v", "800k", "-c:a",
                         "mp2", "-ar", "44100", "-b:a", "128k", "-f", "mpeg"});
    return path;
}

QString surroundClip() {
    static const QString path =
        testmedia::clip(workPath("surround.vob"), 2.0, 320, 240,
                        {"-vf", "noise=alls=8:allf=t", "-c:v", "mpeg2video", "-b:v", "1000k",
                         "-c:a", "ac3", "-ar", "48000", "-b:a", "384k", "-f", "vob"},
                        6);
    return path;
}

QString longClip() {
    static const QString path = testmedia::clip(
        workPath("long.mpg"), 20.0, 640, 480,
        {"-c:v", "mpeg1video", "-b:v", "2000k", "-c:a", "mp2", "-ar", "44100", "-f", "mpeg"});
    return path;
}

} // namespace enctest

void PrintTo(const PresetDescription &preset, std::ostream *os) {
    *os << preset.title.toStdString();
}
