#include "settings/custom_size.h"

#include <QStringList>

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
    const QStringList pieces = text.split('*');
    for (const QString &piece : pieces) {
        if (piece.isEmpty() || isANumber(piece) == 0)
            return false;
    }
    return true;
}
