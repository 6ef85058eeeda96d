/*
 * Makes small test media by running ffmpeg on lavfi test-picture and sine sources, and reads files
 * back through ffprobe's JSON. Both programs go through run, whose Result keeps exitCode -1 when
 * the program fails to start or misses its deadline, so callers see that as failure. clip returns
 * the path only on success. The MPEG helpers are clip with fixed codec options.
 */
#include "media.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>

namespace testmedia {

Result run(const QString &program, const QStringList &args, int timeoutMs) {
    Result r;
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(timeoutMs))
        return r;
    // With stdin closed, a program that reads input gets end of file at once instead of waiting
    // out the deadline.
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        // A short wait after kill lets the process end; r still holds exitCode -1.
        p.waitForFinished(2000);
        return r;
    }
    r.crashed = p.exitStatus() == QProcess::CrashExit;
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QString clip(const QString &path, double seconds, int width, int height,
             const QStringList &outputOptions, int channels, const QString &rate) {
    const QString duration = QString::number(seconds);
    // Any count but 6 or 1 becomes stereo, e.g. 4 gives stereo.
    const QString layout = channels == 6 ? "5.1" : channels == 1 ? "mono" : "stereo";
    QStringList args{"-hide_banner",
                     "-loglevel",
                     "error",
                     "-y",
                     "-f",
                     "lavfi",
                     "-i",
                     QString("testsrc=size=%1x%2:rate=%3:duration=%4")
                         .arg(width)
                         .arg(height)
                         .arg(rate, duration),
                     "-f",
                     "lavfi",
                     "-i",
                     QString("sine=frequency=440:sample_rate=48000:duration=%1").arg(duration),
                     "-af",
                     "aformat=channel_layouts=" + layout,
                     "-shortest"};
    // Output options come after the inputs and the audio filter so ffmpeg applies them to the
    // output, and the path must come last.
    args << outputOptions << path;
    const Result r = run("ffmpeg", args);
    return r.exitCode == 0 && QFile::exists(path) ? path : QString();
}

QString mpeg1Clip(const QString &path, double seconds) {
    return clip(path, seconds, 320, 240,
                {"-c:v", "mpeg1video", "-b:v", "800k", "-c:a", "mp2", "-ar", "44100", "-b:a",
                 "128k", "-f", "mpeg"});
}

QString mpeg2Surround(const QString &path, double seconds) {
    return clip(path, seconds, 320, 240,
                {"-c:v", "mpeg2video", "-b:v", "1000k", "-c:a", "ac3", "-ar", "48000", "-b:a",
                 "384k", "-f", "vob"},
                6);
}

QString junk(const QString &path, int bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    // The same bytes every run: now and then random bytes happen to read as a picture
    // (an H.263 frame), and the file would then not be junk.
    QRandomGenerator bytesOf(20261212);
    QByteArray data(bytes, '\0');
    for (char &c : data)
        c = static_cast<char>(bytesOf.bounded(256));
    f.write(data);
    return path;
}

QJsonObject probe(const QString &path) {
    const Result r = run(
        "ffprobe", {"-v", "error", "-print_format", "json", "-show_streams", "-show_format", path});
    if (r.exitCode != 0)
        return {};
    // Output that is not a JSON object gives an empty object.
    return QJsonDocument::fromJson(r.out).object();
}

QJsonObject stream(const QJsonObject &probed, const QString &codecType) {
    const QJsonArray streams = probed.value("streams").toArray();
    for (const auto &s : streams) {
        // Later streams of the same type are ignored.
        if (s.toObject().value("codec_type").toString() == codecType)
            return s.toObject();
    }
    return {};
}

} // namespace testmedia
