/*
 * Turns query results into the text of the output lines. The device's bytes take one of two routes
 * into a JSON line: through Latin1ToUtf8 and then JsonString for readable text, or through
 * HexBytes for an exact dump. PlainText is the terminal's counterpart to the first route. The
 * summary stores the time of each result handed to Add and works out its figures only when a line
 * is asked for. It has no lock of its own, so callers on several threads must take turns.
 */
#include "tools/query/QueryReport.h"

#include "base/FixedPointText.h"
#include "base/Utf8.h"

#include <algorithm>

namespace ortavo::query {
namespace {

std::string Milliseconds(double ms) {
    return FixedPointText(ms, 1);
}

// Every digit the value has: battery readings are multiples of 6/1024 V, exact in 10 places.
std::string ExactNumber(double value) {
    return ShortFixedPointText(value, 10);
}

}  // namespace

std::string Latin1ToUtf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 0x80) {
            text += c;
        } else {
            // Codes 80 to FF take two bytes: the top two bits go into the lead byte, the low six
            // into the second. E9, for example, becomes C3 A9.
            text += static_cast<char>(0xC0 | (code >> 6));
            text += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return text;
}

std::string PlainText(std::string_view bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string shown;
    for (const char c : bytes) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F)) {
            shown += "\\x";
            shown += digits[code >> 4];
            shown += digits[code & 15];
        } else if (c == '\\') {
            // Doubling keeps the text unambiguous: a tab byte shows as \x09, while a device that
            // really sent the four characters \x09 shows as \\x09.
            shown += "\\\\";
        } else {
            shown += Latin1ToUtf8(std::string_view(&c, 1));
        }
    }
    return shown;
}

std::string UnreadPortsText(const std::string& unread) {
    return "Cannot read the system's serial ports (" + unread +
           "); only the virtual ports are listed.";
}

std::string HexBytes(std::string_view bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (const char c : bytes) {
        const auto code = static_cast<unsigned char>(c);
        if (!hex.empty())
            hex += ' ';
        hex += digits[code >> 4];
        hex += digits[code & 15];
    }
    return hex;
}

// Expects UTF-8, so 8-bit device text has to pass Latin1ToUtf8 first; otherwise its bytes from 80
// up would be taken as parts of UTF-8 sequences.
std::string JsonString(std::string_view utf8) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out = "\"";
    for (std::size_t at = 0; at < utf8.size();) {
        const std::size_t length = DecodeUtf8At(utf8, at).length;
        if (length == 0) {
            out += "\\ufffd";  // a byte that is no UTF-8 would make the whole line unreadable
            // Moving on by a single byte lets decoding pick up again at the next valid character
            // and guarantees that the loop ends.
            ++at;
            continue;
        }
        // C1 (U+0080-009F) in its escape as C0 is: a JSON line shown on a terminal starts no
        // escape sequence, and a reader gets the same text.
        const bool c1 = length == 2 && static_cast<unsigned char>(utf8[at]) == 0xC2 &&
                        static_cast<unsigned char>(utf8[at + 1]) <= 0x9F;
        if (c1) {
            const auto code = static_cast<unsigned char>(utf8[at + 1]);
            out += "\\u00";
            out += digits[code >> 4];
            out += digits[code & 15];
            at += length;
            continue;
        }
        if (length > 1) {
            out += utf8.substr(at, length);
            at += length;
            continue;
        }
        const char c = utf8[at++];
        const auto code = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (code < 0x20 || code == 0x7F) {
                    out += "\\u00";
                    out += digits[code >> 4];
                    out += digits[code & 15];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

std::string JsonLine(const TQueryResult& result) {
    std::string line = "{\"command\": " + JsonString(result.Command);
    line += ", \"value\": ";
    line += result.Value ? JsonString(Latin1ToUtf8(*result.Value)) : "null";
    // The volts and extra keys exist only for battery results; a battery query without a reading
    // still has volts, as null.
    if (result.Command == "battery")
        line += ", \"volts\": " + (result.Volts ? ExactNumber(*result.Volts) : std::string("null"));
    line += ", \"raw\": " + JsonString(HexBytes(result.Raw));
    // Only where raw holds the first bytes alone: every other line stays as it always was.
    if (result.RawBeyond > 0)
        line += ", \"raw_total\": " + std::to_string(result.Raw.size() + result.RawBeyond);
    if (result.Command == "battery")
        line += ", \"extra\": " + JsonString(HexBytes(result.Extra));
    line += ", \"time_ms\": " + Milliseconds(result.Ms);
    line += ", \"error\": ";
    // An error does not imply a null value: a reading outside the limits carries value, volts and
    // error together.
    line += result.Error.empty() ? "null" : JsonString(result.Error);
    line += ", \"exit\": " + std::to_string(result.Exit);
    line += "}";
    return line;
}

// Failed queries count in the times as well, so one that ran into its time-out raises the maximum.
// Any status but kExitOk is a failure, a reading out of limits included.
void TQuerySummary::Add(const TQueryResult& result) {
    times_.push_back(result.Ms);
    if (result.Exit != kExitOk)
        ++failures_;
}

double TQuerySummary::MinMs() const {
    // The check for empty keeps the end iterator from being dereferenced; the 0 it returns is a
    // placeholder, not a measured time.
    return times_.empty() ? 0 : *std::min_element(times_.begin(), times_.end());
}

double TQuerySummary::MaxMs() const {
    return times_.empty() ? 0 : *std::max_element(times_.begin(), times_.end());
}

double TQuerySummary::MedianMs() const {
    if (times_.empty())
        return 0;
    // Sorting a copy leaves times_ in the order the results were added. For 10, 20, 30 and 50 ms,
    // middle is 2 and the median (20 + 30) / 2 = 25; for three times, middle is 1 and that element
    // is taken.
    std::vector<double> sorted = times_;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t middle = sorted.size() / 2;
    return sorted.size() % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

std::string TQuerySummary::JsonLine(bool interrupted) const {
    std::string line = "{\"summary\": {\"count\": " + std::to_string(Count());
    line += ", \"failures\": " + std::to_string(failures_);
    // Without any query the times are null, so that a reader cannot mistake the placeholder 0 for
    // a measurement; the keys stay present either way.
    if (times_.empty()) {
        line += ", \"min_ms\": null, \"median_ms\": null, \"max_ms\": null";
    } else {
        line += ", \"min_ms\": " + Milliseconds(MinMs());
        line += ", \"median_ms\": " + Milliseconds(MedianMs());
        line += ", \"max_ms\": " + Milliseconds(MaxMs());
    }
    line += std::string(", \"interrupted\": ") + (interrupted ? "true" : "false") + "}}";
    return line;
}

std::string TQuerySummary::TextLine(bool interrupted) const {
    std::string line =
        "count " + std::to_string(Count()) + ", failures " + std::to_string(failures_);
    // Unlike the JSON form, this one drops the whole time part when nothing was counted: "count 0,
    // failures 0".
    if (!times_.empty())
        line += ", time min " + Milliseconds(MinMs()) + " ms, median " + Milliseconds(MedianMs()) +
                " ms, max " + Milliseconds(MaxMs()) + " ms";
    if (interrupted)
        line += ", interrupted";
    return line;
}

}  // namespace ortavo::query
