// The main window through its real widgets: layout, keyboard, the error box, the exit paths
// and both device commands against the simulated device on a pseudo-terminal. The same cases
// run on the Windows build under Wine, the device behind a COM port, apart from those that
// watch the pseudo-terminal behind the port's back, which only Linux lets a test do.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include <QCursor>
#include <QFontInfo>
#include <QFontMetrics>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "app/Application.h"
#include "tests/support/gui/BoxWatcher.h"
#include "app/Label.h"
#include "app/NumLab.h"
#include "config/SettingsPath.h"
#include "tests/support/gui/SetupDialogDriver.h"
#include "tests/support/device/TestDevice.h"
#include "app/u_testComm.h"

#ifndef _WIN32
#include "tests/support/device/posix/LineReadback.h"
#endif

using namespace ortavo;
using namespace std::chrono_literals;

namespace {

// These are Qt object names, not captions: findChild looks each one up, so a button renamed in the
// window must be renamed here too. The order is the window's tab order with the list lbCOMs left
// out between btnFindCOMs and Button1.
const char* const kButtons[] = {"btnConfigCOM", "btnExit",     "btnGetBattery",
                                "btnGetFW",     "btnFindCOMs", "Button1"};

// Counts the close events a window gets.
class CloseCounter : public QObject {
public:
    int closes = 0;

protected:
    // Returning false lets the event travel on to the window, so counting a close does not change
    // what the close does.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Close)
            ++closes;
        return false;
    }
};

// Spies on the clicked signal of every button of a window.
class ClickSpies {
public:
    // The spies count from here on, so the object has to be made before the keys or clicks under
    // test. A spy also counts a press that comes from the keyboard, as it listens to clicked and
    // not to mouse events.
    explicit ClickSpies(TfrmHW& window) {
        for (const char* name : kButtons)
            spies_.push_back(std::make_unique<QSignalSpy>(
                window.findChild<QPushButton*>(QString::fromLatin1(name)), &QPushButton::clicked));
    }
    int Total() const {
        int total = 0;
        for (const auto& spy : spies_)
            total += static_cast<int>(spy->count());
        return total;
    }

private:
    // Held by pointer because a QSignalSpy can be neither copied nor moved into the vector.
    std::vector<std::unique_ptr<QSignalSpy>> spies_;
};

// The application's override cursor now: its shape, or nullopt for none (the normal cursor).
std::optional<Qt::CursorShape> OverrideCursorShape() {
    // Qt keeps override cursors on a stack and returns null when the stack is empty; that null
    // becomes nullopt. A cursor set once too often and not restored would therefore still show
    // here as a shape.
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor == nullptr ? std::nullopt : std::optional(cursor->shape());
}

// The override cursor as each message box comes up.
class CursorAtBoxes : public QObject {
public:
    // A filter on the application object sees the events of all objects of the main thread, so
    // boxes need not be known in advance. The filter below picks out the Show events of message
    // boxes and notes the cursor at that moment, one entry per box shown.
    CursorAtBoxes() { qApp->installEventFilter(this); }
    ~CursorAtBoxes() override { qApp->removeEventFilter(this); }
    std::vector<std::optional<Qt::CursorShape>> shapes;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched) != nullptr)
            shapes.push_back(OverrideCursorShape());
        return false;
    }
};

#ifndef _WIN32
// What this process writes to its standard error while the object lives: a pipe stands in
// for descriptor 2, which is put back by Take() or at the end.
class StandardErrorCapture {
public:
    // Nobody reads the pipe before Take(), so it is non-blocking: a writer that fills it gets an
    // error instead of hanging the process. If the pipe cannot be made, both descriptors stay -1,
    // Valid() is false and Take() returns an empty string.
    StandardErrorCapture() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        readEnd_ = ends[0];
        saved_ = dup(STDERR_FILENO);
        dup2(ends[1], STDERR_FILENO);
        // Descriptor 2 is now this process's only write end. Once Take() points it back at the
        // real standard error, the read loop there meets the end of the pipe after the last byte.
        close(ends[1]);
    }
    // Covers a test that leaves early through a failed check: without this, standard error would
    // stay bound to the pipe for the tests that follow.
    ~StandardErrorCapture() { Take(); }
    bool Valid() const { return readEnd_ >= 0 && saved_ >= 0; }

    // Puts the real standard error back and returns all that was written meanwhile.
    std::string Take() {
        // Restoring comes before reading, so nothing written later can land in the pipe. Both
        // descriptors are set to -1 once closed, which makes a second call, such as the
        // destructor's, skip both blocks and return the same text.
        if (saved_ >= 0) {
            dup2(saved_, STDERR_FILENO);
            close(saved_);
            saved_ = -1;
        }
        if (readEnd_ >= 0) {
            char buffer[4096];
            ssize_t n;
            while ((n = read(readEnd_, buffer, sizeof buffer)) > 0)
                written_.append(buffer, static_cast<std::size_t>(n));
            close(readEnd_);
            readEnd_ = -1;
        }
        return written_;
    }

private:
    int readEnd_ = -1;
    int saved_ = -1;
    std::string written_;
};

