#pragma once

#include <QDateTime>

#include <functional>

// The current local date and time. Tests set a fixed time; nothing else changes it.
namespace clock_seam {

QDateTime now();
// An empty function restores the real clock.
void setNow(std::function<QDateTime()> source);

} // namespace clock_seam
