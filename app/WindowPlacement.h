#pragma once
// Where the main window comes up: centred on the desktop that all monitors span together.

#include <QPoint>
#include <QRect>
#include <QSize>

namespace ortavo {

// Top-left corner of the window's frame in global coordinates. Left and top are
// (desktop extent - window extent) / 2, rounded down and at least 0, counted from the
// top-left corner of the primary monitor.
QPoint CentredPlace(const QSize& desktop, const QSize& frame, const QPoint& primaryOrigin);

}  // namespace ortavo
