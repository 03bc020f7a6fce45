#include "Label.h"

#include <QEvent>
#include <QPainter>

namespace ortavo {
namespace {

constexpr int kTextFlags =
    Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic | Qt::TextExpandTabs;

}  // namespace

TLabel::TLabel(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
}

void TLabel::SetCaption(const QString& caption) {
    if (caption == caption_)
        return;
    caption_ = caption;
    FitWidth();
    update();
}

QSize TLabel::sizeHint() const {
    return QSize(fontMetrics().size(kTextFlags, caption_).width(), height());
}

void TLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), kTextFlags, caption_);
}

void TLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        FitWidth();
    QWidget::changeEvent(event);
}

void TLabel::FitWidth() {
    resize(sizeHint().width(), height());
}

}  // namespace ortavo
