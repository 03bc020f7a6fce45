// The program as an operator leaves it: the main window shown, one battery query done, so
// the port stays open with its event thread. bench/run counts every thread's wake-ups while
// it sits there. The same application object and window as ortavo-check; only the port name
// comes from the command line instead of the settings file.
//
//   bench_idle_window PORT      prints "ready VOLTS" once the query has run

#include "app/Application.h"
#include "app/NumLab.h"
#include "app/u_testComm.h"

#include <QPushButton>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_idle_window PORT\n");
        return 2;
    }
    const std::string port = argv[1];
    ortavo::TApplication app(argc, argv);
    ortavo::frmHW = app.CreateForm<ortavo::TfrmHW>(app.HandOver());
    QTimer::singleShot(0, [port] {
        ortavo::frmHW->ComPort.SetPort(port);
        ortavo::frmHW->btnGetBattery->click();
        std::printf("ready %.2f\n", ortavo::frmHW->numVolt->Value());
        std::fflush(stdout);
    });
    return app.Run();
}
