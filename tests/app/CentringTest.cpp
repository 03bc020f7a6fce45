// The main window and the Setup dialog under a real window manager (see
// UnderWindowManager.sh): each comes up centred with the frame that the window manager puts
// around it, and is placed only once.

#include <memory>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include "app/Application.h"
#include "config/setup/ComSetupFrm.h"
#include "config/setup/WindowPlacement.h"
#include "app/u_testComm.h"

using namespace ortavo;

class CentringTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void centredWithTheFrameAndOnlyOnce();
    void setupDialogCentredOnItsScreenWithTheFrame();
};

namespace {

// The frame as the window system has it: QWidget's copy of it may wait for a move (the
// window then stands off centre by the frame, which these checks show).
QRect Frame(const QWidget& window) {
    return window.windowHandle()->frameGeometry();
}

// The frame is there once it holds the window and is larger than it.
bool HasFrame(const QWidget& window) {
    const QWindow& handle = *window.windowHandle();
    return handle.frameGeometry().contains(handle.geometry()) &&
           handle.frameGeometry().size() != handle.size();
}

}  // namespace

void CentringTest::initTestCase() {
#if defined(__SANITIZE_THREAD__)
    // On a real X server Qt runs a D-Bus thread whose hand-overs inside the uninstrumented Qt
    // libraries ThreadSanitizer reports as races. The placement runs on the GUI thread alone.
    QSKIP("a real X server under ThreadSanitizer");
#endif
}

void CentringTest::centredWithTheFrameAndOnlyOnce() {
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        QSKIP("needs an X server with a window manager");
    auto window = std::make_unique<TfrmHW>(TApplication::Instance()->HandOver());
    window->show();
    QTRY_VERIFY_WITH_TIMEOUT(HasFrame(*window), 10000);

    const QScreen& primary = *QGuiApplication::primaryScreen();
    const QPoint centred =
        CentredPlace(primary.virtualSize(), Frame(*window).size(), primary.geometry().topLeft());
    QTRY_COMPARE_WITH_TIMEOUT(Frame(*window).topLeft(), centred, 10000);
    // Nothing moves it again later: a late placement would come within the window
    // manager's first round of events.
    QTest::qWait(500);
    QCOMPARE(Frame(*window).topLeft(), centred);
    QCOMPARE(window->frameGeometry(), Frame(*window));

    // A move after that stays where it was put.
    const QPoint moved = centred - QPoint(100, 50);
    window->move(moved);
    QTRY_COMPARE_WITH_TIMEOUT(Frame(*window).topLeft(), moved, 10000);
    QTest::qWait(300);
    QCOMPARE(Frame(*window).topLeft(), moved);
}

void CentringTest::setupDialogCentredOnItsScreenWithTheFrame() {
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        QSKIP("needs an X server with a window manager");
    // Over the main window, as "Configure COM-port" opens it.
    TfrmHW window(TApplication::Instance()->HandOver());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, 10000));
    TComSetupFrm dialog(TPortSettings(), {}, &window);
    dialog.show();
    QTRY_VERIFY_WITH_TIMEOUT(HasFrame(dialog), 10000);

    const QRect screen = dialog.screen()->geometry();
    const QPoint centred = CentredPlace(screen.size(), Frame(dialog).size(), screen.topLeft());
    QTRY_COMPARE_WITH_TIMEOUT(Frame(dialog).topLeft(), centred, 10000);
    QTest::qWait(500);
    QCOMPARE(Frame(dialog).topLeft(), centred);
}

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    CentringTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "CentringTest.moc"
