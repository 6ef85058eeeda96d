/*
 * Resolves a small set of FFmpeg functions at run time and uses them to describe an input and to
 * check a finished output. loadLibraries runs load once and keeps its error text. describeInput
 * and verifyOutput call loadLibraries first and return its text as their reason when loading
 * failed, because every helper here calls through the shared api table. describeInput opens the
 * file under one read budget, walks its streams to fill InputInfo, and builds an ffmpeg-like text
 * from durationLine and streamLine. refusalOf turns that InputInfo into a Failure, and
 * verifyOutput reopens the written file and reads packets until each expected stream has shown
 * data.
 */
#include "encoder/media.h"

#include "encoder/messages.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace tovenc {

namespace {

// The few library functions the encoder calls, resolved from the loaded libraries.
struct Api {
    decltype(&av_log_set_level) logSetLevel = nullptr;
    decltype(&av_strerror) strerror = nullptr;
    decltype(&avcodec_alloc_context3) allocContext = nullptr;
    decltype(&avcodec_free_context) freeContext = nullptr;
    decltype(&avcodec_parameters_to_context) parametersToContext = nullptr;
    decltype(&avcodec_string) codecString = nullptr;
    decltype(&avcodec_get_name) codecName = nullptr;
    decltype(&av_packet_alloc) packetAlloc = nullptr;
    decltype(&av_packet_free) packetFree = nullptr;
    decltype(&av_packet_unref) packetUnref = nullptr;
    decltype(&avformat_alloc_context) allocFormat = nullptr;
    decltype(&av_packet_get_side_data) packetSideData = nullptr;
    decltype(&avformat_open_input) openInput = nullptr;
    decltype(&avformat_find_stream_info) findStreamInfo = nullptr;
    decltype(&avformat_close_input) closeInput = nullptr;
    decltype(&av_read_frame) readFrame = nullptr;
};

// Filled by load. Only after loadLibraries has returned empty is every member set, so callers
// check that first.
Api api;
std::string loadError;
std::once_flag loadOnce;

// The sonames of the libraries the headers belong to.
constexpr const char *kUtil = "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);
constexpr const char *kCodec = "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
constexpr const char *kFormat = "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);

// Leaves fn untouched when the symbol is absent. The bool lets load chain lookups with &&, so the
// first miss stops the rest.
template <typename F> bool resolve(void *lib, const char *name, F &fn) {
    void *sym = ::dlsym(lib, name);
    if (sym == nullptr)
        return false;
    // POSIX guarantees that a dlsym result converts to a function pointer.
    std::memcpy(&fn, &sym, sizeof fn);
    return true;
}

std::string load() {
    // Each library is opened only if the one before it opened. RTLD_NOW resolves every symbol
    // here, so a missing dependency fails at once, and RTLD_LOCAL keeps their symbols out of the
    // global namespace. dlerror then reports whichever dlopen failed.
    void *util = ::dlopen(kUtil, RTLD_NOW | RTLD_LOCAL);
    void *codec = util != nullptr ? ::dlopen(kCodec, RTLD_NOW | RTLD_LOCAL) : nullptr;
    void *format = codec != nullptr ? ::dlopen(kFormat, RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (format == nullptr) {
        const char *why = ::dlerror();
        return std::string("cannot load the FFmpeg libraries: ") + (why ? why : "unknown error");
    }
    // Each name is looked up in the handle of the library that defines it. The chain stops at the
    // first missing name, and members resolved before it stay set.
    const bool ok = resolve(util, "av_log_set_level", api.logSetLevel) &&
                    resolve(util, "av_strerror", api.strerror) &&
                    resolve(codec, "avcodec_alloc_context3", api.allocContext) &&
                    resolve(codec, "avcodec_free_context", api.freeContext) &&
                    resolve(codec, "avcodec_parameters_to_context", api.parametersToContext) &&
                    resolve(codec, "avcodec_string", api.codecString) &&
                    resolve(codec, "avcodec_get_name", api.codecName) &&
                    resolve(codec, "av_packet_alloc", api.packetAlloc) &&
                    resolve(codec, "av_packet_free", api.packetFree) &&
                    resolve(codec, "av_packet_unref", api.packetUnref) &&
                    resolve(format, "avformat_alloc_context", api.allocFormat) &&
                    resolve(codec, "av_packet_get_side_data", api.packetSideData) &&
                    resolve(format, "avformat_open_input", api.openInput) &&
                    resolve(format, "avformat_find_stream_info", api.findStreamInfo) &&
                    resolve(format, "avformat_close_input", api.closeInput) &&
                    resolve(format, "av_read_frame", api.readFrame);
    if (!ok)
        return "the FFmpeg libraries lack a function the encoder needs";
    // The libraries' own log would write unsanitised text (file names) to stderr.
    api.logSetLevel(AV_LOG_QUIET);
    return {};
}

// av_strerror returns negative when it has no description for the code, and the text then falls
// back to "error " and the number.
std::string errorText(int err) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    if (api.strerror(err, buf, sizeof buf) < 0)
        std::snprintf(buf, sizeof buf, "error %d", err);
    return buf;
}

// Closes the input on every path out.
struct Input {
    // Null means there is nothing to close. avformat_open_input frees the context and nulls this
    // pointer when opening fails, so the destructor then skips closeInput.
    AVFormatContext *ctx = nullptr;
    Input() = default;
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;
    ~Input() {
        if (ctx != nullptr)
            api.closeInput(&ctx);
    }
};

// How much describing one input may read and take. Finding the streams and the duration
// of a real file reads a few megabytes (its start, and its end for the duration of a
// program or transport stream); without a bound, the demuxers search a large file that
// holds nothing more (a preallocated one, say) for the next packet to its end, which takes
// minutes.
constexpr std::int64_t kDescribeMaxBytes = 64 << 20;
constexpr auto kDescribeMaxTime = std::chrono::seconds(5);

// Reached by budgetSpent through the interrupt callback's opaque pointer. Here ctx is the context
// whose bytes are counted and due is the deadline.
struct Budget {
    const AVFormatContext *ctx = nullptr;
    std::chrono::steady_clock::time_point due;
    // Latched: once set it stays set, so every later operation on the same context is interrupted
    // too.
    bool spent = false;
};

// Called by the libraries between reads: a non-zero answer ends the current operation,
// which then settles with what it has found.
int budgetSpent(void *opaque) {
    auto *budget = static_cast<Budget *>(opaque);
    // The byte limit is 67108864 bytes. It needs an opened I/O context, so before pb exists only
    // the deadline can end an operation.
    if (!budget->spent)
        budget->spent = (budget->ctx != nullptr && budget->ctx->pb != nullptr &&
                         budget->ctx->pb->bytes_read > kDescribeMaxBytes) ||
                        std::chrono::steady_clock::now() > budget->due;
    return budget->spent ? 1 : 0;
}

// ffmpeg's way of printing a rate: "25", "23.98", "90k".
std::string rateText(double d, const char *postfix) {
    char buf[64];
    // For d = 23.976, v is 2398, which is not a whole number, so the text is "23.98 fps". For 25,
    // v is 2500, giving "25 fps". For 90000, v is 9000000, a multiple of 100000, giving "90k tbn".
    // For 0.004, v rounds to 0 and the text keeps four decimals.
    const auto v = static_cast<std::uint64_t>(std::llround(d * 100));
    if (v == 0)
        std::snprintf(buf, sizeof buf, "%1.4f %s", d, postfix);
    else if (v % 100 != 0)
        std::snprintf(buf, sizeof buf, "%3.2f %s", d, postfix);
    else if (v % 100000 != 0)
        std::snprintf(buf, sizeof buf, "%1.0f %s", d, postfix);
    else
        std::snprintf(buf, sizeof buf, "%1.0fk %s", d / 1000, postfix);
    return buf;
}

std::string streamLine(const AVFormatContext *ic, unsigned index) {
    const AVStream *st = ic->streams[index];
    char buf[512];
    std::string line = "  Stream #0:" + std::to_string(index);
    if ((ic->iformat->flags & AVFMT_SHOW_IDS) != 0) {
        std::snprintf(buf, sizeof buf, "[0x%x]", static_cast<unsigned>(st->id));
        line += buf;
    }
    line += ": ";
    std::string codec;
    // avcodec_string needs a codec context, so a codec-less one is filled from the stream's
    // parameters. If either step fails, the stream shows as "Unknown".
    AVCodecContext *avctx = api.allocContext(nullptr);
    if (avctx != nullptr && api.parametersToContext(avctx, st->codecpar) >= 0) {
        buf[0] = '\0';
        api.codecString(buf, sizeof buf, avctx, 0);
        codec = buf;
    } else {
        codec = "Unknown";
    }
    api.freeContext(&avctx);
    // Only video streams get rates, each only when both parts of its fraction are non-zero. tbn is
    // the inverse of the time base, so 1/90000 shows as "90k tbn".
    if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        const bool fps = st->avg_frame_rate.den != 0 && st->avg_frame_rate.num != 0;
        const bool tbr = st->r_frame_rate.den != 0 && st->r_frame_rate.num != 0;
        const bool tbn = st->time_base.den != 0 && st->time_base.num != 0;
        if (fps)
            codec += ", " + rateText(av_q2d(st->avg_frame_rate), "fps");
        if (tbr)
            codec += ", " + rateText(av_q2d(st->r_frame_rate), "tbr");
        if (tbn)
            codec += ", " + rateText(1 / av_q2d(st->time_base), "tbn");
    }
    // Only the library's part is sanitised: the "#" of the heading must stay.
    return line + sanitize(codec) + "\n";
}

