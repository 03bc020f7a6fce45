#include "app/AppTitle.h"

#include "base/Exception.h"
#include "base/ProgramPath.h"

#include <QCoreApplication>

namespace ortavo {

QString ProgramPathSeparators() {
#ifdef _WIN32
    return QStringLiteral("\\/:");
#else
    return QStringLiteral("/");
#endif
}

QString ApplicationTitle(const QString& programPath, const QString& separators) {
    qsizetype nameStart = 0;
    for (qsizetype i = programPath.size(); i > 0; --i) {
        if (separators.contains(programPath[i - 1])) {
            nameStart = i;
            break;
        }
    }
    QString title = programPath.mid(nameStart);
    const qsizetype period = title.indexOf(QLatin1Char('.'));
    if (period >= 0)
        title.truncate(period);
    if (title.isEmpty())
        return title;
    // The first character may be a surrogate pair; it keeps its case as a whole.
    const qsizetype firstLength = title[0].isHighSurrogate() && title.size() > 1 ? 2 : 1;
    return title.left(firstLength) + title.mid(firstLength).toLower();
}

// The same program path as the settings file's, so that the title and the settings file name
// always come from one file name.
QString ProgramFilePath() {
    try {
        return QString::fromLocal8Bit(ProgramPath());
    } catch (const Exception&) {
        // The title must exist even then (it captions the very box that shows failures); Qt's
        // own idea of the program file is the best there is.
        return QCoreApplication::applicationFilePath();
    }
}

}  // namespace ortavo
