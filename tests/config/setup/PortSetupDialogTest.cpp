// The "Setup" dialog through ShowPortSetup: its look, its keyboard, what it shows when it
// opens and what OK and Cancel do to a port on the simulated device. The same cases run on
// the Windows build under Wine, apart from those that read a pseudo-terminal behind the
// port's back, which only Linux lets a test do.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <QPushButton>
#include <QTest>

#include "app/Application.h"
#include "config/setup/ComComboBox.h"
#include "link/ComDataPacket.h"
#include "link/ComPort.h"
#include "config/setup/ComSetupFrm.h"
#include "link/EComPort.h"
#include "tests/support/registry/MemoryRegistry.h"
#include "config/setup/PortSetup.h"
#include "tests/support/gui/SetupDialogDriver.h"
#include "tests/support/device/TestDevice.h"
#include "config/ValueTexts.h"

#ifndef _WIN32
#include "tests/support/device/posix/LineReadback.h"
#include "config/setup/posix/SameDeviceIn.h"
#include "tests/support/TempFolder.h"
#include "tests/support/registry/TestPty.h"
#endif

using namespace ortavo;
using namespace ortavo::test;

namespace {

// Reads the entries in list order from the closed combo box, so no test has to open the list for
// them.
QStringList Entries(const QComboBox* combo) {
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i)
        entries << combo->itemText(i);
    return entries;
}

// Gives a value table the type that Entries returns, so the two compare in one step. The size is
// passed along because a string_view need not end in a zero.
QStringList Texts(std::span<const std::string_view> texts) {
    QStringList list;
    for (const std::string_view text : texts)
        list << QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    return list;
}

// Null while no window of the program has the focus, so the tests wait with QTRY_COMPARE for the
// first focus before they send a key.
QWidget* Focused() {
    return QApplication::focusWidget();
}

// Looks up the focused widget anew for each key: after a Tab, the next key goes to the widget that
// the Tab led to.
void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(Focused(), static_cast<Qt::Key>(key), modifiers);
}

}  // namespace

// QtTest runs the private slots in the order of their declaration. A slot whose name ends in _data
// fills the table for the slot of the same name, which then runs once for each row. init and
// cleanup enclose each such run, so no port, device or port list carries over to the next one.
class PortSetupDialogTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void looksAsDrawn();
    void controlsAtTheirPlaces_data();
    void controlsAtTheirPlaces();
    void listsHoldTheValueTexts();
    void tabWalksTheListsThenTheButtons();
    void arrowsTypingAndAltDownWorkOnAClosedList();
    void enterInAClosedListPressesOkAndEscDoesNothing();

    void opensWithThePortsValuesIgnoringCase();
    void unknownPortOpensEmptyAndOkSetsAnEmptyName();
    void portListIsSortedAsText();
    void portFieldShowsShortNamesAndItsListWidensForLongerOnes_data();
    void portFieldShowsShortNamesAndItsListWidensForLongerOnes();
    void customFlowControlIsKept();
    void cancelAndCloseBoxApplyNothing();

    void closedPortIsOnlyRenamed();
    void failedReopenLeavesThePortClosedAndRaises();
    void handOversRunWhileTheDialogIsOpen();
#ifndef _WIN32
    // These read the line back through a second descriptor of the device's pseudo-terminal,
    // count the port's closes of it, or give it other names by symbolic links: none of that
    // reaches through a COM port of Wine.
    void okOnAnOpenPortWithoutChangesResendsTheLineWithoutReopening();
    void renamingAnOpenPortReopensIt();
    void portSpelledOtherwiseOpensOnItsDevicesEntry_data();
    void portSpelledOtherwiseOpensOnItsDevicesEntry();
    void customBaudRunsAtTheCustomRate();
    void lineParametersReachTheDevice();
#endif

private:
    // Blocks in the dialog's modal loop until the dialog closes. What a test does inside the
    // dialog must therefore be handed to OnSetupDialog before this call. The port list comes from
    // registry_ as it stands at the time of the call.
    void ShowSetup() { ShowPortSetup(*port_, registry_.Source()); }

    std::unique_ptr<TTestDevice> device_;
    std::unique_ptr<TComPort> port_;
    TMemoryRegistry registry_;
};

// Makes a closed port with its default settings. Its default name is not in the list registered
// here, so a test that needs a selected port entry sets the name or registers another list.
void PortSetupDialogTest::init() {
    device_ = std::make_unique<TTestDevice>();
    port_ = std::make_unique<TComPort>(TApplication::Instance()->HandOver());
    registry_ = TMemoryRegistry();
    registry_.SetSerialComm({String("\\Device\\Serial2", "COM3"),
                             String("\\Device\\Serial3", "COM4"),
                             String("virtual port sim", device_->PortName())});
}

