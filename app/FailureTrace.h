#pragma once
// The trace of a failure that the program keeps instead of showing: one inside a hand-over of
// the port's event thread reaches no error box, and the firmware label just stays empty. So
// that a technician with a terminal or a debugger sees why, it is written as one line: on
// Linux to standard error, as a command-line tool writes its errors; on Windows, where a
// window program has no console, to the debugger's output.

#include <string>

#include <QString>

namespace ortavo {

// "TITLE: TEXT" and a line feed, TEXT being what the error box would show for message
// (WithClosingPeriod). A line break inside it becomes a blank, so that the trace stays one
// line; without a title the text stands alone.
std::string FailureTraceLine(const QString& title, const std::string& message);

// Writes line whole where this system's traces go (posix/, win32/). Nothing is left to
// report a failure of that to, so it raises nothing.
void WriteFailureTrace(const std::string& line) noexcept;

}  // namespace ortavo
