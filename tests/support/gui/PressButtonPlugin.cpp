// Presses one button of the program's main window once the window is shown, as an operator
// would, so that a test can run the program exactly as it ships. Qt loads this generic plugin
// into a program started with QT_PLUGIN_PATH naming the folder above its "generic" folder and
// QT_QPA_GENERIC_PLUGINS=ortavo-press:NAME, NAME being the button's object name
// (btnGetBattery).

#include <QCoreApplication>
#include <QEvent>
#include <QGenericPlugin>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace {

class TPressButton : public QObject {
public:
    explicit TPressButton(const QString& name) : name_(name) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType() ||
            !static_cast<QWidget*>(watched)->isWindow())
            return false;
        if (auto* button = watched->findChild<QPushButton*>(name_)) {
            QCoreApplication::instance()->removeEventFilter(this);
            // From the event loop, as a click comes, not inside the window's show.
            QTimer::singleShot(0, button, [button] { button->click(); });
        }
        return false;
    }

private:
    QString name_;
};

}  // namespace

class TPressButtonPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "PressButtonPlugin.json")

public:
    // The application keeps the object and deletes it at its end.
    QObject* create(const QString&, const QString& button) override {
        return new TPressButton(button);
    }
};

#include "PressButtonPlugin.moc"
