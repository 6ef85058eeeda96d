#include "app/quit_signals.h"

#include "app/oak_winctrl.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};
bool onSignal = false;

// A dialog's own event loop may be running under this call (the signal arrives through
// whatever loop runs): a window closed now would delete that dialog inside it. The dialogs
// are closed first, and the windows once their loops have returned.
void quitOnceNoDialogRuns() {
    if (dialogs::ModalLoop::running()) {
        dialogs::rejectOpenDialogs();
        QTimer::singleShot(0, qApp, quitOnceNoDialogRuns);
        return;
    }
    onSignal = true;
    oak_winctrl::closeEveryWindow();
    onSignal = false;
}

void onQuitSignal(int) {
    // Only a write is safe here; the main loop does the rest.
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

void quitOnSignals(QApplication &app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(signalPipe[0], &byte, 1);
        quitOnceNoDialogRuns();
    });
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

bool quittingOnSignal() {
    return onSignal;
}
