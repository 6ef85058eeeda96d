#pragma once

// What the window and its "ffmpeg" resource agree on: the argument lists the window passes,
// the marks in the text the encoder writes and the window reads, and the encoder's exit
// statuses. Plain C++ (no Qt, no FFmpeg): both programs include it.

#include <array>
#include <cstddef>
#include <string_view>

namespace protocol {

// The argument lists, by their length: the probe "-i PATH"; the audio form "-i IN -acodec
// mp3|aac -ab KBPS -ac CHANNELS -ar RATE -y OUT"; the video form, which adds "-vcodec mpeg4
// -b KBPS -r FPS -s W*H" before "-y OUT", or "-vcodec h264" with the values of one of the
// H264Lists below.
inline constexpr std::size_t ProbeArgs = 2;
inline constexpr std::size_t AudioArgs = 12;
inline constexpr std::size_t VideoArgs = 20;

// The codec words of the lists: the audio form names an audio codec; the video form names
// CodecAAC for its sound and a video codec. The encoder's table of what it accepts
// (encoder/codecs.h) and the window's table of presets (settings/presets.h) both use them.
inline constexpr std::string_view CodecMP3 = "mp3";
inline constexpr std::string_view CodecAAC = "aac";
inline constexpr std::string_view CodecMPEG4 = "mpeg4";
inline constexpr std::string_view CodecH264 = "h264";

// The frame-rate word of a list whose picture keeps the source's own rate (up to a cap the
// encoder keeps for each such list): "-r source".
inline constexpr std::string_view FrameRateOfSource = "source";

// The values of a video list after its codec words, as the list spells them.
struct VideoValues {
    std::string_view audioKbps;  // -ab
    std::string_view channels;   // -ac
    std::string_view sampleRate; // -ar
    std::string_view videoKbps;  // -b
    std::string_view frameRate;  // -r
    std::string_view frameSize;  // -s: the box the picture fits inside
};

// The only lists that name CodecH264, with CodecAAC for the sound:
//   -i IN -acodec aac -ab 160 -ac 2 -ar 48000 -vcodec h264 -b 2500 -r source -s 1280*720 -y OUT
//   -i IN -acodec aac -ab 192 -ac 2 -ar 48000 -vcodec h264 -b 6000 -r source -s 1920*1080 -y OUT
//   -i IN -acodec aac -ab 128 -ac 2 -ar 44100 -vcodec h264 -b 1000 -r source -s 854*480 -y OUT
inline constexpr std::array<VideoValues, 3> H264Lists = {{
    {"160", "2", "48000", "2500", FrameRateOfSource, "1280*720"},
    {"192", "2", "48000", "6000", FrameRateOfSource, "1920*1080"},
    {"128", "2", "44100", "1000", FrameRateOfSource, "854*480"},
}};

// The input's description: the window reads it once DescriptionMarks of DescriptionMark
// have arrived, and takes its duration from the word after the word DurationMark.
inline constexpr char DescriptionMark = '#';
inline constexpr int DescriptionMarks = 2;
inline constexpr std::string_view DurationMark = "Duration:";

// Progress, from the first mark of each chunk: the frame counter of a video conversion,
// read up to FrameEnd, or the elapsed seconds of an audio one, read up to TimeEnd.
inline constexpr std::string_view FrameMark = "frame=";
inline constexpr char FrameEnd = 'q';
inline constexpr std::string_view TimeMark = "time=";
inline constexpr char TimeEnd = 'b';

// A probe's verdict: nothing is decided before ProbeMarks of ProbeMark have arrived; the
// file is refused when RefusalAfter follows the last of them, and listed once the
// description has arrived otherwise.
inline constexpr char ProbeMark = ')';
inline constexpr int ProbeMarks = 2;
inline constexpr std::string_view RefusalAfter = "\n[";

// The encoder's exit statuses.
inline constexpr int ExitDone = 0;         // converted, or the probe described the input
inline constexpr int ExitFailed = 1;       // the input or the conversion failed
inline constexpr int ExitBadArguments = 2; // a list of another shape, or a bad value in it
// The output exists and is not the empty file reserved for this conversion, or another
// conversion holds it: it is left untouched and the real tool is not run.
inline constexpr int ExitOutputTaken = 3;
inline constexpr int ExitDiskFull = 4;  // the disk filled up; the unfinished output was removed
inline constexpr int ExitNoTool = 127;  // the real ffmpeg is missing or cannot start
inline constexpr int ExitStopped = 128; // plus the number of the signal that stopped it

} // namespace protocol
