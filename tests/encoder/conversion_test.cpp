// Conversions through the built encoder, on tiny clips made with the system's ffmpeg.

#include "encoder_process.h"

#include "encoder/codecs.h"
#include "encoder/job.h"
#include "encoder/protocol.h"
#include "engine/text_rules.h"
#include "support/media.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

using namespace enctest;

namespace {

double rational(const QString &text) {
    const QStringList parts = text.split('/');
    if (parts.size() != 2 || parts[1].toDouble() == 0.0)
        return 0.0;
    return parts[0].toDouble() / parts[1].toDouble();
}

double kbps(const QJsonObject &stream) {
    return stream.value("bit_rate").toString().toDouble() / 1000;
}

// The encoder's entry for a video list it takes only with fixed values; null for any other.
const tovenc::FixedVideoList *fixedListOf(const QStringList &args) {
    std::vector<std::string> list;
    for (const QString &arg : args)
        list.push_back(arg.toStdString());
    const auto parsed = tovenc::parseArguments(list);
    const auto *job = std::get_if<tovenc::Job>(&parsed);
    return job != nullptr ? job->fixed : nullptr;
}

// Every preset of the application, with the values it starts from.
class EncoderPresetTest : public ::testing::TestWithParam<PresetDescription> {};

TEST_P(EncoderPresetTest, ConvertsAsAskedAndReportsProgressToTheEnd) {
    const PresetDescription &p = GetParam();
    const QString abr = p.values[0];
    // The application passes the part of the channel title before "(".
    const QString channels = p.values[1].section('(', 0, 0);
    const QString rate = p.values[2];
    const QString in = channels == "5.1" ? surroundClip() : mpeg1Clip();
    ASSERT_FALSE(in.isEmpty());
    const QString out = workPath(QString::fromStdString(presetName(p)) + p.suffix());
    const QStringList args = presetArgs(p, in, out);

    const Conversion run = convert(args);
    ASSERT_TRUE(run.finished) << run.raw.constData();
    ASSERT_EQ(run.exitCode, 0) << run.raw.constData();

    // Read as the application reads it: the true duration, then progress reaching the end.
    ASSERT_TRUE(run.seconds.has_value()) << run.raw.constData();
    EXPECT_EQ(*run.seconds, 2) << run.raw.constData();
    EXPECT_FALSE(run.progressBeforeDescription);
    const QJsonObject probed = testmedia::probe(out);
    ASSERT_FALSE(probed.isEmpty());
    const QJsonObject audio = testmedia::stream(probed, "audio");
    ASSERT_FALSE(audio.isEmpty());
    EXPECT_EQ(audio.value("channels").toInt(), channels == "5.1" ? 6 : channels.toInt());
    EXPECT_EQ(audio.value("sample_rate").toString(), rate);
    // Kilobits as asked, not bits or megabits: a wide band around the value.
    const double asked = abr.toDouble();
    EXPECT_GT(kbps(audio), asked * 0.5);
    EXPECT_LT(kbps(audio), asked * 1.5);
    EXPECT_EQ(audio.value("codec_name").toString(), p.audioCodec);

    if (p.isVideo()) {
        const QJsonObject video = testmedia::stream(probed, "video");
        ASSERT_FALSE(video.isEmpty());
        EXPECT_EQ(video.value("codec_name").toString(), p.videoCodec);
        // The encoder's entry for a list it takes only with fixed values (H.264).
        const tovenc::FixedVideoList *fixed = fixedListOf(args);
        // The picture at its source's rate keeps the clip's 25 fps, under every cap.
        const QString fps = fixed != nullptr ? QStringLiteral("25") : p.values[4];
        if (p.videoCodec == QLatin1String(protocol::CodecMPEG4)) {
            // What the player decodes, with the level that holds 640x480 at 30 fps and 4
            // Mbit/s (4a), not level 1 for everything.
            EXPECT_EQ(video.value("profile").toString(), "Simple Profile");
            EXPECT_EQ(video.value("level").toInt(), 4);
            EXPECT_EQ(video.value("has_b_frames").toInt(), 0);
        } else {
            ASSERT_NE(fixed, nullptr);
            const auto text = [](std::string_view v) {
                return QString::fromLatin1(v.data(), static_cast<qsizetype>(v.size()));
            };
            EXPECT_EQ(video.value("profile").toString().toLower(), text(fixed->profile));
            EXPECT_EQ(video.value("level").toInt(), text(fixed->level).remove('.').toInt());
            EXPECT_EQ(video.value("pix_fmt").toString(), "yuv420p");
        }
        EXPECT_EQ(audio.value("profile").toString(), "LC");
        // An H.264 picture fits inside its size and is never enlarged: the 320x240 clip stays
        // as it is. An MPEG-4 one fills the size.
        const QStringList size =
            fixed != nullptr ? QStringList{"320", "240"} : p.values[5].split('*');
        EXPECT_EQ(video.value("width").toInt(), size[0].toInt());
        EXPECT_EQ(video.value("height").toInt(), size[1].toInt());
        EXPECT_NEAR(rational(video.value("r_frame_rate").toString()), fps.toDouble(), 0.001);
        const double vasked = p.values[3].toDouble();
        // Rate control over two seconds is loose; a wrong unit would be off a thousandfold.
        EXPECT_GT(kbps(video), vasked * 0.25);
        EXPECT_LT(kbps(video), vasked * 4.0);
        EXPECT_EQ(probed.value("format").toObject().value("format_name").toString(),
                  "mov,mp4,m4a,3gp,3g2,mj2");

        if (fixed != nullptr) {
            // Read by its time: the window cannot know the source's rate.
            ASSERT_TRUE(run.lastTime.has_value());
            EXPECT_NEAR(*run.lastTime, 2.0, 0.2);
        } else {
            ASSERT_TRUE(run.lastFrame.has_value());
            const double expected = enctext::getTotalFrames(*run.seconds, fps);
            EXPECT_NEAR(*run.lastFrame, expected, expected * 0.1 + 2);
            EXPECT_EQ(*run.lastFrame, video.value("nb_frames").toString().toDouble());
        }
    } else {
        EXPECT_TRUE(testmedia::stream(probed, "video").isEmpty());
        EXPECT_EQ(probed.value("format").toObject().value("format_name").toString(), p.format);
        EXPECT_FALSE(run.raw.contains(protocol::FrameMark.data())) << "no frame count in audio";
        ASSERT_TRUE(run.lastTime.has_value());
        EXPECT_NEAR(*run.lastTime, 2.0, 0.2);
    }
}

INSTANTIATE_TEST_SUITE_P(Presets, EncoderPresetTest, ::testing::ValuesIn(presetTable()),
                         [](const auto &info) { return presetName(info.param); });

// The number after `key` in x264's record of its settings, which it writes into the stream;
// -1 when there is none.
long x264Setting(const QByteArray &file, const QByteArray &key) {
    const qsizetype at = file.indexOf(' ' + key + '=');
    if (at < 0)
        return -1;
    const qsizetype from = at + key.size() + 2;
    qsizetype end = from;
    while (end < file.size() && file[end] >= '0' && file[end] <= '9')
        ++end;
    return end > from ? file.mid(from, end - from).toLong() : -1;
}

// Each list the encoder takes H.264 with (its own table), on a source that tries it: the
// list's profile and level, 8-bit 4:2:0 pixels from a 10-bit 4:2:2 source, a keyframe at
// least every five seconds, the source's rate kept up to the list's cap and halved above it,
// the picture fitted inside the list's size and never enlarged, and the encoder's own
// threads at work.
TEST(EncoderH264, EachListMakesWhatItsPlayersDecode) {
    const tovenc::VideoCodec *h264 = tovenc::findVideoCodec(protocol::CodecH264);
    ASSERT_NE(h264, nullptr);
    const struct {
        QString rate; // the source's
        int width;
        int height;
        QStringList options; // how the source is made
        QString outRate;
        int outWidth;
        int outHeight;
    } sources[] = {
        {"60",
         320,
         240,
         {"-c:v", "prores_ks", "-pix_fmt", "yuv422p10le", "-c:a", "pcm_s16le", "-f", "mov"},
         "30/1",
         320,
         240},
        {"60", 640, 360, {"-c:v", "mpeg2video", "-b:v", "2000k", "-f", "mpeg"}, "60/1", 640, 360},
        {"24000/1001",
         1280,
         720,
         {"-c:v", "libx264", "-preset", "ultrafast", "-f", "mp4"},
         "24000/1001",
         852,
         480},
    };
    ASSERT_EQ(h264->lists.size(), std::size(sources));
    for (std::size_t i = 0; i < h264->lists.size(); ++i) {
        const tovenc::FixedVideoList &list = h264->lists[i];
        const auto &source = sources[i];
        const QString box = QString::fromLatin1(
            list.values.frameSize.data(), static_cast<qsizetype>(list.values.frameSize.size()));
        SCOPED_TRACE(box.toStdString());
        const QString in =
            testmedia::clip(workPath(QString("h264-source-%1").arg(i)), 1, source.width,
                            source.height, source.options, 2, source.rate);
        ASSERT_FALSE(in.isEmpty());
        const QString out = workPath(QString("h264-%1.mp4").arg(i));
        const auto text = [](std::string_view v) {
            return QString::fromLatin1(v.data(), static_cast<qsizetype>(v.size()));
        };
        const protocol::VideoValues &v = list.values;
        const Conversion run = convert({"-i",      in,
                                        "-acodec", text(protocol::CodecAAC),
                                        "-ab",     text(v.audioKbps),
                                        "-ac",     text(v.channels),
                                        "-ar",     text(v.sampleRate),
                                        "-vcodec", text(protocol::CodecH264),
                                        "-b",      text(v.videoKbps),
                                        "-r",      text(v.frameRate),
                                        "-s",      box,
                                        "-y",      out});
        ASSERT_EQ(run.exitCode, 0) << run.raw.constData();

        const QJsonObject video = testmedia::stream(testmedia::probe(out), "video");
        ASSERT_FALSE(video.isEmpty());
        EXPECT_EQ(video.value("codec_name").toString(), "h264");
        EXPECT_EQ(video.value("profile").toString().toLower(), text(list.profile));
        EXPECT_EQ(video.value("level").toInt(), text(list.level).remove('.').toInt());
        EXPECT_EQ(video.value("pix_fmt").toString(), "yuv420p");
        EXPECT_EQ(video.value("r_frame_rate").toString(), source.outRate);
        EXPECT_EQ(video.value("avg_frame_rate").toString(), source.outRate);
        EXPECT_EQ(video.value("width").toInt(), source.outWidth);
        EXPECT_EQ(video.value("height").toInt(), source.outHeight);
        const QString sar = video.value("sample_aspect_ratio").toString();
        EXPECT_TRUE(sar.isEmpty() || sar == "1:1") << sar.toStdString();

        QFile file(out);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const long keyint = x264Setting(bytes, "keyint");
        EXPECT_GT(keyint, 0);
        EXPECT_LE(keyint, 5 * rational(source.outRate));
        EXPECT_GT(x264Setting(bytes, "threads"), 1);
        // The peak the list asks stays within what the level allows.
        const long maxrate = x264Setting(bytes, "vbv_maxrate");
        EXPECT_GT(maxrate, 0);
        EXPECT_LE(maxrate, list.levelKbps);
        EXPECT_LE(x264Setting(bytes, "vbv_bufsize"), list.levelBufferKbits);
    }
}

TEST(EncoderConversion, MP4IndexStandsBeforeTheMediaData) {
    const QString out = workPath("faststart.mp4");
    const Conversion run =
        convert(videoArgs(mpeg1Clip(), "128", "2", "44100", "800", "25", "320*240", out));
    ASSERT_EQ(run.exitCode, 0) << run.raw.constData();
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray data = f.readAll();
    const qsizetype moov = data.indexOf("moov");
    const qsizetype mdat = data.indexOf("mdat");
    ASSERT_GE(moov, 0);
    ASSERT_GE(mdat, 0);
    EXPECT_LT(moov, mdat);
}

// Blanks, quotes, '#', non-ASCII letters and the application's own marks in a file name.
TEST(EncoderConversion, UnusualFileNamesWorkAndAppearAsPlainText) {
    const QString dir = workPath("dossier été #2");
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString in = dir + "/in 'quoted' \"clip\" frame=7 Duration: 9 ü.mpg";
    ASSERT_TRUE(QFile::copy(mpeg1Clip(), in));
    const QString out = dir + "/out 'x' time=3 ä.mp3";

    const Conversion run = convert(audioArgs(in, "mp3", "128", "2", "44100", out));
    ASSERT_EQ(run.exitCode, 0) << run.raw.constData();
    EXPECT_TRUE(QFileInfo(out).size() > 0);
    for (const char c : run.raw)
        ASSERT_LT(static_cast<unsigned char>(c), 0x80) << run.raw.constData();
    // UTF-8 letters take two bytes, each shown as '?'.
    EXPECT_TRUE(
        run.raw.contains("dossier ??t?? ?2/in 'quoted' \"clip\" frame?7 Duration? 9 ??.mpg"))
        << run.raw.constData();
    ASSERT_TRUE(run.seconds.has_value());
    EXPECT_EQ(*run.seconds, 2);
    ASSERT_TRUE(run.lastTime.has_value());
    EXPECT_NEAR(*run.lastTime, 2.0, 0.2);

    const Probe listed = probe(in);
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_TRUE(listed.listed) << listed.raw.constData();
    EXPECT_EQ(listed.seconds, 2);
}

// Inputs that cannot give what the output needs: refused, and no output file is left.
TEST(EncoderConversion, InputWithoutTheNeededStreamFailsWithoutOutput) {
    const QString soundOnly = testmedia::clip(workPath("sound-only.mpg"), 1.0, 320, 240,
                                              {"-vn", "-c:a", "mp2", "-f", "mpeg"});
    const QString pictureOnly = testmedia::clip(workPath("picture-only.mpg"), 1.0, 320, 240,
                                                {"-an", "-c:v", "mpeg1video", "-f", "mpeg"});
    ASSERT_FALSE(soundOnly.isEmpty());
    ASSERT_FALSE(pictureOnly.isEmpty());
    const QString fifo = workPath("conversion-fifo.mpg");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Streams announced, no data behind them: the tool writes a header-only file.
    const QString whole =
        testmedia::clip(workPath("whole.mp4"), 1.0, 160, 120,
                        {"-c:v", "mpeg4", "-c:a", "aac", "-movflags", "+faststart", "-f", "mp4"});
    ASSERT_FALSE(whole.isEmpty());
    QFile wholeFile(whole);
    ASSERT_TRUE(wholeFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = wholeFile.readAll();
    const QString headerOnly = workPath("header-only.mp4");
    QFile headerFile(headerOnly);
    ASSERT_TRUE(headerFile.open(QIODevice::WriteOnly));
    headerFile.write(bytes.left(bytes.indexOf("mdat") + 4));
    headerFile.close();
    const struct {
        QString in;
        QString out;
        bool video;
    } cases[] = {
        {soundOnly, workPath("no-video.mp4"), true},
        {pictureOnly, workPath("no-audio.mp3"), false},
        {pictureOnly, workPath("no-audio.aac"), false},
        {workPath("missing.mpg"), workPath("missing.mp4"), true},
        {testmedia::junk(workPath("junk.mpg")), workPath("junk.mp3"), false},
        {fifo, workPath("fifo.mp3"), false},
        {headerOnly, workPath("header-only.mp3"), false},
    };
    for (const auto &c : cases) {
        const QStringList args =
            c.video ? videoArgs(c.in, "128", "2", "44100", "800", "25", "320*240", c.out)
                    : audioArgs(c.in, c.out.section('.', -1), "128", "2", "44100", c.out);
        const Conversion run = convert(args);
        EXPECT_TRUE(run.finished);
        EXPECT_NE(run.exitCode, 0) << c.out.toStdString();
        EXPECT_FALSE(QFile::exists(c.out)) << c.out.toStdString();
        EXPECT_FALSE(run.raw.contains("frame=")) << run.raw.constData();
    }
}

// The real tool's success alone is not enough: what it left must hold what was asked for.
// A stand-in tool that ends well is put first in PATH.
TEST(EncoderConversion, ToolSuccessWithoutTheAskedOutputIsAFailure) {
    const QString soundOnlyMp4 = testmedia::clip(workPath("sound-only.mp4"), 1.0, 320, 240,
                                                 {"-vn", "-c:a", "aac", "-f", "mp4"});
    ASSERT_FALSE(soundOnlyMp4.isEmpty());
    const QString bin = workPath("fake-bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    const struct {
        const char *name;
        QString script; // run with the output, without "file:", as $out
    } cases[] = {
        {"writes nothing", ""},
        {"writes an empty file", ": > \"$out\""},
        {"writes sound only", "/bin/cp '" + soundOnlyMp4 + "' \"$out\""},
    };
    for (const auto &c : cases) {
        QFile tool(bin + "/ffmpeg");
        ASSERT_TRUE(tool.open(QIODevice::WriteOnly | QIODevice::Truncate));
        tool.write(
            ("#!/bin/sh\nfor a; do out=$a; done\nout=${out#file:}\n" + c.script + "\nexit 0\n")
                .toUtf8());
        tool.close();
        tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", bin + ":" + env.value("PATH"));
        const QString out = workPath("fake.mp4");
        QFile::remove(out);
        const Conversion run = convert(
            videoArgs(mpeg1Clip(), "128", "2", "44100", "800", "25", "320*240", out), {}, env);
        EXPECT_TRUE(run.finished) << c.name;
        EXPECT_EQ(run.exitCode, 1) << c.name << ": " << run.raw.constData();
        EXPECT_TRUE(run.raw.endsWith('\n'));
        EXPECT_FALSE(QFileInfo::exists(out)) << "a rejected output was left";
    }
}

TEST(EncoderConversion, VideoInputWithoutSoundGivesVideoOnlyMP4) {
    const QString in = testmedia::clip(workPath("silent.mpg"), 1.0, 320, 240,
                                       {"-an", "-c:v", "mpeg1video", "-f", "mpeg"});
    ASSERT_FALSE(in.isEmpty());
    const QString out = workPath("silent.mp4");
    const Conversion run = convert(videoArgs(in, "128", "2", "44100", "800", "25", "320*240", out));
    ASSERT_EQ(run.exitCode, 0) << run.raw.constData();
    const QJsonObject probed = testmedia::probe(out);
    EXPECT_FALSE(testmedia::stream(probed, "video").isEmpty());
    EXPECT_TRUE(testmedia::stream(probed, "audio").isEmpty());
}

// A FUSE folder over a folder of its own that forgets a file as soon as its name is removed,
// open or not (bindfs -o hard_remove); not mounted where FUSE or bindfs is missing.
class HardRemoveFolder {
public:
    explicit HardRemoveFolder(const QString &name)
        : source_(workPath(name + " source")), path_(workPath(name)) {
        QDir().mkpath(source_);
        QDir().mkpath(path_);
        if (QStandardPaths::findExecutable("bindfs").isEmpty()) {
            why_ = "bindfs is not installed";
            return;
        }
        const testmedia::Result r =
            testmedia::run("bindfs", {"-o", "hard_remove", source_, path_}, 20000);
        mounted_ = r.exitCode == 0;
        if (!mounted_)
            why_ = "bindfs cannot mount here: " + r.err.trimmed();
    }
    HardRemoveFolder(const HardRemoveFolder &) = delete;
    HardRemoveFolder &operator=(const HardRemoveFolder &) = delete;
    ~HardRemoveFolder() {
        if (mounted_ && testmedia::run("fusermount3", {"-u", path_}, 20000).exitCode != 0)
            testmedia::run("umount", {"-l", path_}, 20000);
    }
    bool mounted() const { return mounted_; }
    const QString &path() const { return path_; }
    const QString &why() const { return why_; }

private:
    QString source_;
    QString path_;
    bool mounted_ = false;
    QString why_;
};

// The part files are reached by their descriptors' names once their own names are gone, which
// such a folder does not allow: one tool makes the whole file there, and a descriptor's name
// never reaches the text.
TEST(EncoderConversion, AFolderThatForgetsUnlinkedFilesGetsTheFileFromOneTool) {
    const HardRemoveFolder folder("hard remove");
    if (!folder.mounted())
        GTEST_SKIP() << folder.why().toStdString();
    const QString out = folder.path() + "/clip.mp4";
    const Conversion run =
        convert(videoArgs(mpeg1Clip(), "128", "2", "44100", "800", "25", "320*240", out));
    EXPECT_EQ(run.exitCode, 0) << run.raw.constData();
    EXPECT_FALSE(run.raw.contains("/proc/")) << run.raw.constData();
    EXPECT_GT(playableSeconds(out), 1.5);
    const StreamSeconds s = streamSeconds(out);
    EXPECT_GT(s.video, 1.5);
    EXPECT_NEAR(s.video, s.audio, 0.25);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"clip.mp4"});
}