// Counts how often a device file is opened, by anyone, from its creation on.
class OpenCounter {
public:
    // IN_NONBLOCK makes the read in Opens() fail at once when no event is queued; otherwise it
    // would wait for the next open. Only opens after this constructor are counted, so it is made
    // after the device has started and before the first click.
    explicit OpenCounter(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0)
            inotify_add_watch(fd_, path.c_str(), IN_OPEN);
    }
    ~OpenCounter() {
        if (fd_ >= 0)
            close(fd_);
    }
    bool Valid() const { return fd_ >= 0; }
    // The opens so far; an open call that has returned has queued its event already.
    int Opens() {
        // The bytes are read as inotify_event records below, so the buffer needs that type's
        // alignment.
        alignas(inotify_event) char buffer[4096];
        ssize_t length;
        while ((length = read(fd_, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & IN_OPEN)
                    ++opens_;
                // Records vary in length: a fixed header, then len bytes of name. For a watch on
                // the file itself len is 0, yet stepping by both parts keeps the walk right for
                // any record.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        // Reading takes the events off the queue, so the count is kept in the member and each call
        // returns the total since creation, not the opens since the last call.
        return opens_;
    }

private:
    int fd_;
    int opens_ = 0;
};
#endif

// Wine's ntdll exports its version; Windows' does not.
bool UnderWine() {
#ifdef _WIN32
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

// Replaces the whole file. Binary mode keeps the \r\n of the text as given on Windows as well, and
// the temporary stream is closed at the end of the statement, so the file is complete when the
// function returns.
void WriteSettings(const std::string& text) {
    std::ofstream(SettingsFilePath(), std::ios::binary) << text;
}

// A file that is not there gives an empty string, so a search in the result fails instead of the
// read.
std::string ReadSettings() {
    std::ifstream in(SettingsFilePath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Qt Test calls init() before and cleanup() after each test function, and for each row of its
// _data table. Tests take one of two ways: ShowWindow() keeps a window in window_ and the test
// drives it from outside, or RunAsMainWindow() lets the application create one and runs the
// program's own loop. Button(), Click() and RecordPackets() work on window_, so they belong to the
// first way only; in the second window_ is null.
class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowLooksAsStored();
    void controlsAtTheirPlaces_data();
    void controlsAtTheirPlaces();
    void windowComesUpCentred();
    void showingEmptiesTheLabelAndLoadsTheSettings();
    void firmwareLabelDrawsAmpersandsAndClips();

    void tabWalksTheFixedOrder();
    void arrowKeysMoveBetweenButtonsNotInTheList_data();
    void arrowKeysMoveBetweenButtonsNotInTheList();
    void enterPressesTheFocusedButton();
    void enterRightAfterStartConfiguresThePort();
    void enterInTheListAndEscPressNothing();
    void letterEInTheListIsTheListsOwn();

    void closeButtonRunsFormCloseAndEnds();
    void exitClosesThePortWithoutFormClose();
    void exitKeys_data();
    void exitKeys();
#ifndef _WIN32
    // Reads the line back through a second descriptor of the device's pseudo-terminal, which
    // a COM port of Wine does not give.
    void everyClosingGivesTheLineBack_data();
    void everyClosingGivesTheLineBack();
#endif

    void batteryValueShownAndPortLeftOpen();
    void batteryBytesTable_data();
    void batteryBytesTable();
#ifndef _WIN32
    // Counts the opens of the device's pseudo-terminal by inotify, which has no counterpart
    // for a COM port of Wine.
    void batteryTwiceOpensOnce();
#endif
    void openingFailureShownInTheBox();
    void batteryWithoutReplyTimesOut();
    void batteryOneByteReplyTimesOutAndIsPurged();
    void batteryExtraBytesAreDropped();
    void queriesShowTheWaitCursorUntilTheyEnd();
    void closePortOnAClosedPortShowsNothing();

    void firmwareVersionInTheLabel_data();
    void firmwareVersionInTheLabel();
    void firmwareOpeningFailureLeavesTheLabel();
    void firmwareRightAfterABatteryTimeOutShowsTheWholeLine();
    void failureInsideAHandOverDoesNotReachTheBox();
#ifndef _WIN32
    // Windows has it in the debugger's output, which a test under Wine cannot read.
    void failureInsideAHandOverIsOneLineOnStandardError();
#endif

private:
    TfrmHW& ShowWindow();
    test::TTestDevice& StartDevice(const sim::SimOptions& options = {});
    QPushButton* Button(const char* name) const {
        return window_->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    // The mouse events are delivered directly, so the button's handler has ended when this
    // returns. A battery query is therefore over, answered or timed out, while a firmware reply is
    // still to come and has to be waited for.
    void Click(const char* name) { QTest::mouseClick(Button(name), Qt::LeftButton); }
    void RecordPackets();

    // The defaults are those of a run that failed; RunAsMainWindow() fills them in. endedByItself
    // is false when the watchdog had to stop the loop, result is what Run() returned, and closes
    // counts the close events of the window.
    struct RunOutcome {
        bool endedByItself = false;
        int result = -1;
        int closes = 0;
    };
    // Runs the program's own loop with a new main window; act runs from inside the loop.
    RunOutcome RunAsMainWindow(const std::function<void(TfrmHW&)>& act);

    std::unique_ptr<test::TTestDevice> device_;
    std::unique_ptr<TfrmHW> window_;
    std::unique_ptr<test::BoxWatcher> boxes_;
    std::vector<std::string> packets_;
};

// Showing a window loads the settings file, so a file left behind would change the port settings
// the next test starts with. Removing a file that does not exist is no error here.
void WindowTest::init() {
    std::filesystem::remove(SettingsFilePath());
    boxes_ = std::make_unique<test::BoxWatcher>();
    packets_.clear();
}

void WindowTest::cleanup() {
    // The window goes before the device, so that a port it still holds open loses its window while
    // the other end is alive. The settings file is removed last, after anything the window may
    // have stored in it.
    window_.reset();
    device_.reset();
    boxes_.reset();
    std::filesystem::remove(SettingsFilePath());
}

// Call WriteSettings() before this, since the file is read as the window comes up, and set the
// port by hand only afterwards. Keyboard tests need the active window; a failed activation is only
// a warning, so tests that do without focus still run.
TfrmHW& WindowTest::ShowWindow() {
    window_ = std::make_unique<TfrmHW>(TApplication::Instance()->HandOver());
    window_->show();
    window_->activateWindow();
    if (!QTest::qWaitForWindowActive(window_.get()))
        qWarning("the window did not become active");
    return *window_;
}

test::TTestDevice& WindowTest::StartDevice(const sim::SimOptions& options) {
    device_ = std::make_unique<test::TTestDevice>(options);
    // With a window already shown the port is set on it directly. The tests that use
    // RunAsMainWindow() have no window yet and put PortName() into the settings file instead.
    if (window_)
        window_->ComPort.SetPort(device_->PortName());
    return *device_;
}

void WindowTest::RecordPackets() {
    // The window's own handler is copied first and called from the new one, so the label goes on
    // showing the packets while packets_ collects them. Call it after ShowWindow() and before the
    // first reply is due.
    auto shown = window_->ComDataPacket.OnPacket;
    window_->ComDataPacket.OnPacket = [this, shown](TComDataPacket* sender,
                                                    const std::string& str) {
        packets_.push_back(str);
        shown(sender, str);
    };
}

WindowTest::RunOutcome WindowTest::RunAsMainWindow(const std::function<void(TfrmHW&)>& act) {
    TApplication& app = *TApplication::Instance();
    TfrmHW* form = app.CreateForm<TfrmHW>(app.HandOver());
    // The global the program uses for its main window. The form belongs to the application, not to
    // window_, and closeButtonRunsFormCloseAndEnds checks that the pointer is null once the run is
    // over.
    frmHW = form;
    CloseCounter counter;
    form->installEventFilter(&counter);

    RunOutcome outcome;
    // Starts as true and only the watchdog makes it false. A loop that nobody ends is thus stopped
    // after 10 seconds with status 1 and reported as a failure instead of hanging the whole test
    // program.
    outcome.endedByItself = true;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, [&] {
        outcome.endedByItself = false;
        QCoreApplication::exit(1);
    });
    watchdog.start(10000);
    // A timer of 0 ms fires only once the loop in Run() is turning, which puts act inside the
    // program's own loop, where ending the application has its real effect. With form as context
    // the call is dropped if the window is gone by then.
    QTimer::singleShot(0, form, [&act, form] { act(*form); });
    outcome.result = app.Run();
    outcome.closes = counter.closes;
    return outcome;
}

// --- Look and layout ---------------------------------------------------------------------

void WindowTest::windowLooksAsStored() {
    TfrmHW& w = ShowWindow();
    QCOMPARE(w.windowTitle(), QStringLiteral("Check Ortavo communication v.2.0"));
    // Size, minimum and maximum are all equal: the window cannot be resized.
    QCOMPARE(w.size(), QSize(300, 249));
    QCOMPARE(w.minimumSize(), QSize(300, 249));
    QCOMPARE(w.maximumSize(), QSize(300, 249));

    // A normal top-level window, so that it keeps the program's taskbar entry.
    QCOMPARE(w.windowType(), Qt::Window);
    const Qt::WindowFlags flags = w.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));

    // QFontInfo tells which font is really used, while w.font() only repeats the request. The test
    // therefore fails on a machine that substitutes another family for Liberation Sans.
    const QFontInfo font(w.font());
    QCOMPARE(font.family(), QStringLiteral("Liberation Sans"));
    QCOMPARE(font.pixelSize(), 11);
    for (const char* name : kButtons)
        QCOMPARE(Button(name)->font(), w.font());
    QCOMPARE(w.palette().color(QPalette::Window), w.palette().color(QPalette::Button));

    QCOMPARE(w.lbCOMs->count(), 0);
    QCOMPARE(w.lbCOMs->selectionMode(), QAbstractItemView::SingleSelection);
    QVERIFY(!w.lbCOMs->isSortingEnabled());
    QCOMPARE(w.numVolt->Value(), 0.0);
    // Neither the label nor the voltage field takes the focus, which is why tabWalksTheFixedOrder
    // does not list them.
    QCOMPARE(w.lblFWversion->focusPolicy(), Qt::NoFocus);
    QCOMPARE(w.numVolt->focusPolicy(), Qt::NoFocus);
    QCOMPARE(TApplication::Instance()->Title(), QStringLiteral("app_window_tests"));
}

void WindowTest::controlsAtTheirPlaces_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("caption");

    // The places are in the window's client area of 300 by 249. btnExit, the lowest control, ends
    // at 8 + 281 = 289 across and 219 + 24 = 243 down. The list and the voltage field have an
    // empty caption because the test compares captions of push buttons only.
    QTest::newRow("lbCOMs") << "lbCOMs" << QRect(8, 8, 282, 83) << "";
    QTest::newRow("btnFindCOMs") << "btnFindCOMs" << QRect(8, 98, 121, 24) << "Find COM-ports";
    QTest::newRow("btnConfigCOM") << "btnConfigCOM" << QRect(168, 97, 121, 24)
                                  << "Configure COM-port";
    QTest::newRow("btnGetBattery")
        << "btnGetBattery" << QRect(8, 129, 121, 24) << "Get battery voltage";
    QTest::newRow("numVolt") << "numVolt" << QRect(141, 129, 153, 21) << "";
    QTest::newRow("btnGetFW") << "btnGetFW" << QRect(8, 161, 121, 24) << "Get FW version";
    QTest::newRow("Button1") << "Button1" << QRect(8, 191, 121, 24) << "Close COM-port";
    // The ampersand makes E the button's shortcut letter, which exitKeys presses with and without
    // Alt.
    QTest::newRow("btnExit") << "btnExit" << QRect(8, 219, 281, 24) << "&Exit";
}