// Common encryption (MP4 "cenc", WebM) announces itself with its key information; older
// protected MP4 keeps the sample entry of the scheme ("drms", "drmi", or "encv"/"enca"
// without the original format).
bool isEncrypted(const AVStream *st) {
    for (int i = 0; i < st->nb_side_data; ++i) {
        if (st->side_data[i].type == AV_PKT_DATA_ENCRYPTION_INIT_INFO)
            return true;
    }
    const std::uint32_t tag = st->codecpar->codec_tag;
    return tag == MKTAG('d', 'r', 'm', 's') || tag == MKTAG('d', 'r', 'm', 'i') ||
           tag == MKTAG('e', 'n', 'c', 'v') || tag == MKTAG('e', 'n', 'c', 'a');
}

// MP4 common encryption may announce itself only in the packets: the first few tell.
bool packetsEncrypted(AVFormatContext *ic) {
    // Reads from the described context itself, so it moves its read position. It stops after 16
    // packets, at the first packet carrying encryption info, or at the first failed read. A failed
    // allocation counts as not encrypted.
    AVPacket *pkt = api.packetAlloc();
    if (pkt == nullptr)
        return false;
    bool encrypted = false;
    for (int n = 0; !encrypted && n < 16 && api.readFrame(ic, pkt) >= 0; ++n) {
        encrypted = api.packetSideData(pkt, AV_PKT_DATA_ENCRYPTION_INFO, nullptr) != nullptr;
        api.packetUnref(pkt);
    }
    api.packetFree(&pkt);
    return encrypted;
}

