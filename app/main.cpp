// The program's entry: one application object, one main window, the message loop, exit 0
// (or 128 + the number of the end signal that ended it).

#include "Application.h"
#include "EndSignals.h"
#include "u_testComm.h"

int main(int argc, char** argv) {
    // Before the application object, which starts threads.
    ortavo::TEndSignals::Hold();
    ortavo::TApplication application(argc, argv);
    ortavo::frmHW = application.CreateForm<ortavo::TfrmHW>(application.HandOver());
    return application.Run();
}
