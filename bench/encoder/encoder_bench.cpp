// Compares the encoder executable with the real ffmpeg it runs, in one go:
//  - a 30 s and a 240 s 640x480 MPEG-1/MP2 clip converted under the default preset and the
//    biggest video preset, and the 30 s one under the two audio presets: through the
//    encoder (its tools side by side) and through the real tool run once with the whole
//    conversion; and the default list against the plain command that takes the list
//    literally (-b, -r, -s and nothing else);
//  - the probe ("-i" file) against "ffmpeg -i" on the same file;
//  - the files themselves, against a careful hand-written command for the same target:
//    the busiest second (video bits in any one-second window after the first two seconds,
//    over the asked rate) on a clip that alternates still and detailed moving pictures,
//    and the bytes needed for the careful command's PSNR on a detailed moving clip.
// Runs alternate between the sides so that a busy machine hurts them alike, and the median
// of each round's ratio is compared with the target. Exits 1 when a target is missed.
// Usage: encoder_bench [conversion rounds (9)] [probe rounds (20)] [240 s rounds (3)]
//                      [file figures (1) or not (0)]

#include "encoder/job.h"
#include "encoder/media.h"
#include "encoder/tool.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <variant>
#include <vector>

extern char **environ;

namespace {

double median(std::vector<double> s) {
    std::sort(s.begin(), s.end());
    const std::size_t n = s.size();
    return n == 0 ? 0.0 : n % 2 == 1 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
}

struct Timing {
    std::vector<double> seconds;
    std::vector<double> cpu; // user + system time of the process and its children
    double median() const { return ::median(seconds); }
    double min() const { return *std::min_element(seconds.begin(), seconds.end()); }
    double max() const { return *std::max_element(seconds.begin(), seconds.end()); }
};

// Runs a program to its end with all its output (and a descriptor 3) on /dev/null;
// returns the wall time, or a negative value if it could not run.
double timed(const std::string &program, const std::vector<std::string> &args, int *status,
             double *cpu = nullptr) {
    std::vector<std::string> owned{program};
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char *> argv;
    argv.reserve(owned.size() + 1);
    for (std::string &s : owned)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    for (const int fd : {1, 2, 3})
        posix_spawn_file_actions_addopen(&fa, fd, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int err = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (err != 0)
        return -1;
    int st = 0;
    rusage usage{};
    wait4(pid, &st, 0, &usage);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (cpu != nullptr) {
        const auto secs = [](const timeval &t) {
            return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
        };
        *cpu = secs(usage.ru_utime) + secs(usage.ru_stime);
    }
    if (status != nullptr)
        *status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return took.count();
}

// Everything a command writes (stdout and stderr); only for the fixed paths made here.
std::string output(const std::string &command) {
    std::string out;
    FILE *p = popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr)
        return out;
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

// The careful command for a video target, as a person who knows the player would write it:
// deinterlacing of flagged frames, the rate by filter, fit and pad in square pixels, the
// asked rate as a cap with half a second of buffer, rate-distortion macroblock decisions,
// trellis and a long keyframe interval.
std::vector<std::string> carefulCommand(const std::string &in, long kbps, const std::string &fps,
                                        int w, int h, const std::string &out) {
    const std::string size = std::to_string(w) + ":" + std::to_string(h);
    return {"-hide_banner",
            "-loglevel",
            "error",
            "-y",
            "-i",
            in,
            "-vf",
            "yadif=deint=interlaced,fps=" + fps + ",scale=" + size +
                ":force_original_aspect_ratio=decrease,pad=" + size +
                ":(ow-iw)/2:(oh-ih)/2,setsar=1",
            "-c:v",
            "mpeg4",
            "-b:v",
            std::to_string(kbps) + "k",
            "-maxrate",
            std::to_string(kbps) + "k",
            "-bufsize",
            std::to_string(kbps / 2) + "k",
            "-bf",
            "0",
            "-g",
            "250",
            "-mbd",
            "rd",
            "-trellis",
            "1",
            "-c:a",
            "aac",
            "-b:a",
            "128k",
            "-f",
            "mp4",
            out};
}

// The application's video list for a rate and size at 25 fps, with 128 kbit/s stereo sound.
std::vector<std::string> videoList(const std::string &in, long kbps, int w, int h,
                                   const std::string &out) {
    return {"-i",      in,
            "-acodec", "aac",
            "-ab",     "128",
            "-ac",     "2",
            "-ar",     "44100",
            "-vcodec", "mpeg4",
            "-b",      std::to_string(kbps),
            "-r",      "25",
            "-s",      std::to_string(w) + "*" + std::to_string(h),
            "-y",      out};
}

// Video bits in the busiest one-second window starting after the first two seconds, over
// the asked rate.
double peakRatio(const std::string &file, long kbps) {
    const std::string csv = output("ffprobe -v error -select_streams v:0 -show_entries "
                                   "packet=pts_time,size -of csv=p=0 '" +
                                   file + "'");
    std::vector<std::pair<double, double>> packets;
    for (std::size_t at = 0; at < csv.size();) {
        const std::size_t end = csv.find('\n', at);
        const std::string line = csv.substr(at, end - at);
        at = end == std::string::npos ? csv.size() : end + 1;
        const std::size_t comma = line.find(',');
        if (comma == std::string::npos)
            continue;
        packets.emplace_back(std::atof(line.c_str()), std::atof(line.c_str() + comma + 1));
    }
    std::sort(packets.begin(), packets.end());
    if (packets.empty())
        return 0;
    const double last = packets.back().first;
    double peak = 0;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        if (packets[i].first < 2 || packets[i].first + 1 > last + 0.05)
            continue;
        double bytes = 0;
        for (std::size_t j = i; j < packets.size() && packets[j].first < packets[i].first + 1; ++j)
            bytes += packets[j].second;
        peak = std::max(peak, bytes * 8 / 1000 / static_cast<double>(kbps));
    }
    return peak;
}

// Average luma-and-chroma PSNR of a 320x240 output against its source fitted the same way.
double psnr(const std::string &file, const std::string &source) {
    const std::string text =
        output("ffmpeg -hide_banner -nostdin -i '" + file + "' -i '" + source +
               "' -lavfi \"[1:v]fps=25,scale=320:240:force_original_aspect_ratio=decrease,"
               "pad=320:240:(ow-iw)/2:(oh-ih)/2,setsar=1[ref];[0:v][ref]psnr\" -f null -");
    const std::size_t at = text.find("average:");
    return at == std::string::npos ? 0 : std::atof(text.c_str() + at + 8);
}

long fileSize(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

// A 640x480 MPEG-1/MP2 clip of the test pattern and a tone.
bool makeClip(const std::string &tool, const std::string &path, int seconds) {
    const std::string d = std::to_string(seconds);
    int status = 0;
    timed(tool, {"-hide_banner", "-loglevel",
                 "error",        "-y",
                 "-f",           "lavfi",
                 "-i",           "testsrc=size=640x480:rate=25:duration=" + d,
                 "-f",           "lavfi",
                 "-i",           "sine=frequency=440:sample_rate=48000:duration=" + d,
                 "-ac",          "2",
                 "-shortest",    "-c:v",
                 "mpeg1video",   "-b:v",
                 "2000k",        "-c:a",
                 "mp2",          "-ar",
                 "44100",        "-b:a",
                 "128k",         "-f",
                 "mpeg",         path},
          &status);
    return status == 0;
}

void row(const char *name, const Timing &t) {
    std::printf("%-36s %9.4f %9.4f %9.4f %9.4f %4zu\n", name, t.median(), t.min(), t.max(),
                ::median(t.cpu), t.seconds.size());
}

} // namespace

int main(int argc, char **argv) {
    const int conversionRounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const int probeRounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    const int longRounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    const bool filesToo = argc <= 4 || std::atoi(argv[4]) != 0;
    const std::string encoder = TOVALINE_ENCODER_PATH;
    const auto tool = tovenc::findRealTool(std::getenv("PATH"), encoder);
    if (!tool) {
        std::fprintf(stderr, "the real ffmpeg is not in PATH\n");
        return 1;
    }
    char dirTemplate[] = "/tmp/encoder-bench-XXXXXX";
    const char *dir = mkdtemp(dirTemplate);
    if (dir == nullptr)
        return 1;
    const std::string clip = std::string(dir) + "/clip.mpg";
    const std::string longClip = std::string(dir) + "/clip240.mpg";
    for (const auto &[path, seconds] : {std::pair{clip, 30}, std::pair{longClip, 240}}) {
        if (!makeClip(*tool, path, seconds)) {
            std::fprintf(stderr, "could not make the clips\n");
            return 1;
        }
    }

    // The application's lists: the default preset, the biggest video preset, and the two
    // audio presets; each against the real tool run once with the whole conversion in one
    // process, as the encoder would run it with a single tool.
    const std::vector<std::string> defaultList = {
        "-i",    clip,      "-acodec", "aac", "-ab",  "192", "-ac", "2",  "-ar",
        "44100", "-vcodec", "mpeg4",   "-b",  "1500", "-r",  "25",  "-s", "320*240"};
    const auto withInput = [](std::vector<std::string> list, const std::string &in) {
        list[1] = in;
        return list;
    };
    const std::vector<std::string> highestList = {
        "-i",    clip,      "-acodec", "aac", "-ab",  "320", "-ac", "5.1", "-ar",
        "48000", "-vcodec", "mpeg4",   "-b",  "2500", "-r",  "30",  "-s",  "640*480"};
    const std::vector<std::string> mp3List = {"-i",  clip,  "-acodec", "mp3", "-ab",
                                              "192", "-ac", "2",       "-ar", "44100"};
    const std::vector<std::string> aacList = {"-i",  clip,  "-acodec", "aac", "-ab",
                                              "192", "-ac", "2",       "-ar", "44100"};
    struct Case {
        const char *name;
        std::vector<std::string> list; // without "-y OUT"
        const char *suffix;
        int rounds;
        double target;
        Timing encoder;
        Timing once;
        double ratio = 0;
        std::vector<double> balance; // cpu seconds of the picture's halves, the sound, the join
    };
    std::vector<Case> cases = {
        {"30 s, default preset", defaultList, ".mp4", conversionRounds, 0.65, {}, {}, 0, {}},
        {"30 s, Highest", highestList, ".mp4", conversionRounds, 0.65, {}, {}, 0, {}},
        {"240 s, default preset",
         withInput(defaultList, longClip),
         ".mp4",
         longRounds,
         0.65,
         {},
         {},
         0,
         {}},
        {"240 s, Highest",
         withInput(highestList, longClip),
         ".mp4",
         longRounds,
         0.65,
         {},
         {},
         0,
         {}},
        {"30 s, MP3", mp3List, ".mp3", conversionRounds, 1.02, {}, {}, 0, {}},
        {"30 s, AAC", aacList, ".aac", conversionRounds, 1.02, {}, {}, 0, {}},
    };
    const tovenc::Source source = tovenc::describeInput(clip).source;
    const tovenc::PictureSource pictures[] = {tovenc::describeInput(clip).picture,
                                              tovenc::describeInput(longClip).picture};

    std::printf("encoder: %s\nffmpeg:  %s\nclips:   30 s and 240 s 640x480 MPEG-1/MP2\n\n",
                encoder.c_str(), tool->c_str());
    std::printf("%-36s %9s %9s %9s %9s %4s\n", "wall time [s]", "median", "min", "max", "cpu med",
                "runs");
    const auto pairedRatio = [](const Timing &a, const Timing &b) {
        std::vector<double> r;
        r.reserve(a.seconds.size());
        for (std::size_t i = 0; i < a.seconds.size() && i < b.seconds.size(); ++i)
            r.push_back(a.seconds[i] / b.seconds[i]);
        return ::median(r);
    };
    for (Case &c : cases) {
        const std::string out = std::string(dir) + "/encoder" + c.suffix;
        const std::string direct = std::string(dir) + "/direct" + c.suffix;
        std::vector<std::string> viaEncoder = c.list;
        viaEncoder.insert(viaEncoder.end(), {"-y", out});
        std::vector<std::string> list = c.list;
        list.insert(list.end(), {"-y", direct});
        const std::vector<std::string> once =
            tovenc::toolArguments(std::get<tovenc::Job>(tovenc::parseArguments(list)), source);
        // One unmeasured run of each, so that both find the files in the page cache.
        unlink(out.c_str());
        timed(encoder, viaEncoder, nullptr);
        timed(*tool, once, nullptr);
        for (int i = 0; i < c.rounds; ++i) {
            // Alternating which goes first, so that a busy machine hurts both alike.
            for (int k = 0; k < 2; ++k) {
                const bool ours = (i + k) % 2 == 0;
                int st = 0;
                double cpu = 0;
                Timing &t = ours ? c.encoder : c.once;
                // The encoder takes over no file that holds something.
                unlink(out.c_str());
                t.seconds.push_back(ours ? timed(encoder, viaEncoder, &st, &cpu)
                                         : timed(*tool, once, &st, &cpu));
                t.cpu.push_back(cpu);
                if (st != 0)
                    std::fprintf(stderr, "%s (%s) failed: %d\n", c.name,
                                 ours ? "encoder" : "ffmpeg", st);
            }
        }
        c.ratio = pairedRatio(c.encoder, c.once);
        // How the work splits between the tools the encoder runs for a video: the picture's
        // halves (or the whole picture and 0), the sound and the join, each run once alone.
        if (std::string(c.suffix) == ".mp4") {
            const tovenc::Job job = std::get<tovenc::Job>(tovenc::parseArguments(list));
            const long long cut = tovenc::pictureCut(job, pictures[c.list[1] == clip ? 0 : 1]);
            const std::string picture = std::string(dir) + "/picture.mp4";
            const std::string second = std::string(dir) + "/picture2.mp4";
            const std::string sound = std::string(dir) + "/sound.mp4";
            const std::string parts = std::string(dir) + "/parts.txt";
            double cpuPicture = 0;
            double cpuSecond = 0;
            double cpuSound = 0;
            double cpuJoin = 0;
            timed(*tool,
                  tovenc::toolArguments(job, source, 3, tovenc::Part::Picture, picture, {0, cut}),
                  nullptr, &cpuPicture);
            if (cut > 0)
                timed(
                    *tool,
                    tovenc::toolArguments(job, source, 3, tovenc::Part::Picture, second, {cut, 0}),
                    nullptr, &cpuSecond);
            timed(*tool, tovenc::toolArguments(job, source, 3, tovenc::Part::Sound, sound), nullptr,
                  &cpuSound);
            if (FILE *f = std::fopen(parts.c_str(), "w")) {
                std::fputs(tovenc::concatList({picture, second}).c_str(), f);
                std::fclose(f);
            }
            timed(*tool,
                  cut > 0 ? tovenc::joinArguments(parts, sound, false, direct, true)
                          : tovenc::joinArguments(picture, sound, false, direct),
                  nullptr, &cpuJoin);
            c.balance = {cpuPicture, cpuSecond, cpuSound, cpuJoin};
            for (const std::string &f : {picture, second, sound, parts})
                unlink(f.c_str());
        }
        row((std::string(c.name) + ", encoder").c_str(), c.encoder);
        row((std::string(c.name) + ", ffmpeg once").c_str(), c.once);
        std::fflush(stdout);
        unlink(out.c_str());
        unlink(direct.c_str());
    }

    // The list taken literally, as the encoder translated it before it cared for the file.
    std::vector<std::string> viaEncoder = defaultList;
    viaEncoder.insert(viaEncoder.end(), {"-y", std::string(dir) + "/encoder.mp4"});
    const std::vector<std::string> plain = {"-hide_banner",
                                            "-nostdin",
                                            "-loglevel",
                                            "error",
                                            "-y",
                                            "-i",
                                            "file:" + clip,
                                            "-map",
                                            "0:V:0",
                                            "-map",
                                            "0:a:0?",
                                            "-c:v",
                                            "mpeg4",
                                            "-b:v",
                                            "1500k",
                                            "-r",
                                            "25",
                                            "-s",
                                            "320x240",
                                            "-c:a",
                                            "aac",
                                            "-profile:a",
                                            "aac_low",
                                            "-b:a",
                                            "192k",
                                            "-ac",
                                            "2",
                                            "-ar",
                                            "44100",
                                            "-f",
                                            "mp4",
                                            "-movflags",
                                            "+faststart",
                                            std::string(dir) + "/plain.mp4"};
    Timing conv;
    Timing convPlain;
    for (int i = 0; i < conversionRounds; ++i) {
        for (int k = 0; k < 2; ++k) {
            const bool ours = (i + k) % 2 == 0;
            double cpu = 0;
            Timing &t = ours ? conv : convPlain;
            unlink((std::string(dir) + "/encoder.mp4").c_str());
            t.seconds.push_back(ours ? timed(encoder, viaEncoder, nullptr, &cpu)
                                     : timed(*tool, plain, nullptr, &cpu));
            t.cpu.push_back(cpu);
        }
    }

    Timing probe;
    Timing probeDirect;
    for (int i = 0; i < probeRounds; ++i) {
        double cpu = 0;
        probe.seconds.push_back(timed(encoder, {"-i", clip}, nullptr, &cpu));
        probe.cpu.push_back(cpu);
        probeDirect.seconds.push_back(timed(*tool, {"-i", clip}, nullptr, &cpu));
        probeDirect.cpu.push_back(cpu);
    }

    row("30 s, default preset, encoder", conv);
    row("30 s, default, plain command", convPlain);
    row("probe, encoder -i", probe);
    row("probe, ffmpeg -i", probeDirect);
    const double probeRatio = pairedRatio(probe, probeDirect);
    const double plainRatio = pairedRatio(conv, convPlain);

    // The files: busiest second and bytes per quality, against the careful command.
    const std::string d(dir);
    const std::string still = d + "/still-and-moving.mpg";
    const std::string detail = d + "/detail.mpg";
    const std::string mandelbrot =
        "mandelbrot=s=960x720:rate=25:end_scale=0.05,crop=640:480:x='160+150*sin(t)':"
        "y='120+100*cos(0.7*t)'";
    if (filesToo) {
        output("ffmpeg -hide_banner -nostdin -loglevel error -y -f lavfi -i \"" + mandelbrot +
               "\" -t 10 -c:v mpeg2video -q:v 2 -f mpeg " + detail);
        output("ffmpeg -hide_banner -nostdin -loglevel error -y -f lavfi -i "
               "color=c=gray:s=640x480:r=25:d=3 -i " +
               detail +
               " -filter_complex \"[0:v]format=yuv420p,split[a][c];[1:v]trim=0:3,setpts=PTS-"
               "STARTPTS,format=yuv420p[b];[1:v]trim=3:6,setpts=PTS-STARTPTS,format=yuv420p[d];"
               "[a][b][c][d]concat=n=4:v=1:a=0\" -c:v mpeg2video -q:v 2 -f mpeg " +
               still);
    }
    if (filesToo && (fileSize(detail) == 0 || fileSize(still) == 0)) {
        std::fprintf(stderr, "could not make the clips for the file figures\n");
        return 1;
    }
    struct Figures {
        long kbps;
        double peak = 0;
        double carefulPeak = 0;
        double carefulPsnr = 0;
        double bytesRatio = 0;
    };
    // Left out on request (quick runs of the time figures): then they count as met.
    std::vector<Figures> figures;
    if (filesToo)
        figures = {{512}, {1500}};
    for (Figures &f : figures) {
        const std::string ours = d + "/ours.mp4";
        const std::string careful = d + "/careful.mp4";
        unlink(ours.c_str());
        timed(encoder, videoList(still, f.kbps, 320, 240, ours), nullptr);
        timed(*tool, carefulCommand(still, f.kbps, "25", 320, 240, careful), nullptr);
        f.peak = peakRatio(ours, f.kbps);
        f.carefulPeak = peakRatio(careful, f.kbps);

        timed(*tool, carefulCommand(detail, f.kbps, "25", 320, 240, careful), nullptr);
        const double carefulBytes = static_cast<double>(fileSize(careful));
        f.carefulPsnr = psnr(careful, detail);
        // Our bytes at the careful command's PSNR, between the rates around it (log bytes
        // linear in PSNR).
        std::vector<std::pair<double, double>> curve;
        for (const double scale : {0.8, 1.0, 1.25}) {
            const long kbps = std::lround(static_cast<double>(f.kbps) * scale);
            unlink(ours.c_str());
            timed(encoder, videoList(detail, kbps, 320, 240, ours), nullptr);
            curve.emplace_back(psnr(ours, detail), std::log(static_cast<double>(fileSize(ours))));
        }
        std::sort(curve.begin(), curve.end());
        std::size_t seg = 0;
        while (seg + 2 < curve.size() && curve[seg + 1].first < f.carefulPsnr)
            ++seg;
        const auto &[p0, b0] = curve[seg];
        const auto &[p1, b1] = curve[seg + 1];
        const double bytes = std::exp(b0 + (b1 - b0) * (f.carefulPsnr - p0) / (p1 - p0));
        f.bytesRatio = carefulBytes > 0 ? bytes / carefulBytes : 0;
    }

    std::printf("\n%-52s %9s %9s\n", "files (320x240, 25 fps)", "encoder", "careful");
    for (const Figures &f : figures) {
        char name[64];
        std::snprintf(name, sizeof name, "busiest second / asked rate, %ld kbit/s", f.kbps);
        std::printf("%-52s %9.3f %9.3f\n", name, f.peak, f.carefulPeak);
        std::snprintf(name, sizeof name, "bytes at the careful PSNR (%.2f dB), %ld kbit/s",
                      f.carefulPsnr, f.kbps);
        std::printf("%-52s %9.3f %9.3f\n", name, f.bytesRatio, 1.0);
    }

    bool met = probeRatio <= 0.6 && plainRatio <= 1.3;
    double worstPeak = 0;
    double worstBytes = 0;
    for (const Figures &f : figures) {
        worstPeak = std::max(worstPeak, f.peak);
        worstBytes = std::max(worstBytes, f.bytesRatio);
    }
    if (filesToo)
        met = met && worstPeak <= 1.5 && worstBytes > 0 && worstBytes <= 1.10;
    if (filesToo)
        std::printf("busiest second %.3f (target <= 1.500, %s), bytes for equal PSNR %.3f "
                    "(target <= 1.100, %s)\n",
                    worstPeak, worstPeak <= 1.5 ? "met" : "MISSED", worstBytes,
                    worstBytes > 0 && worstBytes <= 1.1 ? "met" : "MISSED");
    else
        std::printf("busiest second and bytes for equal PSNR: not measured in this run\n");
    std::printf("against the plain command %.3f (target <= 1.300, %s), probe %.3f (target <= "
                "0.600, %s)\n",
                plainRatio, plainRatio <= 1.3 ? "met" : "MISSED", probeRatio,
                probeRatio <= 0.6 ? "met" : "MISSED");
    for (const Case &c : cases) {
        if (c.balance.size() == 4)
            std::printf("%s: cpu of the picture's halves %.2f + %.2f s, the sound %.2f s, the "
                        "join %.2f s; one tool for all %.2f s\n",
                        c.name, c.balance[0], c.balance[1], c.balance[2], c.balance[3],
                        ::median(c.once.cpu));
    }
    std::printf("median of paired ratios, encoder / ffmpeg once:");
    for (const Case &c : cases) {
        const bool ok = c.ratio > 0 && c.ratio <= c.target;
        met = met && ok;
        std::printf(" %s %.3f (<= %.2f, %s);", c.name, c.ratio, c.target, ok ? "met" : "MISSED");
    }
    std::printf("\n");

    for (const char *name :
         {"/still-and-moving.mpg", "/detail.mpg", "/ours.mp4", "/careful.mp4", "/plain.mp4"})
        unlink((d + name).c_str());
    for (const char *name : {"/clip.mpg", "/clip240.mpg", "/encoder.mp4"})
        unlink((std::string(dir) + name).c_str());
    rmdir(dir);
    // A missed target fails, so that bench/run.sh says plainly whether the figures hold.
    return met ? 0 : 1;
}