void WindowTest::controlsAtTheirPlaces() {
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QString, caption);
    TfrmHW& w = ShowWindow();
    auto* control = w.findChild<QWidget*>(name);
    QVERIFY(control != nullptr);
    QCOMPARE(control->geometry(), place);
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        QCOMPARE(button->text(), caption);
        // A QPushButton answers Enter and Return while focused only if it is an auto-default or
        // default button; enterPressesTheFocusedButton depends on this.
        QVERIFY(button->autoDefault());
    }
}

void WindowTest::windowComesUpCentred() {
    TfrmHW& w = ShowWindow();
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The expected position is worked out from sizes alone, which is right only if the desktop
    // starts at (0, 0).
    QCOMPARE(screen->geometry().topLeft(), QPoint(0, 0));
    const QSize desktop = screen->virtualSize();
    const QSize frame = w.frameGeometry().size();
    const bool framed = frame.width() > w.width() && frame.height() > w.height();
    if (UnderWine() && !framed)
        QSKIP("Wine leaves the frame to the X window manager, and the test's X server has none");
    // The offscreen platform draws a frame too: the rule centres the frame, not the client.
    QVERIFY(framed);
    // Integer division drops a half pixel: on a desktop 800 wide a frame of 304 starts at 248, and
    // one of 305 at 247.
    QCOMPARE(w.frameGeometry().topLeft(), QPoint((desktop.width() - frame.width()) / 2,
                                                 (desktop.height() - frame.height()) / 2));
}

