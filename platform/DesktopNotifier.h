#pragma once

#include <QString>

// Desktop notifications through the freedesktop notification service on the session bus.
// The call is sent without waiting for an answer: with no bus or no service nothing happens.
namespace notifier {

// False when there is no session bus to send it on.
bool notify(const QString &summary, const QString &body);

} // namespace notifier
