/*
 * Parses the program's arguments, once per stage, into one of three outcomes. These are help or
 * version text with status 0, an error message with status 1, or a list of absolute file paths
 * with no status. answer prints the text in the first two cases and hands back the status, so that
 * main can return it.
 */
#include "app/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

CommandLine::CommandLine(const QStringList &arguments, Stage stage) {
    QCommandLineParser parser;
    // Read -platform and the like as whole words, never as a row of one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Converts video files into MP4, MP3 or AAC files for a portable player."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays this help and exits."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("files"),
                                 QStringLiteral("Video files to add to the list at start-up."),
                                 QStringLiteral("[FILE...]"));
    // A parse failure is held back, so help and version still win; before the window system it is
    // ignored altogether.
    const bool parsed = parser.parse(arguments);
    const QString program =
        arguments.isEmpty() ? QStringLiteral("tovaline") : QFileInfo(arguments.first()).fileName();

    if (parser.isSet(help)) {
        status = 0;
        message = parser.helpText();
        // The parser names the program by its full path, or by a placeholder when no
        // application object exists yet: the name it was started by reads better.
        const qsizetype from = message.indexOf(QStringLiteral("Usage: "));
        const qsizetype to = message.indexOf(QStringLiteral(" [options]"));
        // Replaced only when both markers are found in order: "Usage: /usr/bin/x [options]" with
        // program "x" becomes "Usage: x [options]", 7 being the length of "Usage: ".
        if (from >= 0 && to > from)
            message.replace(from + 7, to - from - 7, program);
        return;
    }
    if (parser.isSet(version)) {
        status = 0;
        message = QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(),
                                                QCoreApplication::applicationVersion());
        return;
    }
    if (!parsed && stage == Stage::AfterWindowSystem) {
        status = 1;
        message = QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n")
                      .arg(program, parser.errorText());
        return;
    }
    for (const QString &path : parser.positionalArguments()) {
        // Empty arguments are skipped, and relative paths are resolved against the current
        // directory.
        if (!path.isEmpty())
            paths.append(QFileInfo(path).absoluteFilePath());
    }
}

QStringList CommandLine::arguments(int argc, char *argv[]) {
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list.append(QString::fromLocal8Bit(argv[i]));
    return list;
}

std::optional<int> CommandLine::answer() const {
    // Without a status the program goes on, and nothing is printed.
    if (status) {
        std::FILE *stream = *status == 0 ? stdout : stderr;
        std::fputs(message.toLocal8Bit().constData(), stream);
        std::fflush(stream);
    }
    return status;
}
