#include "engine/probe_reader.h"

#include "engine/encoder_text.h"

ProbeReader::Verdict ProbeReader::feed(QByteArrayView chunk) {
    outputContext_ += enctext::toAscii(chunk);
    if (enctext::getOccurenceTimes_(outputContext_, ')') < 2)
        return Verdict::Pending;
    const qsizetype last = outputContext_.lastIndexOf(')');
    if (last + 2 < outputContext_.size() && outputContext_[last + 1] == '\n' &&
        outputContext_[last + 2] == '[')
        return Verdict::Refused;
    if (enctext::getOccurenceTimes_(outputContext_, '#') < 2)
        return Verdict::Pending;
    duration_ = enctext::cutDuration(enctext::durationWord(outputContext_));
    return Verdict::Listed;
}

void ProbeReader::reset() {
    outputContext_.clear();
    duration_.clear();
}