void PortSetupDialogTest::cleanup() {
    // The port goes before the device because some tests end with it still connected to the
    // device's terminal.
    port_.reset();
    device_.reset();
}

// The visible part of an entry in the closed field and in the open list.
int FieldTextRoom(const QComboBox& combo) {
    // Fills the style option by hand, because the combo box's own method for it is protected. The
    // style then returns the rectangle left for the text, without the frame and the arrow, and its
    // width is comparable with a text's advance in pixels.
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    option.editable = false;
    return combo.style()
        ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo)
        .width();
}

// --- Look ----------------------------------------------------------------------------------

void PortSetupDialogTest::looksAsDrawn() {
    // A failing check in here leaves only the lambda, not the test function: QtTest records the
    // failure, and ShowSetup still runs to its end.
    OnSetupDialog([](TComSetupFrm& d) {
        QCOMPARE(d.windowTitle(), QStringLiteral("Setup"));
        QCOMPARE(d.size(), QSize(231, 216));
        // Equal minimum and maximum sizes keep the user from resizing the window.
        QCOMPARE(d.minimumSize(), QSize(231, 216));
        QCOMPARE(d.maximumSize(), QSize(231, 216));
        QVERIFY(d.isModal());
        const Qt::WindowFlags flags = d.windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
        // family() returns the name that was asked for, not the font that the host found for it,
        // so this holds where the font is not installed.
        QCOMPARE(d.font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(d.font().pixelSize(), 11);
        QCOMPARE(d.palette().color(QPalette::Window), d.palette().color(QPalette::Button));
        QVERIFY(d.autoFillBackground());

        const QRect screen = d.screen()->geometry();
        // The halving drops the lowest bit, so centres such as 960 and 961 compare as equal: both
        // give 480.
        QCOMPARE(d.frameGeometry().center().x() / 2, screen.center().x() / 2);
        QCOMPARE(d.frameGeometry().center().y() / 2, screen.center().y() / 2);

        QCOMPARE(d.GroupBox1->title(), QStringLiteral(" Settings "));
        QVERIFY(d.Button1->isDefault());
        QVERIFY(!d.Button2->isDefault());
        // findChildren searches the whole tree below the dialog, so it reaches the lists inside
        // the group box.
        for (const QComboBox* combo : d.findChildren<TComComboBox*>())
            QVERIFY(!combo->isEditable());
    });
    ShowSetup();
}

// Positions are relative to the parent widget: those of the labels and lists count from the group
// box, that of the group box from the dialog. The group box ends at 8 + 217 = 225, the same x as
// the right edge of Button2, 150 + 75.
void PortSetupDialogTest::controlsAtTheirPlaces_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("place");  // width 0: as wide as the caption
    QTest::newRow("GroupBox1") << "GroupBox1"
                               << " Settings " << QRect(8, 8, 217, 169);
    QTest::newRow("Label1") << "Label1"
                            << "Port" << QRect(8, 24, 0, 13);
    QTest::newRow("Label2") << "Label2"
                            << "Baud rate" << QRect(8, 48, 0, 13);
    QTest::newRow("Label3") << "Label3"
                            << "Data bits" << QRect(8, 72, 0, 13);
    QTest::newRow("Label4") << "Label4"
                            << "Stop bits" << QRect(8, 96, 0, 13);
    QTest::newRow("Label5") << "Label5"
                            << "Parity" << QRect(8, 120, 0, 13);
    QTest::newRow("Label6") << "Label6"
                            << "Flow control" << QRect(8, 144, 0, 13);
    // The lists are 24 pixels apart: Combo1 is at y = 16 and Combo6 at 16 + 24 * 5 = 136. Each
    // label's top is 8 pixels below that of its list. The lists have no caption, so that column
    // stays empty for them.
    for (int i = 1; i <= 6; ++i)
        QTest::newRow(qPrintable(QStringLiteral("Combo%1").arg(i)))
            << QStringLiteral("Combo%1").arg(i) << QString()
            << QRect(80, 16 + 24 * (i - 1), 129, 21);
    QTest::newRow("Button1") << "Button1"
                             << "OK" << QRect(70, 184, 75, 25);
    QTest::newRow("Button2") << "Button2"
                             << "Cancel" << QRect(150, 184, 75, 25);
}

