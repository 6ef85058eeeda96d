#include "encoder/job.h"

#include "encoder/codecs.h"
#include "encoder/messages.h"
#include "encoder/protocol.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <optional>

namespace tovenc {

namespace {

// MPEG-4 Simple Profile levels, lowest first: macroblocks per frame and per second, kbit/s,
// and the VBV buffer in bits (units of 16384 bits). Level 4 stands for 4a.
struct Level {
    int level;
    long mbPerFrame;
    long mbPerSecond;
    long kbps;
    long vbvBits;
};
constexpr std::array<Level, 6> kLevels = {{{1, 99, 1485, 64, 10 * 16384L},
                                           {2, 396, 5940, 128, 40 * 16384L},
                                           {3, 396, 11880, 384, 40 * 16384L},
                                           {4, 1200, 36000, 4000, 80 * 16384L},
                                           {5, 1620, 40500, 8000, 112 * 16384L},
                                           {6, 3600, 108000, 12000, 248 * 16384L}}};

const Level &levelOf(int level) {
    for (const Level &l : kLevels) {
        if (l.level == level)
            return l;
    }
    return kLevels.back();
}

double frameRateValue(std::string_view text) {
    double fps = 0;
    std::from_chars(text.data(), text.data() + text.size(), fps);
    return fps;
}

// Deinterlace what is flagged interlaced (progressive frames pass untouched), take the
// asked rate from the frames' own times (the output option would drop frames late and put
// the picture behind its sound), then fit the picture with its display aspect into the asked
// size and fill the rest with black: players draw pixels square.
// A part of the picture is cut from the frames the rate gives, before any work is spent on
// their size; the second part's times start again at 0 (the join puts it after the first).
std::string rateFilters(const std::string &frameRate) {
    return "bwdif=mode=send_frame:parity=auto:deint=interlaced,fps=" + frameRate;
}

std::string videoFilters(const Job &job, FrameRange frames) {
    const std::string w = std::to_string(job.width);
    const std::string h = std::to_string(job.height);
    const std::string wider = "gt(dar*" + h + "," + w + ")";
    std::string cut;
    if (frames.first > 0)
        cut += ",trim=start_frame=" + std::to_string(frames.first) + ",setpts=PTS-STARTPTS";
    if (frames.end > 0)
        cut += ",trim=end_frame=" + std::to_string(frames.end - frames.first);
    return rateFilters(job.frameRate) + cut + ",scale=w='if(" + wider + "," + w + ",min(" + w +
           ",max(2,2*round(" + h + "*dar/2))))':h='if(" + wider + ",min(" + h + ",max(2,2*round(" +
           w + "/dar/2)))," + h + ")',pad=" + w + ":" + h + ":(ow-iw)/2:(oh-ih)/2:black,setsar=1";
}

std::string rateText(Rate rate) {
    return rate.den == 1 ? std::to_string(rate.num)
                         : std::to_string(rate.num) + "/" + std::to_string(rate.den);
}

// The picture at `rate`, fitted inside the asked size with its display shape in square
// pixels and never enlarged (no bars: players fit the picture to their screens), in the
// 8-bit 4:2:0 pixels every H.264 player decodes. The source's size in square pixels is its
// stored size widened (or heightened) by its sample aspect ratio; sides are even, as 4:2:0
// needs, cut down rather than rounded up.
std::string fittedFilters(const Job &job, Rate rate) {
    const std::string w = std::to_string(job.width);
    const std::string h = std::to_string(job.height);
    const auto even = [](const std::string &side) {
        return "max(2,2*trunc((" + side + "+0.1)/2))";
    };
    return rateFilters(rateText(rate)) + ",scale=w='" +
           even("min(" + w + ",min(iw*max(sar,1)," + h + "*dar))") + "':h='" +
           even("min(" + h + ",min(ih*max(1/sar,1)," + w + "/dar))") + "',setsar=1,format=yuv420p";
}

// Mono or stereo spread to 5.1 so that a player of the front pair hears it: stereo to the
// front pair as it is; mono to the front pair and the centre at levels whose standard
// down-mix gives the source back (0.5 + 0.707 * 0.707 = 1). Other cases, 5.1 to stereo
// among them, take the tool's own matrix (the standard one, LFE left out). Empty then.
std::string upmix(int from, int to) {
    if (to != 6)
        return {};
    if (from == 1)
        return "pan=5.1|FL=0.5*c0|FR=0.5*c0|FC=0.707*c0";
    if (from == 2)
        return "pan=5.1|FL=c0|FR=c1";
    return {};
}

// The sound alone, made to start where the picture starts: silence before a sound that starts
// later, the part before the picture cut from one that starts earlier (the picture's first
// frame would stand over it). Empty when they start together.
std::string alignment(long long offsetUs) {
    if (offsetUs == 0)
        return {};
    const long long us = std::llabs(offsetUs);
    const std::string millis =
        std::to_string(us / 1000) + "." + std::to_string(1000 + us % 1000).substr(1);
    if (offsetUs > 0)
        return "adelay=delays=" + millis + ":all=1";
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.6f", static_cast<double>(us) / 1e6);
    return std::string("atrim=start=") + seconds + ",asetpts=PTS-STARTPTS";
}

ArgumentError usage() {
    return {usageLine()};
}

ArgumentError bad(std::string message) {
    return {"Error: " + std::move(message)};
}

// Appended to a string rather than `"'" + sanitize(value)`: GCC 12 at -O3 reports a false
// -Wrestrict for a literal put before a temporary string.
std::string quoted(std::string_view value) {
    std::string text = "'";
    text += sanitize(value);
    text += '\'';
    return text;
}

bool endsWithNoCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size())
        return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    });
}

