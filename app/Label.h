#pragma once
// A text label that draws its caption the way the operator's labels always have: in one
// line, "&" underlining the character after it and "&&" showing one "&", and as wide as its
// text (the parent clips what does not fit).
//
// Only the part of the caption that can show is laid out and painted: a caption that reaches
// far past the parent's right edge (a flood of stray bytes before the first firmware query
// puts chunks of up to 64 KiB into it) is cut well beyond that edge, and the label is then only as
// wide as reaches past it. Caption() stays the whole text.

#include <QPointer>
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
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FitWidth();
    void RefitIfCut();
    void WatchParent();
    int Room() const;

    QString caption_;
    QString shown_;       // caption_, or a prefix of it that reaches well past the parent's edge
    int shownWidth_ = 0;  // the label's, which may cut shown_ off past that edge
    QPointer<QWidget> watchedParent_;
};

}  // namespace ortavo
