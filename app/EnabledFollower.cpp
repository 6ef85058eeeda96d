/*
 * Mirrors a widget's enabled state into a callback. A Follower parented to the source filters its
 * events, calls apply once when created and again on each EnabledChange, and is deleted with the
 * source.
 */
#include "app/EnabledFollower.h"

#include <QEvent>
#include <QWidget>

namespace {

class Follower : public QObject {
public:
    Follower(QWidget *source, std::function<void(bool)> apply)
        : QObject(source), source(source), apply(std::move(apply)) {
        source->installEventFilter(this);
        this->apply(source->isEnabled());
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == source && event->type() == QEvent::EnabledChange)
            apply(source->isEnabled());
        // Returning false lets the source still handle the event itself.
        return false;
    }

private:
    QWidget *source;
    std::function<void(bool)> apply;
};

} // namespace

void followEnabled(QWidget *source, std::function<void(bool)> apply) {
    new Follower(source, std::move(apply));
}
