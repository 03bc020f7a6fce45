#include "NumLab.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <QPainter>
#include <qdrawutil.h>

namespace ortavo {
namespace {

constexpr int kLeftSpace = 80;
constexpr int kLabelWidth = 35;
constexpr int kCaptionRight = kLeftSpace - 5;
constexpr int kUnitLeft = kLeftSpace + kLabelWidth + 7;
const char* const kCaption = "Battery voltage:";
const char* const kUnit = "Volt";

// A double lies exactly halfway between two hundredths only when it is an odd multiple of
// 1/8, because a binary fraction can only be a multiple of 1/200 through its factor 1/8.
bool IsHundredthsTie(double value) {
    const double eighths = value * 8.0;
    return std::isfinite(eighths) && std::trunc(eighths) == eighths &&
           std::fmod(std::fabs(eighths), 2.0) == 1.0;
}

}  // namespace

TNumLab::TNumLab(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
}

void TNumLab::SetValue(double value) {
    if (value == value_)
        return;
    value_ = value;
    repaint();
}

QString TNumLab::FormatValue(double value) {
    if (IsHundredthsTie(value)) {
        // to_chars rounds a tie to even; the readout rounds it away from zero. The magnitude
        // is below 2^50 here, so the hundredths fit an integer exactly.
        const auto hundredths = static_cast<std::int64_t>(std::fabs(value) * 100.0 + 0.5);
        std::string text = std::to_string(hundredths / 100) + '.';
        const auto cents = hundredths % 100;
        text += static_cast<char>('0' + cents / 10);
        text += static_cast<char>('0' + cents % 10);
        if (value < 0)
            text.insert(0, 1, '-');
        return QString::fromLatin1(text);
    }
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::fixed, 2);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

void TNumLab::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor face = palette().color(QPalette::Button);
    painter.fillRect(rect(), face);
    painter.setPen(Qt::black);

    const QRect caption(0, 0, kCaptionRight, height());
    painter.drawText(caption, Qt::AlignRight | Qt::AlignVCenter, QString::fromLatin1(kCaption));

    const QRect field(kLeftSpace, 0, kLabelWidth + 3, height());
    qDrawShadePanel(&painter, field, palette(), true, 1, nullptr);
    painter.setPen(Qt::black);
    painter.drawText(field, Qt::AlignCenter, Text());

    const QRect unit(kUnitLeft, 0, width() - kUnitLeft, height());
    painter.drawText(unit, Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(kUnit));
}

}  // namespace ortavo