std::string durationLine(const AVFormatContext *ic) {
    std::string line = "  Duration: ";
    line += ic->duration == AV_NOPTS_VALUE ? "N/A" : formatDuration(ic->duration);
    line += ", start: ";
    if (ic->start_time == AV_NOPTS_VALUE) {
        line += "N/A";
    } else {
        char buf[64];
        const std::int64_t t = ic->start_time;
        // Sign and magnitude are printed apart so negative starts read right. t = -1500000 has
        // quotient -1 and remainder -500000 and prints "-1.500000"; t = 500000 prints "0.500000".
        std::snprintf(buf, sizeof buf, "%s%lld.%06lld", t < 0 ? "-" : "",
                      std::llabs(static_cast<long long>(t / AV_TIME_BASE)),
                      std::llabs(static_cast<long long>(t % AV_TIME_BASE)));
        line += buf;
    }
    line += ", bitrate: ";
    // bit_rate is in bits per second and is shown in whole kb/s, so 1065432 becomes "1065 kb/s".
    line += ic->bit_rate > 0 ? std::to_string(ic->bit_rate / 1000) + " kb/s" : "N/A";
    return line + "\n";
}

} // namespace

// Concurrent first callers wait for the one load. Its result, empty or not, is never retried.
std::string loadLibraries() {
    std::call_once(loadOnce, [] { loadError = load(); });
    return loadError;
}