std::string rateList(std::span<const long> rates) {
    std::string out;
    for (const long rate : rates) {
        if (!out.empty())
            out += ", ";
        out += std::to_string(rate);
    }
    return out;
}

// A part of each entry of a codec table, each after `before`, joined by "|".
template <typename Codec, typename Part>
std::string alternatives(std::span<const Codec> codecs, Part part, std::string_view before = {}) {
    std::string out;
    for (const Codec &codec : codecs) {
        if (!out.empty())
            out += '|';
        out += before;
        out += part(codec);
    }
    return out;
}

// The channel value the application passes: a count, or "5.1" for six channels.
int channelCount(std::string_view text) {
    if (text == "5.1")
        return 6;
    const long n = positiveNumber(text);
    return n > 0 && n <= 64 ? static_cast<int>(n) : 0;
}

// Ticks per second an MPEG-4 stream needs for a decimal frame rate: the numerator of the
// rate as a reduced fraction (23.97 = 2397/100). 0 when the text is not a positive decimal
// with at most three places.
long frameRateTicks(std::string_view text) {
    const std::size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view places = dot == std::string_view::npos ? "" : text.substr(dot + 1);
    if (whole.empty() || whole.size() > 6 || places.size() > 3)
        return 0;
    if (dot != std::string_view::npos && places.empty())
        return 0;
    long num = 0;
    long den = 1;
    for (const std::string_view part : {whole, places}) {
        for (const char c : part) {
            if (c < '0' || c > '9')
                return 0;
            num = num * 10 + (c - '0');
        }
    }
    for (std::size_t i = 0; i < places.size(); ++i)
        den *= 10;
    if (num == 0)
        return 0;
    return num / std::gcd(num, den);
}

struct Size {
    long width = 0;
    long height = 0;
};

// "W*H" with two positive digit-only numbers and nothing else.
Size frameSize(std::string_view text) {
    const std::size_t star = text.find('*');
    if (star == std::string_view::npos)
        return {};
    const long w = positiveNumber(text.substr(0, star));
    const long h = positiveNumber(text.substr(star + 1));
    if (w == 0 || h == 0)
        return {};
    return {w, h};
}

