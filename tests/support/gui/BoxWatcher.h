#pragma once
// Closes every message box that comes up, with its OK button, once it runs its modal loop,
// and keeps what it showed.

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>

namespace ortavo::test {

struct ShownBox {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttonCount = 0;
    bool okButton = false;
    bool activeModal = false;  // QApplication::activeModalWidget() was the box
};

class BoxWatcher : public QObject {
    Q_OBJECT

public:
    BoxWatcher();
    ~BoxWatcher() override;

    const QList<ShownBox>& Boxes() const { return boxes_; }
    void Clear() { boxes_.clear(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CloseModalBox();

    QList<ShownBox> boxes_;
};

}  // namespace ortavo::test
