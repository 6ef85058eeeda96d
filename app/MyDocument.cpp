/*
 * Ties a document object to its one main window. newDocument creates both and shows the window,
 * and windowDidClose schedules both for deletion. Saving always fails with a fixed error, which
 * saveDocument reports in an alert.
 */
#include "app/MyDocument.h"

#include "app/oak_winctrl.h"
#include "platform/Dialogs.h"

MyDocument::MyDocument() = default;

MyDocument::~MyDocument() {
    // Null once the window has closed, so nothing is deleted twice.
    delete mainwinctrl;
}

MyDocument *MyDocument::newDocument() {
    auto *document = new MyDocument;
    document->makeWindowControllers();
    document->mainwinctrl->show();
    return document;
}

void MyDocument::makeWindowControllers() {
    mainwinctrl = new oak_winctrl(this);
    // The document goes with its window, once the window's children have ended.
    connect(mainwinctrl, &oak_winctrl::windowDidClose, this, [this] {
        mainwinctrl->deleteLater();
        // Cleared at once so the destructor does not delete the window that deleteLater already
        // will.
        mainwinctrl = nullptr;
        deleteLater();
    });
}

void MyDocument::windowControllerDidLoadNib(oak_winctrl *) {}

QByteArray MyDocument::dataOfType(const QString &, DocumentError *outError) const {
    if (outError)
        *outError = {QStringLiteral("NSOSStatusErrorDomain"), -4};
    return {};
}

bool MyDocument::readFromData(const QByteArray &, const QString &, DocumentError *) {
    return true;
}

void MyDocument::saveDocument() {
    DocumentError error;
    if (dataOfType(QStringLiteral("Tovaline document"), &error).isEmpty()) {
        dialogs::runAlertPanel(mainwinctrl, QStringLiteral("The document could not be saved."),
                               QStringLiteral("The operation couldn't be completed. (%1 error %2.)")
                                   .arg(error.domain)
                                   .arg(error.code));
    }
}
