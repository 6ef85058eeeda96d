// A scripted stand-in for the encoder. For "-i PATH" it plays PATH.probe, for a conversion
// (input PATH after "-i") PATH.convert; without a script it plays a plain good probe or a
// short successful conversion. Every call is appended to $FAKE_ENCODER_LOG, one argument
// per line and an empty line after each call.
//
// Script lines:
//   out TEXT     write TEXT to standard error (\n, \r, \t, \\ and \xHH escapes), flushed
//   sleep MS     pause
//   await PATH   pause until PATH exists (the test lets the encoder go on)
//   touch        create the output file (the last argument)
//   exit N       exit with status N
//   signal N     die of signal N
//   hang         wait until a signal comes
//   onterm N     on SIGTERM/SIGINT exit with status N (default: 255)
//   ignoreterm   ignore SIGTERM/SIGINT from now on
//   flood N      write N bytes of "x" to standard error, with no line feed
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

volatile sig_atomic_t termStatus = 255;

void onTerm(int) {
    _exit(termStatus);
}

std::string unescape(const std::string &s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 >= s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        if (c == 'n')
            out += '\n';
        else if (c == 'r')
            out += '\r';
        else if (c == 't')
            out += '\t';
        else if (c == 'x' && i + 2 < s.size()) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else
            out += c;
    }
    return out;
}

void say(const std::string &text) {
    ssize_t unused = write(2, text.data(), text.size());
    (void)unused;
}

const char *defaultProbe = "out Input #0, mpeg (fake), from 'x':\\n  Duration: 00:00:02.00, start: "
                           "0.5, bitrate: 1 kb/s\\n  Stream #0:0[0x1e0]: Video: mpeg1video (fake), "
                           "320x240\\n\nexit 1\n";
const char *defaultConvert =
    "out Input #0, mpeg (fake), from 'x':\\n  Duration: 00:00:02.00, start: 0.5\\n"
    "  Stream #0:0: Video: mpeg1video\\n  Stream #0:1: Audio: mp2\\n\ntouch\nsleep 50\n"
    "out frame=   25 q=2.0 size=1kB time=1.00 bitrate=1kbits/s\\n\nsleep 50\n"
    "out frame=   50 q=2.0 size=2kB time=2.00 bitrate=1kbits/s\\n\nexit 0\n";

} // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (const char *log = std::getenv("FAKE_ENCODER_LOG")) {
        std::ofstream out(log, std::ios::app);
        for (const auto &a : args)
            out << a << '\n';
        out << '\n';
    }
    std::signal(SIGTERM, onTerm);
    std::signal(SIGINT, onTerm);
    const bool probe = args.size() == 2 && args[0] == "-i";
    const std::string input = args.size() >= 2 ? args[1] : std::string();
    std::string script;
    if (std::ifstream in(input + (probe ? ".probe" : ".convert")); in) {
        script.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
        script = probe ? defaultProbe : defaultConvert;
    }

    size_t start = 0;
    while (start < script.size()) {
        size_t end = script.find('\n', start);
        if (end == std::string::npos)
            end = script.size();
        const std::string line = script.substr(start, end - start);
        start = end + 1;
        const std::string word = line.substr(0, line.find(' '));
        const std::string rest = line.size() > word.size() + 1 ? line.substr(word.size() + 1) : "";
        if (word == "out")
            say(unescape(rest));
        else if (word == "sleep")
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(rest)));
        else if (word == "await")
            while (access(rest.c_str(), F_OK) != 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        else if (word == "touch" && !args.empty())
            std::ofstream(args.back()) << "fake output";
        else if (word == "exit")
            return std::stoi(rest);
        else if (word == "signal") {
            std::signal(std::stoi(rest), SIG_DFL);
            std::raise(std::stoi(rest));
        } else if (word == "hang")
            for (;;)
                pause();
        else if (word == "onterm")
            termStatus = std::stoi(rest);
        else if (word == "ignoreterm") {
            std::signal(SIGTERM, SIG_IGN);
            std::signal(SIGINT, SIG_IGN);
        } else if (word == "flood") {
            const std::string block(std::size_t{64} * 1024, 'x');
            for (long left = std::stol(rest); left > 0; left -= static_cast<long>(block.size()))
                if (write(2, block.data(), std::min<size_t>(block.size(), left)) < 0)
                    return 1;
        }
    }
    return 0;
}