InputInfo describeInput(const std::string &path) {
    InputInfo info;
    if (std::string e = loadLibraries(); !e.empty()) {
        info.reason = std::move(e);
        return info;
    }
    if (std::string problem = inputFileProblem(path); !problem.empty()) {
        info.reason = std::move(problem);
        return info;
    }
    Input in;
    in.ctx = api.allocFormat();
    if (in.ctx == nullptr) {
        info.reason = "out of memory";
        return info;
    }
    // Installed before opening, because finding the format already reads. The deadline and the
    // byte count are never reset, so opening, the stream search and packetsEncrypted share one
    // 5-second, 64 MiB allowance.
    Budget budget;
    budget.ctx = in.ctx;
    budget.due = std::chrono::steady_clock::now() + kDescribeMaxTime;
    in.ctx->interrupt_callback = {budgetSpent, &budget};
    const std::string url = "file:" + path;
    if (const int err = api.openInput(&in.ctx, url.c_str(), nullptr, nullptr); err < 0) {
        // ENOENT, for example, gives a reason that is not damage, while invalid data counts as
        // damage. A spent budget changes only the reason text; damaged still follows err.
        info.reason = budget.spent ? "no media found in time" : errorText(err);
        // Anything but being kept from the file means its content is no media it can read.
        info.damaged = err != AVERROR(EACCES) && err != AVERROR(EPERM) && err != AVERROR(ENOENT) &&
                       err != AVERROR(ENOMEM);
        return info;
    }
    budget.ctx = in.ctx;
    // As the real tool: parameters that cannot be found are no failure while streams exist.
    const int found = api.findStreamInfo(in.ctx, nullptr);
    const AVFormatContext *ic = in.ctx;
    if (found < 0 && ic->nb_streams == 0) {
        info.reason = errorText(found);
        info.damaged = true;
        return info;
    }
    int audioStreams = 0;
    bool defaultAudio = false;
    const AVStream *audio = nullptr;
    const AVStream *video = nullptr;
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        const AVStream *st = ic->streams[i];
        const AVCodecParameters *par = st->codecpar;
        info.encrypted = info.encrypted || isEncrypted(st);
        // Counted as the tool's "a" stream specifier counts, known codec or not.
        const int audioTrack = par->codec_type == AVMEDIA_TYPE_AUDIO ? audioStreams++ : -1;
        if (par->codec_id == AV_CODEC_ID_NONE)
            continue;
        if (audioTrack >= 0) {
            const bool isDefault = (st->disposition & AV_DISPOSITION_DEFAULT) != 0;
            if (!info.hasAudio || (isDefault && !defaultAudio)) {
                info.source.audioTrack = audioTrack;
                info.source.audioChannels = par->ch_layout.nb_channels;
                defaultAudio = isDefault;
                audio = st;
            }
            info.hasAudio = true;
        }
        // Cover art is a video stream flagged as an attached picture and never counts. The first
        // other video stream of known codec supplies the picture and its rates.
        if (par->codec_type == AVMEDIA_TYPE_VIDEO &&
            (st->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) {
            if (!info.hasVideo) {
                video = st;
                info.picture.codec = api.codecName(par->codec_id);
                info.picture.width = par->width;
                info.picture.height = par->height;
                info.source.pictureRate = {st->avg_frame_rate.num, st->avg_frame_rate.den};
                info.source.pictureBaseRate = {st->r_frame_rate.num, st->r_frame_rate.den};
            }
            info.hasVideo = true;
        }
    }
    // Positive when audio starts later. Audio at 90000 and video at 45000, both in 1/90000, give
    // 1000000 - 500000 = 500000 us. The multiplication is done in long double.
    if (audio != nullptr && video != nullptr && audio->start_time != AV_NOPTS_VALUE &&
        video->start_time != AV_NOPTS_VALUE) {
        const auto us = [](const AVStream *st) {
            return static_cast<long double>(st->start_time) * st->time_base.num * 1000000 /
                   st->time_base.den;
        };
        info.source.audioOffsetUs = std::llround(us(audio) - us(video));
    }
    if (ic->duration > 0)
        info.picture.durationUs = ic->duration;
    if (!info.hasAudio && !info.hasVideo) {
        info.reason = "no audio or video stream found";
        info.damaged = !info.encrypted;
        return info;
    }
    // Runs only when a stream was usable. Its reads fall under the same budget, so an already
    // spent budget ends them at the first read.
    info.encrypted = info.encrypted || packetsEncrypted(in.ctx);
    info.readable = true;
    info.text = "Input #0, " + sanitize(ic->iformat->name) + ", from '" + sanitize(path) + "':\n";
    info.text += durationLine(ic);
    for (unsigned i = 0; i < ic->nb_streams; ++i)
        info.text += streamLine(ic, i);
    return info;
}

