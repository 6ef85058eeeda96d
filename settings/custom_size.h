#pragma once

#include <QString>

// A frame size typed by the user: two pieces of decimal digits joined by "*", each above
// 0. Nothing is trimmed or converted: "00640*0480" passes; "0*0", "1*2*3" and " 400*300"
// do not.
bool parseCustomeSize(const QString &text);

// 1 when every character is a digit 0 to 9 (an empty text too), else 0.
int isANumber(const QString &text);
