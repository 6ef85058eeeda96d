#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// Tiny media made by the tests themselves with the system's ffmpeg (lavfi sources), and
// ffprobe's reading of what came out.
namespace testmedia {

struct Result {
    int exitCode = -1;
    bool crashed = false;
    QByteArray out;
    QByteArray err;
};

// Runs a program to its end (tests only: a deadline, no shell).
Result run(const QString &program, const QStringList &args, int timeoutMs = 60000);

// MPEG-1 program stream with MP2 audio (stereo, 44.1 kHz), 320x240 at 25 fps.
QString mpeg1Clip(const QString &path, double seconds = 1.0);
// MPEG-2 program stream with 5.1 AC-3 audio (48 kHz), 320x240 at 25 fps.
QString mpeg2Surround(const QString &path, double seconds = 1.0);
// Any clip: testsrc picture (at `rate` frames per second, "24000/1001" for film) and sine
// sound, with the given output options.
QString clip(const QString &path, double seconds, int width, int height,
             const QStringList &outputOptions, int channels = 2,
             const QString &rate = QStringLiteral("25"));
// A file of random bytes.
QString junk(const QString &path, int bytes = 4096);

// ffprobe -show_streams -show_format as JSON; empty object if ffprobe cannot read it.
QJsonObject probe(const QString &path);
// The first stream of a kind ("video", "audio") from probe(); empty if none.
QJsonObject stream(const QJsonObject &probed, const QString &codecType);

} // namespace testmedia
