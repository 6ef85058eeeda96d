// Outputs as a player shows and sounds them: picture and sound in sync, the picture's shape
// kept in square pixels, interlaced input deinterlaced, sound where a stereo player hears
// it, the default audio track, and failures said in plain words. Measured with the
// system's ffmpeg filters on tiny clips made here.

#include "encoder_process.h"

#include "encoder/protocol.h"

#include "support/media.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

using namespace enctest;

namespace {

testmedia::Result ffmpeg(const QStringList &args) {
    return testmedia::run("ffmpeg", QStringList{"-hide_banner", "-nostdin", "-y"} + args);
}

// Makes `path` with ffmpeg from lavfi sources; empty when that failed.
QString made(const QString &path, const QStringList &args) {
    const testmedia::Result r = ffmpeg(args + QStringList{path});
    return r.exitCode == 0 && QFile::exists(path) ? path : QString();
}

QByteArray lastLine(const QByteArray &raw) {
    return raw.trimmed().split('\n').last().trimmed();
}

// The application's video presets with fixed values.
const QList<PresetDescription> kVideoPresets = fixedVideoPresets();
const PresetDescription &kCommend = presetNamed(presets::Commend);
const PresetDescription &kHighest = presetNamed(presets::Highest);
const PresetDescription &kPhone = presetNamed(presets::Phone);
const PresetDescription &kWeb = presetNamed(presets::Web);

// Whether a preset's picture fills its size with black bars (MPEG-4), rather than fitting
// inside it without them (H.264).
bool fillsItsSize(const PresetDescription &p) {
    return p.videoCodec == QLatin1String(protocol::CodecMPEG4.data(),
                                         static_cast<qsizetype>(protocol::CodecMPEG4.size()));
}

// A preset's value in a file name or a trace.
QString named(const PresetDescription &p) {
    return QString::fromStdString(presetName(p));
}

QString fpsOf(const PresetDescription &p) {
    return p.values[4];
}

// The frame rate of a preset's output: the asked one, or the file's own when the picture
// keeps its source's rate.
double outputFps(const PresetDescription &p, const QString &out) {
    if (fpsOf(p) != QLatin1String(protocol::FrameRateOfSource.data(),
                                  static_cast<qsizetype>(protocol::FrameRateOfSource.size())))
        return fpsOf(p).toDouble();
    const QStringList rate = testmedia::stream(testmedia::probe(out), "video")
                                 .value("r_frame_rate")
                                 .toString()
                                 .split('/');
    return rate.size() == 2 && rate[1].toDouble() > 0 ? rate[0].toDouble() / rate[1].toDouble()
                                                      : 0.0;
}

QString sizeOf(const PresetDescription &p) {
    return p.values[5];
}

// --- Lip-sync -----------------------------------------------------------------------------

// Two white flashes on black, each with a beep that starts with it.
// Flashes of 0.2 s and beeps of 0.1 s at `at` seconds, in a clip of `seconds`.
QString flashAndBeep(const QString &rate, int seconds = 2,
                     const std::vector<double> &at = {0.5, 1.3}) {
    const QString name = QString("flash-%1-%2s-%3.mpg").arg(rate).arg(seconds).arg(at.size());
    static std::map<QString, QString> clips;
    if (auto it = clips.find(name); it != clips.end())
        return it->second;
    QStringList flashes;
    QStringList beeps;
    for (const double t : at) {
        flashes << QString("between(t,%1,%2)").arg(t).arg(t + 0.2);
        beeps << QString("between(t,%1,%2)").arg(t).arg(t + 0.1);
    }
    const QString fps = rate == "29.97" ? "30000/1001" : rate;
    const QString d = QString::number(seconds);
    QString path =
        made(workPath(name),
             {"-f", "lavfi", "-i",
              "color=c=black:s=160x120:r=" + fps + ":d=" + d +
                  ",drawbox=w=iw:h=ih:color=white:t=fill:enable='" + flashes.join('+') + "'",
              "-f", "lavfi", "-i",
              "aevalsrc='0.5*sin(2*PI*1000*t)*(" + beeps.join('+') + ")':s=48000:d=" + d, "-c:v",
              "mpeg2video", "-q:v", "2", "-c:a", "mp2", "-b:a", "192k", "-f", "mpeg"});
    clips[name] = path;
    return path;
}

std::vector<double> rises(const QByteArray &metadata, const QByteArray &key, double on,
                          double off) {
    std::vector<double> at;
    double t = 0;
    bool high = false;
    for (const QByteArray &line : metadata.split('\n')) {
        if (line.startsWith("frame:")) {
            t = line.mid(line.indexOf("pts_time:") + 9).trimmed().toDouble();
        } else if (line.startsWith(key + "=")) {
            bool ok = false;
            const double v = line.mid(key.size() + 1).toDouble(&ok); // "-inf" is not ok
            if (ok && v > on && !high) {
                at.push_back(t);
                high = true;
            } else if (!ok || v < off) {
                high = false;
            }
        }
    }
    return at;
}

// When each flash and each beep starts, on the file's own timeline.
struct Onsets {
    std::vector<double> flashes;
    std::vector<double> beeps;
};

Onsets onsets(const QString &path) {
    const QString v = path + ".video.txt";
    const QString a = path + ".audio.txt";
    ffmpeg({"-i", path, "-map", "0:v:0", "-vf",
            "signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=" + v, "-map", "0:a:0",
            "-af",
            "asetnsamples=n=48:p=0,astats=metadata=1:reset=1,ametadata=print:key=lavfi.astats."
            "Overall.Peak_level:file=" +
                a,
            "-f", "null", "-"});
    QFile vf(v);
    QFile af(a);
    if (!vf.open(QIODevice::ReadOnly) || !af.open(QIODevice::ReadOnly))
        return {};
    return {rises(vf.readAll(), "lavfi.signalstats.YAVG", 128, 64),
            rises(af.readAll(), "lavfi.astats.Overall.Peak_level", -20, -40)};
}

// Each of the `events` beeps of the output stays within half an output frame of its flash, as
// in the source (and a millisecond for the beep's measurement, 48 samples); with
// `atSourceTimes`, each flash also comes when it came in the source.
void expectEachBeepWithItsFlash(const QString &in, const QString &out, double fps,
                                std::size_t events, bool atSourceTimes = false) {
    const Onsets source = onsets(in);
    const Onsets output = onsets(out);
    ASSERT_EQ(source.flashes.size(), events);
    ASSERT_EQ(source.beeps.size(), events);
    ASSERT_EQ(output.flashes.size(), events);
    ASSERT_EQ(output.beeps.size(), events);
    const double allowed = 0.5 / fps + 0.001;
    for (std::size_t i = 0; i < events; ++i) {
        const double before = source.beeps[i] - source.flashes[i];
        const double after = output.beeps[i] - output.flashes[i];
        EXPECT_LE(std::abs(after - before), allowed)
            << "event " << i << ": sound minus picture " << before << " s in the source, " << after
            << " s in the output";
        if (atSourceTimes) {
            EXPECT_NEAR(output.flashes[i], source.flashes[i], 0.5 / fps) << "event " << i;
        }
    }
}

class LipSyncTest : public ::testing::TestWithParam<std::tuple<const char *, PresetDescription>> {};

TEST_P(LipSyncTest, EachBeepStaysWithinHalfAFrameOfItsFlash) {
    const QString rate = std::get<0>(GetParam());
    const PresetDescription &p = std::get<1>(GetParam());
    const QString in = flashAndBeep(rate);
    ASSERT_FALSE(in.isEmpty());
    const QString out = workPath(QString("sync-%1-%2.mp4").arg(rate, named(p)));
    const Conversion run = convert(presetArgs(p, in, out));
    ASSERT_EQ(run.exitCode, 0) << run.raw.constData();
    const double fps = outputFps(p, out);
    ASSERT_GT(fps, 0.0);
    expectEachBeepWithItsFlash(in, out, fps, 2);
}

// Picture and sound are made apart and joined: the joined file holds both for the whole
// clip, still in sync, and nothing of the parts is left beside it. A long clip's picture is
// made in two halves by two tools, which must meet without a frame lost or doubled: the
// flashes around the cut and at the end keep their times and their beeps.
TEST(EncoderJoin, PictureAndSoundLastTheWholeClipInSync) {
    const QString real = QStandardPaths::findExecutable("ffmpeg");
    ASSERT_FALSE(real.isEmpty());
    const QString log = workPath("join-tools.log");
    // The real tool, with each run's arguments written down.
    const QProcessEnvironment env =
        fakeTool("logging", "printf '%s\\n' \"$*\" >> '" + log + "'; exec '" + real + "' \"$@\"");
    const struct {
        int seconds;
        std::vector<double> events;
        bool halves;
    } clips[] = {{2, {0.5, 1.3}, false}, {12, {0.5, 5.8, 6.3, 11.2}, true}};
    for (const auto &c : clips) {
        const QString in = flashAndBeep("25", c.seconds, c.events);
        ASSERT_FALSE(in.isEmpty());
        for (const PresetDescription *p : {&kCommend, &kHighest}) {
            SCOPED_TRACE(QString("%1 s, %2").arg(c.seconds).arg(p->title).toStdString());
            const double fps = fpsOf(*p).toDouble();
            const QString out = workPath(QString("whole-%1-%2.mp4").arg(c.seconds).arg(named(*p)));
            QFile::remove(log);
            const Conversion run = convert(presetArgs(*p, in, out), {}, env);
            ASSERT_EQ(run.exitCode, 0) << run.raw.constData();
            EXPECT_TRUE(hiddenLeftovers().isEmpty()) << hiddenLeftovers().join(' ').toStdString();
            QFile runs(log);
            ASSERT_TRUE(runs.open(QIODevice::ReadOnly));
            EXPECT_EQ(runs.readAll().contains("trim=start_frame"), c.halves);
            // The bar reaches the end: every frame at the preset's rate.
            ASSERT_TRUE(run.lastFrame.has_value());
            EXPECT_GE(*run.lastFrame, c.seconds * fps - 1);

            const StreamSeconds s = streamSeconds(out);
            EXPECT_NEAR(s.video, c.seconds, 1.0 / fps + 0.001);
            // An AAC frame is 1024 samples.
            EXPECT_NEAR(s.audio, c.seconds, 0.05);
            expectEachBeepWithItsFlash(in, out, fps, c.events.size(), true);
        }
    }
}

// Sound that starts later or earlier than the picture in the source (as in broadcast and DVD
// files) keeps its place against the picture when the two are made apart and joined.
TEST(EncoderJoin, SoundThatStartsLaterOrEarlierKeepsItsPlace) {
    for (const bool soundLater : {true, false}) {
        SCOPED_TRACE(soundLater ? "sound later" : "picture later");
        const QStringList picture = {
            "-f", "lavfi", "-i",
            "color=c=black:s=160x120:r=25:d=2,drawbox=w=iw:h=ih:color=white:t=fill:"
            "enable='between(t,0.5,0.7)+between(t,1.3,1.5)'"};
        const QStringList sound = {
            "-f", "lavfi", "-i",
            "aevalsrc='0.5*sin(2*PI*1000*t)*(between(t,0.5,0.6)+between(t,1.3,1.4))':s=48000:d=2"};
        const QStringList later = {"-itsoffset", "0.3"};
        const QString shifted = soundLater ? "sound" : "picture";
        const QString in = made(workPath("offset-" + shifted + ".ts"),
                                (soundLater ? picture + later + sound : later + picture + sound) +
                                    QStringList{"-map", "0:v", "-map", "1:a", "-c:v", "mpeg2video",
                                                "-q:v", "2", "-c:a", "mp2", "-f", "mpegts"});
        ASSERT_FALSE(in.isEmpty());
        const QString out = workPath("offset-" + shifted + ".mp4");
        const Conversion run = convert(presetArgs(kCommend, in, out));
        ASSERT_EQ(run.exitCode, 0) << run.raw.constData();
        expectEachBeepWithItsFlash(in, out, 25, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(SourceRatesAndPresets, LipSyncTest,
                         ::testing::Combine(::testing::Values("29.97", "25"),
                                            ::testing::ValuesIn(kVideoPresets)),
                         [](const auto &info) {
                             std::string rate = std::get<0>(info.param);
                             rate.erase(std::remove(rate.begin(), rate.end(), '.'), rate.end());
                             return "From" + rate + "To" + presetName(std::get<1>(info.param));
                         });

// --- Shape --------------------------------------------------------------------------------

// One frame of the output, 8-bit luma.
struct Frame {
    int width = 0;
    int height = 0;
    QByteArray luma;
    int at(int x, int y) const { return static_cast<unsigned char>(luma[y * width + x]); }
};

Frame middleFrame(const QString &path, int width, int height) {
    const testmedia::Result r =
        testmedia::run("ffmpeg", {"-v", "error", "-ss", "0.5", "-i", path, "-frames:v", "1", "-f",
                                  "rawvideo", "-pix_fmt", "gray", "-"});
    if (r.out.size() != qsizetype(width) * height)
        return {};
    return {width, height, r.out};
}

struct Box {
    int left = 1 << 20;
    int top = 1 << 20;
    int right = -1;
    int bottom = -1;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

// The box around the pixels whose luma lies in [low, high].
Box boxOf(const Frame &f, int low, int high) {
    Box b;
    for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) {
            const int v = f.at(x, y);
            if (v >= low && v <= high) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
        }
    }
    return b;
}

struct ShapeCase {
    const char *name;
    int width; // stored picture
    int height;
    const char *sar;     // pixel aspect of the stored picture
    double xStretch;     // display width of one stored pixel
    const char *rotate;  // rotation metadata, or ""
    double displayRatio; // width / height as the picture is meant to be seen
    const PresetDescription *preset;
};

void PrintTo(const ShapeCase &c, std::ostream *os) {
    *os << c.name;
}

// A white circle on a grey picture (so that black bars can be told from it).
QString circleClip(const ShapeCase &c) {
    const int radius = std::min(c.width * c.xStretch, double(c.height)) * 3 / 10;
    QStringList args{"-f",
                     "lavfi",
                     "-i",
                     QString("color=c=black:s=%1x%2:r=25:d=1,format=yuv420p,"
                             "geq=lum='if(lte(hypot((X-W/2)*%3,Y-H/2),%4),235,96)':cb=128:"
                             "cr=128,setsar=%5")
                         .arg(c.width)
                         .arg(c.height)
                         .arg(c.xStretch)
                         .arg(radius)
                         .arg(c.sar),
                     "-c:v",
                     "mpeg4",
                     "-q:v",
                     "2"};
    const QString path = workPath(QString("circle-%1.mp4").arg(c.name));
    if (QString(c.rotate).isEmpty())
        return made(path, args << "-f"
                               << "mp4");
    // The tool sets rotation metadata only when it copies the stream.
    const QString upright = made(path + ".stored.mp4", args << "-f"
                                                            << "mp4");
    return upright.isEmpty() ? upright
                             : made(path, {"-i", upright, "-c", "copy", "-metadata:s:v:0",
                                           QString("rotate=") + c.rotate, "-f", "mp4"});
}

class ShapeTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ShapeTest, CircleStaysRoundInSquarePixelsWithBlackBars) {
    const ShapeCase &c = GetParam();
    const QString in = circleClip(c);
    ASSERT_FALSE(in.isEmpty());
    const QString out = workPath(QString("shape-%1.mp4").arg(c.name));
    const Conversion run = convert(presetArgs(*c.preset, in, out));
    ASSERT_EQ(run.exitCode, 0) << run.raw.constData();
    const QJsonObject video = testmedia::stream(testmedia::probe(out), "video");
    EXPECT_EQ(video.value("sample_aspect_ratio").toString(), "1:1");
    const QStringList size = sizeOf(*c.preset).split('*');
    const Frame f = middleFrame(out, video.value("width").toInt(), video.value("height").toInt());
    ASSERT_GT(f.width, 0);
    if (!fillsItsSize(*c.preset)) {
        // Fitted inside the size, never enlarged: the whole frame is the picture, in its
        // display shape, as large as the source shows it.
        EXPECT_LE(f.width, size[0].toInt());
        EXPECT_LE(f.height, size[1].toInt());
        EXPECT_NEAR(double(f.width) / f.height, c.displayRatio, c.displayRatio * 0.03)
            << f.width << "x" << f.height;
        EXPECT_NEAR(std::max(f.width, f.height), std::max(c.width * c.xStretch, double(c.height)),
                    2);
        const Box circle = boxOf(f, 180, 255);
        ASSERT_GT(circle.width(), 10);
        EXPECT_NEAR(double(circle.width()) / circle.height(), 1.0, 0.03)
            << circle.width() << "x" << circle.height();
        EXPECT_EQ(boxOf(f, 0, 40).right, -1) << "no black bars";
        return;
    }

    const Box circle = boxOf(f, 180, 255);
    ASSERT_GT(circle.width(), 10);
    EXPECT_NEAR(double(circle.width()) / circle.height(), 1.0, 0.03)
        << circle.width() << "x" << circle.height();
    // The picture (grey and circle) keeps its display aspect; black fills the rest, on
    // both sides alike.
    const Box picture = boxOf(f, 64, 255);
    EXPECT_NEAR(double(picture.width()) / picture.height(), c.displayRatio, c.displayRatio * 0.03)
        << picture.width() << "x" << picture.height();
    const bool letterbox = c.displayRatio > double(f.width) / f.height;
    const int bar = letterbox ? picture.top : picture.left;
    const int otherBar = letterbox ? f.height - 1 - picture.bottom : f.width - 1 - picture.right;
    EXPECT_GT(bar, 4);
    EXPECT_NEAR(bar, otherBar, 2);
    const Box dark = boxOf(f, 0, 40);
    EXPECT_EQ(letterbox ? dark.width() : dark.height(), letterbox ? f.width : f.height);
}

const ShapeCase kShapes[] = {
    {"Wide", 320, 180, "1", 1.0, "", 16.0 / 9, &kCommend},
    {"WideLarge", 320, 180, "1", 1.0, "", 16.0 / 9, &kHighest},
    // A DVD-like 16:9 picture stored with wide pixels.
    {"Anamorphic", 240, 180, "4/3", 4.0 / 3, "", 16.0 / 9, &kCommend},
    // A phone clip stored landscape with rotation metadata: upright, so pillarboxed.
    {"RotatedPortrait", 320, 180, "1", 1.0, "90", 9.0 / 16, &kCommend},
    {"AnamorphicH264", 240, 180, "4/3", 4.0 / 3, "", 16.0 / 9, &kPhone},
    {"RotatedPortraitH264", 320, 180, "1", 1.0, "90", 9.0 / 16, &kWeb},
};

INSTANTIATE_TEST_SUITE_P(Pictures, ShapeTest, ::testing::ValuesIn(kShapes),
                         [](const auto &info) { return std::string(info.param.name); });

// --- Interlacing --------------------------------------------------------------------------

struct FieldCounts {
    int tff = 0;
    int bff = 0;
    int progressive = 0;
};

FieldCounts idet(const QString &path) {
    const testmedia::Result r =
        ffmpeg({"-i", path, "-map", "0:v:0", "-vf", "idet", "-f", "null", "-"});
    static const QRegularExpression multi(
        "Multi frame detection: TFF:\\s*(\\d+) BFF:\\s*(\\d+) Progressive:\\s*(\\d+)");
    const QRegularExpressionMatch m = multi.match(QString::fromLatin1(r.err));
    if (!m.hasMatch())
        return {};
    return {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()};
}

// Fields of a moving picture, coded interlaced as on a DVD, at the size the output keeps:
// scaled to another height, combing is smeared and no longer reads interlaced.
QString interlacedClip(const char *size) {
    return made(workPath(QString("interlaced-%1.mpg").arg(size)),
                {"-f",     "lavfi",
                 "-i",     QString("testsrc2=s=%1:r=50:d=2").arg(size),
                 "-f",     "lavfi",
                 "-i",     "sine=d=2",
                 "-vf",    "tinterlace=mode=interleave_top,setfield=tff",
                 "-c:v",   "mpeg2video",
                 "-flags", "+ilme+ildct",
                 "-top",   "1",
                 "-b:v",   "6000k",
                 "-c:a",   "mp2",
                 "-f",     "mpeg"});
}

class InterlaceTest : public ::testing::TestWithParam<PresetDescription> {};

TEST_P(InterlaceTest, InterlacedInputComesOutProgressive) {
    const PresetDescription &p = GetParam();
    const QString in = interlacedClip(sizeOf(p).replace('*', 'x').toLatin1().constData());
    ASSERT_FALSE(in.isEmpty());
    const FieldCounts source = idet(in);
    ASSERT_GT(source.tff, source.progressive) << "the fixture must read interlaced";
    const QString out = workPath(QString("deinterlaced-%1.mp4").arg(named(p)));
    const Conversion run = convert(presetArgs(p, in, out));
    ASSERT_EQ(run.exitCode, 0) << run.raw.constData();
    const FieldCounts output = idet(out);
    EXPECT_GT(output.progressive, 3 * (output.tff + output.bff))
        << "TFF " << output.tff << ", BFF " << output.bff << ", progressive " << output.progressive;
}

INSTANTIATE_TEST_SUITE_P(Sizes, InterlaceTest, ::testing::Values(kCommend, kHighest, kWeb),
                         [](const auto &info) { return presetName(info.param); });

// --- Frame rates of the H.264 presets -----------------------------------------------------

struct RateCase {
    const char *name;
    const char *source;  // the source's rate
    const char *filters; // what makes its frame times uneven, or ""
    const char *made;    // the output's constant rate
};

void PrintTo(const RateCase &c, std::ostream *os) {
    *os << c.name;
}

// The frames of the first video stream and its two rates, as ffprobe counts them.
struct Rates {
    int frames = 0;
    QString base;
    QString average;
};

Rates ratesOf(const QString &path) {
    const testmedia::Result r = testmedia::run(
        "ffprobe", {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                    "stream=nb_read_frames,r_frame_rate,avg_frame_rate", "-of",
                    "default=noprint_wrappers=1", path});
    Rates rates;
    for (const QString &line : QString::fromLatin1(r.out).split('\n')) {
        const QString value = line.section('=', 1);
        if (line.startsWith("nb_read_frames="))
            rates.frames = value.toInt();
        else if (line.startsWith("r_frame_rate="))
            rates.base = value;
        else if (line.startsWith("avg_frame_rate="))
            rates.average = value;
    }
    return rates;
}

class RateTest : public ::testing::TestWithParam<std::tuple<RateCase, PresetDescription>> {};

// Film stays at its rate with every frame once (nothing repeated); a phone clip whose frames
// came unevenly comes out at a constant rate.
TEST_P(RateTest, TheSourcesRateIsKeptAtAConstantRate) {
    const RateCase &c = std::get<0>(GetParam());
    const PresetDescription &p = std::get<1>(GetParam());
    QStringList args{"-f", "lavfi", "-i", QString("testsrc=s=320x240:r=%1:d=2").arg(c.source),
                     "-f", "lavfi", "-i", "sine=d=2"};
    if (QString(c.filters).isEmpty())
        args << "-c:v"
             << "mpeg4";
    else
        args << "-vf" << c.filters << "-fps_mode"
             << "vfr"
             << "-c:v"
             << "libx264";
    const QString in = made(workPath(QString("rate-%1.mp4").arg(c.name)), args << "-f"
                                                                               << "mp4");
    ASSERT_FALSE(in.isEmpty());
    const Rates source = ratesOf(in);
    const QString out = workPath(QString("rate-%1-%2.mp4").arg(c.name, named(p)));
    const Conversion run = convert(presetArgs(p, in, out));
    ASSERT_EQ(run.exitCode, 0) << run.raw.constData();
    const Rates output = ratesOf(out);
    EXPECT_EQ(output.base, c.made);
    EXPECT_EQ(output.average, c.made);
    if (QString(c.filters).isEmpty()) {
        EXPECT_EQ(output.frames, source.frames);
    } else {
        ASSERT_NE(source.base, source.average) << "the fixture must have uneven frame times";
    }
}

const RateCase kRates[] = {
    {"Film", "24000/1001", "", "24000/1001"},
    // Every seventh frame of a 30 fps clip left out, as a phone does when it is short of light.
    {"VariablePhone", "30", "select='not(eq(mod(n,7),3))'", "30/1"},
};

INSTANTIATE_TEST_SUITE_P(H264, RateTest,
                         ::testing::Combine(::testing::ValuesIn(kRates),
                                            ::testing::Values(kPhone, kWeb)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "To" +
                                    presetName(std::get<1>(info.param));
                         });

// --- Channels and the audio track ---------------------------------------------------------

// RMS level in dB of each channel of the first audio stream, in channel order.
std::vector<double> channelLevels(const QString &path) {
    const testmedia::Result r = ffmpeg(
        {"-i", path, "-map", "0:a:0", "-af", "astats=measure_overall=none", "-f", "null", "-"});
    std::vector<double> levels;
    for (const QByteArray &line : r.err.split('\n')) {
        const qsizetype at = line.indexOf("RMS level dB:");
        if (at < 0)
            continue;
        bool ok = false;
        const double v = line.mid(at + 13).trimmed().toDouble(&ok);
        levels.push_back(ok ? v : -200.0); // "-inf"
    }
    return levels;
}

// Heard: louder than -40 dB RMS; silent: below -70 dB.
enum Level { Silent, Heard };

struct ChannelCase {
    const char *name;
    const char *layout;  // of the source
    const char *sources; // aevalsrc expressions, one per source channel
    const PresetDescription *preset;
    std::vector<Level> expected; // per output channel
};

void PrintTo(const ChannelCase &c, std::ostream *os) {
    *os << c.name;
}

class ChannelTest : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(ChannelTest, SoundLandsWhereAPlayerOfTheFrontPairHearsIt) {
    const ChannelCase &c = GetParam();
    const QString in = made(workPath(QString("channels-%1.mkv").arg(c.name)),
                            {"-f", "lavfi", "-i", "testsrc=s=160x120:r=25:d=1", "-f", "lavfi", "-i",
                             QString("aevalsrc='%1':c=%2:s=48000:d=1").arg(c.sources, c.layout),
                             "-c:v", "mpeg4", "-c:a", "pcm_s16le"});
    ASSERT_FALSE(in.isEmpty());
    const QString out = workPath(QString("channels-%1.mp4").arg(c.name));
    const Conversion run = convert(presetArgs(*c.preset, in, out));
    ASSERT_EQ(run.exitCode, 0) << run.raw.constData();
    const std::vector<double> levels = channelLevels(out);
    ASSERT_EQ(levels.size(), c.expected.size());
    for (std::size_t i = 0; i < levels.size(); ++i) {
        if (c.expected[i] == Heard)
            EXPECT_GT(levels[i], -40.0) << "channel " << i + 1;
        else
            EXPECT_LT(levels[i], -70.0) << "channel " << i + 1;
    }
}

// Output 5.1 in the order FL FR FC LFE BL BR; stereo FL FR.
const ChannelCase kChannels[] = {
    {"MonoTo51",
     "mono",
     "0.5*sin(2*PI*440*t)",
     &kHighest,
     {Heard, Heard, Heard, Silent, Silent, Silent}},
    {"StereoTo51",
     "stereo",
     "0.5*sin(2*PI*440*t)|0.5*sin(2*PI*660*t)",
     &kHighest,
     {Heard, Heard, Silent, Silent, Silent, Silent}},
    // The standard down-mix: the centre into both, the low-frequency channel left out.
    {"CentreOf51ToStereo", "5.1", "0|0|0.5*sin(2*PI*440*t)|0|0|0", &kCommend, {Heard, Heard}},
    {"LfeOf51ToStereo", "5.1", "0|0|0|0.5*sin(2*PI*60*t)|0|0", &kCommend, {Silent, Silent}},
    {"LeftSurroundOf51ToStereo",
     "5.1",
     "0|0|0|0|0.5*sin(2*PI*440*t)|0",
     &kCommend,
     {Heard, Silent}},
};

INSTANTIATE_TEST_SUITE_P(Layouts, ChannelTest, ::testing::ValuesIn(kChannels),
                         [](const auto &info) { return std::string(info.param.name); });

// Two audio tracks, only one of them with sound: which one the output took is heard.
TEST(EncoderAudioTrack, TheDefaultFlaggedTrackWinsElseTheFirst) {
    const struct {
        const char *name;
        const char *firstDisposition;
        const char *secondDisposition;
        bool soundInFirst;
    } cases[] = {
        {"second-default", "0", "default", false},
        {"first-default", "default", "0", true},
        {"none-default", "0", "0", true},
    };
    for (const auto &c : cases) {
        const QString tone = "sine=frequency=440:sample_rate=48000:d=1";
        const QString quiet = "anullsrc=r=48000:cl=stereo:d=1";
        const QString in =
            made(workPath(QString("tracks-%1.mkv").arg(c.name)), {"-f",
                                                                  "lavfi",
                                                                  "-i",
                                                                  "testsrc=s=160x120:r=25:d=1",
                                                                  "-f",
                                                                  "lavfi",
                                                                  "-i",
                                                                  c.soundInFirst ? tone : quiet,
                                                                  "-f",
                                                                  "lavfi",
                                                                  "-i",
                                                                  c.soundInFirst ? quiet : tone,
                                                                  "-map",
                                                                  "0",
                                                                  "-map",
                                                                  "1",
                                                                  "-map",
                                                                  "2",
                                                                  "-c:v",
                                                                  "mpeg4",
                                                                  "-c:a",
                                                                  "pcm_s16le",
                                                                  "-disposition:a:0",
                                                                  c.firstDisposition,
                                                                  "-disposition:a:1",
                                                                  c.secondDisposition,
                                                                  "-default_mode",
                                                                  "passthrough",
                                                                  "-t",
                                                                  "1"});
        ASSERT_FALSE(in.isEmpty()) << c.name;
        const QString out = workPath(QString("tracks-%1.mp4").arg(c.name));
        const Conversion run = convert(presetArgs(kCommend, in, out));
        ASSERT_EQ(run.exitCode, 0) << c.name << ": " << run.raw.constData();
        const std::vector<double> levels = channelLevels(out);
        ASSERT_EQ(levels.size(), 2U) << c.name;
        EXPECT_GT(levels[0], -40.0) << c.name << ": the track with sound was not taken";
    }
}

// --- Failures in words --------------------------------------------------------------------
// (A full disk has its own status and is covered with the other failures that leave no
// output.)

TEST(EncoderFailure, LastLineSaysWhatWentWrong) {
    const QString pictureOnly = made(
        workPath("reason-picture-only.mpg"),
        {"-f", "lavfi", "-i", "testsrc=s=160x120:r=25:d=1", "-c:v", "mpeg1video", "-f", "mpeg"});
    const QString soundOnly = made(workPath("reason-sound-only.mp3"),
                                   {"-f", "lavfi", "-i", "sine=d=1", "-c:a", "libmp3lame"});
    const QString encrypted =
        made(workPath("reason-encrypted.mp4"), {"-f",
                                                "lavfi",
                                                "-i",
                                                "testsrc=s=160x120:r=25:d=1",
                                                "-f",
                                                "lavfi",
                                                "-i",
                                                "sine=d=1",
                                                "-c:v",
                                                "mpeg4",
                                                "-c:a",
                                                "aac",
                                                "-encryption_scheme",
                                                "cenc-aes-ctr",
                                                "-encryption_key",
                                                "00112233445566778899aabbccddeeff",
                                                "-encryption_kid",
                                                "00112233445566778899aabbccddeeff",
                                                "-f",
                                                "mp4"});
    const QString junk = testmedia::junk(workPath("reason-junk.mpg"));
    for (const QString &made : {pictureOnly, soundOnly, encrypted, junk})
        ASSERT_FALSE(made.isEmpty());
    const QString clip = mpeg1Clip();

    const struct {
        QString in;
        QString out;
        const char *line;
    } cases[] = {
        {pictureOnly, workPath("reason-no-sound.mp3"), "Error: the file has no sound to convert"},
        {soundOnly, workPath("reason-no-picture.mp4"),
         "Error: the file has no picture to convert to video"},
        {encrypted, workPath("reason-encrypted-out.mp4"), "Error: the file is encrypted"},
        {junk, workPath("reason-junk.mp4"), "Error: the file is damaged or not a video"},
        {junk, workPath("reason-junk.aac"), "Error: the file is damaged or not a video"},
        {clip, workPath("missing-folder/out.mp4"), "Error: the output folder cannot be written"},
        {clip, junk + "/out.mp3", "Error: the output folder cannot be written"},
    };
    for (const auto &c : cases) {
        const QString suffix = c.out.section('.', -1);
        const QStringList args = suffix == "mp4"
                                     ? presetArgs(kCommend, c.in, c.out)
                                     : audioArgs(c.in, suffix, "128", "2", "44100", c.out);
        const Conversion run = convert(args);
        EXPECT_TRUE(run.finished) << c.line;
        EXPECT_EQ(run.exitCode, 1) << c.line << ": " << run.raw.constData();
        EXPECT_EQ(lastLine(run.raw), QByteArray(c.line)) << run.raw.constData();
        EXPECT_FALSE(QFile::exists(c.out)) << c.out.toStdString();
    }
}

} // namespace
