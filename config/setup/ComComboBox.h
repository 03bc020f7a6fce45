#pragma once
// A field of the setup dialog: a drop-down list the operator can only pick from. Keys as in
// a Windows drop-down list: the arrow keys (left and right too) move the selection of the
// closed list, typing selects the first entry that starts with the typed text, Alt+Down and
// F4 open it, and Enter goes to the dialog, which presses its default button. The open list
// is as wide as the field, or wider where an entry needs it, so that no entry is cut.

#include <QComboBox>

namespace ortavo {

class TComComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit TComComboBox(QWidget* parent = nullptr);

    void showPopup() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void MoveSelection(int step);
};

}  // namespace ortavo
