#include "encoder_process.h"

#include "engine/encoder_text.h"
#include "support/media.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

namespace enctest {

Conversion convert(const QStringList &args, const ChunkHook &hook, const QProcessEnvironment &env,
                   int deadlineMs, const std::function<void()> &childSetup) {
    Conversion r;
    QProcess p;
    p.setProcessEnvironment(env);
    if (childSetup)
        p.setChildProcessModifier(childSetup);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(TOVALINE_ENCODER_PATH, args);
    if (!p.waitForStarted(10000))
        return r;
    QByteArray collected;
    const QDeadlineTimer deadline(deadlineMs);
    const auto readChunk = [&] {
        const QByteArray bytes = p.readAll();
        if (bytes.isEmpty())
            return;
        r.raw += bytes;
        const QByteArray chunk = enctext::toAscii(bytes);
        if (!r.seconds) {
            collected += chunk;
            if (enctext::getOccurenceTimes(collected, '#') >= 2) {
                r.durationWord = enctext::durationWord(collected);
                r.seconds = enctext::durationSeconds(enctext::cutDuration(r.durationWord));
            }
        }
        const auto frame = enctext::frameField(chunk);
        const auto time = enctext::timeField(chunk);
        if (frame || time) {
            ++r.progressChunks;
            if (!r.seconds)
                r.progressBeforeDescription = true;
        }
        if (frame)
            r.lastFrame = frame;
        if (time)
            r.lastTime = time;
        if (hook)
            hook(p, r);
    };
    while (p.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        p.waitForReadyRead(50);
        readChunk();
    }
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    readChunk();
    r.finished = p.exitStatus() == QProcess::NormalExit;
    r.exitCode = p.exitCode();
    return r;
}

Probe probe(const QString &path) {
    Probe r;
    QProcess p;
    p.start(TOVALINE_ENCODER_PATH, {"-i", path});
    if (!p.waitForStarted(10000))
        return r;
    QByteArray text;
    bool decided = false;
    const auto decide = [&] {
        if (enctext::getOccurenceTimes(text, ')') < 2)
            return;
        const qsizetype last = text.lastIndexOf(')');
        if (last + 2 < text.size() && text[last + 1] == '\n' && text[last + 2] == '[') {
            r.refused = true;
            decided = true;
            return;
        }
        if (enctext::getOccurenceTimes(text, '#') < 2)
            return;
        r.listed = true;
        r.seconds = enctext::durationSeconds(enctext::cutDuration(enctext::durationWord(text)));
        decided = true;
    };
    const QDeadlineTimer deadline(30000);
    while (p.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        p.waitForReadyRead(50);
        const QByteArray bytes = p.readAllStandardError();
        r.raw += bytes;
        if (!decided && !bytes.isEmpty()) {
            text += enctext::toAscii(bytes);
            decide();
        }
    }
    if (!p.waitForFinished(5000))
        p.kill();
    const QByteArray rest = p.readAllStandardError();
    r.raw += rest;
    if (!decided) {
        text += enctext::toAscii(rest);
        decide();
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

QStringList videoArgs(const QString &in, const QString &abr, const QString &channels,
                      const QString &rate, const QString &vbr, const QString &fps,
                      const QString &size, const QString &out) {
    return {"-i",      in,      "-acodec", "aac", "-ab", abr, "-ac", channels, "-ar", rate,
            "-vcodec", "mpeg4", "-b",      vbr,   "-r",  fps, "-s",  size,     "-y",  out};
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
    tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", bin + ":" + env.value("PATH"));
    return env;
}

QByteArray lastLine(const QByteArray &raw) {
    return raw.trimmed().split('\n').last();
}

double playableSeconds(const QString &path) {
    const QJsonObject probed = testmedia::probe(path);
    if (probed.isEmpty())
        return -1;
    const testmedia::Result decoded =
        testmedia::run("ffmpeg", {"-v", "error", "-i", path, "-f", "null", "-"});
    if (decoded.exitCode != 0 || !decoded.err.trimmed().isEmpty())
        return -1;
    return probed.value("format").toObject().value("duration").toString().toDouble();
}

QString workPath(const QString &name) {
    static QTemporaryDir dir;
    return dir.filePath(name);
}

// The test pattern with a little noise: plain, it is so easy to code that the encoder
// stays far below any video bitrate asked for, and a wrong unit could not be seen.
QString mpeg1Clip() {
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
