// The custom frame size dialog of the custom video preset.
#include "app/oak_winctrl.h"
#include "platform/Dialogs.h"
#include "settings/custom_size.h"
#include "ui_SizeWin.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

void oak_winctrl::loadSizeWin() {
    sizeWin = new QDialog(this);
    sizeUi = std::make_unique<Ui::SizeWin>();
    sizeUi->setupUi(sizeWin);
    text_customesize = sizeUi->text_customesize;
    connect(sizeUi->button_acceptsize, &QPushButton::clicked, this, &oak_winctrl::acceptSize);
    connect(sizeUi->button_declinesize, &QPushButton::clicked, this, &oak_winctrl::declineSize);
    connect(button_size, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        if (text != QLatin1String("Custom Size"))
            sizeBeforeCustom = text;
    });
}

void oak_winctrl::getSize() {
    if (button_size->currentText() != QLatin1String("Custom Size"))
        return;
    sizeAnswered = false;
    // Typing goes into the field at every opening, not to the button pressed last time.
    text_customesize->setFocus(Qt::OtherFocusReason);
    {
        const dialogs::ModalLoop loop;
        sizeWin->exec();
    }
    // Closed by other means than its buttons (Escape, the window's close box): a cancel.
    if (!sizeAnswered)
        declineSize();
}

void oak_winctrl::acceptSize() {
    newFrameSize = text_customesize->text();
    text_customesize->clear();
    if (parseCustomeSize(newFrameSize)) {
        // A size the popup holds already moves up rather than standing there twice.
        if (const int existing = button_size->findText(newFrameSize); existing >= 0)
            button_size->removeItem(existing);
        button_size->insertItem(1, newFrameSize);
        button_size->setCurrentIndex(1);
    } else {
        setPUPButton(QStringLiteral("320*240"), button_size, QStringLiteral("size"));
    }
    sizeAnswered = true;
    sizeWin->done(QDialog::Accepted);
}

void oak_winctrl::declineSize() {
    text_customesize->clear();
    setPUPButton(QStringLiteral("320*240"), button_size, QStringLiteral("size"));
    sizeAnswered = true;
    sizeWin->done(QDialog::Rejected);
}
