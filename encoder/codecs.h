#pragma once

#include "encoder/protocol.h"

#include <span>
#include <string_view>

// The codecs the encoder accepts in its argument lists, what the real tool makes of each
// and the limits of the format that carries it. Everything that depends on a codec word
// asks these tables.
namespace tovenc {

struct AudioCodec {
    std::string_view word;      // as the lists name it (encoder/protocol.h)
    std::string_view what;      // in messages: "MP3 audio"
    std::string_view suffix;    // the audio form's output ends in it (any letter case)
    std::string_view container; // the audio form's output format, as the tool names it
    std::string_view stream;    // the codec name FFmpeg's libraries give the output stream
    std::span<const std::string_view> toolOptions; // the tool's options that choose the encoder
    std::span<const long> sampleRates;             // the rates the format can signal
    int maxChannels;
    std::string_view channelAdvice; // follows " (-ac)" in a refusal of too many channels
    bool videoSound;                // the sound of the video form
};

// One list a codec is accepted with, and what the tool is told beyond the list's values.
struct FixedVideoList {
    protocol::VideoValues values;
    std::string_view profile; // the tool's -profile:v
    std::string_view level;   // its -level:v
    // The level's largest video rate (kbit/s) and coded picture buffer (kbit) for the
    // profile: peaks and buffer stay within them.
    long levelKbps;
    long levelBufferKbits;
    int maxFps; // the source's rate is kept up to this; above it, halved or capped
};

struct VideoCodec {
    std::string_view word;
    std::string_view what;
    std::string_view encoder; // the tool's encoder
    std::string_view stream;
    long maxSide;  // largest width or height the stream can store
    long maxTicks; // largest number of ticks per second, as a decimal frame rate needs them
    // When not empty, the only values the codec is accepted with.
    std::span<const FixedVideoList> lists;
    // The encoder's own threads keep every core busy: one run makes the whole file.
    bool ownThreads;
};

std::span<const AudioCodec> audioCodecs();
std::span<const VideoCodec> videoCodecs();

// The entry of a list's codec word; null for a word the lists may not name.
const AudioCodec *findAudioCodec(std::string_view word);
const VideoCodec *findVideoCodec(std::string_view word);

} // namespace tovenc
