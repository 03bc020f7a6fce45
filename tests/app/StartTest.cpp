// The program's start: the application object takes none of Qt's own options, starts quietly
// in a session without a runtime folder, and gives the main window the program's icon and the
// application title as its icon name (the taskbar's label).

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QStyle>
#include <QTest>

#include "app/Application.h"
#include "app/NumLab.h"
#include "app/u_testComm.h"

using namespace ortavo;

namespace {

// What the start wrote to standard error, with the options it was given.
QByteArray startMessages;

// Collects everything written to standard error between its creation and Finish().
class ErrorCapture {
public:
    ErrorCapture() : file_(tmpfile()), saved_(dup(STDERR_FILENO)) {
        fflush(stderr);
        dup2(fileno(file_), STDERR_FILENO);
    }
    QByteArray Finish() {
        fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        QByteArray text;
        rewind(file_);
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, file_)) > 0)
            text.append(buffer, static_cast<qsizetype>(n));
        fclose(file_);
        return text;
    }

private:
    FILE* file_;
    int saved_;
};

}  // namespace

class StartTest : public QObject {
    Q_OBJECT

private slots:
    void qtOptionsHaveNoEffect();
    void noRuntimeFolderWarning();
    void windowIconAndIconName();
};

void StartTest::qtOptionsHaveNoEffect() {
    QCOMPARE(QCoreApplication::arguments().size(), 1);
    QVERIFY(!QGuiApplication::isRightToLeft());
    QCOMPARE(TApplication::Instance()->MainForm()->layoutDirection(), Qt::LeftToRight);
    QVERIFY(QApplication::style()->name().compare(QStringLiteral("windows"), Qt::CaseInsensitive) !=
            0);
}

void StartTest::noRuntimeFolderWarning() {
    QVERIFY2(!startMessages.contains("XDG_RUNTIME_DIR"), startMessages.constData());
}

void StartTest::windowIconAndIconName() {
    const TApplication& app = *TApplication::Instance();
    QWidget& window = *app.MainForm();
    QCOMPARE(window.windowIconText(), app.Title());
    QCOMPARE(app.Title(), QStringLiteral("app_start_tests"));
    const QIcon icon = window.windowIcon();
    QVERIFY(!icon.isNull());
    // Drawn from the SVG at any size, so the SVG icon engine is there.
    QCOMPARE(icon.pixmap(QSize(32, 32)).size(), QSize(32, 32));
    QCOMPARE(icon.pixmap(QSize(256, 256)).size(), QSize(256, 256));
}

int main(int argc, char** argv) {
    // A session without a runtime folder, and options that Qt would take for itself.
    unsetenv("XDG_RUNTIME_DIR");
    char reverse[] = "-reverse";
    char style[] = "-style";
    char windows[] = "windows";
    char* qtArgv[] = {argv[0], reverse, style, windows, nullptr};
    ErrorCapture capture;
    TApplication app(4, qtArgv);
    TfrmHW* window = app.CreateForm<TfrmHW>(app.HandOver());
    window->show();
    QCoreApplication::processEvents();
    startMessages = capture.Finish();

    StartTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "StartTest.moc"