TEST(EncoderConversion, StopRequestLeavesAPlayablePartialFile) {
    const QString in = longClip();
    ASSERT_FALSE(in.isEmpty());
    // An MPEG-4 picture made apart from its sound and joined; an H.264 file made whole.
    const struct {
        const char *name;
        QStringList args;
    } cases[] = {
        {"MPEG-4",
         videoArgs(in, "192", "2", "44100", "1500", "25", "320*240", workPath("stopped.mp4"))},
        {"H.264", presetArgs(presetNamed(presets::Web), in, workPath("stopped-h264.mp4"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = c.args.last();
        bool sent = false;
        const Conversion run = convert(c.args, [&sent](QProcess &p, const Conversion &r) {
            if (!sent && (r.lastFrame || r.lastTime)) {
                p.terminate(); // SIGTERM
                sent = true;
            }
        });
        ASSERT_TRUE(sent) << run.raw.constData();
        EXPECT_TRUE(run.finished);
        EXPECT_NE(run.exitCode, 0);
        const QJsonObject probed = testmedia::probe(out);
        ASSERT_FALSE(probed.isEmpty()) << "the partial file must be readable";
        EXPECT_FALSE(testmedia::stream(probed, "video").isEmpty());
        const double seconds =
            probed.value("format").toObject().value("duration").toString().toDouble();
        EXPECT_GT(seconds, 0.0);
        EXPECT_LT(seconds, 19.0) << "the conversion was not stopped";
        EXPECT_GT(playableSeconds(out), 0.0);
        EXPECT_TRUE(hiddenLeftovers().isEmpty()) << hiddenLeftovers().join(' ').toStdString();
    }
}

// Killed outright, the encoder cannot stop the real tool itself: the tool must go too.
// The tool is held stopped meanwhile, so that it cannot die of writing into a pipe nobody
// reads any more: only being tied to the encoder's life can end it.
TEST(EncoderConversion, RealToolDoesNotOutliveAKilledEncoder) {
    const QString in = longClip();
    ASSERT_FALSE(in.isEmpty());
    qint64 toolPid = 0;
    const auto childOf = [](qint64 pid) {
        QFile f(QString("/proc/%1/task/%1/children").arg(pid));
        if (!f.open(QIODevice::ReadOnly))
            return qint64(0);
        return f.readAll().trimmed().split(' ').value(0).toLongLong();
    };
    const Conversion run =
        convert(videoArgs(in, "192", "2", "44100", "1500", "25", "320*240", workPath("killed.mp4")),
                [&](QProcess &p, const Conversion &r) {
                    if (toolPid == 0 && r.lastFrame) {
                        toolPid = childOf(p.processId());
                        if (toolPid > 0)
                            ::kill(static_cast<pid_t>(toolPid), SIGSTOP);
                        p.kill(); // SIGKILL
                    }
                });
    ASSERT_GT(toolPid, 0) << run.raw.constData();
    EXPECT_FALSE(run.finished);
    // Gone, or a zombie waiting to be reaped: either way no longer there.
    const auto alive = [toolPid] {
        QFile f(QString("/proc/%1/stat").arg(toolPid));
        if (!f.open(QIODevice::ReadOnly))
            return false;
        const QByteArray stat = f.readAll();
        return !stat.mid(stat.lastIndexOf(')') + 2, 1).startsWith('Z');
    };
    const QDeadlineTimer deadline(5000);
    while (alive() && !deadline.hasExpired())
        QThread::msleep(20);
    const bool outlived = alive();
    if (outlived)
        ::kill(static_cast<pid_t>(toolPid), SIGKILL);
    EXPECT_FALSE(outlived);
}

} // namespace
