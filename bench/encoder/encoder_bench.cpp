// Compares the encoder executable with the real ffmpeg it runs, in one go:
//  - a 30 s 640x480 MPEG-1/MP2 clip converted under the application's default list,
//    through the encoder and by the real tool directly with the translated arguments;
//  - the probe ("-i" file) against "ffmpeg -i" on the same file.
// Runs alternate between the two sides so that a busy machine hurts both alike, and the
// median of each round's ratio is compared with the target.
// Usage: encoder_bench [conversion rounds (9)] [probe rounds (20)]

#include "encoder/arguments.h"
#include "encoder/tool.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

void row(const char *name, const Timing &t) {
    std::printf("%-30s %9.4f %9.4f %9.4f %9.4f %4zu\n", name, t.median(), t.min(), t.max(),
                ::median(t.cpu), t.seconds.size());
}

} // namespace

int main(int argc, char **argv) {
    const int conversionRounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const int probeRounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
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
    int status = 0;
    timed(*tool, {"-hide_banner", "-loglevel",
                  "error",        "-y",
                  "-f",           "lavfi",
                  "-i",           "testsrc=size=640x480:rate=25:duration=30",
                  "-f",           "lavfi",
                  "-i",           "sine=frequency=440:sample_rate=48000:duration=30",
                  "-ac",          "2",
                  "-shortest",    "-c:v",
                  "mpeg1video",   "-b:v",
                  "2000k",        "-c:a",
                  "mp2",          "-ar",
                  "44100",        "-b:a",
                  "128k",         "-f",
                  "mpeg",         clip},
          &status);
    if (status != 0) {
        std::fprintf(stderr, "could not make the clip\n");
        return 1;
    }

    const auto list = [&clip](const std::string &out) {
        return std::vector<std::string>{"-i", clip,  "-acodec", "aac",     "-ab",   "192", "-ac",
                                        "2",  "-ar", "44100",   "-vcodec", "mpeg4", "-b",  "1500",
                                        "-r", "25",  "-s",      "320*240", "-y",    out};
    };
    const std::vector<std::string> viaEncoder = list(std::string(dir) + "/encoder.mp4");
    const auto parsed = tovenc::parseArguments(list(std::string(dir) + "/direct.mp4"));
    const std::vector<std::string> direct = tovenc::toolArguments(std::get<tovenc::Job>(parsed));

    std::printf("encoder: %s\nffmpeg:  %s\nclip:    30 s 640x480 MPEG-1/MP2, default list\n\n",
                encoder.c_str(), tool->c_str());

    // One unmeasured run of each, so that both find the files in the page cache.
    timed(encoder, viaEncoder, nullptr);
    timed(*tool, direct, nullptr);
    Timing conv;
    Timing convDirect;
    for (int i = 0; i < conversionRounds; ++i) {
        const bool encoderFirst = i % 2 == 0;
        for (int side = 0; side < 2; ++side) {
            int st = 0;
            if ((side == 0) == encoderFirst) {
                double cpu = 0;
                conv.seconds.push_back(timed(encoder, viaEncoder, &st, &cpu));
                conv.cpu.push_back(cpu);
                if (st != 0)
                    std::fprintf(stderr, "encoder conversion failed: %d\n", st);
            } else {
                double cpu = 0;
                convDirect.seconds.push_back(timed(*tool, direct, &st, &cpu));
                convDirect.cpu.push_back(cpu);
                if (st != 0)
                    std::fprintf(stderr, "direct conversion failed: %d\n", st);
            }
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

    std::printf("%-30s %9s %9s %9s %9s %4s\n", "wall time [s]", "median", "min", "max", "cpu med",
                "runs");
    row("conversion, encoder", conv);
    row("conversion, ffmpeg directly", convDirect);
    row("probe, encoder -i", probe);
    row("probe, ffmpeg -i", probeDirect);
    // Each round's two runs saw about the same machine: their ratio is steadier than the
    // ratio of the medians when other work comes and goes.
    const auto pairedRatio = [](const Timing &a, const Timing &b) {
        std::vector<double> r;
        r.reserve(a.seconds.size());
        for (std::size_t i = 0; i < a.seconds.size() && i < b.seconds.size(); ++i)
            r.push_back(a.seconds[i] / b.seconds[i]);
        return ::median(r);
    };
    const double convRatio = pairedRatio(conv, convDirect);
    const double probeRatio = pairedRatio(probe, probeDirect);
    std::printf("median of paired ratios: conversion %.3f (target <= 1.020, %s), probe %.3f "
                "(target <= 0.600, %s)\n",
                convRatio, convRatio <= 1.02 ? "met" : "MISSED", probeRatio,
                probeRatio <= 0.6 ? "met" : "MISSED");

    for (const char *name : {"/clip.mpg", "/encoder.mp4", "/direct.mp4"})
        unlink((std::string(dir) + name).c_str());
    rmdir(dir);
    // A missed target fails, so that bench/run.sh says plainly whether the figures hold.
    return convRatio <= 1.02 && probeRatio <= 0.6 ? 0 : 1;
}
