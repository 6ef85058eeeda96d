#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Reads a probe's error text until it can say whether the file is listed (with its
// duration text) or refused.
class ProbeReader {
public:
    enum class Verdict { Pending, Listed, Refused };

    // Adds a chunk and answers the verdict on all text collected so far.
    Verdict feed(QByteArrayView chunk);
    // The HH:MM:SS text of a Listed verdict (possibly empty, or the encoder's N/A).
    const QString &duration() const { return duration_; }
    // The last Refused verdict came from a flood of text, not from the encoder's refusal.
    bool flooded() const { return flooded_; }
    void reset();

private:
    QByteArray outputContext_;
    QString duration_;
    bool flooded_ = false;
};
