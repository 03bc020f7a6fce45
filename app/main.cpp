// The program's entry: one application object, one main window, the message loop, exit 0.

#include "Application.h"
#include "u_testComm.h"

int main(int argc, char** argv) {
    ortavo::TApplication application(argc, argv);
    ortavo::frmHW = application.CreateForm<ortavo::TfrmHW>(application.HandOver());
    return application.Run();
}