void WindowTest::showingEmptiesTheLabelAndLoadsTheSettings() {
    WriteSettings("[ComPort]\r\nPort=/dev/ttyUSB3\r\nDataBits=7\r\n");
    TfrmHW& w = ShowWindow();
    QCOMPARE(w.ComPort.Port(), std::string("/dev/ttyUSB3"));
    QCOMPARE(w.ComPort.DataBits(), TDataBits::dbSeven);
    QVERIFY(!w.ComPort.Connected());
    QCOMPARE(w.lblFWversion->Caption(), QString());
    // The label fits its width to the caption, so an empty one is 0 wide but keeps its height of
    // 13. It still counts as visible.
    QCOMPARE(w.lblFWversion->geometry(), QRect(143, 165, 0, 13));
    QVERIFY(w.lblFWversion->isVisible());
}

void WindowTest::firmwareLabelDrawsAmpersandsAndClips() {
    TfrmHW& w = ShowWindow();
    TLabel& label = *w.lblFWversion;
    const QFontMetrics metrics(label.font());

    // "&&" takes the room of one "&"; a single "&" takes none and underlines what follows.
    label.SetCaption(QStringLiteral("A&&B"));
    QCOMPARE(label.width(), metrics.horizontalAdvance(QStringLiteral("A&B")));
    label.SetCaption(QStringLiteral("&V1.2"));
    QCOMPARE(label.width(), metrics.horizontalAdvance(QStringLiteral("V1.2")));
    // Both pictures show the text "V1.2" at the same width, so a difference between them can only
    // come from the underline.
    const QImage underlined = label.grab().toImage();
    label.SetCaption(QStringLiteral("V1.2"));
    QCOMPARE(label.width(), metrics.horizontalAdvance(QStringLiteral("V1.2")));
    QVERIFY(label.grab().toImage() != underlined);

    // One line however long, cut off by the window's edge.
    const QString longText(200, QLatin1Char('W'));
    label.SetCaption(longText + QStringLiteral("\r\n") + longText);
    QCOMPARE(label.height(), 13);
    QVERIFY(label.width() > w.width());
    // The label itself is wider than the window, and its visible part ends at the window's edge:
    // with the label at x = 143, that is 300 - 143 = 157 pixels.
    QCOMPARE(label.visibleRegion().boundingRect().width(), w.width() - label.x());
}

// --- Keyboard ------------------------------------------------------------------------------

void WindowTest::tabWalksTheFixedOrder() {
    TfrmHW& w = ShowWindow();
    // The first button stands at the end again, so the forward walk also checks the wrap from
    // Button1 back to btnConfigCOM.
    const QList<QWidget*> order = {w.btnConfigCOM, w.btnExit, w.btnGetBattery, w.btnGetFW,
                                   w.btnFindCOMs,  w.lbCOMs,  w.Button1,       w.btnConfigCOM};
    QCOMPARE(QApplication::focusWidget(), w.btnConfigCOM);
    for (qsizetype i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), order[i]);
    }
    // The forward walk ended on the last entry, index 7, so going back the first stop is index 6,
    // Button1, and the last is index 0.
    for (qsizetype i = order.size() - 2; i >= 0; --i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), order[i]);
    }
}

void WindowTest::arrowKeysMoveBetweenButtonsNotInTheList_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("to");

    // Between buttons the arrows follow the tab order and not the places on the screen: Right and
    // Down go to the next control, Left and Up to the one before, with a wrap at both ends. An
    // arrow can lead into the list, but the list then keeps the arrows for itself.
    QTest::newRow("Right") << "btnConfigCOM" << int(Qt::Key_Right) << "btnExit";
    QTest::newRow("Down") << "btnExit" << int(Qt::Key_Down) << "btnGetBattery";
    QTest::newRow("Left") << "btnGetBattery" << int(Qt::Key_Left) << "btnExit";
    QTest::newRow("Up") << "btnExit" << int(Qt::Key_Up) << "btnConfigCOM";
    QTest::newRow("Up wraps") << "btnConfigCOM" << int(Qt::Key_Up) << "Button1";
    QTest::newRow("Down wraps") << "Button1" << int(Qt::Key_Down) << "btnConfigCOM";
    QTest::newRow("into the list") << "btnFindCOMs" << int(Qt::Key_Right) << "lbCOMs";
    QTest::newRow("the list keeps Down") << "lbCOMs" << int(Qt::Key_Down) << "lbCOMs";
    QTest::newRow("the list keeps Right") << "lbCOMs" << int(Qt::Key_Right) << "lbCOMs";
    QTest::newRow("the list keeps Up") << "lbCOMs" << int(Qt::Key_Up) << "lbCOMs";
}

void WindowTest::arrowKeysMoveBetweenButtonsNotInTheList() {
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(QString, to);
    TfrmHW& w = ShowWindow();
    w.lbCOMs->addItems(
        {QStringLiteral("COM1\rone"), QStringLiteral("COM2"), QStringLiteral("COM3")});
    // The middle one of three rows, so that both Up (to row 0) and Down (to row 2) have somewhere
    // to go. For Right only the focus is checked, not the row.
    w.lbCOMs->setCurrentRow(1);

    auto* start = w.findChild<QWidget*>(from);
    start->setFocus();
    QCOMPARE(QApplication::focusWidget(), start);
    QTest::keyClick(start, Qt::Key(key));
    QCOMPARE(QApplication::focusWidget(), w.findChild<QWidget*>(to));
    if (from == QLatin1String("lbCOMs") && key != Qt::Key_Right)
        QCOMPARE(w.lbCOMs->currentRow(), key == Qt::Key_Down ? 2 : 0);
}

