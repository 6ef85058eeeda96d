#pragma once

#include <functional>

class QWidget;

// Runs `apply` with the widget's enabled state now and whenever it changes: menu items that
// follow their buttons, value fields and units that follow their controls.
void followEnabled(QWidget *source, std::function<void(bool)> apply);
