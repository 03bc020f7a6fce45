/*
 * Places a frame by halving the spare desktop space on each axis.
 */
#include "WindowPlacement.h"

#include <algorithm>

namespace ortavo {

QPoint CentredPlace(const QSize& desktop, const QSize& frame, const QPoint& primaryOrigin) {
    // 1920 and 300 give 810; 1920 and 2000 give -40, raised to 0.
    const int left = std::max(0, (desktop.width() - frame.width()) / 2);
    const int top = std::max(0, (desktop.height() - frame.height()) / 2);
    return primaryOrigin + QPoint(left, top);
}

}  // namespace ortavo
