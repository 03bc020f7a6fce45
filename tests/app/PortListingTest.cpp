// "Find COM-ports" through the real window and its list: the host's ports from a fake sysfs
// tree, and the registry's harder cases from a registry held in memory.

#include <filesystem>
#include <memory>
#include <vector>
#include <string>

#include <sys/sysmacros.h>

#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTest>

#include "app/Application.h"
#include "tests/support/gui/BoxWatcher.h"
#include "tests/support/registry/FakeSysfs.h"
#include "tests/support/registry/MemoryRegistry.h"
#include "registry/posix/SysfsRegistryStore.h"
#include "registry/SystemRegistry.h"
#include "tests/support/registry/TestPty.h"
#include "registry/posix/VirtualPorts.h"
#include "app/u_testComm.h"

using namespace ortavo;
using namespace std::string_literals;

// Clicks the window's search button and compares the rows of its list with what the registry
// source was set up to give. Qt Test runs init and cleanup around each test function and data row,
// so the window, the box watcher and the memory registry start anew each time. A test first sets
// window_->RegistrySource, through UseMemory or a lambda over a fake tree, then calls Press, and
// only then reads the rows, whose layout Press has settled. An item is a name, a carriage return
// and " assigned as: " with the port. Errors are read from the boxes the watcher recorded.
class PortListingTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void hostPortsListedOnceInTheirOrderEachPress();
    void aConsoleSaysSoInItsRow();
    void rowsOfTheseHostsPortsFitTheList_data();
    void rowsOfTheseHostsPortsFitTheList();
    void aLongerRowGivesWayBeforeItsPortAndTellsAllInItsTooltip();
    void emptyDataEndsTheItem();
    void missingKeyEmptiesTheListWithoutABox();
    void valueOfANumberTypeFailsAndKeepsTheList();
    void valueThatCannotBeFetchedFailsAndKeepsTheList();

private:
    void Press();
    QStringList Items() const;
    // Where a row's text must end: the list's inside less the style's margins at both ends
    // of an item's text, and less the scroll bar when there is one.
    int TextRoom() const;
    // The row shows whole, or whole's name cut short and its port, and it ends in time.
    void ExpectRowFits(int row, const QString& whole) const;
    // The window is new for each test, so a test that wants the memory registry calls this before
    // its first Press.
    void UseMemory() { window_->RegistrySource = memory_.Source(); }

    std::unique_ptr<TfrmHW> window_;
    std::unique_ptr<test::BoxWatcher> boxes_;
    test::TMemoryRegistry memory_;
};

void PortListingTest::init() {
    // The watcher is made before the window and destroyed after it in cleanup, so it is there for
    // the window's whole life.
    boxes_ = std::make_unique<test::BoxWatcher>();
    window_ = std::make_unique<TfrmHW>(TApplication::Instance()->HandOver());
    memory_ = test::TMemoryRegistry();
    window_->show();
}

void PortListingTest::cleanup() {
    window_.reset();
    boxes_.reset();
}

// The list lays its rows out, and shows or hides its scroll bar, when it is next painted;
// what it shows then is measured.
void PortListingTest::Press() {
    QTest::mouseClick(window_->btnFindCOMs, Qt::LeftButton);
    // Forces the layout now, without waiting for a paint, so that TextRoom sees the viewport with
    // the scroll bar already shown or hidden.
    window_->lbCOMs->doItemsLayout();
}

QStringList PortListingTest::Items() const {
    QStringList items;
    for (int row = 0; row < window_->lbCOMs->count(); ++row)
        items << window_->lbCOMs->item(row)->text();
    return items;
}

int PortListingTest::TextRoom() const {
    QListWidget& list = *window_->lbCOMs;
    // Qt's common style insets an item's text by this metric plus one pixel on each side. With a
    // metric of 2 the margin is 3, and the text loses 6 pixels of the viewport's width.
    const int margin = list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1;
    return list.viewport()->width() - 2 * margin;
}