void WindowTest::enterPressesTheFocusedButton() {
    TfrmHW& w = ShowWindow();
    QSignalSpy clicks(w.Button1, &QPushButton::clicked);
    w.Button1->setFocus();
    QTest::keyClick(w.Button1, Qt::Key_Return);
    // The keypad's Enter is a different key code from Return, so both are tried. Button1 is used
    // because closing a port that is not open shows nothing.
    QTest::keyClick(w.Button1, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(clicks.count(), 2);
}

void WindowTest::enterRightAfterStartConfiguresThePort() {
    TfrmHW& w = ShowWindow();
    w.ComPort.SetPort("/dev/ttyS7");
    // The answer to the dialog is set up before the key is pressed, since the dialog comes up
    // while the key is handled. init() removed the settings file, so the Port line found
    // afterwards can only have been stored by this run.
    test::OnSetupDialog([](TComSetupFrm& d) { d.Button2->click(); });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The setup dialog came up; after Cancel the settings are stored as they were.
    QVERIFY(ReadSettings().find("Port=/dev/ttyS7\r\n") != std::string::npos);
    QCOMPARE(boxes_->Boxes().size(), 0);
}

void WindowTest::enterInTheListAndEscPressNothing() {
    TfrmHW& w = ShowWindow();
    w.lbCOMs->addItems({QStringLiteral("COM1"), QStringLiteral("COM2")});
    ClickSpies clicks(w);

    w.lbCOMs->setFocus();
    w.lbCOMs->setCurrentRow(0);
    QTest::keyClick(w.lbCOMs, Qt::Key_Return);
    QTest::keyClick(w.lbCOMs, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(w.lbCOMs, Qt::Key_Escape);
    // The list was tried above; now Escape goes to each button in turn, as each could react to it
    // on its own. The window must stay open as well.
    for (const char* name : kButtons) {
        Button(name)->setFocus();
        QTest::keyClick(Button(name), Qt::Key_Escape);
    }
    QCoreApplication::processEvents();
    QCOMPARE(clicks.Total(), 0);
    QVERIFY(w.isVisible());
}

void WindowTest::letterEInTheListIsTheListsOwn() {
    TfrmHW& w = ShowWindow();
    w.lbCOMs->addItems({QStringLiteral("COM1"), QStringLiteral("Echo")});
    // The search has to move the row from 0 to 1, so a key that the list ignored would be noticed.
    // On a button the same letter would press Exit.
    w.lbCOMs->setCurrentRow(0);
    ClickSpies clicks(w);
    w.lbCOMs->setFocus();
    QTest::keyClick(w.lbCOMs, Qt::Key_E);
    QCoreApplication::processEvents();
    QCOMPARE(clicks.Total(), 0);
    QCOMPARE(w.lbCOMs->currentRow(), 1);  // the list's own search found "Echo"
}

// --- Exit paths ----------------------------------------------------------------------------

void WindowTest::closeButtonRunsFormCloseAndEnds() {
    test::TTestDevice& device = StartDevice();
    WriteSettings("[ComPort]\r\nPort=" + device.PortName() + "\r\n");
    // Both flags start with the opposite of the expected value, so the test also fails if the
    // lambda did not get as far as setting them.
    bool openBeforeClose = false;
    bool openAfterClose = true;
    const RunOutcome outcome = RunAsMainWindow([&](TfrmHW& w) {
        // A battery query opens the port and leaves it open, which gives the closing something to
        // do.
        QTest::mouseClick(w.btnGetBattery, Qt::LeftButton);
        openBeforeClose = w.ComPort.Connected();
        // What the window manager's close button does.
        w.windowHandle()->close();
        openAfterClose = w.ComPort.Connected();
    });
    QVERIFY(outcome.endedByItself);
    QCOMPARE(outcome.result, 0);
    QVERIFY(openBeforeClose);
    QVERIFY(!openAfterClose);
    QCOMPARE(outcome.closes, 1);
    QCOMPARE(boxes_->Boxes().size(), 0);
    QVERIFY(frmHW == nullptr);  // the application destroyed its window
}

void WindowTest::exitClosesThePortWithoutFormClose() {
    test::TTestDevice& device = StartDevice();
    WriteSettings("[ComPort]\r\nPort=" + device.PortName() + "\r\n");
    bool openBeforeExit = false;
    bool openAfterExit = true;
    const RunOutcome outcome = RunAsMainWindow([&](TfrmHW& w) {
        QTest::mouseClick(w.btnGetBattery, Qt::LeftButton);
        openBeforeExit = w.ComPort.Connected();
        QTest::mouseClick(w.btnExit, Qt::LeftButton);
        // Read straight after the click, while the window still exists: the port has to be closed
        // by the Exit handler itself, not by the later destruction of the window.
        openAfterExit = w.ComPort.Connected();
    });
    QVERIFY(outcome.endedByItself);
    QCOMPARE(outcome.result, 0);
    QVERIFY(openBeforeExit);
    QVERIFY(!openAfterExit);
    // No close event reached the window, which is what tells this way out from the close button's,
    // where the count is 1.
    QCOMPARE(outcome.closes, 0);
    QCOMPARE(boxes_->Boxes().size(), 0);
}

void WindowTest::exitKeys_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("modifiers");

    // In the list only Alt+E leaves the program, as the plain letter searches the items there. On
    // a button the letter alone is enough, in either case.
    QTest::newRow("Alt+E in the list") << "lbCOMs" << int(Qt::AltModifier);
    QTest::newRow("Alt+E on a button") << "btnGetFW" << int(Qt::AltModifier);
    QTest::newRow("e on a button") << "btnGetBattery" << int(Qt::NoModifier);
    QTest::newRow("E on a button") << "Button1" << int(Qt::ShiftModifier);
}

void WindowTest::exitKeys() {
    QFETCH(QString, focus);
    QFETCH(int, modifiers);
    int exitClicks = 0;
    const RunOutcome outcome = RunAsMainWindow([&](TfrmHW& w) {
        // Alt shortcuts belong to the active window.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // The counter lives outside the window, so it can still be read after the run, when the
        // window may be gone.
        connect(w.btnExit, &QPushButton::clicked, [&exitClicks] { ++exitClicks; });
        auto* target = w.findChild<QWidget*>(focus);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_E, Qt::KeyboardModifiers(modifiers));
    });
    QVERIFY(outcome.endedByItself);
    QCOMPARE(exitClicks, 1);
    QCOMPARE(outcome.closes, 0);
}

#ifndef _WIN32
void WindowTest::everyClosingGivesTheLineBack_data() {
    QTest::addColumn<QString>("closing");
    QTest::newRow("Close COM-port") << "Button1";
    QTest::newRow("Exit") << "btnExit";
    QTest::newRow("close box") << "";
}

