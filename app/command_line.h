#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// tovaline [--help] [--version] [FILE...]: help and version are answered on the terminal
// without a window; the files are added to the list at start-up.
class CommandLine {
public:
    // Read first from main's own arguments, before QApplication has taken out the window
    // system's options (-platform, -style ...): an unknown option is not yet a fault then, and
    // no display is needed to answer. Read again from QApplication::arguments().
    enum class Stage { BeforeWindowSystem, AfterWindowSystem };
    CommandLine(const QStringList &arguments, Stage stage);

    static QStringList arguments(int argc, char *argv[]);

    // Set when the program ends here: 0 after help or version, 1 for a faulty command line.
    std::optional<int> exitStatus() const { return status; }
    // What to print then: on standard output for status 0, else on standard error.
    const QString &text() const { return message; }
    // Prints the text and gives the exit status, when the program ends here.
    std::optional<int> answer() const;

    // The files to add, as absolute paths, in the order given.
    const QStringList &files() const { return paths; }

private:
    std::optional<int> status;
    QString message;
    QStringList paths;
};
