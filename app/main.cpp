// The program's entry: one application object, one main window, the message loop, exit 0
// (or 128 + the number of the end signal that ended it).

#include "app/Application.h"
#include "app/EndSignals.h"
#include "base/StandardDescriptors.h"
#include "app/u_testComm.h"

int main(int argc, char** argv) {
    // Before anything is opened, so that no file of the program's lands on 0, 1 or 2.
    ortavo::FillClosedStandardDescriptors("ortavo-check", 1);
    // Before the application object, which starts threads.
    ortavo::TEndSignals::Hold();
    ortavo::TApplication application(argc, argv);
    ortavo::frmHW = application.CreateForm<ortavo::TfrmHW>(application.HandOver());
    return application.Run();
}
