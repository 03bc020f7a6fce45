#pragma once
// The "Setup" dialog: six drop-down lists for the port and its line settings, OK and Cancel.
// It shows settings and returns the operator's choice; it never touches a port itself, so
// picking an entry changes nothing until the caller applies the choice (PortSetup.h).

#include <string>
#include <vector>

#include <QDialog>

#include "config/PortSettings.h"
#include "config/setup/SameDevice.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace ortavo {

class TComComboBox;

class TComSetupFrm : public QDialog {
    Q_OBJECT

public:
    // current gives every field its opening value; portNames are the port list's entries in
    // their order. The port field selects the entry equal to the port's name ignoring the
    // case of a to z; failing that, the first entry that sameDevice says names the port's
    // device under another spelling (the list's ttyUSB0 for /dev/ttyUSB0). A port that is
    // neither leaves the field empty.
    TComSetupFrm(const TPortSettings& current, std::vector<std::string> portNames,
                 QWidget* parent = nullptr, TSameDevice sameDevice = {});

    // current with the six fields put over it: the port field's entry (empty when none is
    // selected), the rate, data bits, stop bits, parity and the flow control ("Custom" keeps
    // the flags). An entry selected for naming the port's device keeps the port's own
    // spelling while it stays selected, so that a stable name (a /dev/serial/by-id/ link)
    // stays as the operator wrote it.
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

    int SameDeviceIndex() const;

    TPortSettings current_;
    std::vector<std::string> portNames_;
    TSameDevice sameDevice_;
    int spelledOtherwise_ = -1;  // the entry selected for the port's device, or -1
};

}  // namespace ortavo
