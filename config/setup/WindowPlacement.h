#pragma once
// Where the program's windows come up: the main window centred on the desktop that all
// monitors span together, the Setup dialog on its own screen; both with their frames.

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace ortavo {

// What a window is centred in.
enum class TCentringArea {
    Desktop,  // all monitors together, counted from the primary monitor's top-left corner
    Screen,   // the monitor the window is on
};

// Top-left corner of the window's frame in global coordinates. Left and top are
// (area extent - frame extent) / 2, rounded down and at least 0, counted from origin, the
// area's top-left corner.
QPoint CentredPlace(const QSize& area, const QSize& frame, const QPoint& origin);

// Centres a window in its area by CentredPlace, with its frame. A window manager puts the
// frame around the window only after it is shown, so the first placement counts the window
// without it; the first time the frame's size differs from the one placed with, and Qt knows
// where the window sits inside it, the window is centred once more. The frame is the one the window system reports (QWindow's), never
// QWidget's copy, which may lag behind until the next move. Moves after that, the operator's
// included, are left alone.
class TWindowCentring : public QObject {
    Q_OBJECT

public:
    // Centres the window now, and once more when its frame arrives.
    static void Place(QWidget& window, TCentringArea area);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TWindowCentring(QWidget& window, TCentringArea area);
    QRect Area() const;
    void Centre();
    bool FrameArrived() const;
    void Watch(bool on);

    QWidget& window_;
    const TCentringArea area_;
    QSize placedFrame_;
    bool watching_ = false;
};

}  // namespace ortavo