// A failed check in here returns from this helper only; the test is marked as failed, but the
// caller's loop goes on to the next row.
void PortListingTest::ExpectRowFits(int row, const QString& whole) const {
    QListWidget& list = *window_->lbCOMs;
    // Where a name is cut depends on this width, so a changed window layout shows up here first
    // and not as a puzzling difference in the texts.
    QCOMPARE(list.width(), 282);
    const QListWidgetItem& item = *list.item(row);
    const QString text = item.text();
    QVERIFY2(QFontMetrics(list.font()).horizontalAdvance(text) <= TextRoom(), qPrintable(text));
    // Taken from the last separator, carriage return included, so a name that held the same words
    // would not be mistaken for the port.
    const QString portSide = whole.mid(whole.lastIndexOf(QStringLiteral("\r assigned as: ")));
    QVERIFY2(text.endsWith(portSide), qPrintable(text));
    if (text == whole) {
        QCOMPARE(item.toolTip(), QString());
    } else {
        // A cut row is a beginning of the whole name, an ellipsis, then the untouched port side:
        // "FTDI FT232R USB UART A601ABCD" may show as "FTDI FT232R USB UART A601" and the
        // ellipsis, with "\r assigned as: ttyUSB0" after it.
        QVERIFY2(text.endsWith(QChar(0x2026) + portSide), qPrintable(text));
        QVERIFY(whole.startsWith(text.left(text.indexOf(QChar(0x2026)))));
        QCOMPARE(item.toolTip(), QString(whole).remove(QLatin1Char('\r')));
    }
}

// The ports of this kind of host and of its USB adapters, a console among them or not: each
// row ends inside the list, in the window's font, with its port name; a row that had to give
// way tells the whole item in its tooltip. Of those here only an adapter whose maker,
// product and serial number take more than half of the list has to.
void PortListingTest::rowsOfTheseHostsPortsFitTheList_data() {
    QTest::addColumn<bool>("console");
    QTest::newRow("UARTs, USB, virtual") << false;
    QTest::newRow("a console among them") << true;
}

void PortListingTest::rowsOfTheseHostsPortsFitTheList() {
    QFETCH(bool, console);
    test::FakeSysfs tree;
    tree.AddUart("ttyS0", 0, 4);
    tree.AddPlatformUart("ttyS1", 1, 4);
    tree.AddPlatformUart("ttyS2", 2, 4);
    tree.AddPlaceholderUart("ttyS3", 3);
    tree.AddUsbSerial("ttyUSB0", 2, "FTDI", "USB-Serial Converter", "A601ABCD");
    tree.AddUsbSerial("ttyUSB1", 3, "QinHeng", "USB Serial", "");
    tree.AddUsbSerial("ttyUSB10", 4, "QinHeng", "USB Serial", "");
    tree.AddCdcAcm("ttyACM0", 5, "Arduino (www.arduino.cc)", "Uno", "8573531");
    if (console)
        tree.WriteConsoles({{"ttyS0", makedev(4, 64)}});
    // create_directory makes a single level, here runtime. The two below it, ortavo-check and
    // ports, are left to MakeVirtualPortsFolder, and the symlinks need them in place.
    const std::filesystem::path ports = tree.Root() / "runtime" / "ortavo-check" / "ports";
    std::filesystem::create_directory(ports.parent_path().parent_path());
    MakeVirtualPortsFolder(ports);
    // Both ptys live to the end of the test, past the last Press, as the links in the ports folder
    // point at their slave paths.
    test::TestPty first;
    test::TestPty second;
    std::filesystem::create_symlink(first.SlavePath(), ports / "ortavo-sim-21950");
    std::filesystem::create_symlink(second.SlavePath(), ports / "ortavo-sim-4194303");
    // The lambda holds references to locals of this test and makes a new store at each call, so it
    // may be called only while tree and ports are in scope.
    window_->RegistrySource = [&tree, &ports] {
        return std::make_unique<TSysfsRegistryStore>(tree.Roots(), ports);
    };
    Press();
    const QString mark = console ? QStringLiteral(" (system console)") : QString();
    // Rows follow the port names, not the order of the calls above. Seven of the eight tree
    // entries are listed, as the placeholder ttyS3 gets no row, and the two links make nine. A
    // name already taken by an earlier row gets its port in parentheses: ttyS1 and ttyS2 are both
    // "serial8250 16550A", so the second says "(ttyS2)".
    const QStringList whole = {
        QStringLiteral("Arduino (www.arduino.cc) Uno 8573531\r assigned as: ttyACM0"),
        QStringLiteral("serial 16550A") + mark + QStringLiteral("\r assigned as: ttyS0"),
        QStringLiteral("serial8250 16550A\r assigned as: ttyS1"),
        QStringLiteral("serial8250 16550A (ttyS2)\r assigned as: ttyS2"),
        QStringLiteral("FTDI USB-Serial Converter A601ABCD\r assigned as: ttyUSB0"),
        QStringLiteral("QinHeng USB Serial\r assigned as: ttyUSB1"),
        QStringLiteral("QinHeng USB Serial (ttyUSB10)\r assigned as: ttyUSB10"),
        QStringLiteral("virtual port\r assigned as: ortavo-sim-21950"),
        QStringLiteral("virtual port (ortavo-sim-4194303)\r assigned as: ortavo-sim-4194303"),
    };
    QCOMPARE(window_->lbCOMs->count(), whole.size());
    for (int row = 0; row < whole.size(); ++row)
        ExpectRowFits(row, whole[row]);
    // Row 4 is the FTDI adapter. ExpectRowFits accepts a whole row as well as a cut one, so this
    // is what proves that a row was really cut.
    QVERIFY(!window_->lbCOMs->item(4)->toolTip().isEmpty());

    // And the ports of the host the test runs on, whatever it has.
    window_->RegistrySource = OpenSystemRegistry;
    Press();
    for (int row = 0; row < window_->lbCOMs->count(); ++row) {
        const QListWidgetItem& item = *window_->lbCOMs->item(row);
        // The real host's names are not known beforehand, so the whole item is rebuilt from the
        // row: from its text when nothing was cut, else from the tooltip, which lacks only the
        // carriage return. That goes back in before the last " assigned as: ".
        QString full = item.toolTip().isEmpty() ? item.text() : item.toolTip();
        if (!item.toolTip().isEmpty())
            full.insert(full.lastIndexOf(QStringLiteral(" assigned as: ")), QLatin1Char('\r'));
        ExpectRowFits(row, full);
    }
}

