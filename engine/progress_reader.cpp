#include "engine/progress_reader.h"

#include "encoder/protocol.h"
#include "engine/encoder_text.h"

void ProgressState::resetForNextFile() {
    hasADuration = 0;
    durationOfFile = 0;
    totalFrames = 0.0;
    outputContext.clear();
}

ProgressUpdate readProgressChunk(ProgressState &state, QByteArrayView chunk, const QString &suffix,
                                 const QString &frameRate) {
    ProgressUpdate update;
    const QByteArray text = enctext::toAscii(chunk);
    if (state.hasADuration == 0) {
        state.outputContext += text;
        if (enctext::getOccurenceTimes(state.outputContext, protocol::DescriptionMark) <
            protocol::DescriptionMarks)
            return update;
        state.hasADuration = 1;
        const QString duration = enctext::cutDuration(enctext::durationWord(state.outputContext));
        state.durationOfFile = enctext::durationSeconds(duration);
        if (suffix == QLatin1String(".mp4"))
            state.totalFrames = enctext::getTotalFrames(state.durationOfFile, frameRate);
        state.maxValue = enctext::modifyMaxValue(state.totalFrames, state.durationOfFile);
        update.maxChanged = true;
        // Collected text is needed no longer; progress is read from each chunk alone.
        state.outputContext.clear();
        return update;
    }
    const bool audio = suffix == QLatin1String(".mp3") || suffix == QLatin1String(".aac");
    if (audio) {
        const auto seconds = enctext::timeField(text);
        if (seconds && state.durationOfFile != 0)
            update.value = *seconds / static_cast<double>(state.durationOfFile) * state.maxValue;
    } else {
        const auto frames = enctext::frameField(text);
        if (frames && state.totalFrames != 0.0)
            update.value = *frames / state.totalFrames * state.maxValue;
    }
    return update;
}
