#pragma once

// What the window and its "ffmpeg" resource agree on: the argument lists the window passes,
// the marks in the text the encoder writes and the window reads, and the encoder's exit
// statuses. Plain C++ (no Qt, no FFmpeg): both programs include it.

#include <cstddef>
#include <string_view>

namespace protocol {

// The argument lists, by their length: the probe "-i PATH"; the audio form "-i IN -acodec
// mp3|aac -ab KBPS -ac CHANNELS -ar RATE -y OUT"; the video form, which adds "-vcodec mpeg4
// -b KBPS -r FPS -s W*H" before "-y OUT".
inline constexpr std::size_t ProbeArgs = 2;
inline constexpr std::size_t AudioArgs = 12;
inline constexpr std::size_t VideoArgs = 20;

// The codec words of the lists: the audio form names an audio codec; the video form names
// CodecAAC for its sound and a video codec. The encoder's table of what it accepts
// (encoder/codecs.h) and the window's table of presets (settings/presets.h) both use them.
inline constexpr std::string_view CodecMP3 = "mp3";
inline constexpr std::string_view CodecAAC = "aac";
inline constexpr std::string_view CodecMPEG4 = "mpeg4";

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
