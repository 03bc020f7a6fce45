#pragma once
// The numeric readout: a caption, a sunken field with the value in fixed point, and a unit,
// drawn in one line as the operator's readouts always have been.
//
// Drawn by hand, it has no text a screen reader could find, so it tells assistive technology
// itself: a static text named by its caption ("Battery voltage", or the accessible name the
// widget is given), whose value is the reading with its unit ("3.00 Volt"), and a change of
// value is announced.

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <QWidget>

class QPainter;

namespace ortavo {

// What the window sets on a readout; lengths in pixels. The caption stands right-aligned
// left of the field, the unit left-aligned right of it, the value centred in it.
struct TNumLabSettings {
    int leftSpace = 0;   // width of the caption's area; the field's frame starts here
    int labelWidth = 0;  // width of the field; a text may be 6 pixels narrower
    QString leftText;
    QString rightText;
    int precision = 2;  // decimals of the fixed-point value
    QString overflowIndicator;
    QColor outBackground;  // the readout outside the field
    QColor outText;        // caption and unit
    QColor labBackground;  // inside the field
    QColor labText;        // the value
};

class TNumLab : public QWidget {
    Q_OBJECT

public:
    explicit TNumLab(const TNumLabSettings& settings, QWidget* parent = nullptr);

    double Value() const { return value_; }
    // A different value is stored and drawn before this returns; an equal one changes nothing.
    void SetValue(double value);

    // The value's text; the field shows it unless it is too wide, and the indicator then.
    QString Text() const;
    bool Overflows() const;

    // What a screen reader is told: the caption without its closing colon (unless the widget
    // has an accessible name of its own), and the value's text and the unit. The value is
    // given in full also where the field shows the overflow indicator, which only says that
    // the digits do not fit.
    QString AccessibleName() const;
    QString AccessibleValue() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int NumberWidth() const;
    QPixmap Compose() const;
    QFont CaptionFont() const;
    void DrawSideTexts(QPainter& painter) const;
    void DrawFrame(QPainter& painter) const;
    void DrawValue(QPainter& painter) const;
    int TextTop() const;

    TNumLabSettings settings_;
    double value_ = 0.0;
};

}  // namespace ortavo
