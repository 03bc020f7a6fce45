#pragma once
// Where the main window comes up: centred on the desktop that all monitors span together.

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace ortavo {

// Top-left corner of the window's frame in global coordinates. Left and top are
// (desktop extent - window extent) / 2, rounded down and at least 0, counted from the
// top-left corner of the primary monitor.
QPoint CentredPlace(const QSize& desktop, const QSize& frame, const QPoint& primaryOrigin);

// Centres a window by CentredPlace, with its frame. A window manager puts the frame around
// the window only after it is shown, so the first placement counts the window without it;
// the first time the frame's size differs from the one placed with, the window is centred
// once more. The frame is the one the window system reports (QWindow's), never QWidget's
// copy, which may lag behind until the next move. Moves after that, the operator's
// included, are left alone.
class TWindowCentring : public QObject {
    Q_OBJECT

public:
    // Centres the window now, and once more when its frame arrives.
    static void Place(QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TWindowCentring(QWidget& window);
    void Centre();
    bool FrameArrived() const;
    void Watch(bool on);

    QWidget& window_;
    QSize placedFrame_;
    bool watching_ = false;
};

}  // namespace ortavo