// The line is found at a rate that the window's port does not use.
void WindowTest::everyClosingGivesTheLineBack() {
    QFETCH(QString, closing);
    // The window's port runs at 115200. Because 9600 differs from that, the reading while open
    // proves that the port set its own rate, and the reading afterwards that the old one came
    // back.
    constexpr int kFound = 9600;
    test::TTestDevice& device = StartDevice();
    test::TLineWatch line(device.PortName());
    // Must happen before the window opens the port, because this is the state the closing has to
    // restore.
    line.SetSpeed(kFound);
    WriteSettings("[ComPort]\r\nPort=" + device.PortName() + "\r\n");
    int whileOpen = -1;
    int afterClosing = -1;
    const RunOutcome outcome = RunAsMainWindow([&](TfrmHW& w) {
        QTest::mouseClick(w.btnGetBattery, Qt::LeftButton);
        whileOpen = line.Read().speed;
        if (closing.isEmpty())
            w.windowHandle()->close();
        else
            QTest::mouseClick(w.findChild<QPushButton*>(closing), Qt::LeftButton);
        afterClosing = line.Read().speed;
        QCoreApplication::exit(0);  // Close COM-port leaves the window open
    });
    QVERIFY(outcome.endedByItself);
    QCOMPARE(whileOpen, 115200);
    QCOMPARE(afterClosing, kFound);
    QCOMPARE(boxes_->Boxes().size(), 0);
}
#endif

// --- Battery ----------------------------------------------------------------------------------

void WindowTest::batteryValueShownAndPortLeftOpen() {
    TfrmHW& w = ShowWindow();
    test::TTestDevice& device = StartDevice();
    Click("btnGetBattery");
    // The voltage is the 16-bit reply times 6 / 1024, so 3.00 stands for a raw value of 512.
    QCOMPARE(w.numVolt->Value(), 3.0);
    QCOMPARE(w.numVolt->Text(), QStringLiteral("3.00"));
    QVERIFY(w.ComPort.Connected());
    QCOMPARE(device.Received(), std::string(" 8\r"));
    QCOMPARE(boxes_->Boxes().size(), 0);
}

void WindowTest::batteryBytesTable_data() {
    QTest::addColumn<int>("b0");
    QTest::addColumn<int>("b1");
    QTest::addColumn<double>("volts");
    QTest::addColumn<QString>("shown");

    // The bytes are given in the order they arrive, the low byte first, and the voltage is (b0 +
    // 256 * b1) * 6 / 1024. FF 03 is 255 + 768 = 1023, which gives 5.994140625. FF FF shows that a
    // value far beyond that is neither cut off nor refused.
    QTest::newRow("00 00") << 0x00 << 0x00 << 0.0 << "0.00";
    QTest::newRow("00 02") << 0x00 << 0x02 << 3.0 << "3.00";
    QTest::newRow("FF 03") << 0xFF << 0x03 << 5.994140625 << "5.99";
    QTest::newRow("FF FF") << 0xFF << 0xFF << 383.994140625 << "383.99";
    QTest::newRow("02 00, low byte first") << 0x02 << 0x00 << 0.01171875 << "0.01";
    // 192 * 6 / 1024 is exactly 1.125 in binary too, so this is a true half: it must show as 1.13,
    // where rounding to the even digit would give 1.12.
    QTest::newRow("C0 00, a half rounded up") << 0xC0 << 0x00 << 1.125 << "1.13";
}

void WindowTest::batteryBytesTable() {
    QFETCH(int, b0);
    QFETCH(int, b1);
    QFETCH(double, volts);
    QFETCH(QString, shown);
    TfrmHW& w = ShowWindow();
    sim::SimOptions options;
    options.batteryRaw = static_cast<std::uint16_t>(b0 + 256 * b1);
    StartDevice(options);
    // The field starts at 0.0, which is also the result of the row 00 00. The -1.0 makes sure that
    // the zero comes from the reply.
    w.numVolt->SetValue(-1.0);
    Click("btnGetBattery");
    QCOMPARE(boxes_->Boxes().size(), 0);
    QCOMPARE(w.numVolt->Value(), volts);
    QCOMPARE(w.numVolt->Text(), shown);
}

#ifndef _WIN32
void WindowTest::batteryTwiceOpensOnce() {
    TfrmHW& w = ShowWindow();
    test::TTestDevice& device = StartDevice();
    OpenCounter counter(device.PortName());
    QVERIFY(counter.Valid());
    Click("btnGetBattery");
    QVERIFY(w.ComPort.Connected());
    const int opensFirst = counter.Opens();
    // At least one open must be seen, or the equality at the end would also hold for a watch that
    // reports nothing. The exact number does not matter: it is only the mark for the second query.
    QVERIFY(opensFirst >= 1);

    // A new value makes the second reply differ from the first, so an old 3.0 left in the field
    // cannot pass for it.
    device.SetBatteryRaw(1023);
    Click("btnGetBattery");
    QCOMPARE(boxes_->Boxes().size(), 0);
    QCOMPARE(w.numVolt->Value(), 5.994140625);
    QCOMPARE(device.CommandCount(), std::size_t(2));
    QCOMPARE(counter.Opens(), opensFirst);
}
#endif

