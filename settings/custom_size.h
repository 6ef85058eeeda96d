#pragma once

#include <QString>

// A frame size typed by the user: pieces of decimal digits joined by "*", none empty.
// Nothing is trimmed or converted: "0*0" and "1*2*3" pass, " 400*300" does not.
bool parseCustomeSize(const QString &text);

// 1 when every character is a digit 0 to 9 (an empty text too), else 0.
int isANumber(const QString &text);
