#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text the encoder writes. The application reads it byte-wise with fixed rules: the
// input description is found from the "#" and "Duration:" marks, progress from the first
// "frame=" or "time=" of each chunk. So everything that comes from outside (file names,
// names from the libraries, the real tool's messages) is made plain 7-bit ASCII and can
// never carry one of those marks.
namespace tovenc {

// Printable ASCII only (other bytes, control characters included, become '?'); '#'
// becomes '?'; "frame=", "time=" and "Duration:" lose their last character to '?'.
std::string sanitize(std::string_view text);

// As sanitize(), and '(' and ')' become '?' too: for the one-line reason of a refused
// probe, which must hold no ')'.
std::string sanitizeReason(std::string_view text);

// The tools of a split conversion reach their part files as /proc/self/fd/N, a name that
// means nothing to a user and names no file anyone could look for: in a tool's message it
// (with a "file:" before it) becomes "a part file of the conversion".
std::string withoutDescriptorPaths(std::string_view line);

// Splits a byte stream into lines at '\n' or '\r' (empty lines dropped). A line longer
// than `maxLine` is cut to its first `maxLine` bytes and the rest of it, up to its end, is
// dropped: a stream without line ends neither grows nor floods the reader.
class LineSplitter {
public:
    explicit LineSplitter(std::size_t maxLine = 4096) : maxLine_(maxLine) {}
    std::vector<std::string> feed(std::string_view data);
    // What is left after the stream ended.
    std::optional<std::string> finish();

private:
    std::size_t maxLine_;
    std::string pending_;
    bool skipping_ = false; // inside the dropped rest of an overlong line
};

// One block of the real tool's "-progress" output, as far as the encoder uses it.
struct ProgressBlock {
    std::optional<std::int64_t> frame;
    std::optional<double> q;
    std::optional<std::int64_t> totalSize; // bytes
    std::optional<std::int64_t> outTimeUs;
    std::optional<double> bitrateKbps;
    std::optional<double> speed;
    bool end = false; // "progress=end": the final numbers
};

// Collects key=value lines into blocks; a block ends with its "progress=" line.
class ProgressParser {
public:
    std::vector<ProgressBlock> feed(std::string_view data);

private:
    void takeLine(std::string_view line, std::vector<ProgressBlock> &done);
    LineSplitter lines_;
    ProgressBlock current_;
};

// One progress line, in the form the application reads:
//   video: "frame=  123 q=2.0 size=    1024kB time=4.92 bitrate= 123.4kbits/s speed=1.02x"
//   audio: "size=      64kB time=49.36 bitrate= 128.0kbits/s speed=38.1x"
// The time is plain seconds, never HH:MM:SS.
std::string progressLine(const ProgressBlock &block, bool video);

// Why a conversion failed, for the reasons a user can act on. The encoder's last line
// then says it in plain words (failureLine), instead of the real tool's own messages.
enum class Failure { NoSound, NoPicture, Encrypted, Damaged, DiskFull, FolderNotWritable };

// "Error: " and the reason's words, e.g. "Error: the disk is full".
std::string failureLine(Failure failure);

// The reason named by one line of the real tool's messages, if it names one of them.
// `output` is the output path as given to the tool (after "file:").
std::optional<Failure> failureIn(std::string_view toolLine, std::string_view output);

// HH:MM:SS.hh of a duration in microseconds, rounded as ffmpeg prints it; "N/A" when
// unknown (negative).
std::string formatDuration(std::int64_t us);

} // namespace tovenc
