// The progress bar during a conversion, from the encoder's text.
#include "app/BatchStatusLine.h"
#include "app/oak_winctrl.h"

#include <QProgressBar>

#include <algorithm>
#include <cmath>

namespace {
// The bar shows the fraction of its maximum on a fixed integer scale.
constexpr int BarScale = 10000;
} // namespace

void oak_winctrl::readPipe(QProcess *process) {
    if (!process || process != ffmpeg())
        return;
    const ProgressUpdate update = conversion->read(process->readAll());
    if (update.maxChanged)
        indicatorMax = conversion->progress().maxValue;
    if (update.value)
        indicatorValue = *update.value;
    if (update.maxChanged || update.value)
        applyIndicator();
    if (update.value && indicatorMax > 0.0)
        batchStatus->setFileFraction(indicatorValue / indicatorMax);
}

void oak_winctrl::setIndicatorValue(double value) {
    indicatorValue = value;
    applyIndicator();
}

void oak_winctrl::applyIndicator() {
    double fraction = 0.0;
    if (indicatorMax > 0.0 && std::isfinite(indicatorValue))
        fraction = std::clamp(indicatorValue / indicatorMax, 0.0, 1.0);
    indicator->setValue(static_cast<int>(std::lround(fraction * BarScale)));
}