// Checks the audio part shared by both conversion forms: a[2..9] are
// "-acodec", codec, "-ab", kbit/s, "-ac", channels, "-ar", Hz.
std::variant<Job, ArgumentError> audioPart(const std::vector<std::string> &a, Mode mode,
                                           const AudioCodec &codec) {
    Job job;
    job.mode = mode;
    job.input = a[1];
    job.output = a.back();
    job.audioCodec = a[3];
    if (job.input.empty())
        return bad("the input file name is empty");
    if (job.output.empty())
        return bad("the output file name is empty");
    job.audioKbps = positiveNumber(a[5]);
    if (job.audioKbps == 0)
        return bad("invalid audio bitrate " + quoted(a[5]) +
                   " (-ab): expected a positive whole number of kbit/s");
    job.channels = channelCount(a[7]);
    if (job.channels == 0)
        return bad("invalid channel count " + quoted(a[7]) +
                   " (-ac): expected a positive whole number or 5.1");
    if (job.channels > codec.maxChannels)
        return bad(std::string(codec.what) + " holds at most " + std::to_string(codec.maxChannels) +
                   " channels, not " + quoted(a[7]) + " (-ac)" + std::string(codec.channelAdvice));
    job.sampleRate = positiveNumber(a[9]);
    if (std::find(codec.sampleRates.begin(), codec.sampleRates.end(), job.sampleRate) ==
        codec.sampleRates.end())
        return bad("invalid sample rate " + quoted(a[9]) + " (-ar) for " + std::string(codec.what) +
                   ": expected one of " + rateList(codec.sampleRates) + " Hz");
    return job;
}

// The values of a video list after its codec words, as the list spells them.
std::string valuesOf(const std::vector<std::string> &a) {
    return "-ab " + a[5] + " -ac " + a[7] + " -ar " + a[9] + " -b " + a[13] + " -r " + a[15] +
           " -s " + a[17];
}

// The codec's fixed list with these values; null when none has them.
const FixedVideoList *fixedList(const VideoCodec &codec, const std::vector<std::string> &a) {
    const auto it = std::find_if(codec.lists.begin(), codec.lists.end(), [&a](const auto &l) {
        const protocol::VideoValues &v = l.values;
        return a[5] == v.audioKbps && a[7] == v.channels && a[9] == v.sampleRate &&
               a[13] == v.videoKbps && a[15] == v.frameRate && a[17] == v.frameSize;
    });
    return it == codec.lists.end() ? nullptr : &*it;
}

// "the values -ab 160 ... -s 1280*720 or -ab 192 ...": the codec's fixed lists.
std::string listValues(const VideoCodec &codec) {
    std::string out = "the values";
    for (const FixedVideoList &l : codec.lists) {
        const protocol::VideoValues &v = l.values;
        out += out.size() > 10 ? " or " : " ";
        for (const auto &[option, value] :
             {std::pair<const char *, std::string_view>{"-ab ", v.audioKbps},
              {" -ac ", v.channels},
              {" -ar ", v.sampleRate},
              {" -b ", v.videoKbps},
              {" -r ", v.frameRate},
              {" -s ", v.frameSize}}) {
            out += option;
            out += value;
        }
    }
    return out;
}

// The tool's options for a picture of a fixed list, at `rate`: the list's profile and
// level, peaks of half again the asked rate over a buffer of two seconds of it (within what
// the level allows), and a keyframe at least every five seconds so that players can seek.
// The encoder's own threads (as many as it chooses) keep the cores busy.
void h264Options(const Job &job, Rate rate, std::vector<std::string> &a) {
    const FixedVideoList &fixed = *job.fixed;
    const long peak = std::min(job.videoKbps * 3 / 2, fixed.levelKbps);
    const long buffer = std::min(job.videoKbps * 2, fixed.levelBufferKbits);
    const long long keyint = std::max(1LL, 5 * rate.num / rate.den);
    a.insert(a.end(),
             {"-vf", fittedFilters(job, rate), "-c:v", std::string(videoCodecOf(job).encoder),
              "-profile:v", std::string(fixed.profile), "-level:v", std::string(fixed.level),
              "-pix_fmt", "yuv420p", "-b:v", std::to_string(job.videoKbps) + "k", "-maxrate",
              std::to_string(peak) + "k", "-bufsize", std::to_string(buffer) + "k", "-g",
              std::to_string(keyint)});
}

} // namespace

