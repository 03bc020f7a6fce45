#pragma once
// Drives the setup dialog from inside its modal loop, the way an operator would.

#include <functional>

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include "config/setup/ComComboBox.h"
#include "config/setup/ComSetupFrm.h"

namespace ortavo::test {

enum class LeftOpen { Cancel, Keep };

// Runs act on the dialog once its modal loop runs. A dialog that act leaves open (a failed
// check returns early) is cancelled, so that the test goes on instead of waiting for its
// time-out; LeftOpen::Keep is for acts that close it later themselves.
inline void OnSetupDialog(std::function<void(TComSetupFrm&)> act,
                          LeftOpen leftOpen = LeftOpen::Cancel) {
    QTimer::singleShot(0, [act = std::move(act), leftOpen] {
        QPointer<TComSetupFrm> dialog =
            qobject_cast<TComSetupFrm*>(QApplication::activeModalWidget());
        if (dialog.isNull()) {
            QFAIL("the setup dialog is not the active modal window");
        }
        act(*dialog);
        if (leftOpen == LeftOpen::Cancel && !dialog.isNull() && dialog->isVisible())
            dialog->reject();
    });
}

// Picks the entry of a list with the given text, as a click in the opened list would.
inline void Pick(TComComboBox* combo, const QString& text) {
    const int index = combo->findText(text, Qt::MatchExactly);
    QVERIFY2(index >= 0, qPrintable(text));
    combo->setCurrentIndex(index);
}

}  // namespace ortavo::test
