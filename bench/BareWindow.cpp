// The yardstick for start-up time and memory: the smallest Qt Widgets program with a window
// of the main window's size.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare Qt window"));
    window.setFixedSize(300, 249);
    window.show();
    return app.exec();
}
