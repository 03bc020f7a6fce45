#include "config/setup/PortSetup.h"

#include <QApplication>

#include "config/setup/ComSetupFrm.h"
#include "registry/PortNames.h"
#include "config/PortSettings.h"

namespace ortavo {

void ShowPortSetup(TComPort& port, const TRegistrySource& registry,
                   const TSameDevice& sameDevice) {
    TComSetupFrm dialog(TPortSettings::Of(port), SortedPortNames(*registry()),
                        QApplication::activeWindow(), sameDevice);
    // Applied here rather than in OK's click, so that a failure leaves through this call
    // and not through Qt's event loop; the dialog is destroyed on the way out either way.
    if (dialog.exec() == QDialog::Accepted)
        dialog.Chosen().ApplyTo(port);
}

}  // namespace ortavo
