#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// Reads one conversion's text, chunk by chunk: first the duration (collected until two
// "#" have arrived), then the frame counter (video) or elapsed time (audio) of each chunk.
struct ProgressState {
    int hasADuration = 0;
    int durationOfFile = 0;
    double totalFrames = 0.0;
    double maxValue = 0.0;
    QByteArray outputContext;
    qsizetype lineLength = 0; // bytes of the current line so far, across chunks

    // Back to the duration phase for the next file; the maximum stays until then.
    void resetForNextFile();
};

struct ProgressUpdate {
    bool maxChanged = false;     // maxValue was set anew
    std::optional<double> value; // the bar's new value, when it moves
    bool tooMuchText = false;    // a flood: more text than enctext::MaxText without an end
};

// suffix: the output kind asked at this chunk (".mp4", ".mp3", ".aac"); frameRate: the
// frame-rate title shown now. A picture at its source's rate (protocol::FrameRateOfSource)
// is read by its elapsed time, as sound is. A divisor of 0 (no duration) empties the bar.
ProgressUpdate readProgressChunk(ProgressState &state, QByteArrayView chunk, const QString &suffix,
                                 const QString &frameRate);
