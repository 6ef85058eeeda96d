#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class oak_winctrl;

// Why a document operation failed: a domain and a status code.
struct DocumentError {
    QString domain;
    int code = 0;
};

// A document without content: it owns one main window and reads and writes nothing.
class MyDocument : public QObject {
    Q_OBJECT

public:
    MyDocument();
    ~MyDocument() override;

    // A new document with its window shown: what File > New and the start do.
    static MyDocument *newDocument();

    static QString windowNibName() { return QStringLiteral("MyDocument"); }
    void makeWindowControllers();
    void windowControllerDidLoadNib(oak_winctrl *controller);

    // Saving is not something a document of ours can do: no data, and the platform's
    // "unimplemented" status (-4).
    QByteArray dataOfType(const QString &typeName, DocumentError *outError) const;
    bool readFromData(const QByteArray &data, const QString &typeName, DocumentError *outError);
    // File > Save: tries, and shows the user why it failed.
    void saveDocument();

    oak_winctrl *mainwinctrl = nullptr;
};
