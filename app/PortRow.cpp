/*
 * Measures the part from the separator onward first, then elides the text before it into the
 * pixels that remain.
 */
#include "app/PortRow.h"

namespace ortavo {
namespace {

const QString kPortSide = QStringLiteral("\r assigned as: ");

}  // namespace

TPortRow FittedPortRow(const QString& item, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(item) <= width)
        return {item, QString()};
    QString toolTip = item;
    toolTip.remove(QLatin1Char('\r'));
    const qsizetype split = item.indexOf(kPortSide);
    if (split < 0)
        return {metrics.elidedText(item, Qt::ElideRight, width), toolTip};
    const QString portSide = item.mid(split);
    // With width 200 and a port part of 120, 80 pixels remain; zero or less means the row still
    // overflows.
    const int room = width - metrics.horizontalAdvance(portSide);
    QString name = metrics.elidedText(item.left(split), Qt::ElideRight, room);
    if (name.isEmpty())
        name = QString(QChar(0x2026));
    return {name + portSide, toolTip};
}

}  // namespace ortavo
