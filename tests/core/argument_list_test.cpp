/*
 * Checks that establishArguments turns the controls a preset shows into the encoder's argument
 * list, and which of the model's remembered slots it writes back. Each test builds a SettingsModel
 * over a Preferences file in its own temporary folder, with the default output folder set to the
 * one in outMp4. The expected lists are written out in full, element by element, so a change in
 * the order or spelling of any flag fails here. parseFileFormat is checked on its own, since the
 * tests also use it to pick the output suffix.
 */
#include "encoder/protocol.h"
#include "engine/argument_list.h"
#include "platform/Preferences.h"
#include "settings/SettingsModel.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString in = "/Users/me/Movies/clip.mpg";
// The output path goes into the list unchanged as its last element, so its stamp and its blank
// need no handling here.
const QString outMp4 = "/Users/me/Converted Files/clip@2026-12-06-03-19-10.mp4";

class ArgumentsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // dir is declared before store, so it already exists when store's file path is built from it.
    Preferences store{dir.path() + "/prefs.ini"};
    SettingsModel model;
    // The four steps run in this order before each test; initUDefault takes the store and the
    // default output folder.
    void SetUp() override {
        model.initUDefault(store, "/Users/me/Converted Files/");
        model.initController();
        model.scheduleSettings();
        model.initCustomOptionValues();
    }
    // The controls as the preset popup shows a preset's own values.
    ControlValues showing(const QString &title) const {
        return controlsShowing(title, model.dictionary_1.value(title));
    }
};

// The list has 20 elements: the video codec sits at index 11 and the size at index 17, which h264
// and the write-back test rely on.
QStringList video(const QString &ab, const QString &ac, const QString &ar, const QString &b,
                  const QString &r, const QString &s) {
    return {"-i",      in,      "-acodec", "aac", "-ab", ab, "-ac", ac, "-ar", ar,
            "-vcodec", "mpeg4", "-b",      b,     "-r",  r,  "-s",  s,  "-y",  outMp4};
}

// An H.264 preset's list: stereo, the picture at the source's rate.
QStringList h264(const QString &ab, const QString &ar, const QString &b, const QString &s) {
    // These presets pass "source" as the frame rate instead of a number.
    QStringList args = video(ab, "2", ar, b, "source", s);
    args[11] = "h264";
    return args;
}

TEST_F(ArgumentsTest, EveryPresetGivesItsExactList) {
    struct Case {
        QString title;
        QStringList expected;
    };
    const QString outMp3 = "/Users/me/Converted Files/clip@2026-12-06-03-19-10.mp3";
    const QString outAac = "/Users/me/Converted Files/clip@2026-12-06-03-19-10.aac";
    const Case cases[] = {
        {presets::Lowest, video("64", "1", "24000", "512", "20", "320*240")},
        {presets::Lower, video("128", "2", "44100", "1200", "23.97", "320*240")},
        {presets::Commend, video("192", "2", "44100", "1500", "25", "320*240")},
        {presets::Higher, video("256", "2", "48000", "2000", "30", "320*240")},
        {presets::Highest, video("320", "5.1", "48000", "2500", "30", "640*480")},
        {presets::CustomMP4, video("192", "2", "44100", "1500", "25", "320*240")},
        {presets::MP3,
         {"-i", in, "-acodec", "mp3", "-ab", "192", "-ac", "2", "-ar", "44100", "-y", outMp3}},
        {presets::AAC,
         {"-i", in, "-acodec", "aac", "-ab", "192", "-ac", "2", "-ar", "44100", "-y", outAac}},
        {presets::Phone, h264("160", "48000", "2500", "1280*720")},
        {presets::TV, h264("192", "48000", "6000", "1920*1080")},
        {presets::Web, h264("128", "44100", "1000", "854*480")},
    };
    for (const Case &c : cases) {
        const QString suffix = parseFileFormat(c.title);
        // Any suffix other than .mp4 or .mp3 is taken as .aac, which covers the three kinds the
        // cases hold.
        const QString out = suffix == ".mp4" ? outMp4 : suffix == ".mp3" ? outMp3 : outAac;
        const QStringList args = establishArguments(showing(c.title), in, out, model);
        EXPECT_EQ(args, c.expected) << c.title.toStdString();
        // The shapes the encoder accepts.
        EXPECT_EQ(static_cast<std::size_t>(args.size()),
                  suffix == ".mp4" ? protocol::VideoArgs : protocol::AudioArgs);
    }
}

