#include "config/setup/FormLook.h"

#include <QFont>
#include <QPalette>
#include <QWidget>

namespace ortavo {

void ApplyFormLook(QWidget& form) {
    // MS Sans Serif is a bitmap font on Windows (and in Wine's fonts) whose strikes Qt's GDI
    // font database mismatches: asked for 11 px it draws the 13 px strike, and the caption no
    // longer fits. Outlines only, then, from a font with MS Sans Serif's metrics: Microsoft
    // Sans Serif, its outline form on Windows 10 and 11; Arial on a Windows without it; its
    // metric twin Liberation Sans on Linux and under Wine.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Arial"),
                                QStringLiteral("Liberation Sans")});
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    font.setStyleStrategy(QFont::ForceOutline);
    form.setFont(font);

    QPalette colours = form.palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Button));
    form.setPalette(colours);
    form.setAutoFillBackground(true);
}

}  // namespace ortavo
