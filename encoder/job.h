#pragma once

#include "encoder/codecs.h"

#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The argument lists the application passes to its "ffmpeg" resource, checked and
// translated into the options of the real ffmpeg command-line tool.
namespace tovenc {

enum class Mode { Probe, Audio, Video };

struct Job {
    Mode mode = Mode::Probe;
    std::string input;
    std::string output;
    // Audio part (audio and video forms).
    std::string audioCodec; // the list's word for it (encoder/codecs.h)
    long audioKbps = 0;
    int channels = 0;
    long sampleRate = 0;
    // Video part (video form only).
    std::string videoCodec; // the list's word for it
    long videoKbps = 0;
    std::string frameRate; // passed on as given: "23.97" stays 23.97
    long width = 0;
    long height = 0;
    // The entry of the codec's fixed lists the list matched; null for a codec without them.
    const FixedVideoList *fixed = nullptr;
};

// Why a list was refused: always one line, always protocol::ExitBadArguments.
struct ArgumentError {
    std::string message;
};

std::variant<Job, ArgumentError> parseArguments(const std::vector<std::string> &args);

// The one-line usage message.
std::string usageLine();

// The entries of a parsed job's codec words.
const AudioCodec &audioCodecOf(const Job &job);
const VideoCodec &videoCodecOf(const Job &job);

// A frame rate as a fraction; {0, 0} when not known.
struct Rate {
    long long num = 0;
    long long den = 0;
};

// What the input holds, as far as the translation depends on it. The default is what a
// conversion assumes before the input is described: the first audio stream, its channels
// converted by the tool's own rules.
struct Source {
    int audioTrack = 0;    // position of the audio stream to convert among the audio streams
    int audioChannels = 0; // its channel count; 0 when not known
    // How much later than the first picture stream it starts, in microseconds (negative:
    // earlier); 0 when not known. A tool that makes only the sound starts its file at the
    // sound's own start, so this puts the sound where it belongs against the picture.
    long long audioOffsetUs = 0;
    // The first picture stream's average frame rate and its base rate (the rate its frames'
    // times are on); {0, 0} when not known.
    Rate pictureRate{};
    Rate pictureBaseRate{};
};

// The constant rate a picture that keeps its source's rate is made at: the source's average
// (a near common rate taken exactly, so a clip whose frames came unevenly comes out at the
// rate it was shot at; one whose base rate is common and faster than its average, frames
// having been left out, at its base rate), halved when above `cap` and the half is not,
// else `cap`; `cap` when the source's is not known.
Rate keptFrameRate(Rate average, Rate base, int cap);

// What the input's picture costs to decode and how long it lasts: the first picture
// stream's codec (its short name) and size, empty and 0 when not known, and the input's
// duration in microseconds, 0 when not known.
struct PictureSource {
    std::string codec;
    long width = 0;
    long height = 0;
    long long durationUs = 0;
};

// Which of the output's frames one tool makes, counted after the frame rate is set:
// [first, end), where an end of 0 means to the last frame.
struct FrameRange {
    long long first = 0;
    long long end = 0;
};

// What one run of the real tool makes of a video job: the whole file, or only its picture or
// only its sound (each an MP4 file of its own, joined afterwards). Audio jobs are whole.
enum class Part { Whole, Picture, Sound };

// The real tool's arguments (without the program name) for a conversion job. The progress
// blocks go to file descriptor `progressFd` of the tool; the file goes to `target`, or to
// the job's output when that is empty.
// A picture part holds only the frames in `frames`.
std::vector<std::string> toolArguments(const Job &job, const Source &source = {},
                                       int progressFd = 3, Part part = Part::Whole,
                                       const std::string &target = {}, FrameRange frames = {});

// Where a video job's picture is cut in two, so that two tools make it side by side: the
// number of frames before the cut, or 0 when one tool should make it all. Two pay only
// when the picture is long and cheap to decode, since the tool that makes the second half
// decodes the first one as well to count its frames exactly.
long long pictureCut(const Job &job, const PictureSource &source);

// The real tool's arguments that join a picture part and a sound part (none when empty)
// into `output` by copying their streams, index at the front; `shortest` ends the file
// where the shorter part ends. With `pictureList`, `picture` names a list in the tool's
// concat format of picture parts to be played one after the other (see concatList).
std::vector<std::string> joinArguments(const std::string &picture, const std::string &sound,
                                       bool shortest, const std::string &output,
                                       bool pictureList = false);

// The list the tool's concat format reads: the files in their order.
std::string concatList(const std::vector<std::string> &files);

// The MPEG-4 Simple Profile level (1, 2, 3, 4 for 4a, 5, 6) whose limits hold the frame
// size, the frame rate and the video rate; 6 when none does.
int simpleProfileLevel(long width, long height, double fps, long kbps);

// A one-line refusal when the output names the input file itself (also through links);
// empty when the two are different files.
std::string overwriteError(const Job &job);

// Why the input cannot be converted even before it is opened, or empty: it must be a
// regular file (after links). A FIFO or a device would block or never end.
std::string inputFileProblem(const std::string &path);

// Whether the folder the output goes into exists and can be written.
bool outputFolderWritable(const std::string &output);

// Positive whole number of at most nine digits (leading zeros allowed); 0 when not one.
long positiveNumber(std::string_view text);

} // namespace tovenc
