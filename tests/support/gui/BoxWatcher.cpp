/*
 * Filters the events of the whole application for message boxes being shown, and for each such
 * event queues a call that records the active box and then closes it. It needs an existing
 * QApplication, both when it is built and when it is destroyed.
 */
#include "tests/support/gui/BoxWatcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QTimer>

namespace ortavo::test {

BoxWatcher::BoxWatcher() {
    qApp->installEventFilter(this);
}

BoxWatcher::~BoxWatcher() {
    qApp->removeEventFilter(this);
}

bool BoxWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched) != nullptr) {
        // The timer fires inside the box's own loop, once the box is up and modal.
        QTimer::singleShot(0, this, &BoxWatcher::CloseModalBox);
    }
    // The event is only observed: returning true would keep it from the box.
    return false;
}

void BoxWatcher::CloseModalBox() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ShownBox shown;
    shown.activeModal = box != nullptr;
    if (box == nullptr) {
        // This entry has only its defaults, so a test can tell that no message box was the active
        // modal widget when the timer fired.
        boxes_.append(shown);
        return;
    }
    shown.caption = box->windowTitle();
    shown.text = box->text();
    shown.icon = box->icon();
    shown.buttonCount = static_cast<int>(box->buttons().size());
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    shown.okButton = ok != nullptr;
    // Recorded before the box is closed, so the entry is there when the code that opened the box
    // goes on.
    boxes_.append(shown);
    if (ok != nullptr)
        ok->click();
    else
        box->done(0);
}

}  // namespace ortavo::test
