#include "Application.h"

#include <string>

#include "AppTitle.h"
#include "ErrorBox.h"
#include "Exception.h"

namespace ortavo {

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv),
      title_(ApplicationTitle(ProgramFilePath())),
      waker_(handOver_) {
    handOver_.SetWaker(&waker_);
    // The main window's close ends the run itself, and only it does.
    setQuitOnLastWindowClosed(false);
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
