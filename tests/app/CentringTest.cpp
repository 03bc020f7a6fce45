// The main window and the Setup dialog under a real window manager (see
// UnderWindowManager.sh): each comes up centred with the frame that the window manager puts
// around it, and is placed only once.

#include <memory>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "Application.h"
#include "ComSetupFrm.h"
#include "WindowPlacement.h"
#include "u_testComm.h"

using namespace ortavo;

class CentringTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void centredWithTheFrameAndOnlyOnce();
    void setupDialogCentredOnItsScreenWithTheFrame();
};

namespace {

// The frame is there once it holds the window and is larger than it.
bool HasFrame(const QWidget& window) {
    return window.frameGeometry().contains(window.geometry()) &&
           window.frameGeometry().size() != window.size();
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
    const QPoint centred = CentredPlace(primary.virtualSize(), window->frameGeometry().size(),
                                        primary.geometry().topLeft());
    QTRY_COMPARE_WITH_TIMEOUT(window->frameGeometry().topLeft(), centred, 10000);
    // Nothing moves it again later: a late placement would come within the window
    // manager's first round of events.
    QTest::qWait(500);
    QCOMPARE(window->frameGeometry().topLeft(), centred);

    // A move after that stays where it was put.
    const QPoint moved = centred - QPoint(100, 50);
    window->move(moved);
    QTRY_COMPARE_WITH_TIMEOUT(window->frameGeometry().topLeft(), moved, 10000);
    QTest::qWait(300);
    QCOMPARE(window->frameGeometry().topLeft(), moved);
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
    const QPoint centred =
        CentredPlace(screen.size(), dialog.frameGeometry().size(), screen.topLeft());
    QTRY_COMPARE_WITH_TIMEOUT(dialog.frameGeometry().topLeft(), centred, 10000);
    QTest::qWait(500);
    QCOMPARE(dialog.frameGeometry().topLeft(), centred);
}

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    CentringTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "CentringTest.moc"
