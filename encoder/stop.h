#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <csignal>
#include <string>
#include <string_view>

// Stop requests and the tools they reach. A request comes as a signal (SIGTERM, SIGINT,
// SIGHUP from whoever started the encoder, or from its own death), or when nobody reads the
// encoder's text any more; it is passed on to every tool at work that can take it. What a
// signal handler touches here is async-signal-safe.
namespace tovenc {

// The tools at work: the whole conversion, or its picture and its sound side by side, the
// picture perhaps in two halves. Each has a slot, where a stop request finds it.
constexpr int kSlots = 3;
constexpr int kPictureSlot = 0;
constexpr int kSoundSlot = 1;
constexpr int kSecondPictureSlot = 2;

// A tool that has not finished its file this long after the stop request is killed.
constexpr auto kStopGrace = std::chrono::seconds(10);

// The signal of the first stop request; 0 while there was none.
int stopSignal();

// Takes a stop request (from a signal handler too) and passes it on.
void requestStop(int sig);
// Passes a stop request that came on to the tools that can take it now.
void forwardStop();

// The signals that request a stop.
constexpr std::array<int, 3> kStopSignals = {SIGTERM, SIGINT, SIGHUP};

// Holds stop requests back, or lets them come.
void setStopSignalsBlocked(bool blocked);

// A tool started in `slot`: it gets stop requests once it listens. Called with signals
// blocked, before any handler could look for it.
void publishTool(int slot, pid_t pid);
// The tool in `slot` is gone or ended otherwise: no stop request goes to it.
void forgetTool(int slot);
void forgetTools();

// A tool's first progress block came: it has its own handlers in place now and finishes its
// file on a stop request, instead of dying of it. A request held back for it goes out now.
void listening(int slot);

// All text goes to stderr at once, unbuffered. Each call is one write where possible, so a
// line (or the whole description) reaches the reader in one piece. When nobody reads any
// more (the application is gone), the conversion ends as on Stop.
void writeText(std::string_view text);
void writeLine(const std::string &line);

} // namespace tovenc