void PortSetupDialogTest::controlsAtTheirPlaces() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QRect, place);
    OnSetupDialog([&](TComSetupFrm& d) {
        // Finds the control by its object name, which therefore has to equal the name in the
        // table.
        QWidget* control = d.findChild<QWidget*>(name);
        QVERIFY(control != nullptr);
        QRect expected = place;
        if (auto* label = qobject_cast<QLabel*>(control)) {
            QCOMPARE(label->text(), caption);
            QCOMPARE(control->parentWidget(), d.GroupBox1);
            // The label's width depends on the font that the host supplies, so it is measured here
            // and not written into the table.
            expected.setWidth(QFontMetrics(d.font()).horizontalAdvance(caption));
        } else if (auto* button = qobject_cast<QPushButton*>(control)) {
            QCOMPARE(button->text(), caption);
        } else if (qobject_cast<QComboBox*>(control) != nullptr) {
            QCOMPARE(control->parentWidget(), d.GroupBox1);
        }
        // The group box goes through none of the branches above: only its place is checked here,
        // its title in looksAsDrawn.
        QCOMPARE(control->geometry(), expected);
    });
    ShowSetup();
}

void PortSetupDialogTest::listsHoldTheValueTexts() {
    OnSetupDialog([this](TComSetupFrm& d) {
        // The device's name is known only at run time, so sorting finds its place among the fixed
        // names.
        QStringList ports{QString::fromStdString(device_->PortName()), "COM3", "COM4"};
        ports.sort();
        QCOMPARE(Entries(d.Combo1), ports);
        QCOMPARE(Entries(d.Combo2), Texts(BaudRateTexts()));
        QCOMPARE(Entries(d.Combo2).first(), QStringLiteral("Custom"));
        QCOMPARE(Entries(d.Combo2).last(), QStringLiteral("256000"));
        QCOMPARE(Entries(d.Combo3), (QStringList{"5", "6", "7", "8"}));
        QCOMPARE(Entries(d.Combo4), (QStringList{"1", "1.5", "2"}));
        QCOMPARE(Entries(d.Combo5), (QStringList{"None", "Odd", "Even", "Mark", "Space"}));
        QCOMPARE(Entries(d.Combo6), (QStringList{"Hardware", "Software", "None", "Custom"}));
    });
    ShowSetup();
}

// --- Keyboard ------------------------------------------------------------------------------

