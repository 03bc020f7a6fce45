#pragma once
// The application object: title, the hand-over into the GUI thread, the main window, the
// message loop, and the one place where a handler's failure is turned into the error box.

#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include <QApplication>
#include <QString>
#include <QWidget>

#include "link/HandOver.h"
#include "app/QtHandOverWaker.h"

namespace ortavo {

class TApplication : public QApplication {
    Q_OBJECT

public:
    // Qt's own command-line options are not taken from argv.
    TApplication(int argc, char** argv);
    ~TApplication() override;

    // The running application object, or nullptr when the QApplication is of another kind.
    static TApplication* Instance();

    const QString& Title() const { return title_; }
    THandOver& HandOver() { return handOver_; }

    // Creates the main window; the application owns it until the end of Run().
    template <class TForm, class... Args>
    TForm* CreateForm(Args&&... args) {
        auto form = std::make_unique<TForm>(std::forward<Args>(args)...);
        TForm* raw = form.get();
        AdoptMainForm(*raw);
        mainForm_ = std::move(form);
        return raw;
    }
    QWidget* MainForm() const { return mainForm_.get(); }

    // Shows the main window, runs the message loop until the application is told to end,
    // destroys the main window and returns the exit code: 0, or for a run that an end signal
    // ended (EndSignals.h) the signal's conventional status.
    int Run();

    // Every handler of a window event runs through here: whatever it throws is shown in the
    // error box, and nothing unwinds into Qt.
    static void Dispatch(const std::function<void()>& handler) noexcept;

    // A failure that the program keeps instead of showing (one inside a hand-over of the
    // port's event thread): its trace line, with the text the box would show and the title
    // that would caption it (FailureTrace.h).
    static void TraceKeptFailure(const std::exception_ptr& failure);

private:
    void AdoptMainForm(QWidget& form) const;
    static void ShowException(const std::exception_ptr& failure);
    static QString CurrentTitle();

    QString title_;
    THandOver handOver_;
    TQtHandOverWaker waker_;
    std::unique_ptr<QWidget> mainForm_;
};

}  // namespace ortavo
