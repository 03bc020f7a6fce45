#pragma once
// Wakes the GUI thread for the port's hand-over: the event thread's wake-up becomes a queued
// call that drains the hand-over from Qt's event loop. Qt dispatches it wherever events are
// processed on the GUI thread (the main loop, modal dialogs, message boxes), and never while
// a command handler runs without processing events.

#include <QObject>

#include "HandOver.h"

namespace ortavo {

class TQtHandOverWaker : public QObject, public IHandOverWaker {
    Q_OBJECT

public:
    // Must be created on the GUI thread; handOver must outlive it.
    explicit TQtHandOverWaker(THandOver& handOver);

    void WakeMainThread() override;

private slots:
    void drain();

private:
    THandOver& handOver_;
};

}  // namespace ortavo
