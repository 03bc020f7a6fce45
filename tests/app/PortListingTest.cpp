// "Find COM-ports" through the real window and its list: the host's ports from a fake sysfs
// tree, and the registry's harder cases from a registry held in memory.

#include <memory>
#include <string>

#include <sys/sysmacros.h>

#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "Application.h"
#include "BoxWatcher.h"
#include "FakeSysfs.h"
#include "MemoryRegistry.h"
#include "SysfsRegistryStore.h"
#include "u_testComm.h"

using namespace ortavo;
using namespace std::string_literals;

class PortListingTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void hostPortsListedOnceInTheirOrderEachPress();
    void aConsoleSaysSoInItsRow();
    void emptyDataEndsTheItem();
    void missingKeyEmptiesTheListWithoutABox();
    void valueOfANumberTypeFailsAndKeepsTheList();
    void valueThatCannotBeFetchedFailsAndKeepsTheList();

private:
    void Press();
    QStringList Items() const;
    void UseMemory() { window_->RegistrySource = memory_.Source(); }

    std::unique_ptr<TfrmHW> window_;
    std::unique_ptr<test::BoxWatcher> boxes_;
    test::TMemoryRegistry memory_;
};

void PortListingTest::init() {
    boxes_ = std::make_unique<test::BoxWatcher>();
    window_ = std::make_unique<TfrmHW>(TApplication::Instance()->HandOver());
    memory_ = test::TMemoryRegistry();
    window_->show();
}

void PortListingTest::cleanup() {
    window_.reset();
    boxes_.reset();
}

void PortListingTest::Press() {
    QTest::mouseClick(window_->btnFindCOMs, Qt::LeftButton);
}

QStringList PortListingTest::Items() const {
    QStringList items;
    for (int row = 0; row < window_->lbCOMs->count(); ++row)
        items << window_->lbCOMs->item(row)->text();
    return items;
}

void PortListingTest::hostPortsListedOnceInTheirOrderEachPress() {
    test::FakeSysfs tree;
    tree.AddUsbSerial("ttyUSB0", 2, "FTDI", "FT232R USB UART", "A601ABCD");
    tree.AddUart("ttyS0", 0, 4);
    tree.AddPlaceholderUart("ttyS1", 1);
    tree.AddVirtualTty("console");
    window_->RegistrySource = [&tree] {
        return std::make_unique<TSysfsRegistryStore>(tree.Roots(), "");
    };
    const QStringList expected = {
        QStringLiteral("serial /devices/pnp0/00:00/00:00:0/00:00:0.0\r assigned as: ttyS0"),
        QStringLiteral("FTDI FT232R USB UART A601ABCD\r assigned as: ttyUSB0"),
    };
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
            QStringLiteral("serial (system console) /devices/pnp0/00:00/00:00:0/00:00:0.0\r "
                           "assigned as: ttyS0"),
            QStringLiteral("serial /devices/pnp0/00:01/00:01:0/00:01:0.0\r assigned as: ttyS1"),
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
    window_->lbCOMs->setCurrentRow(0);

    memory_.RemoveKey("HARDWARE\\DEVICEMAP\\SERIALCOMM");
    Press();
    QCOMPARE(window_->lbCOMs->count(), 0);
    QVERIFY(boxes_->Boxes().isEmpty());
    QCOMPARE(memory_.StoresAlive(), 0);
}

void PortListingTest::valueOfANumberTypeFailsAndKeepsTheList() {
    UseMemory();
    memory_.SetSerialComm({test::String("\\Device\\Serial0", "COM1")});
    Press();
    const QStringList before = Items();

    memory_.SetSerialComm({test::String("\\Device\\Serial0", "COM1"),
                           {"\\Device\\Number", kRegDword, "\x03\0\0\0"s},
                           test::String("\\Device\\Serial2", "COM3")});
    for (int press = 0; press < 2; ++press) {
        Press();
        QTRY_COMPARE(boxes_->Boxes().size(), press + 1);
        const test::ShownBox& box = boxes_->Boxes().last();
        // It ends in an apostrophe, so no period is added.
        QCOMPARE(box.text, QStringLiteral("Invalid data type for '\\Device\\Number'"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(Items(), before);
        QCOMPARE(memory_.StoresAlive(), 0);
        QCOMPARE(memory_.KeysOpen(), 0);
    }
}

void PortListingTest::valueThatCannotBeFetchedFailsAndKeepsTheList() {
    UseMemory();
    memory_.SetSerialComm({{"\\Device\\Gone", kRegSz, "COM9\0"s, true}});
    Press();
    QTRY_COMPARE(boxes_->Boxes().size(), 1);
    QCOMPARE(boxes_->Boxes().first().text,
             QStringLiteral("Failed to get data for '\\Device\\Gone'"));
    QCOMPARE(window_->lbCOMs->count(), 0);
    QCOMPARE(memory_.StoresAlive(), 0);
}

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    PortListingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PortListingTest.moc"
