#pragma once
// The "Setup" dialog: six drop-down lists for the port and its line settings, OK and Cancel.
// It shows settings and returns the operator's choice; it never touches a port itself, so
// picking an entry changes nothing until the caller applies the choice (PortSetup.h).

#include <string>
#include <vector>

#include <QDialog>

#include "PortSettings.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace ortavo {

class TComComboBox;

class TComSetupFrm : public QDialog {
    Q_OBJECT

public:
    // current gives every field its opening value; portNames are the port list's entries in
    // their order. A port name that matches no entry (ignoring the case of a to z) leaves
    // the port field empty.
    TComSetupFrm(const TPortSettings& current, std::vector<std::string> portNames,
                 QWidget* parent = nullptr);

    // current with the six fields put over it: the port field's entry (empty when none is
    // selected), the rate, data bits, stop bits, parity and the flow control ("Custom" keeps
    // the flags).
    TPortSettings Chosen() const;

    QGroupBox* GroupBox1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    TComComboBox* Combo1;  // port
    TComComboBox* Combo2;  // baud rate
    TComComboBox* Combo3;  // data bits
    TComComboBox* Combo4;  // stop bits
    TComComboBox* Combo5;  // parity
    TComComboBox* Combo6;  // flow control
    QPushButton* Button1;  // OK
    QPushButton* Button2;  // Cancel

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void SetUpWindow();
    void SetUpControls();
    void SetUpKeyboard();
    void FillLists();
    void ShowCurrent();
    QLabel* AddLabel(const char* name, const char* caption, int top);
    TComComboBox* AddCombo(const char* name, int top);
    QPushButton* AddButton(const char* name, const char* caption, int left);

    TPortSettings current_;
    std::vector<std::string> portNames_;
};

}  // namespace ortavo
