#pragma once
// The numeric readout: a caption, a sunken field with the value in fixed point, and a unit.

#include <QString>
#include <QWidget>

namespace ortavo {

class TNumLab : public QWidget {
    Q_OBJECT

public:
    explicit TNumLab(QWidget* parent = nullptr);

    double Value() const { return value_; }
    // A new value is stored and drawn before this returns; the same value changes nothing.
    void SetValue(double value);

    // The text shown for the current value.
    QString Text() const { return FormatValue(value_); }

    // Two decimals, halves away from zero, a point as separator whatever the locale.
    static QString FormatValue(double value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double value_ = 0.0;
};

}  // namespace ortavo
