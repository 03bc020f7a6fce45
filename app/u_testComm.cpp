#include "app/u_testComm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>

#include "app/Application.h"
#include "link/DeviceQueries.h"
#include "config/setup/FormLook.h"
#include "app/Label.h"
#include "app/LiveLockWait.h"
#include "app/NumLab.h"
#include "registry/PortListing.h"
#include "app/PortRow.h"
#include "config/PortSettings.h"
#include "config/setup/PortSetup.h"
#include "config/SettingsPath.h"
#include "config/setup/WindowPlacement.h"

namespace ortavo {

TfrmHW* frmHW = nullptr;

namespace {

const char* const kCaption = "Check Ortavo communication v.2.0";
constexpr int kClientWidth = 300;
constexpr int kClientHeight = 249;

// The battery readout as the window has always set it up: caption and unit in black on the
// button face, a two-decimal value in a 35-pixel sunken field from x = 80.
TNumLabSettings VoltReadoutSettings(const QPalette& colours) {
    TNumLabSettings settings;
    settings.leftSpace = 80;
    settings.labelWidth = 35;
    settings.leftText = QStringLiteral("Battery voltage:");
    settings.rightText = QStringLiteral("Volt");
    settings.precision = 2;
    settings.overflowIndicator = QStringLiteral("*********");
    settings.outBackground = colours.color(QPalette::Button);
    settings.outText = Qt::black;
    settings.labBackground = colours.color(QPalette::Button);
    settings.labText = Qt::black;
    return settings;
}

// The wait cursor over the window while a query holds the main thread: the window can neither
// repaint nor take input until the reply has come or its wait (1 s, 3 s with bytes still
// owed) has run out. Put back as the handler ends, by return or by exception; a failure
// leaves the handler before TApplication::Dispatch shows it, so the error box has the normal
// cursor.
class TWaitCursor {
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace

TfrmHW::TfrmHW(THandOver& handOver, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      ComPort(handOver) {
    SetUpWindow();
    SetUpControls();
    SetUpKeyboard();

    ComDataPacket.SetComPort(&ComPort);
    ComDataPacket.OnPacket = [this](TComDataPacket* Sender, const std::string& Str) {
        ComDataPacketPacket(Sender, Str);
    };
    // Such a failure reaches no box and leaves the label as it is: its trace says why.
    ComPort.OnEventThreadFailure = [](const std::exception_ptr& failure) {
        TApplication::TraceKeptFailure(failure);
    };
}

TfrmHW::~TfrmHW() {
    if (frmHW == this)
        frmHW = nullptr;
}

void TfrmHW::SetUpWindow() {
    setObjectName(QStringLiteral("frmHW"));
    setWindowTitle(QString::fromLatin1(kCaption));
    setFixedSize(kClientWidth, kClientHeight);

    ApplyFormLook(*this);
}

QPushButton* TfrmHW::AddButton(const char* name, const char* caption, const QRect& place,
                               void (TfrmHW::*handler)()) {
    auto* button = new QPushButton(QString::fromLatin1(caption), this);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(place);
    // Enter presses the focused button, as in a dialog.
    button->setAutoDefault(true);
    connect(button, &QPushButton::clicked, this,
            [this, handler] { TApplication::Dispatch([this, handler] { (this->*handler)(); }); });
    return button;
}

void TfrmHW::SetUpControls() {
    lbCOMs = new QListWidget(this);
    lbCOMs->setObjectName(QStringLiteral("lbCOMs"));
    lbCOMs->setGeometry(8, 8, 282, 83);
    lbCOMs->setSelectionMode(QAbstractItemView::SingleSelection);
    lbCOMs->setSortingEnabled(false);
    lbCOMs->setWordWrap(false);
    lbCOMs->setUniformItemSizes(true);
    lbCOMs->setTextElideMode(Qt::ElideNone);
    lbCOMs->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lbCOMs->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    btnFindCOMs = AddButton("btnFindCOMs", "Find COM-ports", QRect(8, 98, 121, 24),
                            &TfrmHW::btnFindCOMsClick);
    btnConfigCOM = AddButton("btnConfigCOM", "Configure COM-port", QRect(168, 97, 121, 24),
                             &TfrmHW::btnConfigCOMClick);
    btnGetBattery = AddButton("btnGetBattery", "Get battery voltage", QRect(8, 129, 121, 24),
                              &TfrmHW::btnGetBatteryClick);

    numVolt = new TNumLab(VoltReadoutSettings(palette()), this);
    numVolt->setObjectName(QStringLiteral("numVolt"));
    numVolt->setGeometry(141, 129, 153, 21);

    btnGetFW =
        AddButton("btnGetFW", "Get FW version", QRect(8, 161, 121, 24), &TfrmHW::btnGetFWClick);

    lblFWversion = new TLabel(this);
    lblFWversion->setObjectName(QStringLiteral("lblFWversion"));
    lblFWversion->setGeometry(143, 165, 0, 13);
    lblFWversion->SetCaption(QStringLiteral("lblFWversion"));

    Button1 = AddButton("Button1", "Close COM-port", QRect(8, 191, 121, 24), &TfrmHW::Button1Click);
    btnExit = AddButton("btnExit", "&Exit", QRect(8, 219, 281, 24), &TfrmHW::btnExitClick);
}

void TfrmHW::SetUpKeyboard() {
    QWidget* const order[] = {btnConfigCOM, btnExit, btnGetBattery, btnGetFW,
                              btnFindCOMs,  lbCOMs,  Button1};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    for (QPushButton* button :
         {btnConfigCOM, btnExit, btnGetBattery, btnGetFW, btnFindCOMs, Button1})
        button->installEventFilter(this);
    btnConfigCOM->setFocus();
}

bool TfrmHW::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && qobject_cast<QPushButton*>(watched) != nullptr)
        return HandleButtonKey(static_cast<QKeyEvent*>(event));
    return QWidget::eventFilter(watched, event);
}

bool TfrmHW::HandleButtonKey(QKeyEvent* event) {
    const Qt::KeyboardModifiers commandKeys =
        Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier;
    if (event->modifiers() & commandKeys)
        return false;
    switch (event->key()) {
        case Qt::Key_Right:
        case Qt::Key_Down: focusNextPrevChild(true); return true;
        case Qt::Key_Left:
        case Qt::Key_Up: focusNextPrevChild(false); return true;
        case Qt::Key_E:
            // The list box keeps its letters for its own search, so only buttons do this.
            btnExit->click();
            return true;
        default: return false;
    }
}

void TfrmHW::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the program's own show, not the window system's restore of a shown window.
    if (event->spontaneous())
        return;
    TApplication::Dispatch([this] { FormShow(); });
    PlaceCentred();
}

void TfrmHW::PlaceCentred() {
    TWindowCentring::Place(*this, TCentringArea::Desktop);
}

// How a run ends. Every way out leaves TApplication::Run, which destroys the window (and with
// it the port, closing it if it is still open) while the hand-over can still run jobs, and then
// returns the loop's exit code. Nothing asks for confirmation and nothing can refuse the end.
// - "&Exit" (btnExitClick) closes the port itself and ends the loop with exit(). It does not
//   close the window first, so FormClose does not run; quit() would close it and run FormClose.
// - The close button, Alt+F4 or the window manager (closeEvent) run FormClose, which closes
//   the port; the close is accepted and, this being the main window, the loop ends.
// - An end signal (Ctrl+C, SIGTERM, SIGHUP; TApplication::Run) ends the loop with exit(128 +
//   its number), from a message box or the setup dialog too; the window's destruction then
//   closes the port.
// - QCoreApplication::quit() from elsewhere: Qt closes the windows first, so it takes the close
//   path. The last other window closing ends nothing (TApplication turns quitOnLastWindowClosed
//   off): only the main window's close ends the run.
void TfrmHW::closeEvent(QCloseEvent* event) {
    TApplication::Dispatch([this] { FormClose(); });
    event->accept();
    const TApplication* app = TApplication::Instance();
    if (app != nullptr && app->MainForm() == this)
        QCoreApplication::exit(0);
}

void TfrmHW::FormClose() {
    ComPort.SetConnected(false);
}

// The window is not on the screen until its show is over: a load that meets another
// program's lock (or a store's rename) tries once here and waits only once the window is up,
// live and taking no input, so that nothing runs on the window's defaults meanwhile.
void TfrmHW::FormShow() {
    lblFWversion->SetCaption(QString());
    SettingsLoad = LoadPortSettings(ComPort, SettingsFilePath(), {std::chrono::milliseconds(0)});
    const TFileReadOutcome outcome = SettingsLoad.File.Outcome;
    if (outcome == TFileReadOutcome::Locked || outcome == TFileReadOutcome::Replaced)
        QTimer::singleShot(0, this,
                           [this] { TApplication::Dispatch([this] { LoadSettingsLive(); }); });
}

void TfrmHW::LoadSettingsLive() {
    TLiveLockWait live(*this);
    SettingsLoad = LoadPortSettings(ComPort, SettingsFilePath(), live.Wait(SettingsLockWait));
}

void TfrmHW::Battery() {
    numVolt->SetValue(QueryBatteryVoltage(ComPort));
}

void TfrmHW::FW() {
    lblFWversion->SetCaption(QString());
    lblFWversion->setVisible(true);
    SendFirmwareQuery(ComPort, ComDataPacket);
}

void TfrmHW::ComDataPacketPacket(TComDataPacket*, const std::string& Str) {
    // The device's text is 8-bit, one character per byte.
    lblFWversion->SetCaption(QString::fromLatin1(Str.data(), static_cast<qsizetype>(Str.size())));
}

void TfrmHW::btnConfigCOMClick() {
    // Stored whether the operator chose OK or Cancel; a choice that failed to apply raises
    // out of the dialog, and then nothing is stored.
    ShowPortSetup(ComPort, RegistrySource);
    // After a load that could not read the file, only what the operator changed is written.
    // A wait given up by the window's close writes nothing and tells nothing.
    TLiveLockWait live(*this);
    StorePortSettings(ComPort, SettingsFilePath(), SettingsLoad, live.Wait(SettingsLockWait));
}

void TfrmHW::btnExitClick() {
    ComPort.SetConnected(false);
    QCoreApplication::exit(0);  // not quit(): see closeEvent
}

void TfrmHW::btnGetBatteryClick() {
    const TWaitCursor waiting;
    ComPort.SetConnected(true);
    Battery();
}

void TfrmHW::btnGetFWClick() {
    // The reply comes later through the hand-over; what holds the window is the wait for
    // bytes owed to a battery query and the pause before the command.
    const TWaitCursor waiting;
    ComPort.SetConnected(true);
    FW();
}

void TfrmHW::btnFindCOMsClick() {
    FindComPorts();
}

void TfrmHW::Button1Click() {
    ComPort.SetConnected(false);
}

void TfrmHW::FindComPorts() {
    // Built in full before the list is touched, so that a failing value leaves it as it was.
    const std::vector<std::string> items = PortListItems(RegistrySource());
    lbCOMs->clear();
    for (const std::string& item : items)
        lbCOMs->addItem(QString::fromLocal8Bit(item.data(), static_cast<qsizetype>(item.size())));
    FitPortRows();
}

// The width a row's text has: the list's inside, less the scroll bar when the rows need one,
// less the margins the style keeps at both ends of an item's text.
int TfrmHW::PortRowTextWidth() const {
    int width = lbCOMs->width() - 2 * lbCOMs->frameWidth();
    const int inside = lbCOMs->height() - 2 * lbCOMs->frameWidth();
    if (lbCOMs->count() > 0 && lbCOMs->count() * lbCOMs->sizeHintForRow(0) > inside)
        width -= lbCOMs->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, lbCOMs);
    const int margin = lbCOMs->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, lbCOMs);
    return width - 2 * (margin + 1);
}

void TfrmHW::FitPortRows() {
    const QFontMetrics metrics(lbCOMs->font());
    const int width = PortRowTextWidth();
    for (int row = 0; row < lbCOMs->count(); ++row) {
        QListWidgetItem* item = lbCOMs->item(row);
        const TPortRow fitted = FittedPortRow(item->text(), metrics, width);
        item->setText(fitted.text);
        item->setToolTip(fitted.toolTip);
    }
}

}  // namespace ortavo
