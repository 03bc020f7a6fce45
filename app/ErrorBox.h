#pragma once
// The error box: how a failure that leaves a handler reaches the operator.

#include <string>

#include <QString>

#include "base/ClosingPeriod.h"

class QWidget;

namespace ortavo {

// The box's text for an exception's message is WithClosingPeriod(message) (ClosingPeriod.h).

// Shows the modal box with the error icon and a single OK button, over the active window
// (or the main window while none is active), and returns when the operator has closed it.
// Any mouse grab is released first.
void ShowErrorBox(const QString& caption, const std::string& message,
                  QWidget* mainWindow = nullptr);

}  // namespace ortavo
