/*
 * Collects a probe's text across chunks and judges it after each one: refused, listed with a
 * duration, or still pending. Call reset before the next probe, because the buffer and the flood
 * flag carry over.
 */
#include "engine/probe_reader.h"

#include "encoder/protocol.h"
#include "engine/text_rules.h"

ProbeReader::Verdict ProbeReader::feed(QByteArrayView chunk) {
    // A flood holds no description the software can read.
    if (outputContext_.size() + chunk.size() > enctext::MaxText) {
        // After a flood the buffer starts empty, so later chunks are judged on their own text
        // until reset.
        outputContext_.clear();
        flooded_ = true;
        return Verdict::Refused;
    }
    outputContext_ += enctext::toAscii(chunk);
    if (enctext::getOccurenceTimes_(outputContext_, protocol::ProbeMark) < protocol::ProbeMarks)
        return Verdict::Pending;
    const qsizetype last = outputContext_.lastIndexOf(protocol::ProbeMark);
    // The refusal form must follow the last mark directly; the size test keeps the slice inside
    // the buffer, so a form not yet fully arrived falls through to the description check.
    const QByteArrayView refusal(protocol::RefusalAfter.data(),
                                 static_cast<qsizetype>(protocol::RefusalAfter.size()));
    // Refused: the last mark is followed by the refusal form.
    if (outputContext_.size() > last + refusal.size() &&
        QByteArrayView(outputContext_).sliced(last + 1, refusal.size()) == refusal)
        return Verdict::Refused;
    if (enctext::getOccurenceTimes_(outputContext_, protocol::DescriptionMark) <
        protocol::DescriptionMarks)
        return Verdict::Pending;
    duration_ = enctext::cutDuration(enctext::durationWord(outputContext_));
    return Verdict::Listed;
}

void ProbeReader::reset() {
    outputContext_.clear();
    duration_.clear();
    flooded_ = false;
}