void PortSetupDialogTest::tabWalksTheListsThenTheButtons() {
    OnSetupDialog([](TComSetupFrm& d) {
        // The focus comes only after the window has become active, so this waits for it. The cast
        // gives both sides the same type, which the comparing macros require.
        QTRY_COMPARE(Focused(), static_cast<QWidget*>(d.Combo1));
        // Ends with Combo1 again: Tab on the last button wraps round to the first list.
        const QList<QWidget*> order = {d.Combo2, d.Combo3,  d.Combo4,  d.Combo5,
                                       d.Combo6, d.Button1, d.Button2, d.Combo1};
        for (QWidget* next : order) {
            Key(Qt::Key_Tab);
            QCOMPARE(Focused(), next);
        }
        // The focus is on Combo1 now, so going backwards must wrap to the last button.
        Key(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(Focused(), static_cast<QWidget*>(d.Button2));
    });
    ShowSetup();
}

void PortSetupDialogTest::arrowsTypingAndAltDownWorkOnAClosedList() {
    OnSetupDialog([](TComSetupFrm& d) {
        d.Combo2->setFocus();
        QTRY_COMPARE(Focused(), static_cast<QWidget*>(d.Combo2));
        // The new port's rate is the third from the end of the list, which leaves two steps down
        // to the last entry.
        QCOMPARE(d.Combo2->currentText(), QStringLiteral("115200"));
        Key(Qt::Key_Down);
        QCOMPARE(d.Combo2->currentText(), QStringLiteral("128000"));
        Key(Qt::Key_Right);
        QCOMPARE(d.Combo2->currentText(), QStringLiteral("256000"));
        // On the last entry the key changes nothing: the selection does not wrap round to
        // "Custom".
        Key(Qt::Key_Right);
        QCOMPARE(d.Combo2->currentText(), QStringLiteral("256000"));
        // One step each, back from "256000" over "128000" to "115200": Up and Left do the same.
        Key(Qt::Key_Up);
        Key(Qt::Key_Left);
        QCOMPARE(d.Combo2->currentText(), QStringLiteral("115200"));

        // The first entry that starts with what was typed.
        QTest::keyClicks(Focused(), QStringLiteral("96"));
        // The second key extends the first one's search. Had it begun a new search, "6" would have
        // picked "600".
        QCOMPARE(d.Combo2->currentText(), QStringLiteral("9600"));
        d.Combo5->setFocus();
        // A small letter finds "Space", the only parity text that starts with an S, and the next
        // check but one shows that typing leaves the list closed.
        QTest::keyClicks(Focused(), QStringLiteral("s"));
        QCOMPARE(d.Combo5->currentText(), QStringLiteral("Space"));
        QVERIFY(!d.Combo5->view()->isVisible());

        // With Alt, Down opens the list, where without it Down moves the selection. Opening may
        // take a few events, hence the waiting check.
        Key(Qt::Key_Down, Qt::AltModifier);
        QTRY_VERIFY(d.Combo5->view()->isVisible());
        d.Combo5->hidePopup();
        d.Button2->click();
    });
    ShowSetup();
    // Moving and typing picked only: Cancel left the port as it was.
    QCOMPARE(port_->BaudRate(), TBaudRate::br115200);
    QCOMPARE(port_->Parity().Bits, TParityBits::prNone);
}

void PortSetupDialogTest::enterInAClosedListPressesOkAndEscDoesNothing() {
    // Filled in the dialog but checked after ShowSetup: a failing check inside the lambda would
    // leave it before Return was sent.
    bool stillOpenAfterEsc = false;
    OnSetupDialog([&stillOpenAfterEsc](TComSetupFrm& d) {
        d.Combo3->setFocus();
        QTRY_COMPARE(Focused(), static_cast<QWidget*>(d.Combo3));
        // One step up from the new port's "8" picks "7". This is the change by which the last
        // check knows that Return pressed OK.
        Key(Qt::Key_Up);
        Key(Qt::Key_Escape);
        // Lets a close that Esc might have queued take effect before the visibility is read.
        QApplication::processEvents();
        stillOpenAfterEsc = d.isVisible();
        Key(Qt::Key_Return);
    });
    ShowSetup();
    QVERIFY(stillOpenAfterEsc);
    QCOMPARE(port_->DataBits(), TDataBits::dbSeven);
}

// --- Opening and picking -------------------------------------------------------------------

void PortSetupDialogTest::opensWithThePortsValuesIgnoringCase() {
    // Spelled in small letters on purpose: the registered name is "COM3", and the field must find
    // it all the same.
    port_->SetPort("com3");
    port_->SetBaudRate(TBaudRate::br9600);
    port_->SetDataBits(TDataBits::dbSeven);
    port_->SetStopBits(TStopBits::sbOne5StopBits);
    port_->SetParityBits(TParityBits::prMark);
    port_->SetFlowControlKind(TFlowControl::fcHardware);
    OnSetupDialog([](TComSetupFrm& d) {
        QCOMPARE(d.Combo1->currentText(), QStringLiteral("COM3"));
        QCOMPARE(d.Combo2->currentText(), QStringLiteral("9600"));
        QCOMPARE(d.Combo3->currentText(), QStringLiteral("7"));
        QCOMPARE(d.Combo4->currentText(), QStringLiteral("1.5"));
        QCOMPARE(d.Combo5->currentText(), QStringLiteral("Mark"));
        QCOMPARE(d.Combo6->currentText(), QStringLiteral("Hardware"));
        d.Button1->click();
    });
    ShowSetup();
    // The list's spelling: the port is closed, so only the name changes.
    QCOMPARE(port_->Port(), std::string("COM3"));
    QVERIFY(!port_->Connected());
    // The kind survives being shown as a text and read back by OK.
    QCOMPARE(port_->FlowControlKind(), TFlowControl::fcHardware);
}

void PortSetupDialogTest::unknownPortOpensEmptyAndOkSetsAnEmptyName() {
    // Neither entry is the port's name, so nothing is selected. OK then stores the empty text of
    // the field as the name.
    registry_.SetSerialComm({String("a", "COM3"), String("b", "COM4")});
    OnSetupDialog([](TComSetupFrm& d) {
        QCOMPARE(d.Combo1->currentIndex(), -1);
        QCOMPARE(d.Combo1->currentText(), QString());
        d.Button1->click();
    });
    ShowSetup();
    QCOMPARE(port_->Port(), std::string());

    // No registered port at all: the same.
    registry_ = TMemoryRegistry();
    // A new, closed port bears the window's default name; it is never opened here.
    port_ = std::make_unique<TComPort>(TApplication::Instance()->HandOver());
    QVERIFY(!port_->Connected());
    OnSetupDialog([](TComSetupFrm& d) {
        QCOMPARE(d.Combo1->count(), 0);
        // Sent straight to the list, without waiting for the focus. With no entries there is
        // nothing to move to, so the index stays at -1.
        QTest::keyClick(d.Combo1, Qt::Key_Down);
        QCOMPARE(d.Combo1->currentIndex(), -1);
        d.Button1->click();
    });
    ShowSetup();
    QCOMPARE(port_->Port(), std::string());
}

void PortSetupDialogTest::portListIsSortedAsText() {
    // Compared as text, "COM10" comes before "COM2", because "1" is less than "2" at the fourth
    // character. The field shows "COM1" because that is a new port's default name.
    registry_.SetSerialComm({String("a", "COM2"), String("b", "COM10"), String("c", "COM1")});
    OnSetupDialog([](TComSetupFrm& d) {
        QCOMPARE(Entries(d.Combo1), (QStringList{"COM1", "COM10", "COM2"}));
        QCOMPARE(d.Combo1->currentText(), QStringLiteral("COM1"));
    });
    ShowSetup();
}

// The names "Find COM-ports" gives the ports of these hosts fit the closed field; a longer
// one, written out by hand as a path, shows whole in the open list, which grows for it. In
// Linux's style and in Windows' (whose list Qt would keep as narrow as the field).
void PortSetupDialogTest::portFieldShowsShortNamesAndItsListWidensForLongerOnes_data() {
    QTest::addColumn<QString>("style");
    QTest::newRow("Fusion") << QStringLiteral("Fusion");
    QTest::newRow("Windows") << QStringLiteral("Windows");
}

void PortSetupDialogTest::portFieldShowsShortNamesAndItsListWidensForLongerOnes() {
    QFETCH(QString, style);
    // setStyle does not take ownership, so the style has to outlive the dialogs that use it.
    // Declared outside the loop, it lasts until both showings are over. For a name it does not
    // know, the factory returns null.
    const std::unique_ptr<QStyle> look(QStyleFactory::create(style));
    QVERIFY(look != nullptr);
    const std::string byId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A601ABCD-if00-port0";
    registry_.SetSerialComm({String("a", "ttyS0"), String("b", "ttyUSB10"),
                             String("c", "ttyACM0"), String("d", "ortavo-sim-4194303")});
    // The first round has short names only and expects a list as wide as the field; the second
    // adds the long path and expects a wider one.
    for (const bool withLong : {false, true}) {
        if (withLong)
            registry_.SetSerialComm({String("a", "ttyS0"), String("d", "ortavo-sim-4194303"),
                                     String("e", byId)});
        OnSetupDialog([withLong, &byId, &look](TComSetupFrm& d) {
            // Set before the list opens, so that the list is laid out in the style under test.
            d.Combo1->setStyle(look.get());
            const QFontMetrics metrics(d.Combo1->font());
            for (const QString& entry : Entries(d.Combo1)) {
                // The long path is exempt: it need not fit the closed field, only the open list.
                if (entry != QString::fromStdString(byId))
                    QVERIFY2(metrics.horizontalAdvance(entry) <= FieldTextRoom(*d.Combo1),
                             qPrintable(entry));
            }
            d.Combo1->showPopup();
            QAbstractItemView* const list = d.Combo1->view();
            QTRY_VERIFY(list->isVisible());
            // The width of the widest entry. A viewport at least this wide shows each entry uncut.
            const int widest = list->sizeHintForColumn(0);
            QVERIFY(list->viewport()->width() >= widest);
            if (withLong)
                QVERIFY(list->window()->width() > d.Combo1->width());
            else
                QCOMPARE(list->window()->width(), d.Combo1->width());
            // The left edges stay aligned, so a wider list grows to the right only.
            QVERIFY(list->window()->geometry().left() ==
                    d.Combo1->mapToGlobal(QPoint(0, 0)).x());
            d.Combo1->hidePopup();
            d.Button2->click();
        });
        ShowSetup();
    }
}

void PortSetupDialogTest::customFlowControlIsKept() {
    // Changes single members of the flow control, and the mix fits none of the named kinds:
    // XON/XOFF is on for input but off for output. The dialog can show it only as "Custom".
    port_->SetControlRTS(TRTSFlowControl::rtsToggle);
    port_->SetXonXoffIn(true);
    const TComFlowControl before = port_->FlowControl();
    OnSetupDialog([](TComSetupFrm& d) {
        QCOMPARE(d.Combo6->currentText(), QStringLiteral("Custom"));
        d.Button1->click();
    });
    ShowSetup();
    // OK with "Custom" still selected must leave the members alone; otherwise the mix set above
    // would be lost.
    QCOMPARE(port_->FlowControl().ControlRTS, before.ControlRTS);
    QCOMPARE(port_->FlowControl().XonXoffIn, true);
    QCOMPARE(port_->FlowControl().XonXoffOut, false);
}

void PortSetupDialogTest::cancelAndCloseBoxApplyNothing() {
    // A copy of the settings taken before the first showing; after both ways of closing, the port
    // must still equal it.
    const TPortSettings before = TPortSettings::Of(*port_);
    for (const bool byCloseBox : {false, true}) {
        OnSetupDialog([byCloseBox](TComSetupFrm& d) {
            Pick(d.Combo1, QStringLiteral("COM4"));
            Pick(d.Combo2, QStringLiteral("300"));
            Pick(d.Combo5, QStringLiteral("Odd"));
            Pick(d.Combo6, QStringLiteral("Software"));
            if (byCloseBox)
                d.close();
            else
                d.Button2->click();
        });
        ShowSetup();
        // Checked within the loop, so a failure of Cancel shows before the close box is tried.
        QVERIFY(TPortSettings::Of(*port_) == before);
    }
    // The next showing starts from the port again, not from the forgotten picks.
    OnSetupDialog(
        [](TComSetupFrm& d) { QCOMPARE(d.Combo2->currentText(), QStringLiteral("115200")); });
    ShowSetup();
}

// --- OK on the simulated device ------------------------------------------------------------

void PortSetupDialogTest::closedPortIsOnlyRenamed() {
    OnSetupDialog([this](TComSetupFrm& d) {
        // The new port is not on this entry, so the pick changes the name, and the name alone is
        // what OK applies here.
        Pick(d.Combo1, QString::fromStdString(device_->PortName()));
        d.Button1->click();
    });
    ShowSetup();
    QCOMPARE(port_->Port(), device_->PortName());
    QVERIFY(!port_->Connected());
#ifndef _WIN32
    // A count of zero shows that the dialog did not briefly open and close the device either.
    QCOMPARE(device_->Simulator().ClientCloses(), std::size_t{0});
#endif
}

void PortSetupDialogTest::failedReopenLeavesThePortClosedAndRaises() {
    // The only listed port is one that cannot be opened, so the reopening after the rename is
    // bound to fail.
    const std::string missing = device_->MissingPort();
    registry_.SetSerialComm({String("gone", missing)});
    port_->SetPort(device_->PortName());
    // The port has to be open: for a closed one, OK would change the name and try no opening, so
    // nothing would be raised.
    port_->SetConnected(true);
    OnSetupDialog([](TComSetupFrm& d) {
        Pick(d.Combo1, d.Combo1->itemText(0));
        Pick(d.Combo2, QStringLiteral("9600"));
        d.Button1->click();
    });
    try {
        // The exception passes from OK through the modal loop's caller to here. If none comes,
        // QFAIL ends the test.
        ShowSetup();
        QFAIL("no exception");
    } catch (const EComPort& error) {
        QCOMPARE(QString::fromStdString(error.Message()),
                 QStringLiteral("Unable to open com port (Error: 2)"));
    }
    QVERIFY(!port_->Connected());
    // The name was set before the reopening failed, and it is not set back.
    QCOMPARE(port_->Port(), missing);
    // The fields after the port were not applied, and the batch is closed.
    QCOMPARE(port_->BaudRate(), TBaudRate::br115200);
    QCOMPARE(port_->BatchDepth(), 0);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    // The dialog must be gone after the exception. Two searches are needed: findChildren walks
    // only the objects below the application, while a window without a parent appears only among
    // the top-level widgets.
    QVERIFY(qApp->findChildren<TComSetupFrm*>().isEmpty());
    for (QWidget* widget : QApplication::topLevelWidgets())
        QVERIFY(qobject_cast<TComSetupFrm*>(widget) == nullptr);
}

void PortSetupDialogTest::handOversRunWhileTheDialogIsOpen() {
    port_->SetPort(device_->PortName());
    // Holds a plain pointer to the port. As a local it is destroyed at the end of the function,
    // before cleanup deletes the port.
    TComDataPacket framer;
    framer.SetComPort(port_.get());
    framer.SetStopString("\r\n");
    std::vector<std::string> packets;
    // A line reaches the framer only through a hand-over, so its arrival while the dialog is
    // open shows that the modal loop serves them.
    framer.OnPacket = [&packets](TComDataPacket*, const std::string& text) {
        packets.push_back(text);
        // The packet itself closes the dialog, so ShowSetup returns as soon as the line has
        // arrived.
        if (auto* dialog = qobject_cast<TComSetupFrm*>(QApplication::activeModalWidget()))
            dialog->reject();
    };
    port_->SetConnected(true);
    // Keep leaves the dialog open when this step returns, and from then on the packet handler or
    // the timer closes it. The timer is bound to the dialog, so it does not fire once the dialog
    // is destroyed.
    OnSetupDialog(
        [this](TComSetupFrm& d) {
            // Sent only now, with the dialog open, so the line cannot have been served before the
            // modal loop started.
            device_->Inject("V9.9\r\n");
            // Bounds the wait when no hand-over comes.
            QTimer::singleShot(5000, &d, &QDialog::reject);
        },
        LeftOpen::Keep);
    ShowSetup();
    // Exactly one packet, without its stop string: a second one, or none by the time the timer
    // fires, fails here.
    QCOMPARE(packets, std::vector<std::string>{"V9.9"});
    // Closed while the framer and the vector that its handler writes to still exist.
    port_->SetConnected(false);
}

#ifndef _WIN32
// --- Linux only: the pseudo-terminal behind the port -----------------------------------------

void PortSetupDialogTest::okOnAnOpenPortWithoutChangesResendsTheLineWithoutReopening() {
    TLineWatch line(device_->PortName());
    port_->SetPort(device_->PortName());
    port_->SetConnected(true);
    QCOMPARE(line.Read().speed, 115200);
    // Changes the speed behind the port's back. The port still holds 115200, so reading 115200
    // after OK proves that the line settings were sent again.
    line.SetSpeed(300);
    // Taken after the port was opened, so any close added by OK shows as a difference.
    const std::size_t closes = device_->Simulator().ClientCloses();

    OnSetupDialog([](TComSetupFrm& d) {
        QTRY_COMPARE(Focused(), static_cast<QWidget*>(d.Combo1));
        // Return in the closed port list presses OK, and no entry has been changed.
        Key(Qt::Key_Return);
    });
    ShowSetup();
    QVERIFY(port_->Connected());
    QCOMPARE(line.Read().speed, 115200);
    QCOMPARE(device_->Simulator().ClientCloses(), closes);
    QCOMPARE(port_->BatchDepth(), 0);
}

void PortSetupDialogTest::renamingAnOpenPortReopensIt() {
    // Two names for the device's terminal, the second in capitals.
    const TempFolder folder;
    const std::string lower = folder.File("com3");
    const std::string upper = folder.File("COM3");
    std::filesystem::create_symlink(device_->PortName(), lower);
    std::filesystem::create_symlink(device_->PortName(), upper);
    // Only the name in capitals is listed, while the port is about to open under the other one.
    registry_.SetSerialComm({String("virtual port sim", upper)});
    // Matched ignoring case; the list's spelling is a new name, so the port reopens.
    port_->SetPort(lower);
    port_->SetConnected(true);

    OnSetupDialog([&upper](TComSetupFrm& d) {
        QCOMPARE(d.Combo1->currentText(), QString::fromStdString(upper));
        d.Button1->click();
    });
    ShowSetup();
    QCOMPARE(port_->Port(), upper);
    QVERIFY(port_->Connected());
    // The old connection must have been closed. The simulator may notice that a little later, so
    // this waits for up to five seconds.
    QVERIFY(device_->Simulator().WaitForClientCloses(1, std::chrono::seconds(5)));
}

// A settings file may spell a listed port otherwise than the list does: the path of the
// virtual port's link where the list has its name, /dev/ttyUSB0 where it has ttyUSB0, a
// by-id link of the adapter. The field then shows the device's entry, and OK keeps the file's
// spelling unless another entry was picked. In a made-up /dev ({dev}) and virtual ports
// folder ({ports}), whose links lead to pseudo-terminals.
void PortSetupDialogTest::portSpelledOtherwiseOpensOnItsDevicesEntry_data() {
    QTest::addColumn<QString>("port");    // the port's name when the dialog opens
    QTest::addColumn<QString>("pick");    // the port entry picked before OK, or none
    QTest::addColumn<QString>("field");   // the port field's entry when the dialog opens
    QTest::addColumn<QString>("stored");  // the port's name after OK
    // {dev} and {ports} are placeholders: the real folders exist only while the test runs, and
    // inTree puts them in.
    const QString byId = QStringLiteral("{dev}/serial/by-id/usb-FTDI_FT232R_A601ABCD-if00-port0");
    QTest::newRow("registered link by its path")
        << "{ports}/ortavo-sim-7" << "" << "ortavo-sim-7" << "{ports}/ortavo-sim-7";
    QTest::newRow("listed device by its path")
        << "{dev}/ttyUSB0" << "" << "ttyUSB0" << "{dev}/ttyUSB0";
    QTest::newRow("listed device by its by-id link") << byId << "" << "ttyUSB0" << byId;
    QTest::newRow("by-id link, then another entry picked")
        << byId << "COM4" << "ttyUSB0" << "COM4";
    // In the last three rows no entry is the port's device, so the field is empty and OK stores an
    // empty name, as in unknownPortOpensEmptyAndOkSetsAnEmptyName.
    QTest::newRow("a device that is not listed") << "{dev}/ttyUSB1" << "" << "" << "";
    QTest::newRow("a path that leads nowhere") << "{dev}/ttyACM0" << "" << "" << "";
    QTest::newRow("a name that nothing has") << "ortavo-sim-8" << "" << "" << "";
}

void PortSetupDialogTest::portSpelledOtherwiseOpensOnItsDevicesEntry() {
    QFETCH(QString, port);
    QFETCH(QString, pick);
    QFETCH(QString, field);
    QFETCH(QString, stored);
    const TempFolder tree;
    const std::filesystem::path dev = tree.Path() / "dev";
    const std::filesystem::path ports = tree.Path() / "ports";
    std::filesystem::create_directories(dev / "serial" / "by-id");
    std::filesystem::create_directories(ports);
    // The terminals behind the links. They have to live until the dialog has closed, since the
    // links are followed to them.
    const TestPty adapter;
    const TestPty other;
    std::filesystem::create_symlink(adapter.SlavePath(), dev / "ttyUSB0");
    std::filesystem::create_symlink(other.SlavePath(), dev / "ttyUSB1");
    // A relative link is resolved from its own folder: two levels up from serial/by-id is dev. The
    // way to the terminal thus has two steps, by way of ttyUSB0.
    std::filesystem::create_symlink("../../ttyUSB0",
                                    dev / "serial/by-id/usb-FTDI_FT232R_A601ABCD-if00-port0");
    std::filesystem::create_symlink(device_->PortName(), ports / "ortavo-sim-7");
    // ttyUSB1 exists as a link but is left out here, which makes it the device that is not listed.
    registry_.SetSerialComm({String("\\Device\\Serial2", "COM3"),
                             String("\\Device\\Serial3", "COM4"),
                             String("ttyUSB0", "ttyUSB0"), String("virtual port", "ortavo-sim-7")});
    // Takes a copy because replace changes the text in place. Text without a placeholder, such as
    // "COM4", comes back as it was, so the port's name and the expected one can both go through
    // here.
    const auto inTree = [&](QString text) {
        return text.replace(QStringLiteral("{dev}"), QString::fromStdString(dev.string()))
            .replace(QStringLiteral("{ports}"), QString::fromStdString(ports.string()))
            .toStdString();
    };
    port_->SetPort(inTree(port));

    // Kept for a check after the dialog: a failing check inside the lambda would skip the picks
    // and OK.
    QString opened;
    OnSetupDialog([&](TComSetupFrm& d) {
        opened = d.Combo1->currentText();
        if (!pick.isEmpty())
            Pick(d.Combo1, pick);
        // The new port runs at 115200, so this pick shows in each row that OK was applied, even
        // where the name stays the same.
        Pick(d.Combo2, QStringLiteral("9600"));
        d.Button1->click();
    });
    // Called directly and not through ShowSetup, in order to pass a device comparison that looks
    // in the made-up folders.
    ShowPortSetup(*port_, registry_.Source(), SameDeviceIn(dev, {ports}));
    QCOMPARE(QString::fromStdString(port_->Port()), QString::fromStdString(inTree(stored)));
    QCOMPARE(opened, field);
    QCOMPARE(port_->BaudRate(), TBaudRate::br9600);
    QVERIFY(!port_->Connected());
}

void PortSetupDialogTest::customBaudRunsAtTheCustomRate() {
    TLineWatch line(device_->PortName());
    port_->SetPort(device_->PortName());
    OnSetupDialog([](TComSetupFrm& d) {
        Pick(d.Combo2, QStringLiteral("Custom"));
        d.Button1->click();
    });
    ShowSetup();
    QCOMPARE(port_->BaudRate(), TBaudRate::brCustom);
    // The rate that a new port holds for "Custom"; nothing in this test sets it.
    QCOMPARE(port_->CustomBaudRate(), 9600);
    // The port was closed while the dialog was open, so the rate reaches the line only with this
    // opening.
    port_->SetConnected(true);
    QCOMPARE(line.Read().speed, 9600);
}

void PortSetupDialogTest::lineParametersReachTheDevice() {
    TLineWatch line(device_->PortName());
    port_->SetPort(device_->PortName());
    // Opened before the dialog, so that OK has to change a running line.
    port_->SetConnected(true);
    OnSetupDialog([](TComSetupFrm& d) {
        Pick(d.Combo2, QStringLiteral("9600"));
        Pick(d.Combo4, QStringLiteral("2"));
        d.Button1->click();
    });
    ShowSetup();
    // One reading for both checks, so the speed and the stop bits belong to the same state of the
    // line.
    const TLineReadback read = line.Read();
    QCOMPARE(read.speed, 9600);
    QVERIFY(read.twoStopBits);
    QVERIFY(port_->Connected());
}
#endif

int main(int argc, char** argv) {
    // Has to exist before the tests run, because init takes the hand-over from
    // TApplication::Instance().
    TApplication app(argc, argv);
    PortSetupDialogTest test;
    // Returns the number of failed tests, so the exit code is 0 only when none failed.
    return QTest::qExec(&test, argc, argv);
}

#include "PortSetupDialogTest.moc"
