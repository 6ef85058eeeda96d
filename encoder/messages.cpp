/*
 * Turns outside text into plain ASCII the application can read, and parses the real tool's
 * progress output and error lines into the encoder's own forms. Tool bytes pass through the
 * LineSplitter that ProgressParser owns. takeLine then fills one ProgressBlock per "progress="
 * line, and progressLine prints each block. failureIn maps a single tool line to a Failure, and
 * failureLine gives its words from kFailureWords.
 */
#include "encoder/messages.h"

#include "encoder/protocol.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tovenc {

namespace {

// Marks the application looks for; their last character is what gets replaced.
constexpr std::string_view kMarks[] = {protocol::FrameMark, protocol::TimeMark,
                                       protocol::DurationMark};

std::string plainAscii(std::string_view text) {
    std::string out(text);
    for (char &c : out) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes are replaced one for one, so the length never changes. The description mark is
        // replaced too.
        if (u < 0x20 || u > 0x7e || c == protocol::DescriptionMark)
            c = '?';
    }
    // Runs after the byte pass. Each found mark gets '?' as its last byte, so it cannot match
    // again, and the search resumes past it.
    for (const std::string_view mark : kMarks) {
        for (std::size_t at = out.find(mark); at != std::string::npos;
             at = out.find(mark, at + mark.size()))
            out[at + mark.size() - 1] = '?';
    }
    return out;
}

// The value's text without its leading blanks; none when the tool wrote none (N/A).
std::optional<std::string> valueText(std::string_view value) {
    // Only spaces are stripped. Any value that begins with "N/A" counts as absent.
    while (!value.empty() && value.front() == ' ')
        value.remove_prefix(1);
    if (value.empty() || value.starts_with("N/A"))
        return std::nullopt;
    return std::string(value);
}

std::optional<double> number(std::string_view value) {
    const std::optional<std::string> given = valueText(value);
    if (!given)
        return std::nullopt;
    const std::string &text = *given;
    char *end = nullptr;
    errno = 0;
    // Trailing text is allowed, so "1.02x" reads as 1.02. Input with no digits, an out-of-range
    // value, infinity or NaN gives none.
    const double d = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || errno == ERANGE || !std::isfinite(d))
        return std::nullopt;
    return d;
}

std::optional<std::int64_t> integer(std::string_view value) {
    const std::optional<std::string> given = valueText(value);
    if (!given)
        return std::nullopt;
    const std::string &text = *given;
    char *end = nullptr;
    errno = 0;
    // Base 10, with trailing text ignored. A value beyond the range of long long sets ERANGE and
    // gives none instead of a clamped number.
    const long long n = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str() || errno == ERANGE)
        return std::nullopt;
    return static_cast<std::int64_t>(n);
}

// The words for each reason, in the order of Failure: the one place these texts live.
constexpr std::string_view kFailureWords[] = {
    "the file has no sound to convert",
    "the file has no picture to convert to video",
    "the file is encrypted",
    "the file is damaged or not a video",
    "the disk is full",
    "the output folder cannot be written",
};

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

} // namespace

std::string failureLine(Failure failure) {
    // The enum's value indexes kFailureWords directly, so both must keep the same order and count.
    return "Error: " + std::string(kFailureWords[static_cast<int>(failure)]);
}

std::optional<Failure> failureIn(std::string_view toolLine, std::string_view output) {
    // strerror texts of ENOSPC and EDQUOT, as the tool appends them to what failed.
    if (contains(toolLine, "No space left on device") || contains(toolLine, "Disk quota exceeded"))
        return Failure::DiskFull;
    // Opening the output: "file:/folder/out.mp4: Permission denied".
    if (!output.empty() && contains(toolLine, std::string("file:") + std::string(output) + ": ") &&
        (contains(toolLine, "Permission denied") || contains(toolLine, "Read-only file system") ||
         contains(toolLine, "No such file or directory") || contains(toolLine, "Not a directory")))
        return Failure::FolderNotWritable;
    if (contains(toolLine, "Invalid data found when processing input"))
        return Failure::Damaged;
    return std::nullopt;
}

std::string sanitize(std::string_view text) {
    return plainAscii(text);
}

std::string sanitizeReason(std::string_view text) {
    std::string out = plainAscii(text);
    for (char &c : out) {
        if (c == '(' || c == protocol::ProbeMark)
            c = '?';
    }
    return out;
}

std::string withoutDescriptorPaths(std::string_view line) {
    static constexpr std::string_view kDescriptors = "/proc/self/fd/";
    static constexpr std::string_view kFile = "file:";
    std::string out;
    // Each hit also takes a "file:" just before it and the digits after it. The search then
    // restarts in the rest, so "file:/proc/self/fd/5: Invalid data" becomes "a part file of the
    // conversion: Invalid data".
    for (std::size_t at = line.find(kDescriptors); at != std::string_view::npos;
         at = line.find(kDescriptors)) {
        std::size_t start = at;
        if (start >= kFile.size() && line.substr(start - kFile.size(), kFile.size()) == kFile)
            start -= kFile.size();
        std::size_t end = at + kDescriptors.size();
        while (end < line.size() && line[end] >= '0' && line[end] <= '9')
            ++end;
        out.append(line.substr(0, start));
        out += "a part file of the conversion";
        line.remove_prefix(end);
    }
    out.append(line);
    return out;
}