// A parsed job names codecs of the tables; any other is the video form's own.
const AudioCodec &audioCodecOf(const Job &job) {
    const AudioCodec *codec = findAudioCodec(job.audioCodec);
    return codec != nullptr ? *codec : *findAudioCodec(protocol::CodecAAC);
}

const VideoCodec &videoCodecOf(const Job &job) {
    const VideoCodec *codec = findVideoCodec(job.videoCodec);
    return codec != nullptr ? *codec : *findVideoCodec(protocol::CodecMPEG4);
}

std::string usageLine() {
    const auto word = [](const auto &codec) {
        return codec.word;
    };
    std::vector<AudioCodec> videoSound;
    for (const AudioCodec &codec : audioCodecs()) {
        if (codec.videoSound)
            videoSound.push_back(codec);
    }
    return "Usage: ffmpeg -i INPUT | ffmpeg -i INPUT -acodec " + alternatives(audioCodecs(), word) +
           " -ab KBIT -ac CHANNELS -ar HZ -y " +
           alternatives(
               audioCodecs(), [](const AudioCodec &c) { return c.suffix; }, "OUTPUT") +
           " | ffmpeg -i INPUT -acodec " +
           alternatives(std::span<const AudioCodec>(videoSound), word) +
           " -ab KBIT -ac CHANNELS -ar HZ -vcodec " + alternatives(videoCodecs(), word) +
           " -b KBIT -r FPS -s WIDTH*HEIGHT -y OUTPUT.mp4";
}

