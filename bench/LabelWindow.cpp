// The floor for start-up time and memory: the smallest Qt Widgets program with a window of
// the main window's size that shows one line of text. The text matters: it makes Qt load its
// font database (fontconfig), as every window with text must; a window without any never
// does and would be no fair floor.

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Qt window with one label"));
    window.setFixedSize(300, 249);
    (new QLabel(QStringLiteral("Battery voltage:"), &window))->move(8, 8);
    window.show();
    return app.exec();
}