TEST_F(ArgumentsTest, PathWithBlanksIsOneElementAndChannelTitlesAreCut) {
    const QString spaced = "/Users/me/My Movies/a clip.mpg";
    // Starting from the MP3 preset, only the channel changes each round, so each round writes MP3
    // slot 1.
    ControlValues c = showing(presets::MP3);
    for (const auto &[title, number] :
         {std::pair{"1(Mono)", "1"}, std::pair{"2(Stereo)", "2"}, std::pair{"5.1(Dolby)", "5.1"}}) {
        c.channel = title;
        const QStringList args = establishArguments(c, spaced, "/o/a clip@x.mp3", model);
        ASSERT_EQ(args.size(), 12);
        EXPECT_EQ(args[1], spaced);
        // Index 7 follows "-ac": the title is cut at its parenthesis, so "5.1(Dolby)" gives "5.1".
        EXPECT_EQ(args[7], number);
        EXPECT_EQ(model.anArrayMP3[1], title); // the whole title is remembered
        EXPECT_EQ(args.last(), "/o/a clip@x.mp3");
    }
    // A title without a parenthesis comes back whole.
    EXPECT_EQ(getChannelValue("Stereo"), "Stereo");
}

TEST_F(ArgumentsTest, WriteBackFollowsThePresetKind) {
    // Copies taken before any call, so each array can be compared with its earlier self.
    const QStringList mp4 = model.anArrayMP4, mp3 = model.anArrayMP3, aac = model.anArrayAAC;

    // Fixed presets remember nothing.
    establishArguments(showing(presets::Highest), in, outMp4, model);
    EXPECT_EQ(model.anArrayMP4, mp4);
    EXPECT_EQ(model.anArrayMP3, mp3);
    EXPECT_EQ(model.anArrayAAC, aac);

    // Audio presets write slots 0 to 2 only.
    ControlValues audio{presets::AAC, "1(Mono)", "", "", "128", "22050", ""};
    const QStringList args = establishArguments(audio, in, "/o/x.aac", model);
    EXPECT_EQ(args, QStringList({"-i", in, "-acodec", "aac", "-ab", "128", "-ac", "1", "-ar",
                                 "22050", "-y", "/o/x.aac"}));
    // Slots 0 to 2 take the bitrate, the whole channel title and the sample rate; slots 3 to 5
    // keep their earlier values.
    EXPECT_EQ(model.anArrayAAC, QStringList({"128", "1(Mono)", "22050", "1500", "25", "320*240"}));
    EXPECT_EQ(model.anArrayMP3, mp3);

    // The custom preset remembers a table size, never a typed one.
    ControlValues custom{
        presets::CustomMP4, "5.1(Dolby)", "23.97", "400*300", "320", "48000", "2500"};
    // The typed size reaches the list at index 17 while slot 5 keeps its earlier "320*240".
    const QStringList typed = establishArguments(custom, in, outMp4, model);
    EXPECT_EQ(typed[17], "400*300");
    EXPECT_EQ(model.anArrayMP4,
              QStringList({"320", "5.1(Dolby)", "48000", "2500", "23.97", "320*240"}));
    custom.size = "640*480";
    establishArguments(custom, in, outMp4, model);
    EXPECT_EQ(model.anArrayMP4[5], "640*480");
    // "Custom Size" opens the dialog; it is no size to remember.
    custom.size = "Custom Size";
    establishArguments(custom, in, outMp4, model);
    EXPECT_EQ(model.anArrayMP4[5], "640*480");
}

// Only a title spelled exactly as in the table picks .mp3 or .aac; the same words in another
// title, a differently spelled title or an empty one all fall to .mp4.
TEST(ParseFileFormat, TheTableDecidesNotTheWordsOfTheTitle) {
    const std::pair<const char *, const char *> cases[] = {
        {"iPod Video Lowest Quality (Small Files)", ".mp4"},
        {"iPod Video Lower Quality", ".mp4"},
        {"iPod Video Commend Quality", ".mp4"},
        {"iPod Video Higher Quality", ".mp4"},
        {"iPod Video Highest Quality (Big Files)", ".mp4"},
        {"Custom MP4 Video for iPod", ".mp4"},
        {"MP3 - MPEG Layer - 3 Audio(*.mp3)", ".mp3"},
        {"AAC - Advanced Audio Codeing (*.aac)", ".aac"},
        // A title none of ours is the default preset's, whatever words it holds.
        {"Audio(*.mp3) only", ".mp4"},
        {"mp3 aac", ".mp4"},
        {"Both AAC and MP3", ".mp4"},
        {"MP3", ".mp4"},
        {"AAC - Advanced Audio Coding (*.aac)", ".mp4"},
        {"", ".mp4"},
    };
    for (const auto &[title, suffix] : cases)
        EXPECT_EQ(parseFileFormat(title), suffix) << title;
}

} // namespace
