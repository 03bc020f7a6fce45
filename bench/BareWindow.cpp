// The yardstick for start-up time and memory: the smallest Qt Widgets program with a window
// of the main window's size. With --label it also shows one line of text, which makes Qt
// load its font database (fontconfig) as every window with text must.

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare Qt window"));
    window.setFixedSize(300, 249);
    if (argc > 1 && std::strcmp(argv[1], "--label") == 0)
        (new QLabel(QStringLiteral("Battery voltage:"), &window))->move(8, 8);
    window.show();
    return app.exec();
}
