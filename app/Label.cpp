#include "app/Label.h"

#include <QEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <climits>

namespace ortavo {
namespace {

constexpr int kTextFlags =
    Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic | Qt::TextExpandTabs;

// The shortest caption worth cutting, and the first prefix tried; each try doubles it.
constexpr qsizetype kFirstCut = 32;

// Below the Hebrew block every character is laid out left to right or takes its neighbours'
// direction, so a line of them is never reordered and a prefix of them lays out as the start
// of the whole: what follows it, whatever its direction, is placed after it. A prefix with
// anything beyond is not cut.
bool LaysOutInOrder(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x0590; });
}

}  // namespace

TLabel::TLabel(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    WatchParent();
}

void TLabel::SetCaption(const QString& caption) {
    if (caption == caption_)
        return;
    caption_ = caption;
    FitWidth();
    update();
}

QSize TLabel::sizeHint() const {
    return QSize(shownWidth_, height());
}

void TLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), kTextFlags, shown_);
}

void TLabel::changeEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::LayoutDirectionChange: FitWidth(); break;
        case QEvent::ParentChange:
            WatchParent();
            RefitIfCut();
            break;
        default: break;
    }
    QWidget::changeEvent(event);
}

void TLabel::moveEvent(QMoveEvent* event) {
    RefitIfCut();
    QWidget::moveEvent(event);
}

bool TLabel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedParent_ && event->type() == QEvent::Resize)
        RefitIfCut();
    return QWidget::eventFilter(watched, event);
}

// The whole caption where it fits, or where it reaches far past the parent's edge, the first
// prefix found that is wider than the room by two line heights, doubled: every character of
// the second half starts that far past the edge, so what the cut changes (a kern, a ligature,
// a lone "&") lies beyond it, and no glyph's ink reaches back into the room. The label is
// then as wide as the first prefix, which is still wider than the room, and its edge cuts the
// painted text off where nothing shows.
void TLabel::FitWidth() {
    const QFontMetrics metrics = fontMetrics();
    shown_ = caption_;
    shownWidth_ = -1;
    if (caption_.size() > kFirstCut && layoutDirection() == Qt::LeftToRight) {
        const int beyond = Room() + 2 * metrics.height();
        qsizetype inOrder = 0;  // caption_.left(inOrder) lays out in order
        for (qsizetype n = kFirstCut; 2 * n < caption_.size(); n *= 2) {
            if (!LaysOutInOrder(QStringView(caption_).sliced(inOrder, 2 * n - inOrder)))
                break;
            inOrder = 2 * n;
            const int width = metrics.size(kTextFlags, caption_.left(n)).width();
            if (width > beyond) {
                shown_ = caption_.left(2 * n);
                shownWidth_ = width;
                break;
            }
        }
    }
    if (shownWidth_ < 0)
        shownWidth_ = metrics.size(kTextFlags, shown_).width();
    resize(shownWidth_, height());
}

// A cut caption may have to show more once the room to the parent's edge grows.
void TLabel::RefitIfCut() {
    if (shown_.size() != caption_.size()) {
        FitWidth();
        update();
    }
}

void TLabel::WatchParent() {
    if (watchedParent_)
        watchedParent_->removeEventFilter(this);
    watchedParent_ = parentWidget();
    if (watchedParent_)
        watchedParent_->installEventFilter(this);
}

// The width from the label's left edge to where it is cut off: its parent's right edge, or
// for a window of its own, the screen's.
int TLabel::Room() const {
    if (const QWidget* parent = parentWidget())
        return parent->width() - x();
    const QScreen* where = screen();
    return where != nullptr ? where->virtualGeometry().width() : INT_MAX / 4;
}

}  // namespace ortavo
