#pragma once
// The application title: the program file's name, cut at its first period, with every
// character after the first in lower case. It captions the error box.

#include <QString>

namespace ortavo {

// The characters that end a folder name in a program path of this system: on Windows the
// backslash, the slash that the file functions take as well, and the colon after a drive
// letter (C:ABC.exe names ABC.exe on drive C).
QString ProgramPathSeparators();

// separators: the characters that end a folder name in programPath.
QString ApplicationTitle(const QString& programPath,
                         const QString& separators = ProgramPathSeparators());

// Full path of the running program file: ProgramPath() (the settings file's rule too), or
// Qt's idea of it when the system cannot tell.
QString ProgramFilePath();

}  // namespace ortavo
