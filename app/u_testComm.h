#pragma once
// The main window: the port, the framer, the two readouts, and a button for each command.

#include <string>

#include <QWidget>

#include "link/ComDataPacket.h"
#include "link/ComPort.h"
#include "inifile/LockWait.h"
#include "config/PortSettings.h"
#include "registry/SystemRegistry.h"

class QKeyEvent;
class QListWidget;
class QPushButton;

namespace ortavo {

class TLabel;
class TNumLab;
class THandOver;

class TfrmHW : public QWidget {
    Q_OBJECT

public:
    explicit TfrmHW(THandOver& handOver, QWidget* parent = nullptr);
    ~TfrmHW() override;

    TComPort ComPort;
    TNumLab* numVolt;
    TLabel* lblFWversion;
    TComDataPacket ComDataPacket;
    QPushButton* btnConfigCOM;
    QPushButton* btnExit;
    QPushButton* btnGetBattery;
    QPushButton* btnGetFW;
    QPushButton* btnFindCOMs;
    QListWidget* lbCOMs;
    QPushButton* Button1;
    // Where "Find COM-ports" and the setup dialog read the registered ports.
    TRegistrySource RegistrySource = OpenSystemRegistry;
    // What the load found of the settings file, which decides what the stores may write.
    TSettingsLoad SettingsLoad;
    // How long a load or store waits for another program's lock of the settings file.
    std::chrono::milliseconds SettingsLockWait = kSettingsLockWait;

    void FormClose();
    void FormShow();
    void Battery();
    void FW();
    void ComDataPacketPacket(TComDataPacket* Sender, const std::string& Str);
    void btnConfigCOMClick();
    void btnExitClick();
    void btnGetBatteryClick();
    void btnGetFWClick();
    void btnFindCOMsClick();
    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadSettingsLive();
    void FindComPorts();
    void FitPortRows();
    int PortRowTextWidth() const;

    void SetUpWindow();
    void SetUpControls();
    void SetUpKeyboard();
    QPushButton* AddButton(const char* name, const char* caption, const QRect& place,
                           void (TfrmHW::*handler)());
    bool HandleButtonKey(QKeyEvent* event);
    void PlaceCentred();
};

// The one main window of the run, created by the entry.
extern TfrmHW* frmHW;

}  // namespace ortavo
