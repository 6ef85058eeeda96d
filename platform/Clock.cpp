/*
 * Returns the value of the set time source when there is one, otherwise the real local time.
 */
#include "platform/Clock.h"

namespace clock_seam {
namespace {
std::function<QDateTime()> &source() {
    static std::function<QDateTime()> s;
    return s;
}
} // namespace

QDateTime now() {
    return source() ? source()() : QDateTime::currentDateTime();
}

void setNow(std::function<QDateTime()> s) {
    source() = std::move(s);
}

} // namespace clock_seam
