#include "app/ErrorBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace ortavo {

void ShowErrorBox(const QString& caption, const std::string& message, QWidget* mainWindow) {
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();

    // Owned by a shown window so that the box has no taskbar entry of its own, comes up over
    // that window and hands the activation back to it when closed.
    QPointer<QWidget> owner = QApplication::activeWindow();
    if (owner == nullptr && mainWindow != nullptr && mainWindow->isVisible())
        owner = mainWindow;
    QMessageBox box(QMessageBox::Critical, caption, QString::fromUtf8(WithClosingPeriod(message)),
                    QMessageBox::Ok, owner);
    // Messages carry port names and file paths: never let them be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
    // Not every window system hands the activation back by itself; the window's focus
    // widget gets the focus again with it.
    if (owner != nullptr && owner->isVisible())
        owner->activateWindow();
}

}  // namespace ortavo