// pending_ and skipping_ persist between calls, so a line split across chunks is joined. "\r\n"
// gives no empty line. With maxLine 4, "abcdefg\n" gives "abcd" and drops "efg".
std::vector<std::string> LineSplitter::feed(std::string_view data) {
    std::vector<std::string> lines;
    for (const char c : data) {
        if (c == '\n' || c == '\r') {
            if (!pending_.empty())
                lines.push_back(std::move(pending_));
            pending_.clear();
            skipping_ = false;
            continue;
        }
        if (skipping_)
            continue;
        pending_.push_back(c);
        if (pending_.size() >= maxLine_) {
            lines.push_back(std::move(pending_));
            pending_.clear();
            skipping_ = true;
        }
    }
    return lines;
}

std::optional<std::string> LineSplitter::finish() {
    // A dropped rest yields nothing, because its first maxLine_ bytes were already emitted and
    // cleared.
    skipping_ = false;
    if (pending_.empty())
        return std::nullopt;
    std::string rest = std::move(pending_);
    pending_.clear();
    return rest;
}

std::vector<ProgressBlock> ProgressParser::feed(std::string_view data) {
    std::vector<ProgressBlock> done;
    for (const std::string &line : lines_.feed(data))
        takeLine(line, done);
    return done;
}

void ProgressParser::takeLine(std::string_view line, std::vector<ProgressBlock> &done) {
    // Lines without '=' are ignored. The value is everything after the first '=', so "a=b=c" gives
    // key "a" and value "b=c".
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return;
    const std::string_view key = line.substr(0, eq);
    const std::string_view value = line.substr(eq + 1);
    if (key == "frame") {
        current_.frame = integer(value);
    } else if (key.starts_with("stream_") && key.ends_with("_q")) {
        // The first output stream's quantiser: the video stream, which is mapped first.
        if (!current_.q)
            current_.q = number(value);
    } else if (key == "total_size") {
        current_.totalSize = integer(value);
    } else if (key == "out_time_us") {
        current_.outTimeUs = integer(value);
    } else if (key == "bitrate") {
        current_.bitrateKbps = number(value);
    } else if (key == "speed") {
        current_.speed = number(value);
    } else if (key == "progress") {
        // Only an exact "end" marks the final block. Resetting current_ keeps a key that is
        // missing from the next block from inheriting this block's value.
        current_.end = value == "end";
        done.push_back(current_);
        current_ = ProgressBlock{};
    }
}

std::string progressLine(const ProgressBlock &block, bool video) {
    char buf[256];
    std::string line;
    if (video) {
        // A missing or negative frame count prints as 0, and a missing q as 0.0.
        const long long frame = block.frame.value_or(0);
        std::snprintf(buf, sizeof buf, "frame=%5lld q=%.1f ", frame > 0 ? frame : 0,
                      block.q.value_or(0.0));
        line += buf;
    }
    // Integer division gives whole KiB, so 1048575 bytes show as "1023kB". A missing or negative
    // size prints a padded N/A.
    if (block.totalSize && *block.totalSize >= 0)
        std::snprintf(buf, sizeof buf, "size=%8lldkB ",
                      static_cast<long long>(*block.totalSize / 1024));
    else
        std::snprintf(buf, sizeof buf, "size=%10s ", "N/A");
    line += buf;
    // Before the first packet the tool may report a negative or no time: 0 then.
    const std::int64_t us = block.outTimeUs.value_or(0);
    std::snprintf(buf, sizeof buf, "time=%.2f ", us > 0 ? static_cast<double>(us) / 1e6 : 0.0);
    line += buf;
    if (block.bitrateKbps)
        std::snprintf(buf, sizeof buf, "bitrate=%6.1fkbits/s ", *block.bitrateKbps);
    else
        std::snprintf(buf, sizeof buf, "bitrate=%s ", "N/A");
    line += buf;
    if (block.speed)
        std::snprintf(buf, sizeof buf, "speed=%.3gx", *block.speed);
    else
        std::snprintf(buf, sizeof buf, "speed=%s", "N/A");
    line += buf;
    return line;
}

std::string formatDuration(std::int64_t us) {
    if (us < 0)
        return "N/A";
    // Rounded to the hundredth shown, the way ffmpeg's own dump does it.
    const std::int64_t rounded = us <= INT64_MAX - 5000 ? us + 5000 : us;
    const std::int64_t secs = rounded / 1000000;
    const std::int64_t hundredths = rounded % 1000000 / 10000;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02" PRId64 ":%02" PRId64 ":%02" PRId64 ".%02" PRId64,
                  secs / 3600, secs / 60 % 60, secs % 60, hundredths);
    return buf;
}

} // namespace tovenc
