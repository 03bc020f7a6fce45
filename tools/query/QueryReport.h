#pragma once
// ortavo-query's output: a value per line, or a JSON object per query; then the summary.

#include "tools/query/QueryResult.h"

#include <string>
#include <string_view>
#include <vector>

namespace ortavo::query {

// The device's text is 8-bit, one character per byte, as the window shows it (Latin-1).
std::string Latin1ToUtf8(std::string_view bytes);

// The device's text for a terminal, as UTF-8: each control byte (C0 00-1F, tab and CR
// included, DEL 7F, C1 80-9F) as \xNN in capitals and a backslash as \\, every other byte as
// its Latin-1 character. Nothing of the device's can then start an escape sequence, and the
// line still names each byte: every backslash in it begins \\ or \xNN.
std::string PlainText(std::string_view bytes);

// The error line for a port list without the system's serial ports; unread says which source
// could not be read and why.
std::string UnreadPortsText(const std::string& unread);

// Two hexadecimal digits per byte, capitals, one blank between bytes: "00 02".
std::string HexBytes(std::string_view bytes);

// A JSON string literal for UTF-8 text.
std::string JsonString(std::string_view utf8);

// One line, without its line end.
std::string JsonLine(const TQueryResult& result);

class TQuerySummary {
public:
    void Add(const TQueryResult& result);

    int Count() const { return static_cast<int>(times_.size()); }
    int Failures() const { return failures_; }
    // Over every query counted; the median of an even count is the mean of the middle two.
    double MinMs() const;
    double MedianMs() const;
    double MaxMs() const;

    // One line each, without its line end.
    std::string JsonLine(bool interrupted) const;
    std::string TextLine(bool interrupted) const;

private:
    std::vector<double> times_;
    int failures_ = 0;
};

}  // namespace ortavo::query