void WindowTest::openingFailureShownInTheBox() {
    TfrmHW& w = ShowWindow();
    w.numVolt->SetValue(1.5);
    w.ComPort.SetPort(test::TTestDevice::MissingPort());
    // The focus is put on the button so that its return after the box can be checked below; that
    // check polls, as the window may become active again only some events later.
    w.btnGetBattery->setFocus();
    Click("btnGetBattery");

    QCOMPARE(boxes_->Boxes().size(), 1);
    const test::ShownBox box = boxes_->Boxes().front();
    QVERIFY(box.activeModal);
    QCOMPARE(box.caption, QStringLiteral("app_window_tests"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttonCount, 1);
    QVERIFY(box.okButton);
    // Ends in ")", so no period is added.
    QCOMPARE(box.text, QStringLiteral("Unable to open com port (Error: 2)"));

    QVERIFY(!w.ComPort.Connected());
    QCOMPARE(w.numVolt->Value(), 1.5);
    QTRY_COMPARE(QApplication::focusWidget(), w.btnGetBattery);
}

void WindowTest::batteryWithoutReplyTimesOut() {
    TfrmHW& w = ShowWindow();
    test::TTestDevice& device = StartDevice();
    // The first query opens the port and leaves 3.0 in the field; the second must time out without
    // changing either.
    Click("btnGetBattery");
    QCOMPARE(w.numVolt->Value(), 3.0);

    device.SetMode(sim::SimMode::Silent);
    const auto started = std::chrono::steady_clock::now();
    Click("btnGetBattery");
    const auto waited = std::chrono::steady_clock::now() - started;

    QCOMPARE(boxes_->Boxes().size(), 1);
    QCOMPARE(boxes_->Boxes().front().text,
             QStringLiteral("The device did not answer the battery query."));
    QCOMPARE(w.numVolt->Value(), 3.0);
    QVERIFY(w.ComPort.Connected());
    // The lower limit is the least time the query has to wait for a reply. The upper one is wide,
    // to leave room for a slow machine and for the error box, which falls within the measured
    // time.
    QVERIFY(waited >= 1000ms);
    QVERIFY(waited < 5000ms);
}

void WindowTest::batteryOneByteReplyTimesOutAndIsPurged() {
    TfrmHW& w = ShowWindow();
    RecordPackets();
    sim::SimOptions options;
    options.mode = sim::SimMode::OneByte;
    options.batteryRaw = 0x0201;
    test::TTestDevice& device = StartDevice(options);
    Click("btnGetBattery");
    QCOMPARE(boxes_->Boxes().size(), 1);
    QCOMPARE(w.numVolt->Value(), 0.0);

    // The stray byte neither reaches the framer nor becomes half of the next reply.
    device.SetMode(sim::SimMode::Normal);
    // 1023 arrives as FF 03. If a stray 01 were still in front, the pair would be read as 01 FF,
    // or 65281, and the field would show about 382.51 instead of 5.99.
    device.SetBatteryRaw(1023);
    Click("btnGetBattery");
    QCOMPARE(boxes_->Boxes().size(), 1);
    QCOMPARE(w.numVolt->Value(), 5.994140625);
    device.Inject("X");
    QTRY_VERIFY_WITH_TIMEOUT(!packets_.empty(), 5000);
    QCOMPARE(packets_, std::vector<std::string>{"X"});
}

void WindowTest::batteryExtraBytesAreDropped() {
    TfrmHW& w = ShowWindow();
    RecordPackets();
    sim::SimOptions options;
    options.mode = sim::SimMode::Extra;
    // The \r\n at the end would complete a line, so bytes that got through to the framer would
    // come out as a packet of their own and be seen.
    options.extraBytes = "\xAA\x55\r\n";
    test::TTestDevice& device = StartDevice(options);
    Click("btnGetBattery");
    QCOMPARE(boxes_->Boxes().size(), 0);
    QCOMPARE(w.numVolt->Value(), 3.0);

    // Bytes that follow arrive in order behind anything left over; only they may show.
    device.Inject("X");
    QTRY_VERIFY_WITH_TIMEOUT(!packets_.empty(), 5000);
    QCOMPARE(packets_, std::vector<std::string>{"X"});
    QCOMPARE(w.lblFWversion->Caption(), QStringLiteral("X"));
}

// A query holds the main thread; its wait shows as the wait cursor, which is seen from the
// device's side when the command comes (the window's thread is then waiting for the reply).
// Whatever the query ends with puts the normal cursor back, before an error box shows.
void WindowTest::queriesShowTheWaitCursorUntilTheyEnd() {
    ShowWindow();
    sim::SimOptions options;
    options.mode = sim::SimMode::Silent;
    test::TTestDevice& device = StartDevice(options);
    // Made before the first click, so its list and the list of boxes grow together, one entry each
    // per error.
    const CursorAtBoxes atBoxes;

    std::optional<Qt::CursorShape> whileWaiting;
    // The main thread is held up inside Click(), so a second thread has to look at the cursor. If
    // no command comes within 5 seconds, whileWaiting stays empty and the comparison fails. The
    // join comes before the value is read, which also makes the read free of a race.
    std::thread deviceSide([&device, &whileWaiting] {
        if (device.WaitForCommands(1, 5000ms))
            whileWaiting = OverrideCursorShape();
    });
    Click("btnGetBattery");
    deviceSide.join();
    QCOMPARE(whileWaiting, std::optional(Qt::WaitCursor));
    QCOMPARE(boxes_->Boxes().size(), 1);
    QCOMPARE(atBoxes.shapes, std::vector<std::optional<Qt::CursorShape>>{std::nullopt});
    QCOMPARE(OverrideCursorShape(), std::nullopt);

    // An answered query and one that cannot open its port end with the normal cursor too.
    device.SetMode(sim::SimMode::Normal);
    Click("btnGetBattery");
    QCOMPARE(window_->numVolt->Value(), 3.0);
    QCOMPARE(OverrideCursorShape(), std::nullopt);
    Click("btnGetFW");
    QCOMPARE(OverrideCursorShape(), std::nullopt);
    // The port is still open from the queries above; it has to be closed, or the next query would
    // not try to open the missing one.
    Click("Button1");
    window_->ComPort.SetPort(test::TTestDevice::MissingPort());
    for (const char* query : {"btnGetBattery", "btnGetFW"})
        Click(query);
    // One box from the time-out and two from the failed openings, and each entry of atBoxes must
    // be the normal cursor.
    QCOMPARE(boxes_->Boxes().size(), 3);
    QCOMPARE(atBoxes.shapes, std::vector<std::optional<Qt::CursorShape>>(3, std::nullopt));
    QCOMPARE(OverrideCursorShape(), std::nullopt);
}

void WindowTest::closePortOnAClosedPortShowsNothing() {
    TfrmHW& w = ShowWindow();
    Click("Button1");
    QVERIFY(!w.ComPort.Connected());
    QCOMPARE(boxes_->Boxes().size(), 0);
}

// --- Firmware ------------------------------------------------------------------------------

void WindowTest::firmwareVersionInTheLabel_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("split");
    QTest::addColumn<QString>("shown");

    QTest::newRow("whole") << QByteArray("V1.2\r\n") << false << "V1.2";
    QTest::newRow("byte by byte") << QByteArray("V1.2\r\n") << true << "V1.2";
    // An empty line is still a packet, although the label looks the same before and after it.
    QTest::newRow("empty line") << QByteArray("\r\n") << false << "";
    QTest::newRow("8-bit text") << QByteArray("V\xE9 2\r\n") << false
                                << QString::fromLatin1("V\xE9 2");
    // Two packets arrive and each replaces the caption, so the second one stays.
    QTest::newRow("last of two lines") << QByteArray("V1\r\nV2\r\n") << false << "V2";
}