void PortListingTest::aLongerRowGivesWayBeforeItsPortAndTellsAllInItsTooltip() {
    UseMemory();
    const std::string longName = "Prolific Technology Inc. USB-Serial Controller D 0123456789ABCDEF";
    // The third value has a long name and empty data, so its port side is the bare separator,
    // which must survive the cut too.
    std::vector<test::TMemoryValue> values = {test::String(longName, "ttyUSB0"),
                                              test::String("\\Device\\Serial0", "COM1"),
                                              test::String(longName + " (2)", "")};
    // The first round lists three rows, the second nine, after the six values added at the end of
    // the loop body.
    for (int more = 0; more < 2; ++more) {
        // The second time the list needs its scroll bar, which takes room from the text.
        memory_.SetSerialComm(values);
        Press();
        QCOMPARE(window_->lbCOMs->verticalScrollBar()->isVisible(), more == 1);
        for (int row = 0; row < window_->lbCOMs->count(); ++row) {
            // Row n is value n, as the listing keeps the enumeration order. The data is cut at its
            // first NUL, or taken whole when it has none.
            const std::string& data = values[row].data;
            ExpectRowFits(row, QString::fromStdString(values[row].name + "\r assigned as: " +
                                                      data.substr(0, data.find('\0'))));
        }
        QVERIFY(!window_->lbCOMs->item(0)->toolTip().isEmpty());
        // The digit is appended to "COM1", which gives COM10 to COM15.
        for (int i = 0; i < 6; ++i)
            values.push_back(test::String("\\Device\\VCP" + std::to_string(i), "COM1" + std::to_string(i)));
    }
}

void PortListingTest::hostPortsListedOnceInTheirOrderEachPress() {
    // The USB adapter is added first but expected last, and neither the placeholder nor the
    // virtual console has a row.
    test::FakeSysfs tree;
    tree.AddUsbSerial("ttyUSB0", 2, "FTDI", "FT232R USB UART", "A601ABCD");
    tree.AddUart("ttyS0", 0, 4);
    tree.AddPlaceholderUart("ttyS1", 1);
    tree.AddVirtualTty("console");
    window_->RegistrySource = [&tree] {
        return std::make_unique<TSysfsRegistryStore>(tree.Roots(), "");
    };
    const QStringList expected = {
        QStringLiteral("serial 16550A\r assigned as: ttyS0"),
        QStringLiteral("FTDI FT232R USB UART A601\u2026\r assigned as: ttyUSB0"),
    };
    // The second press must replace the rows; appending would give four.
    for (int press = 0; press < 2; ++press) {
        Press();
        QCOMPARE(Items(), expected);
    }
    for (const QString& item : Items()) {
        QCOMPARE(item.count(QLatin1Char('\r')), 1);
        QVERIFY(!item.contains(QLatin1Char('\n')));
    }
    QVERIFY(boxes_->Boxes().isEmpty());
}

