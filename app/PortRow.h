#pragma once
// A row of "Find COM-ports" cut to the list's width: the port is what the operator looks
// for, so what gives way is the device's name, never the port name after it.

#include <QFontMetrics>
#include <QString>

namespace ortavo {

struct TPortRow {
    QString text;     // as the row shows it
    QString toolTip;  // the whole item when the row had to shorten it; empty otherwise
};

// item is a listing item: the device's name, "\r assigned as: " and the port. When the whole
// item is wider than width pixels in metrics, the name is cut at its end with an ellipsis
// (to nothing but the ellipsis if need be) and the tooltip holds the whole item without its
// carriage return. An item without that separator is cut at its end as a whole.
TPortRow FittedPortRow(const QString& item, const QFontMetrics& metrics, int width);

}  // namespace ortavo
