#include "AppTitle.h"

#include <filesystem>
#include <system_error>

#include <QCoreApplication>

namespace ortavo {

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

QString ProgramFilePath() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error)
        return QString::fromLocal8Bit(exe.native());
    // Without /proc, Qt's own idea of the program file is the best there is.
    return QCoreApplication::applicationFilePath();
}

}  // namespace ortavo
