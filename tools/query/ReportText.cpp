/*
 * Walks the text one code point at a time, copying what a report line may hold and escaping the
 * rest, and formats UTC times through chrono's calendar types.
 */
#include "tools/query/ReportText.h"

#include "base/Utf8.h"

#include <cstdio>

namespace ortavo::query {
namespace {

// The unsigned parameter keeps both indexes within 0 to 15: 0x1B picks digits 1 and 11, giving
// \x1B.
void AppendHex(std::string& to, unsigned char code) {
    static constexpr char digits[] = "0123456789ABCDEF";
    to += "\\x";
    to += digits[code >> 4];
    to += digits[code & 15];
}

bool Shown(unsigned code) {
    const bool control = code < 0x20 || (code >= 0x7F && code <= 0x9F);
    return !control && code != 0xFFFE && code != 0xFFFF;
}

}  // namespace

std::string ReportText(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const TCodePoint point = DecodeUtf8At(text, at);
        // Length 0 means no well-formed sequence starts here; only this byte is passed over, so
        // decoding resumes at the next.
        if (point.length == 0) {
            AppendHex(line, static_cast<unsigned char>(text[at++]));
            continue;
        }
        if (Shown(point.code)) {
            line += text.substr(at, point.length);
        } else {
            // U+0085, two bytes in UTF-8, becomes \xC2\x85.
            for (std::size_t i = 0; i < point.length; ++i)
                AppendHex(line, static_cast<unsigned char>(text[at + i]));
        }
        at += point.length;
    }
    return line;
}

std::string UtcDateTime(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // floor rounds down before 1970 too, where a cast would round up, so clock is never negative.
    const auto seconds = floor<std::chrono::seconds>(time);
    const auto day = floor<days>(seconds);
    const year_month_day date(day);
    const hh_mm_ss clock(seconds - day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

}  // namespace ortavo::query
