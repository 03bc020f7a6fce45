#pragma once
// The application title: the program file's name, cut at its first period, with every
// character after the first in lower case. It captions the error box.

#include <QString>

namespace ortavo {

// separators: the characters that end a folder name in programPath.
QString ApplicationTitle(const QString& programPath,
                         const QString& separators = QStringLiteral("/"));

// Full path of the running program file: ProgramPath() (the settings file's rule too), or
// Qt's idea of it when the system cannot tell.
QString ProgramFilePath();

}  // namespace ortavo
