#pragma once
// What the report files of a run (the JUnit file, the CSV log) share: one line of text that any
// reader can take, and the time as those files write it.

#include <chrono>
#include <string>
#include <string_view>

namespace ortavo::query {

// Text from the tool, the system or the operator (error lines, sysfs attributes, slot and port
// names) as one line of well-formed UTF-8: each control character (C0 with tab, CR and LF,
// DEL, C1), each non-character U+FFFE / U+FFFF and each byte that is no part of well-formed
// UTF-8 becomes \xNN per byte, in capitals, as the plain output writes the device's bytes;
// everything else stays as it is. A strict UTF-8 reader, an XML parser or a line-by-line tool
// then reads every row, and nothing in it can start a terminal's escape sequence. Backslashes
// stay: the error lines already show the device's bytes in that form.
std::string ReportText(std::string_view text);

// The UTC date and time of day to the second, "2027-01-04T12:00:00" (ISO 8601, no zone).
std::string UtcDateTime(std::chrono::system_clock::time_point time);

}  // namespace ortavo::query
