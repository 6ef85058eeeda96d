#include "engine/progress_reader.h"

#include "encoder/protocol.h"
#include "engine/text_rules.h"

#include <algorithm>

void ProgressState::resetForNextFile() {
    hasADuration = 0;
    durationOfFile = 0;
    totalFrames = 0.0;
    outputContext.clear();
    lineLength = 0;
}

ProgressUpdate readProgressChunk(ProgressState &state, QByteArrayView chunk, const QString &suffix,
                                 const QString &frameRate) {
    ProgressUpdate update;
    // A line that never ends is a flood, whichever phase it comes in.
    const qsizetype lineEnd = std::max(chunk.lastIndexOf('\n'), chunk.lastIndexOf('\r'));
    state.lineLength = lineEnd < 0 ? state.lineLength + chunk.size() : chunk.size() - lineEnd - 1;
    if (state.lineLength > enctext::MaxText) {
        update.tooMuchText = true;
        return update;
    }
    const bool audio = suffix == QLatin1String(".mp3") || suffix == QLatin1String(".aac");
    // A picture at its source's rate has no frame count the window could expect: its
    // progress is read from the time, as a sound's is.
    const bool byTime =
        audio ||
        frameRate == QLatin1String(protocol::FrameRateOfSource.data(),
                                   static_cast<qsizetype>(protocol::FrameRateOfSource.size()));
    const QByteArray text = enctext::toAscii(chunk);
    if (state.hasADuration == 0) {
        if (state.outputContext.size() + text.size() > enctext::MaxText) {
            update.tooMuchText = true;
            return update;
        }
        state.outputContext += text;
        if (enctext::getOccurenceTimes(state.outputContext, protocol::DescriptionMark) <
            protocol::DescriptionMarks)
            return update;
        state.hasADuration = 1;
        const QString duration = enctext::cutDuration(enctext::durationWord(state.outputContext));
        state.durationOfFile = enctext::durationSeconds(duration);
        if (suffix == QLatin1String(".mp4") && !byTime)
            state.totalFrames = enctext::getTotalFrames(state.durationOfFile, frameRate);
        state.maxValue = enctext::modifyMaxValue(state.totalFrames, state.durationOfFile);
        update.maxChanged = true;
        // No fraction can be read for this file: the bar shows none, not the last file's.
        if (byTime ? state.durationOfFile == 0 : state.totalFrames == 0.0)
            update.value = 0.0;
        // Collected text is needed no longer; progress is read from each chunk alone.
        state.outputContext.clear();
        return update;
    }
    if (byTime) {
        const auto seconds = enctext::timeField(text);
        if (seconds)
            update.value =
                state.durationOfFile == 0
                    ? 0.0
                    : *seconds / static_cast<double>(state.durationOfFile) * state.maxValue;
    } else {
        const auto frames = enctext::frameField(text);
        if (frames)
            update.value =
                state.totalFrames == 0.0 ? 0.0 : *frames / state.totalFrames * state.maxValue;
    }
    return update;
}
