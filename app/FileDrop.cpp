/*
 * Lets the main window take files dropped from outside. A DropFilter, owned by the window, accepts
 * drags carrying at least one local file. On a drop it passes the dropped paths through
 * collectMediaPaths with the window's typeArray and hands the result to addPaths.
 */
#include "app/FileDrop.h"

#include "app/oak_winctrl.h"
#include "engine/media_paths.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace {

QStringList localPaths(const QMimeData *data) {
    QStringList paths;
    // Null or URL-less data gives an empty list, which the filter treats as nothing to accept.
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    return paths;
}

class DropFilter : public QObject {
public:
    explicit DropFilter(oak_winctrl *window) : QObject(window), window(window) {
        window->setAcceptDrops(true);
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != window)
            return false;
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *drag = static_cast<QDropEvent *>(event);
            // A drag with no local file is consumed but left unaccepted, so the window refuses the
            // drop.
            if (!localPaths(drag->mimeData()).isEmpty())
                drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            const QStringList paths = localPaths(drop->mimeData());
            if (paths.isEmpty())
                return true;
            drop->acceptProposedAction();
            window->addPaths(collectMediaPaths(paths, window->typeArray));
            return true;
        }
        default:
            return false;
        }
    }

private:
    oak_winctrl *window;
};

} // namespace

void acceptFileDrops(oak_winctrl *window) {
    new DropFilter(window);
}
