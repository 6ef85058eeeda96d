#pragma once

#include <QObject>
#include <QString>

// Serves the Help menu: opens the user guide shipped beside the application.
class oak_menuctrl : public QObject {
    Q_OBJECT

public:
    // One for the application, as its menus are.
    static oak_menuctrl &shared();

    // file:// address of the user guide in resources/ beside the executable.
    static QString helpAddress();

    void gotoHelp();
    void openURL(const QString &address);
};