// Both UARTs are called "serial 16550A", yet ttyS1 gets no port in parentheses, because the
// console mark already makes the two names differ.
void PortListingTest::aConsoleSaysSoInItsRow() {
    test::FakeSysfs tree;
    tree.AddUart("ttyS0", 0, 4);
    tree.AddUart("ttyS1", 1, 4);
    tree.WriteConsoles({{"ttyS0", makedev(4, 64)}});
    window_->RegistrySource = [&tree] {
        return std::make_unique<TSysfsRegistryStore>(tree.Roots(), "");
    };
    Press();
    QCOMPARE(
        Items(),
        (QStringList{
            QStringLiteral("serial 16550A (system console)\r assigned as: ttyS0"),
            QStringLiteral("serial 16550A\r assigned as: ttyS1"),
        }));
}

void PortListingTest::emptyDataEndsTheItem() {
    UseMemory();
    // Enumeration order, not sorted: the dialog sorts, the listing does not.
    memory_.SetSerialComm({test::String("\\Device\\Serial1", "COM2"),
                           test::String("\\Device\\VCP0", ""),
                           test::String("\\Device\\Serial0", "COM1")});
    Press();
    QCOMPARE(Items(), (QStringList{QStringLiteral("\\Device\\Serial1\r assigned as: COM2"),
                                   QStringLiteral("\\Device\\VCP0\r assigned as: "),
                                   QStringLiteral("\\Device\\Serial0\r assigned as: COM1")}));
}

void PortListingTest::missingKeyEmptiesTheListWithoutABox() {
    UseMemory();
    memory_.SetSerialComm({test::String("\\Device\\Serial0", "COM1")});
    Press();
    QCOMPARE(window_->lbCOMs->count(), 1);
    // A row is selected, so the next press has to empty a list that has a current item.
    window_->lbCOMs->setCurrentRow(0);

    memory_.RemoveKey("HARDWARE\\DEVICEMAP\\SERIALCOMM");
    Press();
    QCOMPARE(window_->lbCOMs->count(), 0);
    QVERIFY(boxes_->Boxes().isEmpty());
    // The store opened for the listing must be gone after the press, also when the key was not
    // found.
    QCOMPARE(memory_.StoresAlive(), 0);
}

void PortListingTest::valueOfANumberTypeFailsAndKeepsTheList() {
    UseMemory();
    memory_.SetSerialComm({test::String("\\Device\\Serial0", "COM1")});
    Press();
    const QStringList before = Items();

    // The number stands between two good strings: a listing that added rows as it read would show
    // a second COM1, and one that skipped the number would show COM3. The s suffix keeps the NULs
    // in the literal, so the data is four bytes long, the size of a REG_DWORD.
    memory_.SetSerialComm({test::String("\\Device\\Serial0", "COM1"),
                           {"\\Device\\Number", kRegDword, "\x03\0\0\0"s},
                           test::String("\\Device\\Serial2", "COM3")});
    for (int press = 0; press < 2; ++press) {
        Press();
        // Polls until the box is recorded, which need not have happened when Press returns. Each
        // failed press shows its own box, so the count is 1, then 2.
        QTRY_COMPARE(boxes_->Boxes().size(), press + 1);
        const test::ShownBox& box = boxes_->Boxes().last();
        // It ends in an apostrophe, so no period is added.
        QCOMPARE(box.text, QStringLiteral("Invalid data type for '\\Device\\Number'"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(Items(), before);
        // The failure leaves the listing halfway through the values; the key and the store must be
        // released on that path as well.
        QCOMPARE(memory_.StoresAlive(), 0);
        QCOMPARE(memory_.KeysOpen(), 0);
    }
}

void PortListingTest::valueThatCannotBeFetchedFailsAndKeepsTheList() {
    UseMemory();
    // Type and data are those of a good string and the last field alone makes the fetch fail, so
    // the message is about getting the data and not about its type.
    memory_.SetSerialComm({{"\\Device\\Gone", kRegSz, "COM9\0"s, true}});
    Press();
    QTRY_COMPARE(boxes_->Boxes().size(), 1);
    QCOMPARE(boxes_->Boxes().first().text,
             QStringLiteral("Failed to get data for '\\Device\\Gone'"));
    QCOMPARE(window_->lbCOMs->count(), 0);
    QCOMPARE(memory_.StoresAlive(), 0);
}

int main(int argc, char** argv) {
    // The application must exist before the tests run: widgets need it, and init asks
    // TApplication::Instance() for what the window is built from.
    TApplication app(argc, argv);
    PortListingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PortListingTest.moc"
