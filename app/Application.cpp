#include "app/Application.h"

#include <string>

#include <QIcon>

#include "app/AppTitle.h"
#include "app/EndSignals.h"
#include "app/ErrorBox.h"
#include "base/Exception.h"
#include "app/FailureTrace.h"
#include "app/PlatformStart.h"

namespace ortavo {
namespace {

// The program has no command line, so Qt gets the program's name alone and none of its own
// options (-reverse, -style, -geometry...). Qt keeps both for the application's whole life.
char fallbackName[] = "ortavo-check";
int programArgc = 1;
char* programArgv[] = {fallbackName, nullptr};

int& ProgramNameOnly(int argc, char** argv) {
    if (argc > 0 && argv[0] != nullptr)
        programArgv[0] = argv[0];
    TPlatformStart::Begin(programArgv[0]);
    return programArgc;
}

// A failure's message as the error box takes it.
std::string MessageOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown exception";
    }
}

}  // namespace

TApplication::TApplication(int argc, char** argv)
    : QApplication(ProgramNameOnly(argc, argv), programArgv),
      title_(ApplicationTitle(ProgramFilePath())),
      waker_(handOver_) {
    TPlatformStart::End();
    handOver_.SetWaker(&waker_);
    // The main window's close ends the run itself, and only it does.
    setQuitOnLastWindowClosed(false);
#ifndef _WIN32
    // On Windows the window class carries the .exe's icon.
    setWindowIcon(QIcon(QStringLiteral(":/ortavo-check.svg")));
#endif
}

void TApplication::AdoptMainForm(QWidget& form) const {
    // The window carries the taskbar entry, which is labelled with the application title.
    form.setWindowIconText(title_);
}

TApplication::~TApplication() {
    // The window's port must be closed while the hand-over can still run its jobs.
    mainForm_.reset();
    handOver_.SetWaker(nullptr);
}

TApplication* TApplication::Instance() {
    return qobject_cast<TApplication*>(QCoreApplication::instance());
}

int TApplication::Run() {
    // An end signal ends the loop as "Exit" does, from whatever loop runs (a message box's
    // too); the window's end then closes the port. One that comes once the loop is over waits,
    // blocked, for the process to end.
    const TEndSignals endSignals(
        [](int signal) { QCoreApplication::exit(TEndSignals::ExitStatus(signal)); });
    if (mainForm_) {
        mainForm_->show();
        mainForm_->raise();
        mainForm_->activateWindow();
    }
    const int status = exec();
    mainForm_.reset();
    return status;
}

void TApplication::Dispatch(const std::function<void()>& handler) noexcept {
    try {
        handler();
    } catch (...) {
        ShowException(std::current_exception());
    }
}

void TApplication::ShowException(const std::exception_ptr& failure) {
    const std::string message = MessageOf(failure);
    const TApplication* app = Instance();
    ShowErrorBox(CurrentTitle(), message, app != nullptr ? app->MainForm() : nullptr);
}

void TApplication::TraceKeptFailure(const std::exception_ptr& failure) {
    WriteFailureTrace(FailureTraceLine(CurrentTitle(), MessageOf(failure)));
}

QString TApplication::CurrentTitle() {
    const TApplication* app = Instance();
    return app != nullptr ? app->Title() : ApplicationTitle(ProgramFilePath());
}

}  // namespace ortavo
