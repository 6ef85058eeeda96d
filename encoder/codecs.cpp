#include "encoder/codecs.h"

#include "encoder/protocol.h"

#include <algorithm>
#include <array>

namespace tovenc {

namespace {

// Sample rates the formats can signal: MPEG-1/2/2.5 Layer III, and the MPEG-4 audio table.
constexpr std::array<long, 9> kMp3Rates = {8000,  11025, 12000, 16000, 22050,
                                           24000, 32000, 44100, 48000};
constexpr std::array<long, 13> kAacRates = {7350,  8000,  11025, 12000, 16000, 22050, 24000,
                                            32000, 44100, 48000, 64000, 88200, 96000};
constexpr std::array<std::string_view, 2> kLame = {"-c:a", "libmp3lame"};
// Low Complexity: the profile every player decodes.
constexpr std::array<std::string_view, 4> kAacLow = {"-c:a", "aac", "-profile:a", "aac_low"};

// LAME encodes mono or stereo; the AAC encoder has channel layouts up to 7.1.
constexpr std::array<AudioCodec, 2> kAudio = {{
    {protocol::CodecMP3, "MP3 audio", ".mp3", "mp3", "mp3", kLame, kMp3Rates, 2,
     ": choose 1 or 2, or AAC for 5.1", false},
    {protocol::CodecAAC, "AAC audio", ".aac", "adts", "aac", kAacLow, kAacRates, 8, "", true},
}};

// H.264 for phones, TVs and browsers: High profile up to level 4.0 and 4.2, Main up to 3.1
// for the smallest players. The level limits are Main's (Table A-1 of H.264), High's being
// 1.25 times as large.
constexpr std::array<FixedVideoList, 3> kH264 = {{
    {protocol::H264Lists[0], "high", "4.0", 25000, 31250, 30},
    {protocol::H264Lists[1], "high", "4.2", 62500, 78125, 60},
    {protocol::H264Lists[2], "main", "3.1", 14000, 14000, 30},
}};

// MPEG-4 Part 2 stores width and height in 13 bits, and the frame rate's tick count per
// second (vop_time_increment_resolution) in 16 bits. Its encoder's threads waited on each
// other more than they gained (README, Performance), so its picture is split between runs;
// x264's frame threads keep both cores busy by themselves.
constexpr std::array<VideoCodec, 2> kVideo = {{
    {protocol::CodecMPEG4, "MPEG-4 video", "mpeg4", "mpeg4", 8191, 65535, {}, false},
    {protocol::CodecH264, "H.264 video", "libx264", "h264", 8192, 65535, kH264, true},
}};

template <typename Codec> const Codec *find(std::span<const Codec> table, std::string_view word) {
    const auto it = std::find_if(table.begin(), table.end(),
                                 [word](const Codec &codec) { return codec.word == word; });
    return it == table.end() ? nullptr : &*it;
}

} // namespace

std::span<const AudioCodec> audioCodecs() {
    return kAudio;
}

std::span<const VideoCodec> videoCodecs() {
    return kVideo;
}

const AudioCodec *findAudioCodec(std::string_view word) {
    return find(audioCodecs(), word);
}

const VideoCodec *findVideoCodec(std::string_view word) {
    return find(videoCodecs(), word);
}

} // namespace tovenc