void WindowTest::firmwareVersionInTheLabel() {
    QFETCH(QByteArray, reply);
    QFETCH(bool, split);
    QFETCH(QString, shown);
    TfrmHW& w = ShowWindow();
    RecordPackets();
    sim::SimOptions options;
    options.firmwareReply = reply.toStdString();
    if (split) {
        options.mode = sim::SimMode::Split;
        options.delay = 20ms;
    }
    test::TTestDevice& device = StartDevice(options);
    // The old text and the hidden state are there for the click to undo: it has to empty the label
    // and show it again before the reply comes.
    w.lblFWversion->SetCaption(QStringLiteral("old"));
    w.lblFWversion->hide();

    Click("btnGetFW");
    // The handler returns before the reply: the label is empty and visible.
    QCOMPARE(w.lblFWversion->Caption(), QString());
    QVERIFY(w.lblFWversion->isVisible());
    QVERIFY(device.WaitForCommands(1, 5s));
    const auto lines = static_cast<std::size_t>(reply.count("\r\n"));
    // Waits for the packets and not for the caption, because with the empty line the caption
    // already has its final value before the reply. "V1\r\nV2\r\n" counts as 2 lines, so the check
    // of the caption comes after the second.
    QTRY_COMPARE_WITH_TIMEOUT(packets_.size(), lines, 5000);
    QCOMPARE(w.lblFWversion->Caption(), shown);
    QCOMPARE(boxes_->Boxes().size(), 0);
    QVERIFY(w.ComPort.Connected());
}

void WindowTest::firmwareOpeningFailureLeavesTheLabel() {
    TfrmHW& w = ShowWindow();
    StartDevice();
    Click("btnGetFW");
    QTRY_COMPARE_WITH_TIMEOUT(w.lblFWversion->Caption(), QStringLiteral("V1.2"), 5000);

    Click("Button1");
    QVERIFY(!w.ComPort.Connected());
    w.ComPort.SetPort(test::TTestDevice::MissingPort());
    Click("btnGetFW");
    QCOMPARE(boxes_->Boxes().size(), 1);
    QCOMPARE(boxes_->Boxes().front().text, QStringLiteral("Unable to open com port (Error: 2)"));
    // The text of the earlier reply is still there: the label is emptied only once the port is
    // open, so a failed opening leaves it alone.
    QCOMPARE(w.lblFWversion->Caption(), QStringLiteral("V1.2"));
}

// The battery query gives up on a device that stays silent; the operator asks for the
// firmware at once. The two bytes that query is owed never come, so none of the firmware
// line may be taken for them.
void WindowTest::firmwareRightAfterABatteryTimeOutShowsTheWholeLine() {
    TfrmHW& w = ShowWindow();
    RecordPackets();
    // Under this script the first command gets no answer and the second gets the firmware line, as
    // the checks below show.
    StartDevice().Script("-; 0");
    Click("btnGetBattery");
    QCOMPARE(boxes_->Boxes().size(), 1);
    QCOMPARE(boxes_->Boxes().front().text,
             QStringLiteral("The device did not answer the battery query."));

    Click("btnGetFW");
    QTRY_VERIFY_WITH_TIMEOUT(!packets_.empty(), 5000);
    // The whole line must be there: if two of its bytes went to the battery query, ".2" would be
    // left.
    QCOMPARE(packets_, std::vector<std::string>{"V1.2"});
    QCOMPARE(w.lblFWversion->Caption(), QStringLiteral("V1.2"));
    QCOMPARE(boxes_->Boxes().size(), 1);
}

void WindowTest::failureInsideAHandOverDoesNotReachTheBox() {
    TfrmHW& w = ShowWindow();
    test::TTestDevice& device = StartDevice();
    bool thrown = false;
    // Takes the place of the window's handler without calling it, so the label is not written in
    // this test.
    w.ComDataPacket.OnPacket = [&thrown](TComDataPacket*, const std::string&) {
        thrown = true;
        throw std::runtime_error("from OnPacket");
    };
    Click("btnGetFW");
    QTRY_VERIFY_WITH_TIMEOUT(thrown, 5000);
    // Gives a box that is only queued at this point the chance to come up before the count is
    // checked.
    QCoreApplication::processEvents();
    QCOMPARE(boxes_->Boxes().size(), 0);

    // The program goes on: commands still work.
    device.SetBatteryRaw(0);
    Click("btnGetBattery");
    // No box means that the query was answered, since a time-out would have shown one.
    QCOMPARE(boxes_->Boxes().size(), 0);
    QCOMPARE(w.numVolt->Value(), 0.0);
}

#ifndef _WIN32
// The box never shows it, so the line is the only trace: the program's name and the text the
// box would show, once, however many bytes came after the failed hand-over.
void WindowTest::failureInsideAHandOverIsOneLineOnStandardError() {
    TfrmHW& w = ShowWindow();
    test::TTestDevice& device = StartDevice();
    int packets = 0;
    w.ComDataPacket.OnPacket = [&packets](TComDataPacket*, const std::string&) {
        ++packets;
        throw std::runtime_error("from OnPacket");
    };
    // Made just before the click, to keep the output of the setup above out of the comparison.
    StandardErrorCapture standardError;
    QVERIFY(standardError.Valid());
    Click("btnGetFW");
    QTRY_VERIFY_WITH_TIMEOUT(w.ComPort.EventThreadFailure() != nullptr, 5000);
    device.Inject("V1.3\r\n");  // the event thread has ended: nobody hands this over
    // That nothing more is written cannot be waited for as a condition, so the test allows a fixed
    // time for a second line or a second packet to appear.
    QTest::qWait(200);
    // Taken before the checks, so that standard error is the real one again when they report.
    const std::string written = standardError.Take();

    // The text ends in a letter, so a period is added, unlike the opening error, which ends in ")"
    // and is shown as it is.
    QCOMPARE(QString::fromStdString(written), QStringLiteral("app_window_tests: from OnPacket.\n"));
    QCOMPARE(packets, 1);
    QCOMPARE(boxes_->Boxes().size(), 0);
    QCOMPARE(w.lblFWversion->Caption(), QString());
}
#endif

int main(int argc, char** argv) {
    // The application object must exist before any widget. Being declared first it is also
    // destroyed last, after the test object and what that still holds.
    TApplication app(argc, argv);
    WindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "WindowTest.moc"
