#pragma once

#include "settings/presets.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

// Runs the built encoder and reads its text with the window's own readers
// (engine/progress_reader.h, engine/probe_reader.h), one chunk at a time as it arrives.
namespace enctest {

struct Conversion {
    int exitCode = -1;
    bool finished = false; // ended by itself (not crashed) before the deadline
    QByteArray raw;        // every byte written, unchanged
    // The duration the progress reader took from the description.
    std::optional<int> seconds;
    // Where the last chunk that moved the bar put it, in frames (video) or seconds (audio, and
    // a picture at its source's rate).
    std::optional<double> lastFrame;
    std::optional<double> lastTime;
    int progressChunks = 0;
    bool progressBeforeDescription = false; // a progress mark came before the description
};

// Called after each chunk was read; it may e.g. signal the process.
using ChunkHook = std::function<void(QProcess &, const Conversion &)>;

// stdout and stderr merged through one channel, as the application reads a conversion.
// `childSetup` runs in the encoder's process just before it is executed.
Conversion convert(const QStringList &args, const ChunkHook &hook = {},
                   const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
                   int deadlineMs = 120000, const std::function<void()> &childSetup = {});

struct Probe {
    int exitCode = -1;
    QByteArray raw;
    bool refused = false;
    bool listed = false;
    std::optional<int> seconds;
};

// stderr only, decided by the window's probe reader.
Probe probe(const QString &path);

// The application's argument lists.
QStringList videoArgs(const QString &in, const QString &abr, const QString &channels,
                      const QString &rate, const QString &vbr, const QString &fps,
                      const QString &size, const QString &out);
QStringList audioArgs(const QString &in, const QString &codec, const QString &abr,
                      const QString &channels, const QString &rate, const QString &out);

// The application's list for one of its presets, with the values the preset starts from,
// made by the window's own builder.
QStringList presetArgs(const PresetDescription &preset, const QString &in, const QString &out);

// The presets whose values are fixed and whose output has a picture.
QList<PresetDescription> fixedVideoPresets();

// A preset as a test's name: the letters and digits of its title.
std::string presetName(const PresetDescription &preset);

// A stand-in for the real tool, put first in PATH of the returned environment: a shell
// script given the tool's arguments, with the output's name (without "file:") in $out.
QProcessEnvironment fakeTool(const QString &name, const QString &script);

// The last line of an encoder's text: its verdict.
QByteArray lastLine(const QByteArray &raw);

// Seconds of a file that ffprobe reads and ffmpeg decodes to its end without one error;
// -1 when it is not playable.
double playableSeconds(const QString &path);

// A folder for the media of this test process, removed at its end.
QString workPath(const QString &name);

// Hidden files left in the folder of workPath(): a conversion's part files, if any stayed.
QStringList hiddenLeftovers();

// Seconds of the first video and the first audio stream of a file, as ffprobe reads them;
// -1 for a stream that is missing.
struct StreamSeconds {
    double video = -1;
    double audio = -1;
};
StreamSeconds streamSeconds(const QString &path);

// Shared inputs, made on first use: an MPEG-1 program stream with MP2 sound and an MPEG-2
// one with 5.1 AC-3 sound (as testmedia's, 2 s at 320x240, with a slightly noisy
// picture); a 20 s 640x480 MPEG-1 clip for stopping a conversion.
QString mpeg1Clip();
QString surroundClip();
QString longClip();

} // namespace enctest

// Test names and failure messages show a preset by its title.
void PrintTo(const PresetDescription &preset, std::ostream *os);
