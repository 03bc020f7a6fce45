#include "config/setup/ComComboBox.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QStyle>

namespace ortavo {

TComComboBox::TComComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    setInsertPolicy(QComboBox::NoInsert);
}

// The widest entry with the list's frame, and its scroll bar when there are more entries
// than it shows at once; the list grows from the field's left edge.
void TComComboBox::showPopup() {
    QAbstractItemView* const list = view();
    int width = list->sizeHintForColumn(0) + 2 * list->frameWidth();
    if (count() > maxVisibleItems())
        width += list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    list->setMinimumWidth(width);
    QComboBox::showPopup();
}

void TComComboBox::keyPressEvent(QKeyEvent* event) {
    // QComboBox leaves left and right to its parent; a Windows list takes them like up and down.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Left) {
            MoveSelection(-1);
            return;
        }
        if (event->key() == Qt::Key_Right) {
            MoveSelection(1);
            return;
        }
    }
    QComboBox::keyPressEvent(event);
}

void TComComboBox::MoveSelection(int step) {
    if (count() == 0)
        return;
    const int from = currentIndex() < 0 ? (step > 0 ? -1 : 0) : currentIndex();
    const int to = std::clamp(from + step, 0, count() - 1);
    if (to != currentIndex()) {
        setCurrentIndex(to);
        emit activated(to);
    }
}

}  // namespace ortavo
