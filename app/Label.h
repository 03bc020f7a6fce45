#pragma once
// A text label that draws its caption the way the operator's labels always have: in one
// line, "&" underlining the character after it and "&&" showing one "&", and as wide as its
// text (the parent clips what does not fit).

#include <QString>
#include <QWidget>

namespace ortavo {

class TLabel : public QWidget {
    Q_OBJECT

public:
    explicit TLabel(QWidget* parent = nullptr);

    const QString& Caption() const { return caption_; }
    void SetCaption(const QString& caption);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void FitWidth();

    QString caption_;
};

}  // namespace ortavo
