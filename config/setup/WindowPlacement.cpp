#include "config/setup/WindowPlacement.h"

#include <algorithm>

#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace ortavo {

QPoint CentredPlace(const QSize& area, const QSize& frame, const QPoint& origin) {
    const int left = std::max(0, (area.width() - frame.width()) / 2);
    const int top = std::max(0, (area.height() - frame.height()) / 2);
    return origin + QPoint(left, top);
}

TWindowCentring::TWindowCentring(QWidget& window, TCentringArea area)
    : QObject(&window), window_(window), area_(area) {}

void TWindowCentring::Place(QWidget& window, TCentringArea area) {
    auto* centring = window.findChild<TWindowCentring*>(QString(), Qt::FindDirectChildrenOnly);
    if (centring == nullptr)
        centring = new TWindowCentring(window, area);
    centring->Centre();
    centring->Watch(true);
}

QRect TWindowCentring::Area() const {
    if (area_ == TCentringArea::Screen) {
        const QScreen* screen = window_.screen();
        return screen == nullptr ? QRect() : screen->geometry();
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary == nullptr ? QRect()
                              : QRect(primary->geometry().topLeft(), primary->virtualSize());
}

// The frame as the window system has it: QWidget keeps a copy that only the window's next
// move or resize refreshes, and a window manager may tell its frame after the last of them
// (openbox does on a busy machine). QWidget::move would add that copy, so the window itself
// is placed, inside the frame the window system reports.
void TWindowCentring::Centre() {
    const QWindow* handle = window_.windowHandle();
    const QRect area = Area();
    if (area.isEmpty() || handle == nullptr)
        return;
    placedFrame_ = handle->frameGeometry().size();
    const QMargins frame = handle->frameMargins();
    const QPoint place = CentredPlace(area.size(), placedFrame_, area.topLeft());
    window_.setGeometry(QRect(place + QPoint(frame.left(), frame.top()), window_.size()));
}

void TWindowCentring::Watch(bool on) {
    if (on == watching_)
        return;
    watching_ = on;
    // The frame shows in the window's geometry at no fixed event: under one window manager
    // with a move, under another only with a change of the window's state. Watch them all.
    QObject* watched[] = {&window_, window_.windowHandle()};
    for (QObject* object : watched) {
        if (object == nullptr)
            continue;
        if (on)
            object->installEventFilter(this);
        else
            object->removeEventFilter(this);
    }
}

bool TWindowCentring::FrameArrived() const {
    // While a window manager takes the window over, the frame can pass through sizes that
    // do not even hold the window (1 x 1 under openbox); only one around it counts.
    const QWindow* handle = window_.windowHandle();
    if (handle == nullptr)
        return false;
    const QRect frame = handle->frameGeometry();
    const QRect window = handle->geometry();
    // Right after the window is put into its frame, Qt may know the frame's size before the
    // window's place in it: both then stand at the same corner (openbox: margins 0, 0, 2, 21
    // for 1, 20, 1, 1), and a placement by them would leave the window high by its title.
    if (frame.topLeft() == window.topLeft() && frame.size() != window.size())
        return false;
    return frame.size() != placedFrame_ && frame.contains(window);
}

bool TWindowCentring::eventFilter(QObject*, QEvent*) {
    if (watching_ && FrameArrived()) {
        Watch(false);
        Centre();
    }
    return false;
}

}  // namespace ortavo
