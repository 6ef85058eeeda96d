#pragma once

#include <QDir>
#include <QFile>
#include <QList>

#include <unistd.h>

// The child processes of this test process that the system still holds, as (pid, state)
// with the state letter of /proc ('Z' for one that has ended but was never collected).
inline QList<std::pair<int, char>> childProcesses() {
    QList<std::pair<int, char>> children;
    const QString self = QString::number(getpid());
    const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        const int pid = entry.toInt(&isPid);
        if (!isPid)
            continue;
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1] == self.toLatin1())
            children.append({pid, fields[0].isEmpty() ? '?' : fields[0][0]});
    }
    return children;
}