std::string verifyOutput(const Job &job, bool expectAudio) {
    // Not `"'" + sanitize(...)`: GCC 12 at -O3 reports a false -Wrestrict for a literal put
    // before a temporary string.
    std::string shown = "'";
    shown += sanitize(job.output);
    shown += '\'';
    if (std::string e = loadLibraries(); !e.empty())
        return "Error: " + sanitize(e);
    // Holds the index of the first matching stream and whether a non-empty packet of it has been
    // read.
    struct Want {
        AVMediaType type;
        std::string_view codec; // as the libraries name it
        std::string_view what;
        int index = -1;
        bool seen = false;
    };
    std::vector<Want> wants;
    if (job.mode == Mode::Video) {
        const VideoCodec &picture = videoCodecOf(job);
        wants.push_back({AVMEDIA_TYPE_VIDEO, picture.stream, picture.what});
    }
    if (job.mode == Mode::Audio || expectAudio) {
        const AudioCodec &sound = audioCodecOf(job);
        wants.push_back({AVMEDIA_TYPE_AUDIO, sound.stream, sound.what});
    }

    struct stat st {};
    if (::stat(job.output.c_str(), &st) != 0)
        return "Error: the output " + shown + " was not written";
    if (st.st_size == 0)
        return "Error: the output " + shown + " is empty";
    Input out;
    const std::string url = "file:" + job.output;
    if (const int err = api.openInput(&out.ctx, url.c_str(), nullptr, nullptr); err < 0)
        return "Error: the output " + shown + " cannot be read back: " + sanitize(errorText(err));
    for (Want &w : wants) {
        // Each want takes the first stream whose type and codec name both match. A stream of the
        // right type but another codec is passed over.
        for (unsigned i = 0; i < out.ctx->nb_streams && w.index < 0; ++i) {
            const AVCodecParameters *par = out.ctx->streams[i]->codecpar;
            if (par->codec_type == w.type && api.codecName(par->codec_id) == w.codec)
                w.index = static_cast<int>(i);
        }
        if (w.index < 0)
            return "Error: the output " + shown + " holds no " + std::string(w.what) + " stream";
    }
    // Streams alone are not enough: an empty track would pass. Each needs a packet.
    AVPacket *pkt = api.packetAlloc();
    if (pkt == nullptr)
        return "Error: out of memory";
    std::size_t missing = wants.size();
    // The output is opened without a budget, so reading stops at end of file, at a read error,
    // once every want has data, or after 100000 packets. Only a non-empty packet of the chosen
    // stream counts.
    for (int n = 0; missing > 0 && n < 100000 && api.readFrame(out.ctx, pkt) >= 0; ++n) {
        for (Want &w : wants) {
            if (!w.seen && pkt->stream_index == w.index && pkt->size > 0) {
                w.seen = true;
                --missing;
            }
        }
        api.packetUnref(pkt);
    }
    api.packetFree(&pkt);
    for (const Want &w : wants) {
        if (!w.seen)
            return "Error: the output " + shown + " holds no " + std::string(w.what) + " data";
    }
    return {};
}

// Encryption wins over damage, and damage over a missing stream. The missing-stream checks need a
// readable input, so an input refused for access or memory yields no Failure.
std::optional<Failure> refusalOf(const Job &job, const InputInfo &info) {
    if (info.encrypted)
        return Failure::Encrypted;
    if (info.damaged)
        return Failure::Damaged;
    if (info.readable && job.mode == Mode::Video && !info.hasVideo)
        return Failure::NoPicture;
    if (info.readable && job.mode == Mode::Audio && !info.hasAudio)
        return Failure::NoSound;
    return std::nullopt;
}

} // namespace tovenc
