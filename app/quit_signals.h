#pragma once

class QApplication;

// SIGTERM and SIGINT (a session logging out, Ctrl+C) quit as File > Quit does: the windows
// end their encoder and probe children first, and the application exits with status 0
// instead of dying with its children left behind.
// Unlike File > Quit, nobody is asked first: there may be nobody to answer.
void quitOnSignals(QApplication &app);

// True while a quit signal is closing the windows.
bool quittingOnSignal();
