#include "IniText.h"

#include "SameText.h"

#include <vector>

namespace ortavo {
namespace {

// ^Z counts as a blank: old DOS editors end a file with one, and it must not join the last
// value (the Windows profile functions read it the same way).
constexpr std::string_view kBlanks = " \t\x1A";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kNewLine = "\r\n";

struct Line {
    std::string_view body;
    std::string_view ending;  // "\r\n", "\n", "\r", or empty (but placed) at the text's end
};

std::vector<Line> SplitLines(std::string_view text) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t stop = text.find_first_of("\r\n", start);
        if (stop == std::string_view::npos) {
            lines.push_back({text.substr(start), text.substr(text.size())});
            break;
        }
        const bool crLf = text[stop] == '\r' && stop + 1 < text.size() && text[stop + 1] == '\n';
        const std::size_t endLength = crLf ? 2 : 1;
        lines.push_back({text.substr(start, stop - start), text.substr(stop, endLength)});
        start = stop + endLength;
    }
    if (!lines.empty() && text.starts_with(kUtf8Mark))
        lines.front().body.remove_prefix(kUtf8Mark.size());
    return lines;
}

std::string_view TrimLeft(std::string_view s) {
    const std::size_t at = s.find_first_not_of(kBlanks);
    return at == std::string_view::npos ? std::string_view{} : s.substr(at);
}

std::string_view TrimRight(std::string_view s) {
    const std::size_t at = s.find_last_not_of(kBlanks);
    return at == std::string_view::npos ? std::string_view{} : s.substr(0, at + 1);
}

std::string_view Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

bool IsBlank(std::string_view s) { return s.find_first_not_of(kBlanks) == std::string_view::npos; }

std::optional<std::string_view> SectionNameOf(std::string_view body) {
    const std::string_view line = TrimLeft(body);
    if (!line.starts_with('['))
        return std::nullopt;
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return Trim(line.substr(1, close - 1));
}

struct KeyLine {
    std::string_view key;
    std::string_view value;
};

std::optional<KeyLine> KeyLineOf(std::string_view body) {
    const std::string_view line = TrimLeft(body);
    if (line.empty() || line[0] == ';' || line[0] == '#' || line[0] == '[')
        return std::nullopt;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    return KeyLine{TrimRight(line.substr(0, equals)), Trim(line.substr(equals + 1))};
}

struct Place {
    std::size_t header = 0;   // the section's line
    std::size_t end = 0;      // one past its last line
    std::optional<std::size_t> keyLine;
};

std::optional<Place> Locate(const std::vector<Line>& lines, std::string_view section,
                            std::string_view key) {
    std::size_t i = 0;
    while (i < lines.size()) {
        const auto name = SectionNameOf(lines[i].body);
        if (name && SameText(*name, section))
            break;
        ++i;
    }
    if (i == lines.size())
        return std::nullopt;
    Place place{i, i + 1, std::nullopt};
    for (; place.end < lines.size() && !SectionNameOf(lines[place.end].body); ++place.end) {
        if (place.keyLine)
            continue;
        const auto keyLine = KeyLineOf(lines[place.end].body);
        if (keyLine && SameText(keyLine->key, key))
            place.keyLine = place.end;
    }
    return place;
}

std::string_view Unquoted(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

std::size_t OffsetOf(std::string_view text, std::string_view part) {
    return static_cast<std::size_t>(part.data() - text.data());
}

std::string KeyValueLine(std::string_view key, std::string_view value) {
    std::string line(key);
    line += '=';
    line += value;
    return line;
}

// What a key line's raw value reads as.
std::string_view ValueRead(std::string_view raw) {
    const std::string_view value = Unquoted(TrimRight(raw.substr(0, raw.find('\0'))));
    return value.substr(0, kMaxIniValueLength);
}

}  // namespace

std::optional<std::string> FindIniValue(std::string_view text, std::string_view section,
                                        std::string_view key) {
    const std::vector<Line> lines = SplitLines(text);
    const auto place = Locate(lines, section, key);
    if (!place || !place->keyLine)
        return std::nullopt;
    return std::string(ValueRead(KeyLineOf(lines[*place->keyLine].body)->value));
}

std::string WithIniValue(std::string_view text, std::string_view section, std::string_view key,
                         std::string_view value) {
    const std::vector<Line> lines = SplitLines(text);
    const auto place = Locate(lines, section, key);
    std::string result;
    result.reserve(text.size() + section.size() + key.size() + value.size() + 8);

    if (!place) {
        result = text;
        if (!lines.empty() && lines.back().ending.empty())
            result += kNewLine;
        result += '[';
        result += section;
        result += ']';
        result += kNewLine;
        result += KeyValueLine(key, value);
        result += kNewLine;
        return result;
    }

    if (place->keyLine) {
        const Line& line = lines[*place->keyLine];
        const KeyLine existing = *KeyLineOf(line.body);
        // A hand-edited line that already says it keeps its own spelling.
        if (ValueRead(existing.value) == value)
            return std::string(text);
        const std::string_view existingKey = existing.key;
        result = text.substr(0, OffsetOf(text, line.body));
        result += KeyValueLine(existingKey, value);
        result += text.substr(OffsetOf(text, line.ending));
        return result;
    }

    std::size_t last = place->header;
    for (std::size_t i = place->header + 1; i < place->end; ++i)
        if (!IsBlank(lines[i].body))
            last = i;
    const Line& after = lines[last];
    const std::size_t insertAt = OffsetOf(text, after.ending) + after.ending.size();
    result = text.substr(0, insertAt);
    if (after.ending.empty())
        result += kNewLine;
    result += KeyValueLine(key, value);
    result += kNewLine;
    result += text.substr(insertAt);
    return result;
}

}  // namespace ortavo
