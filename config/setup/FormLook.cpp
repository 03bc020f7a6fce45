#include "FormLook.h"

#include <QFont>
#include <QPalette>
#include <QWidget>

namespace ortavo {

void ApplyFormLook(QWidget& form) {
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    form.setFont(font);

    QPalette colours = form.palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Button));
    form.setPalette(colours);
    form.setAutoFillBackground(true);
}

}  // namespace ortavo
