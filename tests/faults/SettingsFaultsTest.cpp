// What the operator sees when the settings file cannot be written: "Configure COM-port"
// through the real window and its setup dialog, with the file made read-only or the disk
// "full" (a file size limit, which fails a write as a full disk does, without root).

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>

#include <QPushButton>
#include <QTest>

#include "app/Application.h"
#include "tests/support/gui/BoxWatcher.h"
#include "tests/support/registry/MemoryRegistry.h"
#include "config/SettingsPath.h"
#include "tests/support/gui/SetupDialogDriver.h"
#include "app/u_testComm.h"

using namespace ortavo;

namespace {

const std::string kDefaultFile =
    "[ComPort]\r\nPort=COM1\r\nBaudRate=115200\r\nStopBits=1\r\nDataBits=8\r\n"
    "Parity=None\r\nFlowControl=None\r\n";

std::string ReadSettings() {
    std::ifstream in(SettingsFilePath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Lowers this process's file size limit for as long as it lives; a write past it fails
// with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        lowered.rlim_cur = bytes;  // the hard limit stays, so the old one can come back
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = nullptr;
};

}  // namespace

class SettingsFaultsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readOnlyFileFailsTheStoreAndTheChoiceStays();
    void fullDiskKeepsTheOldFile();

private:
    // Opens the dialog, picks parity Odd and a custom rate (a longer file) and presses OK.
    void ConfigureOddCustom();

    std::unique_ptr<test::BoxWatcher> boxes_;
    std::unique_ptr<TfrmHW> window_;
    test::TMemoryRegistry registry_;
};

void SettingsFaultsTest::init() {
    std::filesystem::remove(SettingsFilePath());
    std::ofstream(SettingsFilePath(), std::ios::binary) << kDefaultFile;
    boxes_ = std::make_unique<test::BoxWatcher>();
    window_ = std::make_unique<TfrmHW>(TApplication::Instance()->HandOver());
    registry_ = test::TMemoryRegistry();
    registry_.SetSerialComm({test::String("\\Device\\Serial0", "COM1")});
    window_->RegistrySource = registry_.Source();
    window_->show();  // loads the file
}

void SettingsFaultsTest::cleanup() {
    window_.reset();
    boxes_.reset();
    std::filesystem::permissions(SettingsFilePath(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    std::filesystem::remove(SettingsFilePath());
}

void SettingsFaultsTest::ConfigureOddCustom() {
    test::OnSetupDialog([](TComSetupFrm& d) {
        test::Pick(d.Combo2, QStringLiteral("Custom"));
        test::Pick(d.Combo5, QStringLiteral("Odd"));
        d.Button1->click();
    });
    QTest::mouseClick(window_->btnConfigCOM, Qt::LeftButton);
}

void SettingsFaultsTest::readOnlyFileFailsTheStoreAndTheChoiceStays() {
    QVERIFY(::chmod(SettingsFilePath().c_str(), 0444) == 0);
    ConfigureOddCustom();
    QTRY_COMPARE(boxes_->Boxes().size(), 1);
    QCOMPARE(boxes_->Boxes().front().text, QStringLiteral("Failed to store settings."));
    QCOMPARE(ReadSettings(), kDefaultFile);
    QCOMPARE(window_->ComPort.Parity().Bits, TParityBits::prOdd);
    QCOMPARE(window_->ComPort.BaudRate(), TBaudRate::brCustom);
}

void SettingsFaultsTest::fullDiskKeepsTheOldFile() {
    const auto folder = std::filesystem::path(SettingsFilePath()).parent_path();
    const auto entries = [&] {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder))
            ++n;
        return n;
    };
    const std::size_t before = entries();
    {
        // Room for the old file, not for the one with the custom rate's line.
        FileSizeLimit full(kDefaultFile.size() + 4);
        ConfigureOddCustom();
        QTRY_COMPARE(boxes_->Boxes().size(), 1);
    }
    QCOMPARE(boxes_->Boxes().front().text, QStringLiteral("Failed to store settings."));
    QCOMPARE(ReadSettings(), kDefaultFile);
    QCOMPARE(entries(), before);  // no temporary file left behind
    QCOMPARE(window_->ComPort.Parity().Bits, TParityBits::prOdd);
}

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    SettingsFaultsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SettingsFaultsTest.moc"
