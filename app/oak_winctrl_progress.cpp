// The progress bar during a conversion, from the encoder's text.
#include "app/BatchStatusLine.h"
#include "app/oak_winctrl.h"

#include <QComboBox>
#include <QProgressBar>

#include <algorithm>
#include <cmath>

namespace {
// Enough of the encoder's last words to tell why a file failed.
constexpr qsizetype TailBytes = 4096;
// The bar shows the fraction of its maximum on a fixed integer scale.
constexpr int BarScale = 10000;
} // namespace

void oak_winctrl::readPipe(QProcess *process) {
    if (process != ffmpeg)
        return;
    const QByteArray chunk = process->readAll();
    if (!failReason.isEmpty())
        return; // being ended: the rest is not read

    outputTail += chunk;
    if (outputTail.size() > TailBytes)
        outputTail.remove(0, outputTail.size() - TailBytes);

    const ProgressUpdate update =
        readProgressChunk(progress, chunk, parseFileFormat(), button_fps->currentText());
    if (update.tooMuchText) {
        // No encoder of ours writes this much: it is not going to say anything useful.
        failReason =
            QStringLiteral("The encoder wrote more text than it ever should; it was ended.");
        process->kill();
        return;
    }
    if (update.value)
        indicatorValue = *update.value;
    if (update.maxChanged || update.value)
        applyIndicator();
    if (update.value && progress.maxValue > 0.0)
        batchStatus->setFileFraction(indicatorValue / progress.maxValue);
}

void oak_winctrl::setIndicatorValue(double value) {
    indicatorValue = value;
    applyIndicator();
}

void oak_winctrl::applyIndicator() {
    double fraction = 0.0;
    if (progress.maxValue > 0.0 && std::isfinite(indicatorValue))
        fraction = std::clamp(indicatorValue / progress.maxValue, 0.0, 1.0);
    indicator->setValue(static_cast<int>(std::lround(fraction * BarScale)));
}
