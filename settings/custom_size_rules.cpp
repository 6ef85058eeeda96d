#include "settings/custom_size.h"

#include <QStringList>

#include <algorithm>

int isANumber(const QString &text) {
    for (const QChar c : text) {
        if (c.unicode() < '0' || c.unicode() > '9')
            return 0;
    }
    return 1;
}

bool parseCustomeSize(const QString &text) {
    if (text.isEmpty() || !text.contains('*'))
        return false;
    // A width and a height: the encoder takes no other shape, and no side of 0.
    const QStringList pieces = text.split('*');
    if (pieces.size() != 2)
        return false;
    for (const QString &piece : pieces) {
        if (piece.isEmpty() || isANumber(piece) == 0)
            return false;
        if (std::all_of(piece.cbegin(), piece.cend(), [](QChar c) { return c == '0'; }))
            return false;
    }
    return true;
}