long positiveNumber(std::string_view text) {
    if (text.empty() || text.size() > 9)
        return 0;
    long n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

std::variant<Job, ArgumentError> parseArguments(const std::vector<std::string> &args) {
    if (args.size() == protocol::ProbeArgs) {
        if (args[0] != "-i")
            return usage();
        if (args[1].empty())
            return bad("the input file name is empty");
        Job job;
        job.input = args[1];
        return job;
    }

    const auto literalsAt =
        [&args](std::initializer_list<std::pair<std::size_t, const char *>> literals) {
            return std::all_of(literals.begin(), literals.end(),
                               [&args](const auto &l) { return args[l.first] == l.second; });
        };

    if (args.size() == protocol::AudioArgs) {
        const AudioCodec *codec = findAudioCodec(args[3]);
        if (!literalsAt(
                {{0, "-i"}, {2, "-acodec"}, {4, "-ab"}, {6, "-ac"}, {8, "-ar"}, {10, "-y"}}) ||
            codec == nullptr)
            return usage();
        auto parsed = audioPart(args, Mode::Audio, *codec);
        if (auto *job = std::get_if<Job>(&parsed)) {
            if (!endsWithNoCase(job->output, codec->suffix))
                return bad("the output " + quoted(job->output) + " must end in " +
                           std::string(codec->suffix) + " for " + std::string(codec->what));
        }
        return parsed;
    }

    if (args.size() == protocol::VideoArgs) {
        const AudioCodec *sound = findAudioCodec(args[3]);
        const VideoCodec *picture = findVideoCodec(args[11]);
        if (!literalsAt({{0, "-i"},
                         {2, "-acodec"},
                         {4, "-ab"},
                         {6, "-ac"},
                         {8, "-ar"},
                         {10, "-vcodec"},
                         {12, "-b"},
                         {14, "-r"},
                         {16, "-s"},
                         {18, "-y"}}) ||
            sound == nullptr || !sound->videoSound || picture == nullptr)
            return usage();
        auto parsed = audioPart(args, Mode::Video, *sound);
        auto *job = std::get_if<Job>(&parsed);
        if (job == nullptr)
            return parsed;
        job->videoCodec = args[11];
        if (!picture->lists.empty()) {
            job->fixed = fixedList(*picture, args);
            if (job->fixed == nullptr)
                return bad(std::string(picture->what) + " is made only with " +
                           listValues(*picture) + ", not " + quoted(valuesOf(args)));
        }
        job->videoKbps = positiveNumber(args[13]);
        if (job->videoKbps == 0)
            return bad("invalid video bitrate " + quoted(args[13]) +
                       " (-b): expected a positive whole number of kbit/s");
        const long ticks = job->fixed != nullptr ? 1 : frameRateTicks(args[15]);
        if (ticks == 0)
            return bad("invalid frame rate " + quoted(args[15]) +
                       " (-r): expected a positive number such as 25 or 23.97");
        if (ticks > picture->maxTicks)
            return bad("the frame rate " + quoted(args[15]) + " (-r) cannot be stored in " +
                       std::string(picture->what) + ": use fewer decimal places");
        job->frameRate = args[15];
        const Size size = frameSize(args[17]);
        if (size.width == 0)
            return bad("invalid frame size " + quoted(args[17]) +
                       " (-s): expected WIDTH*HEIGHT with two positive whole numbers, such "
                       "as 320*240");
        if (size.width > picture->maxSide || size.height > picture->maxSide)
            return bad("the frame size " + quoted(args[17]) +
                       " (-s) is too large: " + std::string(picture->what) + " is at most " +
                       std::to_string(picture->maxSide) + "*" + std::to_string(picture->maxSide));
        job->width = size.width;
        job->height = size.height;
        if (!endsWithNoCase(job->output, ".mp4"))
            return bad("the output " + quoted(job->output) + " must end in .mp4 for video");
        return parsed;
    }

    return usage();
}

std::vector<std::string> toolArguments(const Job &job, const Source &source, int progressFd,
                                       Part part, const std::string &target, FrameRange frames) {
    // "file:" keeps names that look like options or URLs ("-x.mp4", "http:...") plain files.
    std::vector<std::string> a = {"-hide_banner",
                                  "-nostdin",
                                  "-loglevel",
                                  "error",
                                  "-nostats",
                                  "-progress",
                                  "pipe:" + std::to_string(progressFd),
                                  "-stats_period",
                                  "0.25",
                                  "-y"};
    // A half of the picture shares two cores with two other tools: a decoder's own threads
    // would only wait for one another.
    if (part == Part::Picture && (frames.first > 0 || frames.end > 0))
        a.insert(a.end(), {"-threads", "1"});
    a.insert(a.end(), {"-i", "file:" + job.input});
    // The audio stream chosen from the description; "?" keeps an input without sound
    // convertible to a video-only MP4.
    const std::string audioMap = "0:a:" + std::to_string(source.audioTrack) + "?";
    const AudioCodec &sound = audioCodecOf(job);
    const auto audio = [&job, &source, &a, &sound, part] {
        a.insert(a.end(), sound.toolOptions.begin(), sound.toolOptions.end());
        std::string filters = part == Part::Sound ? alignment(source.audioOffsetUs) : "";
        if (const std::string mix = upmix(source.audioChannels, job.channels); !mix.empty())
            filters += (filters.empty() ? "" : ",") + mix;
        if (!filters.empty())
            a.insert(a.end(), {"-af", filters});
        a.insert(a.end(), {"-b:a", std::to_string(job.audioKbps) + "k", "-ac",
                           std::to_string(job.channels), "-ar", std::to_string(job.sampleRate)});
    };
    const auto video = [&job, &source, &a, frames] {
        const VideoCodec &picture = videoCodecOf(job);
        if (job.fixed != nullptr) {
            h264Options(
                job, keptFrameRate(source.pictureRate, source.pictureBaseRate, job.fixed->maxFps),
                a);
            return;
        }
        const double fps = frameRateValue(job.frameRate);
        const long bits = job.videoKbps * 1000;
        const int level = simpleProfileLevel(job.width, job.height, fps, job.videoKbps);
        // Half a second of the asked rate keeps every second of the file within 1.5 times
        // that rate; never more than the level's own buffer.
        const long buffer = std::min(bits / 2, levelOf(level).vbvBits);
        a.insert(a.end(), {"-vf", videoFilters(job, frames), "-c:v", std::string(picture.encoder),
                           "-b:v", std::to_string(job.videoKbps) + "k", "-maxrate",
                           std::to_string(job.videoKbps) + "k", "-bufsize", std::to_string(buffer),
                           "-level:v", std::to_string(level)});
        // Simple Profile only (no B-frames, no quarter-pel): what the player decodes. Its own
        // tools that cost little: four vectors per macroblock, AC prediction of intra blocks;
        // trellis quantisation; a keyframe every ten seconds, and at scene cuts.
        a.insert(a.end(), {"-bf", "0", "-flags", "+mv4+aic", "-trellis", "1", "-g",
                           std::to_string(std::max(1L, std::lround(fps * 10)))});
    };
    if (job.mode == Mode::Video && part == Part::Picture) {
        a.insert(a.end(), {"-map", "0:V:0"});
        video();
        // The other tools have the other core: slices of one picture shared between threads
        // cost more in waiting for each other than they gain.
        a.insert(a.end(), {"-threads", "1", "-f", "mp4"});
    } else if (job.mode == Mode::Video && part == Part::Sound) {
        // The same track as a whole conversion takes; an input without sound fails here.
        a.insert(a.end(), {"-map", audioMap.substr(0, audioMap.size() - 1), "-vn"});
        audio();
        a.insert(a.end(), {"-f", "mp4"});
    } else if (job.mode == Mode::Video) {
        // The first real video stream (not cover art); an input without video fails here,
        // before an output file is made.
        a.insert(a.end(), {"-map", "0:V:0", "-map", audioMap});
        video();
        audio();
        a.insert(a.end(), {"-f", "mp4", "-movflags", "+faststart"});
    } else {
        a.insert(a.end(), {"-map", audioMap.substr(0, audioMap.size() - 1)});
        audio();
        a.insert(a.end(), {"-f", std::string(sound.container)});
    }
    a.push_back("file:" + (target.empty() ? job.output : target));
    return a;
}

long long pictureCut(const Job &job, const PictureSource &source) {
    // Two tools and a longer join cost more than they save on a short clip.
    constexpr long long kMinUs = 10'000'000;
    // Codecs whose standard-definition pictures decode in a small part of the time their
    // encoding takes.
    constexpr std::array<std::string_view, 9> kCheap = {"mpeg1video", "mpeg2video", "mpeg4",
                                                        "msmpeg4v1",  "msmpeg4v2",  "msmpeg4v3",
                                                        "h263",       "flv1",       "wmv2"};
    constexpr long kStandardArea = 720L * 576;
    if (job.mode != Mode::Video || source.durationUs < kMinUs ||
        std::find(kCheap.begin(), kCheap.end(), source.codec) == kCheap.end() ||
        source.width <= 0 || source.height <= 0 || source.width * source.height > kStandardArea)
        return 0;
    const double frames =
        static_cast<double>(source.durationUs) / 1e6 * frameRateValue(job.frameRate);
    return static_cast<long long>(frames / 2);
}

std::vector<std::string> joinArguments(const std::string &picture, const std::string &sound,
                                       bool shortest, const std::string &output, bool pictureList) {
    // Both parts carry the times of the one input they were made from: kept as they are,
    // the sound stays where it was against the picture. Picture parts in a list follow one
    // another, each from where the one before ended.
    std::vector<std::string> a = {"-hide_banner", "-nostdin", "-loglevel", "error",
                                  "-nostats",     "-y",       "-copyts"};
    if (pictureList)
        a.insert(a.end(), {"-f", "concat", "-safe", "0"});
    a.insert(a.end(), {"-i", "file:" + picture});
    if (!sound.empty())
        a.insert(a.end(), {"-i", "file:" + sound});
    a.insert(a.end(), {"-map", "0:v:0"});
    if (!sound.empty())
        a.insert(a.end(), {"-map", "1:a:0"});
    a.insert(a.end(), {"-c", "copy"});
    // A stopped conversion ends where the shorter part ended.
    if (shortest && !sound.empty())
        a.push_back("-shortest");
    a.insert(a.end(), {"-f", "mp4", "-movflags", "+faststart", "file:" + output});
    return a;
}

std::string concatList(const std::vector<std::string> &files) {
    std::string list = "ffconcat version 1.0\n";
    for (const std::string &file : files) {
        // Quoted for the list's own syntax: ' becomes '\''.
        list += "file 'file:";
        for (const char c : file) {
            if (c == '\'')
                list += "'\\''";
            else
                list += c;
        }
        list += "'\n";
    }
    return list;
}

int simpleProfileLevel(long width, long height, double fps, long kbps) {
    const long mbs = ((width + 15) / 16) * ((height + 15) / 16);
    for (const Level &l : kLevels) {
        if (mbs <= l.mbPerFrame && static_cast<double>(mbs) * fps <= l.mbPerSecond &&
            kbps <= l.kbps)
            return l.level;
    }
    return kLevels.back().level;
}

namespace {

double value(Rate rate) {
    return static_cast<double>(rate.num) / static_cast<double>(rate.den);
}

// The common rate within 1 % of `rate` (the nearest), if there is one.
std::optional<Rate> nearCommon(Rate rate) {
    // The rates cameras and films are made at.
    constexpr std::array<Rate, 13> kCommon = {{{15, 1},
                                               {24000, 1001},
                                               {24, 1},
                                               {25, 1},
                                               {30000, 1001},
                                               {30, 1},
                                               {48, 1},
                                               {50, 1},
                                               {60000, 1001},
                                               {60, 1},
                                               {100, 1},
                                               {120000, 1001},
                                               {120, 1}}};
    std::optional<Rate> found;
    double nearest = 0.01;
    for (const Rate c : kCommon) {
        const double off = std::fabs(value(rate) / value(c) - 1);
        if (off < nearest) {
            nearest = off;
            found = c;
        }
    }
    return found;
}

// The common rate near `rate`, else `rate` to a thousandth.
Rate common(Rate rate) {
    return nearCommon(rate).value_or(Rate{std::llround(value(rate) * 1000), 1000});
}

bool known(Rate rate) {
    return rate.num > 0 && rate.den > 0;
}

} // namespace

Rate keptFrameRate(Rate average, Rate base, int cap) {
    const Rate capped{cap, 1};
    Rate rate = capped;
    if (known(average)) {
        // A variable-rate clip whose frames came at its base rate, some left out, is made at
        // that rate; one whose frames only came unevenly averages close to a common rate.
        rate =
            !nearCommon(average) && known(base) && nearCommon(base) && value(base) > value(average)
                ? common(base)
                : common(average);
    } else if (known(base)) {
        rate = common(base);
    }
    if (rate.num > static_cast<long long>(cap) * rate.den) {
        if (rate.num > 2LL * cap * rate.den)
            return capped;
        rate.den *= 2;
    }
    const long long divisor = std::gcd(rate.num, rate.den);
    return rate.num > 0 ? Rate{rate.num / divisor, rate.den / divisor} : capped;
}

std::string inputFileProblem(const std::string &path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::strerror(errno);
    if (!S_ISREG(st.st_mode))
        return S_ISDIR(st.st_mode) ? "is a folder, not a file" : "is not a regular file";
    return {};
}

bool outputFolderWritable(const std::string &output) {
    const std::size_t slash = output.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : output.substr(0, slash);
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string overwriteError(const Job &job) {
    struct stat in {};
    struct stat out {};
    if (::stat(job.input.c_str(), &in) != 0 || ::stat(job.output.c_str(), &out) != 0)
        return {};
    if (in.st_dev != out.st_dev || in.st_ino != out.st_ino)
        return {};
    return "Error: the output " + quoted(job.output) +
           " is the input file itself; choose "
           "another output name";
}

} // namespace tovenc
