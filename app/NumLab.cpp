#include "app/NumLab.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QPainter>

#include "base/FixedPointText.h"

namespace ortavo {
namespace {

// The sunken frame's fixed colours.
const QColor kGray(128, 128, 128);
const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);

// The field's frame leaves 3 pixels on either side of the widest text.
constexpr int kFieldMargin = 6;
// Columns of background between the caption's right edge and the frame.
constexpr int kCaptionGap = 5;
// How far the caption's letters may be drawn closer together, in pixels between two letters.
constexpr qreal kMostSqueeze = 1.0;
constexpr qreal kSqueezeStep = 0.05;

#if QT_CONFIG(accessibility)
// The readout as assistive technology sees it. It reads the widget each time it is asked, so
// it never holds a stale value.
class TNumLabAccessible : public QAccessibleWidget {
public:
    explicit TNumLabAccessible(TNumLab* readout)
        : QAccessibleWidget(readout, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override {
        switch (kind) {
            case QAccessible::Name: return Readout().AccessibleName();
            case QAccessible::Value: return Readout().AccessibleValue();
            default: return QAccessibleWidget::text(kind);
        }
    }

private:
    const TNumLab& Readout() const { return *static_cast<const TNumLab*>(object()); }
};

QAccessibleInterface* NumLabAccessibleFactory(const QString&, QObject* object) {
    if (auto* readout = qobject_cast<TNumLab*>(object))
        return new TNumLabAccessible(readout);
    return nullptr;
}

// Once per process, before the first readout can be asked for.
void InstallAccessibleFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(&NumLabAccessibleFactory);
        return true;
    }();
    (void)installed;
}
#endif

}  // namespace

TNumLab::TNumLab(const TNumLabSettings& settings, QWidget* parent)
    : QWidget(parent), settings_(settings) {
#if QT_CONFIG(accessibility)
    InstallAccessibleFactory();
#endif
    setFocusPolicy(Qt::NoFocus);
    // Every pixel comes from the composed picture; nothing beneath needs drawing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TNumLab::SetValue(double value) {
    if (value == value_)
        return;
    value_ = value;
    // At once, not at the next paint cycle: the reading must be on screen when this returns.
    repaint();
#if QT_CONFIG(accessibility)
    QAccessibleValueChangeEvent changed(this, AccessibleValue());
    QAccessible::updateAccessibility(&changed);
#endif
}

QString TNumLab::AccessibleName() const {
    if (!accessibleName().isEmpty())
        return accessibleName();
    QString name = settings_.leftText.trimmed();
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    return name.trimmed();
}

QString TNumLab::AccessibleValue() const {
    return settings_.rightText.isEmpty() ? Text() : Text() + QLatin1Char(' ') + settings_.rightText;
}

QString TNumLab::Text() const {
    return QString::fromStdString(FixedPointText(value_, settings_.precision));
}

int TNumLab::NumberWidth() const {
    return fontMetrics().horizontalAdvance(Text());
}

bool TNumLab::Overflows() const {
    return NumberWidth() > settings_.labelWidth - kFieldMargin;
}

void TNumLab::paintEvent(QPaintEvent*) {
    // Copied in one step, so a repaint never shows half a readout.
    QPainter(this).drawPixmap(0, 0, Compose());
}

QPixmap TNumLab::Compose() const {
    // Drawn at the screen's pixel ratio so that a scaled screen gets sharp lines and text,
    // not a small picture stretched up.
    const qreal ratio = devicePixelRatioF();
    QPixmap picture(size() * ratio);
    picture.setDevicePixelRatio(ratio);
    QPainter painter(&picture);
    painter.setFont(font());
    painter.fillRect(rect(), settings_.outBackground);
    DrawSideTexts(painter);
    DrawFrame(painter);
    DrawValue(painter);
    return picture;
}

int TNumLab::TextTop() const {
    return (height() - fontMetrics().height()) / 2;
}

// The readout's font, with the letters drawn closer together where the caption would be
// wider than the room left of the field and lose its first column: Liberation Sans, which
// stands in for MS Sans Serif under Wine and on Linux, is 76 pixels wide for "Battery
// voltage:" at 11 pixels, one more than the room. Measured with the engine that draws it;
// height, ascent and line height stay the font's.
QFont TNumLab::CaptionFont() const {
    QFont caption = font();
    const int room = settings_.leftSpace - kCaptionGap;
    const auto width = [&] { return QFontMetrics(caption, this).horizontalAdvance(settings_.leftText); };
    for (qreal squeeze = kSqueezeStep; width() > room && squeeze <= kMostSqueeze;
         squeeze += kSqueezeStep)
        caption.setLetterSpacing(QFont::AbsoluteSpacing, -squeeze);
    return caption;
}

void TNumLab::DrawSideTexts(QPainter& painter) const {
    const int baseline = TextTop() + fontMetrics().ascent();
    const int left = settings_.leftSpace;
    painter.setPen(settings_.outText);
    const QFont caption = CaptionFont();
    painter.setFont(caption);
    painter.drawText(left - QFontMetrics(caption, this).horizontalAdvance(settings_.leftText) -
                         kCaptionGap,
                     baseline, settings_.leftText);
    painter.setFont(font());
    painter.drawText(left + settings_.labelWidth + 7, baseline, settings_.rightText);
}

void TNumLab::DrawFrame(QPainter& painter) const {
    const int l = settings_.leftSpace;
    const int f = settings_.labelWidth;
    const int h = height();
    struct Stroke {
        QColor colour;
        QRect pixels;
    };
    // Lowered: dark outer gray and inner black on the top and left, light inner gray and outer
    // white on the bottom and right. Each stroke paints over the ones before it; the corners
    // (l, h - 1) and (l + f + 2, 0) keep the background.
    const Stroke strokes[] = {
        {kGray, QRect(l, 0, 1, h - 1)},
        {kGray, QRect(l + f + 1, 0, 1, h - 1)},
        {kGray, QRect(l, 0, f + 2, 1)},
        {kGray, QRect(l, h - 2, f + 2, 1)},
        {settings_.labBackground, QRect(l + 1, 1, f, h - 3)},
        {kBlack, QRect(l + 1, 2, 1, h - 4)},
        {kBlack, QRect(l + 1, 1, f, 1)},
        {kWhite, QRect(l + 1, h - 1, f + 2, 1)},
        {kWhite, QRect(l + f + 2, 1, 1, h - 1)},
    };
    for (const Stroke& stroke : strokes)
        painter.fillRect(stroke.pixels, stroke.colour);
}

void TNumLab::DrawValue(QPainter& painter) const {
    const int width = NumberWidth();
    const QString shown = Overflows() ? settings_.overflowIndicator : Text();
    const int l = settings_.leftSpace;
    const int f = settings_.labelWidth;
    // The indicator is placed as the number would have been, so a wide number pushes it left
    // and the clip cuts it at the field's inner edges.
    const int left = l + 2 + (f - width) / 2;
    painter.setClipRect(QRect(l + 3, 2, f - 4, height() - 5));
    painter.setPen(settings_.labText);
    painter.drawText(left, TextTop() + fontMetrics().ascent(), shown);
    painter.setClipping(false);
}

}  // namespace ortavo
