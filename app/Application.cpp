#include "Application.h"

#include <string>

#include <QIcon>

#include "AppTitle.h"
#include "ErrorBox.h"
#include "Exception.h"
#include "PlatformStart.h"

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
    if (mainForm_) {
        mainForm_->show();
        mainForm_->raise();
        mainForm_->activateWindow();
    }
    exec();
    mainForm_.reset();
    return 0;
}

void TApplication::Dispatch(const std::function<void()>& handler) noexcept {
    try {
        handler();
    } catch (...) {
        ShowException(std::current_exception());
    }
}

void TApplication::ShowException(const std::exception_ptr& failure) {
    std::string message;
    try {
        std::rethrow_exception(failure);
    } catch (const Exception& e) {
        message = e.Message();
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "Unknown exception";
    }
    const TApplication* app = Instance();
    if (app != nullptr)
        ShowErrorBox(app->Title(), message, app->MainForm());
    else
        ShowErrorBox(ApplicationTitle(ProgramFilePath()), message);
}

}  // namespace ortavo
