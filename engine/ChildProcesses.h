#pragma once

#include <QObject>
#include <QProcess>
#include <QSet>
#include <QStringList>

#include <functional>

// The window's child processes: starts them with their handlers connected, keeps the
// live ones, and ends them when the window goes. No call waits for a child.
class ChildProcesses : public QObject {
    Q_OBJECT

public:
    // Which of the child's output is read; the rest goes nowhere.
    enum class Output { Merged, ErrorOnly };

    struct Handlers {
        std::function<void(QProcess *)> readyRead;
        std::function<void(QProcess *, int exitCode, QProcess::ExitStatus)> finished;
        // Queued: a launch that fails inside start() is reported once start() has returned.
        std::function<void(QProcess *)> failedToStart;
    };

    explicit ChildProcesses(QObject *parent = nullptr);
    // Children still alive are killed, and none of their handlers runs any more.
    ~ChildProcesses() override;

    QProcess *start(const QString &program, const QStringList &arguments, Output output,
                    const Handlers &handlers);
    // The child has ended (or never started): it is forgotten and deleted later. Called on
    // its own once the handlers have run; a handler may call it first.
    void ended(QProcess *process);

    bool isEmpty() const { return live.isEmpty(); }
    // Kills every live child but `except`.
    void killAll(QProcess *except = nullptr);

signals:
    // The last live child has ended.
    void allEnded();

private:
    QSet<QProcess *> live;
};
