#include "app/LiveLockWait.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

namespace ortavo {
namespace {

bool IsInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease: return true;
        default: return false;
    }
}

// Drops the input to every object while it lives. The window system's close is no input
// here, as Qt's ExcludeUserInputEvents would count it, so it comes through.
class TInputBlock final : public QObject {
public:
    TInputBlock() { qApp->installEventFilter(this); }
    ~TInputBlock() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override { return IsInput(event->type()); }
};

}  // namespace

bool TLiveLockWait::Pass(std::chrono::milliseconds upTo) {
    if (!window_.isVisible())
        return false;
    const TInputBlock block;
    QEventLoop loop;
    QTimer::singleShot(upTo, &loop, &QEventLoop::quit);
    // A close of the main window ends every running loop (QCoreApplication::exit), this one
    // too, so the wait is given up at once.
    loop.exec(QEventLoop::ExcludeSocketNotifiers);
    return window_.isVisible();
}

}  // namespace ortavo
