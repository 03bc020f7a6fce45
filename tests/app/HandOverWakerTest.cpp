// The Qt side of the port's hand-over: where the GUI thread runs what the event thread
// queues, and where it does not.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "app/Application.h"
#include "tests/support/gui/BoxWatcher.h"
#include "link/HandOver.h"
#include "app/QtHandOverWaker.h"

using namespace ortavo;
using namespace std::chrono_literals;

namespace {

// Passes the wake-up on to the Qt waker and lets the test see that it happened.
class ObservedWaker : public IHandOverWaker {
public:
    explicit ObservedWaker(IHandOverWaker& inner) : inner_(inner) {}

    void WakeMainThread() override {
        inner_.WakeMainThread();
        std::lock_guard lock(mutex_);
        ++wakes_;
        changed_.notify_all();
    }

    bool WaitForWake(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [this] { return wakes_ > 0; });
    }

private:
    IHandOverWaker& inner_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int wakes_ = 0;
};

}  // namespace

class HandOverWakerTest : public QObject {
    Q_OBJECT

private slots:
    void runsFromTheEventLoop();
    void runsInsideAMessageBox();
    void waitsWhileTheGuiThreadIsBusy();
    void failingJobGoesBackToItsThreadNotToTheBox();
};

void HandOverWakerTest::runsFromTheEventLoop() {
    THandOver handOver;
    TQtHandOverWaker waker(handOver);
    handOver.SetWaker(&waker);

    std::atomic<bool> onGuiThread{false};
    std::atomic<bool> returned{false};
    const auto gui = std::this_thread::get_id();
    std::thread eventThread([&] {
        handOver.Call([&] { onGuiThread = std::this_thread::get_id() == gui; });
        returned = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(returned.load(), 5000);
    eventThread.join();
    QVERIFY(onGuiThread.load());
    handOver.SetWaker(nullptr);
}

void HandOverWakerTest::runsInsideAMessageBox() {
    THandOver handOver;
    TQtHandOverWaker waker(handOver);
    handOver.SetWaker(&waker);

    QMessageBox box(QMessageBox::Critical, QStringLiteral("t"), QStringLiteral("waiting"),
                    QMessageBox::Ok);
    bool ranWhileModal = false;
    std::thread eventThread;
    QTimer::singleShot(0, &box, [&] {
        // The box's own loop is running now; the job ends it.
        eventThread = std::thread([&] {
            handOver.Call([&] {
                ranWhileModal = QApplication::activeModalWidget() == &box;
                box.done(0);
            });
        });
    });
    box.exec();
    eventThread.join();
    QVERIFY(ranWhileModal);
    handOver.SetWaker(nullptr);
}

void HandOverWakerTest::waitsWhileTheGuiThreadIsBusy() {
    THandOver handOver;
    TQtHandOverWaker qtWaker(handOver);
    ObservedWaker waker(qtWaker);
    handOver.SetWaker(&waker);

    std::atomic<bool> ran{false};
    std::thread eventThread([&] { handOver.Call([&] { ran = true; }); });
    // A command handler that processes no events: the event thread has asked (and a waker
    // that ran the job itself would have done so by now), yet nothing runs until the GUI
    // thread goes back to its loop.
    QVERIFY(waker.WaitForWake(5s));
    QVERIFY(!ran.load());

    QTRY_VERIFY_WITH_TIMEOUT(ran.load(), 5000);
    eventThread.join();
    handOver.SetWaker(nullptr);
}

void HandOverWakerTest::failingJobGoesBackToItsThreadNotToTheBox() {
    test::BoxWatcher boxes;
    TApplication& app = *TApplication::Instance();
    std::exception_ptr failure;
    std::atomic<bool> returned{false};
    std::thread eventThread([&] {
        failure = app.HandOver().Call([] { throw std::runtime_error("inside the hand-over"); });
        returned = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(returned.load(), 5000);
    eventThread.join();
    QVERIFY(failure != nullptr);
    QCoreApplication::processEvents();
    QCOMPARE(boxes.Boxes().size(), 0);
}

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    HandOverWakerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "HandOverWakerTest.moc"
