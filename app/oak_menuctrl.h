#pragma once

#include <QObject>
#include <QString>

class QWidget;

// Serves the Help menu: opens the user guide shipped with the application, tells about it.
class oak_menuctrl : public QObject {
    Q_OBJECT

public:
    // One for the application, as its menus are.
    static oak_menuctrl &shared();

    // file:// address of the user guide, built or installed (see helpFolder()).
    static QString helpAddress();
    // What Help > About shows: the version, the licence and the website.
    static QString aboutText();

    void gotoHelp();
    void openURL(const QString &address);
    void showAbout(QWidget *parent);
};
