// The encoder's logic without processes: argument checking and translation, text
// sanitising, progress lines, and the search for the real tool.

#include "encoder/job.h"
#include "encoder/messages.h"
#include "encoder/output.h"
#include "encoder/protocol.h"
#include "encoder/tool.h"

#include "engine/argument_list.h"
#include "engine/text_rules.h"
#include "settings/SettingsModel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

using namespace tovenc;

namespace {

using Args = std::vector<std::string>;

Args audio(const std::string &codec, const std::string &abr, const std::string &ch,
           const std::string &rate, const std::string &out) {
    return {"-i", "in.mpg", "-acodec", codec, "-ab", abr, "-ac", ch, "-ar", rate, "-y", out};
}

Args video(const std::string &abr, const std::string &ch, const std::string &rate,
           const std::string &vbr, const std::string &fps, const std::string &size,
           const std::string &out = "out.mp4") {
    return {"-i",      "in.mpg", "-acodec", "aac", "-ab", abr, "-ac", ch,   "-ar", rate,
            "-vcodec", "mpeg4",  "-b",      vbr,   "-r",  fps, "-s",  size, "-y",  out};
}

// A list naming H.264 for the picture, with these values.
Args h264(const std::string &abr, const std::string &ch, const std::string &rate,
          const std::string &vbr, const std::string &fps, const std::string &size,
          const std::string &out = "out.mp4") {
    Args a = video(abr, ch, rate, vbr, fps, size, out);
    a[11] = protocol::CodecH264;
    return a;
}

std::string joined(const Args &a) {
    std::string s;
    for (const auto &x : a)
        s += (s.empty() ? "" : " ") + x;
    return s;
}

TEST(EncoderArguments, TranslatesTheThreeForms) {
    const struct {
        Args args;
        Source source;
        std::string tool; // after the common start, which is checked once below
    } cases[] = {
        {video("192", "2", "44100", "1500", "23.97", "320*240"),
         {},
         "-map 0:V:0 -map 0:a:0? -vf bwdif=mode=send_frame:parity=auto:deint=interlaced,"
         "fps=23.97,scale=w='if(gt(dar*240,320),320,min(320,max(2,2*round(240*dar/2))))':"
         "h='if(gt(dar*240,320),min(240,max(2,2*round(320/dar/2))),240)',"
         "pad=320:240:(ow-iw)/2:(oh-ih)/2:black,setsar=1 -c:v mpeg4 -b:v 1500k -maxrate 1500k "
         "-bufsize 750000 -level:v 4 -bf 0 -flags +mv4+aic -trellis 1 -g 240 -c:a aac "
         "-profile:a aac_low -b:a 192k -ac 2 -ar 44100 -f mp4 -movflags +faststart "
         "file:out.mp4"},
        {audio("mp3", "192", "2", "44100", "-x.mp3"),
         {},
         "-map 0:a:0 -c:a libmp3lame -b:a 192k -ac 2 -ar 44100 -f mp3 file:-x.mp3"},
        {audio("aac", "64", "5.1", "24000", "a.aac"),
         {2, 1},
         "-map 0:a:2 -c:a aac -profile:a aac_low -af pan=5.1|FL=0.5*c0|FR=0.5*c0|FC=0.707*c0 "
         "-b:a 64k -ac 6 -ar 24000 -f adts file:a.aac"},
    };
    const std::string start = "-hide_banner -nostdin -loglevel error -nostats -progress pipe:3 "
                              "-stats_period 0.25 -y -i file:in.mpg ";
    for (const auto &c : cases) {
        const auto parsed = parseArguments(c.args);
        ASSERT_TRUE(std::holds_alternative<Job>(parsed)) << joined(c.args);
        EXPECT_EQ(joined(toolArguments(std::get<Job>(parsed), c.source)), start + c.tool);
    }
    const auto probe = parseArguments({"-i", "x.mpg"});
    ASSERT_TRUE(std::holds_alternative<Job>(probe));
    EXPECT_EQ(std::get<Job>(probe).mode, Mode::Probe);
}

// What depends on the input and on the asked values: the audio stream, the channel mix, the
// rate cap with its buffer, the signalled level and the keyframe interval.
TEST(EncoderArguments, VideoOptionsFollowTheInputAndTheAskedValues) {
    const struct {
        Args args;
        Source source;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {video("320", "5.1", "48000", "2500", "30", "640*480"),
         {1, 2},
         {"-map 0:a:1?", "-af pan=5.1|FL=c0|FR=c1 ", "-maxrate 2500k -bufsize 1250000",
          "-level:v 4", "-g 300", "pad=640:480"},
         {}},
        // 5.1 down to stereo and mono up to stereo: the tool's own standard matrix.
        {video("192", "2", "44100", "1500", "25", "320*240"), {0, 6}, {"-ac 2"}, {"-af"}},
        {video("192", "2", "44100", "1500", "25", "320*240"), {0, 1}, {"-ac 2"}, {"-af"}},
        {video("64", "1", "24000", "512", "20", "320*240"),
         {},
         {"-maxrate 512k -bufsize 256000", "-level:v 4", "-g 200"},
         {}},
        // Small and slow enough for lower levels; the buffer never above the level's.
        {video("64", "1", "24000", "100", "15", "176*144"),
         {},
         {"-bufsize 50000", "-level:v 2"},
         {}},
        {video("64", "1", "24000", "300", "25", "352*288"), {}, {"-level:v 3"}, {}},
        {video("64", "1", "24000", "5000", "25", "720*576"),
         {},
         {"-level:v 5", "-bufsize 1835008"},
         {}},
        {video("64", "1", "24000", "2000", "25", "1920*1080"), {}, {"-level:v 6"}, {}},
    };
    for (const auto &c : cases) {
        const auto parsed = parseArguments(c.args);
        ASSERT_TRUE(std::holds_alternative<Job>(parsed)) << joined(c.args);
        const std::string tool = joined(toolArguments(std::get<Job>(parsed), c.source));
        for (const std::string &part : c.present)
            EXPECT_NE(tool.find(part), std::string::npos) << part << " in " << tool;
        for (const std::string &part : c.absent)
            EXPECT_EQ(tool.find(part), std::string::npos) << part << " in " << tool;
    }
}

// Two tools share a picture only where that pays: a clip long enough, whose picture is cheap
// to decode next to encoding it. They meet at the middle frame at the asked rate.
TEST(EncoderArguments, APictureIsCutInTwoOnlyWhereThatPays) {
    const Job job =
        std::get<Job>(parseArguments(video("192", "2", "44100", "1500", "25", "320*240")));
    const struct {
        PictureSource source;
        long long cut;
    } cases[] = {
        {{"mpeg2video", 720, 576, 60'000'000}, 750},
        {{"mpeg1video", 640, 480, 10'000'000}, 125},
        {{"mpeg4", 320, 240, 61'000'000}, 762},
        {{"mpeg2video", 720, 576, 9'990'000}, 0},    // short
        {{"h264", 640, 480, 60'000'000}, 0},         // costly to decode
        {{"mpeg2video", 1920, 1080, 60'000'000}, 0}, // high definition
        {{"mpeg2video", 720, 576, 0}, 0},            // of unknown length
        {{"", 0, 0, 60'000'000}, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pictureCut(job, c.source), c.cut) << c.source.codec << " " << c.source.width;
    const Job sound = std::get<Job>(parseArguments(audio("mp3", "192", "2", "44100", "a.mp3")));
    EXPECT_EQ(pictureCut(sound, {"mpeg2video", 720, 576, 60'000'000}), 0);
}

// Each half takes its frames after the rate is set, before any are scaled, and on one thread;
// the join plays the halves' list one after the other.
TEST(EncoderArguments, HalvesOfAPictureAndTheirJoin) {
    const Job job =
        std::get<Job>(parseArguments(video("192", "2", "44100", "1500", "25", "320*240")));
    const std::string first = joined(toolArguments(job, {}, 3, Part::Picture, "p", {0, 750}));
    const std::string second = joined(toolArguments(job, {}, 3, Part::Picture, "p", {750, 0}));
    const std::string whole = joined(toolArguments(job, {}, 3, Part::Picture, "p"));
    EXPECT_NE(first.find("-threads 1 -i file:in.mpg"), std::string::npos) << first;
    EXPECT_NE(first.find(",fps=25,trim=end_frame=750,scale="), std::string::npos) << first;
    EXPECT_NE(second.find(",fps=25,trim=start_frame=750,setpts=PTS-STARTPTS,scale="),
              std::string::npos)
        << second;
    EXPECT_EQ(whole.find("trim"), std::string::npos) << whole;
    EXPECT_EQ(whole.find("-threads 1 -i"), std::string::npos) << whole;

    EXPECT_NE(joined(joinArguments("list", "sound", false, "out.mp4", true))
                  .find("-f concat -safe 0 -i file:list -i file:sound"),
              std::string::npos);
    EXPECT_EQ(concatList({"/proc/self/fd/5", "/a/it's"}),
              "ffconcat version 1.0\nfile 'file:/proc/self/fd/5'\nfile 'file:/a/it'\\''s'\n");
}

TEST(EncoderArguments, RefusesMalformedListsAndBadValuesWithOneLine) {
    const Args cases[] = {
        // Counts and literals.
        {},
        {"-i"},
        {"-i", "a", "b"},
        {"-o", "x.mpg"},
        {"-i", "in.mpg", "-acodec", "mp3", "-ab", "192", "-ac", "2", "-ar", "44100", "-n", "o.mp3"},
        audio("vorbis", "192", "2", "44100", "o.ogg"),
        {"-i", "in.mpg", "-acodec", "mp3", "-ab", "1", "-ac", "2", "-ar", "1", "-y", "o", "x"},
        [] {
            Args a = video("192", "2", "44100", "1500", "25", "320*240");
            a[3] = "mp3";
            return a;
        }(),
        [] {
            Args a = video("192", "2", "44100", "1500", "25", "320*240");
            a[11] = "xvid";
            return a;
        }(),
        [] {
            Args a = video("192", "2", "44100", "1500", "25", "320*240");
            a[12] = "-vb";
            return a;
        }(),
        // Empty names.
        {"-i", ""},
        audio("mp3", "192", "2", "44100", ""),
        // Bitrates.
        audio("mp3", "0", "2", "44100", "o.mp3"),
        audio("mp3", "-192", "2", "44100", "o.mp3"),
        audio("mp3", "19.2", "2", "44100", "o.mp3"),
        audio("mp3", "192k", "2", "44100", "o.mp3"),
        audio("mp3", "", "2", "44100", "o.mp3"),
        audio("mp3", "99999999999999999999", "2", "44100", "o.mp3"),
        video("192", "2", "44100", "0", "25", "320*240"),
        // Channels: MP3 holds two, AAC eight.
        audio("mp3", "192", "5.1", "44100", "o.mp3"),
        audio("mp3", "192", "3", "44100", "o.mp3"),
        audio("aac", "192", "9", "44100", "o.aac"),
        audio("aac", "192", "0", "44100", "o.aac"),
        audio("aac", "192", "7.1", "44100", "o.aac"),
        audio("aac", "192", "2(Stereo)", "44100", "o.aac"),
        // Sample rates the format cannot signal.
        audio("mp3", "192", "2", "96000", "o.mp3"),
        audio("aac", "192", "2", "12345", "o.aac"),
        audio("aac", "192", "2", "0", "o.aac"),
        // Frame rates.
        video("192", "2", "44100", "1500", "0", "320*240"),
        video("192", "2", "44100", "1500", "0.000", "320*240"),
        video("192", "2", "44100", "1500", "-25", "320*240"),
        video("192", "2", "44100", "1500", "25fps", "320*240"),
        video("192", "2", "44100", "1500", "30000/1001", "320*240"),
        video("192", "2", "44100", "1500", "25.", "320*240"),
        video("192", "2", "44100", "1500", "23.9761", "320*240"),
        video("192", "2", "44100", "1500", "99999", "320*240"),
        // Sizes.
        video("192", "2", "44100", "1500", "25", "1*2*3"),
        video("192", "2", "44100", "1500", "25", "0*0"),
        video("192", "2", "44100", "1500", "25", "320*0"),
        video("192", "2", "44100", "1500", "25", "320x240"),
        video("192", "2", "44100", "1500", "25", "320*"),
        video("192", "2", "44100", "1500", "25", "*240"),
        video("192", "2", "44100", "1500", "25", "+320*240"),
        video("192", "2", "44100", "1500", "25", "320*240 "),
        video("192", "2", "44100", "1500", "25", "8192*240"),
        video("192", "2", "44100", "1500", "25", "99999999999*2"),
        // H.264 only with the values of one of its lists, and "source" only with H.264.
        h264("160", "2", "48000", "2500", "30", "1280*720"),
        h264("160", "2", "48000", "2500", "source", "1920*1080"),
        h264("192", "2", "48000", "2500", "source", "1280*720"),
        h264("160", "2", "44100", "2500", "source", "1280*720"),
        h264("160", "1", "48000", "2500", "source", "1280*720"),
        h264("160", "2", "48000", "02500", "source", "1280*720"),
        h264("160", "2", "48000", "2500", "Source", "1280*720"),
        h264("128", "2", "44100", "1000", "source", "1280*720"),
        h264("160", "2", "48000", "2500", "source", "1280*720", "o.mp3"),
        video("160", "2", "48000", "2500", "source", "1280*720"),
        // Output names that do not fit the form.
        audio("mp3", "192", "2", "44100", "o.aac"),
        audio("aac", "192", "2", "44100", "o.mp3"),
        audio("aac", "192", "2", "44100", "mp3"),
        video("192", "2", "44100", "1500", "25", "320*240", "o.mp3"),
        video("192", "2", "44100", "1500", "25", "320*240", "o.mp4.part"),
    };
    for (const Args &args : cases) {
        const auto parsed = parseArguments(args);
        ASSERT_TRUE(std::holds_alternative<ArgumentError>(parsed)) << joined(args);
        const std::string &message = std::get<ArgumentError>(parsed).message;
        EXPECT_FALSE(message.empty());
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        for (const char c : message)
            EXPECT_TRUE(c >= 0x20 && c < 0x7f) << message;
    }
}

// An H.264 list: the values of its entry in the codec table, the picture at the source's rate
// within the cap, fitted into the box without bars, and the tool's own threads (no
// "-threads 1").
TEST(EncoderArguments, AnH264ListTakesItsProfileLevelAndTheSourcesRate) {
    Source source;
    source.pictureRate = {60000, 1001};
    const auto parsed = parseArguments(h264("160", "2", "48000", "2500", "source", "1280*720"));
    ASSERT_TRUE(std::holds_alternative<Job>(parsed)) << std::get<ArgumentError>(parsed).message;
    EXPECT_EQ(joined(toolArguments(std::get<Job>(parsed), source)),
              "-hide_banner -nostdin -loglevel error -nostats -progress pipe:3 -stats_period 0.25 "
              "-y -i file:in.mpg -map 0:V:0 -map 0:a:0? -vf bwdif=mode=send_frame:parity=auto:"
              "deint=interlaced,fps=30000/1001,scale=w='max(2,2*trunc((min(1280,min(iw*max(sar,"
              "1),720*dar))+0.1)/2))':h='max(2,2*trunc((min(720,min(ih*max(1/sar,1),1280/dar))+"
              "0.1)/2))',setsar=1,format=yuv420p -c:v libx264 -profile:v high -level:v 4.0 "
              "-pix_fmt yuv420p -b:v 2500k -maxrate 3750k -bufsize 5000k -g 149 -c:a aac "
              "-profile:a aac_low -b:a 160k -ac 2 -ar 48000 -f mp4 -movflags +faststart "
              "file:out.mp4");
}

// The rate a picture keeping its source's rate is made at, below, at and above the cap.
TEST(EncoderArguments, TheSourcesRateIsKeptUpToTheCapThenHalvedOrCapped) {
    const struct {
        Rate source;
        int cap;
        Rate made;
        Rate base = {};
    } cases[] = {
        {{24000, 1001}, 30, {24000, 1001}}, // film stays film
        {{2997, 100}, 30, {30000, 1001}},   // a variable-rate phone clip's average
        {{25, 1}, 30, {25, 1}},
        {{30, 1}, 30, {30, 1}},
        {{50, 1}, 30, {25, 1}},
        {{60000, 1001}, 30, {30000, 1001}},
        {{60000, 1001}, 60, {60000, 1001}},
        {{120, 1}, 60, {60, 1}},
        {{120, 1}, 30, {30, 1}}, // the half is still too fast: the cap
        {{12500, 1000}, 30, {25, 2}},
        {{0, 0}, 30, {30, 1}}, // not known
        {{1, 0}, 60, {60, 1}},
        {{0, 0}, 60, {50, 1}, {50, 1}}, // only the base rate known
        // Frames left out of a 30 fps clip: made at 30 again. With a base rate that is only
        // the container's clock, at the average.
        {{18000, 700}, 30, {30, 1}, {30, 1}},
        {{18000, 700}, 30, {12857, 500}, {90000, 1}},
        {{2997, 100}, 30, {30000, 1001}, {90000, 1}},
    };
    for (const auto &c : cases) {
        const Rate made = keptFrameRate(c.source, c.base, c.cap);
        EXPECT_EQ(made.num, c.made.num) << c.source.num << "/" << c.source.den << " cap " << c.cap;
        EXPECT_EQ(made.den, c.made.den) << c.source.num << "/" << c.source.den << " cap " << c.cap;
    }
}

TEST(EncoderArguments, AcceptsTheValuesUsersMayType) {
    const Args cases[] = {
        video("64", "1", "24000", "512", "20", "320*240"),
        video("192", "2", "44100", "1500", "29.970", "321*241"),
        video("192", "8", "96000", "1500", "0.5", "1*2"),
        video("0192", "02", "44100", "01500", "025", "0320*0240"),
        video("192", "2", "44100", "1500", "25", "8191*8191"),
        audio("mp3", "320", "1", "8000", "o.Mp3"),
        audio("aac", "96", "5.1", "7350", "dir.mp3/o.aac"),
    };
    for (const Args &args : cases)
        EXPECT_TRUE(std::holds_alternative<Job>(parseArguments(args))) << joined(args);
}

// The window's presets and the encoder's codec table meet here: each preset's list, as the
// window builds it, is accepted with the preset's own codecs. A preset whose codec or values
// the encoder does not take fails here rather than in a user's run.
TEST(EncoderArguments, AcceptsEveryPresetOfTheWindowWithItsCodecs) {
    SettingsModel model;
    model.initController();
    model.initCustomOptionValues();
    for (const PresetDescription &preset : presetTable()) {
        SCOPED_TRACE(preset.title.toStdString());
        const QStringList list = establishArguments(controlsShowing(preset.title, preset.values),
                                                    "in.mpg", "/out/clip" + preset.suffix(), model);
        Args args;
        for (const QString &arg : list)
            args.push_back(arg.toStdString());
        const auto parsed = parseArguments(args);
        ASSERT_TRUE(std::holds_alternative<Job>(parsed)) << std::get<ArgumentError>(parsed).message;
        const Job &job = std::get<Job>(parsed);
        EXPECT_EQ(job.mode, preset.isVideo() ? Mode::Video : Mode::Audio);
        EXPECT_EQ(job.audioCodec, preset.audioCodec.toStdString());
        EXPECT_EQ(job.videoCodec, preset.videoCodec.toStdString());
    }
    // The usage names what the tables accept.
    EXPECT_EQ(usageLine(),
              "Usage: ffmpeg -i INPUT | ffmpeg -i INPUT -acodec mp3|aac -ab KBIT -ac CHANNELS "
              "-ar HZ -y OUTPUT.mp3|OUTPUT.aac | ffmpeg -i INPUT -acodec aac -ab KBIT -ac "
              "CHANNELS -ar HZ -vcodec mpeg4|h264 -b KBIT -r FPS -s WIDTH*HEIGHT -y OUTPUT.mp4");
}

TEST(EncoderText, SanitizingKeepsOnlyPlainAsciiWithoutTheReadersMarks) {
    const struct {
        std::string in;
        std::string out;
        std::string reason; // sanitizeReason
    } cases[] = {
        {"plain name.mpg", "plain name.mpg", "plain name.mpg"},
        {"caf\xc3\xa9 #1", "caf?? ?1", "caf?? ?1"},
        {"a\nb\rc\td", "a?b?c?d", "a?b?c?d"},
        {std::string("nul\0x", 5), "nul?x", "nul?x"},
        {"frame=1 time=2 Duration: 3", "frame?1 time?2 Duration? 3", "frame?1 time?2 Duration? 3"},
        {"(x) [y]", "(x) [y]", "?x? [y]"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(sanitize(c.in), c.out);
        EXPECT_EQ(sanitizeReason(c.in), c.reason);
    }
}

// A part file's descriptor name in a tool's message is no reason a user can act on.
TEST(EncoderText, DescriptorNamesOfPartFilesNeverReachTheText) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"file:/proc/self/fd/4: No such file or directory",
         "a part file of the conversion: No such file or directory"},
        {"Error opening input /proc/self/fd/12 and file:/proc/self/fd/5.",
         "Error opening input a part file of the conversion and a part file of the "
         "conversion."},
        {"/proc/self/fd/", "a part file of the conversion"},
        {"file:/clips/out.mp4: Permission denied", "file:/clips/out.mp4: Permission denied"},
        {"/proc/self/fdx and /proc/1/fd/4", "/proc/self/fdx and /proc/1/fd/4"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(withoutDescriptorPaths(c.in), c.out) << c.in;
}

TEST(EncoderText, LinesSplitAtEitherLineEndAndNeverGrowWithoutBound) {
    LineSplitter s(8);
    EXPECT_EQ(s.feed("one\ntw"), (std::vector<std::string>{"one"}));
    EXPECT_EQ(s.feed("o\r\n\nthree"), (std::vector<std::string>{"two"}));
    // An overlong line keeps its start; the rest, up to its end, is dropped.
    EXPECT_EQ(s.feed("12345"), (std::vector<std::string>{"three123"}));
    EXPECT_EQ(s.feed("678\nnext"), std::vector<std::string>{});
    EXPECT_EQ(s.finish(), std::optional<std::string>("next"));
    EXPECT_EQ(s.finish(), std::nullopt);
    EXPECT_EQ(s.feed(std::string(100000, 'x')), (std::vector<std::string>{"xxxxxxxx"}));
    EXPECT_EQ(s.feed(std::string(100000, 'x')), std::vector<std::string>{});
    EXPECT_EQ(s.finish(), std::nullopt);
    EXPECT_EQ(s.feed("\nok\n"), (std::vector<std::string>{"ok"}));

    // The tail of a flood is never read as a line of its own.
    ProgressParser parser;
    EXPECT_TRUE(parser.feed(std::string(4096, 'a') + "progress=end\n").empty());
    EXPECT_EQ(parser.feed("progress=end\n").size(), 1U);
}

// Blocks as the real tool writes them, split anywhere; the lines read back with the
// application's rules.
TEST(EncoderText, ProgressBlocksBecomeLinesTheApplicationReads) {
    const std::string blocks = "frame=0\nfps=0.00\nstream_0_0_q=0.0\nbitrate=N/A\n"
                               "total_size=N/A\nout_time_us=N/A\nout_time_ms=N/A\n"
                               "out_time=N/A\ndup_frames=0\ndrop_frames=0\nspeed=N/A\n"
                               "progress=continue\n"
                               "frame=750\nfps=0.00\nstream_0_0_q=2.0\nstream_0_1_q=7.0\n"
                               "bitrate= 539.8kbits/s\ntotal_size=2024448\n"
                               "out_time_us=30000000\nout_time_ms=30000000\n"
                               "out_time=00:00:30.000000\ndup_frames=0\ndrop_frames=0\n"
                               "speed=21.4x\nprogress=end\n";
    ProgressParser parser;
    std::vector<ProgressBlock> got;
    for (std::size_t at = 0; at < blocks.size(); at += 7) {
        for (auto &b : parser.feed(std::string_view(blocks).substr(at, 7)))
            got.push_back(b);
    }
    ASSERT_EQ(got.size(), 2U);
    EXPECT_FALSE(got[0].end);
    EXPECT_TRUE(got[1].end);

    const std::string first = progressLine(got[0], true);
    const std::string last = progressLine(got[1], true);
    EXPECT_EQ(last, "frame=  750 q=2.0 size=    1977kB time=30.00 bitrate= 539.8kbits/s "
                    "speed=21.4x");
    EXPECT_EQ(enctext::frameField(QByteArray::fromStdString(first)), 0.0);
    EXPECT_EQ(enctext::frameField(QByteArray::fromStdString(last)), 750.0);
    EXPECT_EQ(enctext::timeField(QByteArray::fromStdString(first)), 0.0);
    EXPECT_EQ(enctext::timeField(QByteArray::fromStdString(last)), 30.0);

    ProgressBlock audioBlock;
    audioBlock.totalSize = 65536;
    audioBlock.outTimeUs = 49'364'000;
    audioBlock.bitrateKbps = 128.0;
    const std::string audio = progressLine(audioBlock, false);
    EXPECT_EQ(audio, "size=      64kB time=49.36 bitrate= 128.0kbits/s speed=N/A");
    EXPECT_EQ(enctext::frameField(QByteArray::fromStdString(audio)), std::nullopt);
    EXPECT_NEAR(*enctext::timeField(QByteArray::fromStdString(audio)), 49.36, 1e-9);

    // Before the first packet the time may be negative: never shown as such.
    audioBlock.outTimeUs = -40000;
    EXPECT_EQ(enctext::timeField(QByteArray::fromStdString(progressLine(audioBlock, false))), 0.0);
}

TEST(EncoderText, DurationsAreWrittenAsFfmpegDoes) {
    const struct {
        std::int64_t us;
        const char *text;
    } cases[] = {
        {0, "00:00:00.00"},
        {2'005'000, "00:00:02.01"},
        {2'004'999, "00:00:02.00"},
        {90'500'000, "00:01:30.50"},
        {3'599'995'000, "01:00:00.00"},
        {360'000'000'000, "100:00:00.00"},
        {-1, "N/A"},
        {INT64_MIN, "N/A"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatDuration(c.us), c.text) << c.us;
}

// What the user reads when the output cannot be created, by the error met.
TEST(EncoderOutput, AnOutputThatCannotBeCreatedSaysWhy) {
    const std::string path = "/media/usb/Trip: day 1@2026-12-06-03-19-10.mp4";
    const struct {
        int error;
        int status;
        std::string line;
    } cases[] = {
        {ENOSPC, protocol::ExitDiskFull, "Error: the disk is full"},
        {EROFS, protocol::ExitFailed, "Error: the output folder cannot be written"},
        {EACCES, protocol::ExitFailed, "Error: the output folder cannot be written"},
        // FAT and NTFS refuse a ":" in a name with EINVAL.
        {EINVAL, protocol::ExitFailed,
         "Error: the name 'Trip: day 1@2026-12-06-03-19-10.mp4' cannot be used in the output "
         "folder: its file system does not allow it"},
        {EIO, protocol::ExitFailed,
         "Error: cannot write the output '" + path + "': Input/output error"},
    };
    for (const auto &c : cases) {
        const tovenc::CreateRefusal why = tovenc::cannotCreate(c.error, path);
        EXPECT_EQ(why.status, c.status) << c.line;
        EXPECT_EQ(why.line, c.line);
    }
}

TEST(EncoderTool, SearchSkipsThisProgramAndWhatCannotRun) {
    QTemporaryDir dir;
    const QString self = dir.filePath("self/ffmpeg");
    const auto makeProgram = [](const QString &path, bool executable) {
        QDir().mkpath(path.section('/', 0, -2));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\n");
        f.close();
        f.setPermissions(executable ? QFile::ReadOwner | QFile::ExeOwner : QFile::ReadOwner);
    };
    makeProgram(self, true);
    makeProgram(dir.filePath("plain/ffmpeg"), false);
    makeProgram(dir.filePath("real/ffmpeg"), true);
    QDir().mkpath(dir.filePath("link"));
    QFile::link(self, dir.filePath("link/ffmpeg"));
    QDir().mkpath(dir.filePath("folder/ffmpeg"));
    // An empty entry means the current folder to a shell: an ffmpeg there must stay unseen.
    makeProgram(dir.filePath("current/ffmpeg"), true);
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.filePath("current")));

    const auto in = [&dir](const QString &sub) {
        return dir.filePath(sub).toStdString();
    };
    const struct {
        std::string path;
        std::optional<std::string> found;
    } cases[] = {
        {in("self") + ":" + in("real"), in("real") + "/ffmpeg"},
        {in("link") + "::" + in("plain") + ":" + in("folder") + ":" + in("real") + "/",
         in("real") + "/ffmpeg"},
        {in("self") + ":" + in("link"), std::nullopt},
        {"", std::nullopt},
        {":", std::nullopt},
        {in("plain") + ":", std::nullopt},
        {":" + in("real"), in("real") + "/ffmpeg"},
        {in("missing"), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(findRealTool(c.path.c_str(), self.toStdString()), c.found) << c.path;
    QDir::setCurrent(before);
}

} // namespace
