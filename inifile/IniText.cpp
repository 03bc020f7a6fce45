#include "inifile/IniText.h"

#include "base/SameText.h"

#include <optional>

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

// The lines of a text one after the other, so that a search stops where its section ends
// instead of splitting a large file whole.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}

    std::optional<Line> Next() {
        if (at_ >= text_.size())
            return std::nullopt;
        const std::size_t start = at_;
        const std::size_t stop = text_.find_first_of("\r\n", start);
        Line line;
        if (stop == std::string_view::npos) {
            line = {text_.substr(start), text_.substr(text_.size())};
            at_ = text_.size();
        } else {
            const bool crLf =
                text_[stop] == '\r' && stop + 1 < text_.size() && text_[stop + 1] == '\n';
            const std::size_t endLength = crLf ? 2 : 1;
            line = {text_.substr(start, stop - start), text_.substr(stop, endLength)};
            at_ = stop + endLength;
        }
        if (start == 0 && line.body.starts_with(kUtf8Mark))
            line.body.remove_prefix(kUtf8Mark.size());
        return line;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

std::string_view TrimLeft(std::string_view s) {
    const std::size_t at = s.find_first_not_of(kBlanks);
    return at == std::string_view::npos ? std::string_view{} : s.substr(at);
}

std::string_view TrimRight(std::string_view s) {
    const std::size_t at = s.find_last_not_of(kBlanks);
    return at == std::string_view::npos ? std::string_view{} : s.substr(0, at + 1);
}

std::string_view Trim(std::string_view s) {
    return TrimRight(TrimLeft(s));
}

bool IsBlank(std::string_view s) {
    return s.find_first_not_of(kBlanks) == std::string_view::npos;
}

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
    Line header;                  // the section's line
    std::optional<Line> keyLine;  // the key's first line in it
    Line last;                    // the section's last non-blank line (without the key line)
};

// Reads up to the key's line in the section, or to the section's end when the key is missing.
std::optional<Place> Locate(std::string_view text, std::string_view section, std::string_view key) {
    LineReader reader(text);
    std::optional<Line> line;
    while ((line = reader.Next())) {
        const auto name = SectionNameOf(line->body);
        if (name && SameText(*name, section))
            break;
    }
    if (!line)
        return std::nullopt;
    Place place{*line, std::nullopt, *line};
    while ((line = reader.Next()) && !SectionNameOf(line->body)) {
        const auto keyLine = KeyLineOf(line->body);
        if (keyLine && SameText(keyLine->key, key)) {
            place.keyLine = *line;
            break;
        }
        if (!IsBlank(line->body))
            place.last = *line;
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

bool IsBlankAt(char c) {
    return kBlanks.find(c) != std::string_view::npos;
}

// The reader trims blanks around a value: a value with a blank at an end is written in
// quotes, which the reader drops again, so that it reads back whole.
std::string KeyValueLine(std::string_view key, std::string_view value) {
    const bool quote = !value.empty() && (IsBlankAt(value.front()) || IsBlankAt(value.back())) &&
                       Unquoted(value) == value;
    std::string line(key);
    line += '=';
    if (quote)
        line += '"';
    line += value;
    if (quote)
        line += '"';
    return line;
}

// What a key line's raw value reads as.
std::string_view ValueRead(std::string_view raw) {
    const std::string_view value = Unquoted(TrimRight(raw.substr(0, raw.find('\0'))));
    return value.substr(0, kMaxIniValueLength);
}

}  // namespace

std::vector<std::string> IniSectionNames(std::string_view text) {
    std::vector<std::string> names;
    LineReader reader(text);
    while (const std::optional<Line> line = reader.Next()) {
        if (const auto name = SectionNameOf(line->body))
            names.emplace_back(*name);
    }
    return names;
}

std::optional<std::string> FindIniValue(std::string_view text, std::string_view section,
                                        std::string_view key) {
    const auto place = Locate(text, section, key);
    if (!place || !place->keyLine)
        return std::nullopt;
    return std::string(ValueRead(KeyLineOf(place->keyLine->body)->value));
}

bool SetIniValue(std::string& text, std::string_view section, std::string_view key,
                 std::string_view value) {
    const auto place = Locate(text, section, key);
    if (!place) {
        std::string added;
        if (!text.empty() && text.back() != '\r' && text.back() != '\n')
            added += kNewLine;
        added += '[';
        added += section;
        added += ']';
        added += kNewLine;
        added += KeyValueLine(key, value);
        added += kNewLine;
        text += added;
        return true;
    }

    if (place->keyLine) {
        const Line& line = *place->keyLine;
        const KeyLine existing = *KeyLineOf(line.body);
        // A hand-edited line that already says it keeps its own spelling.
        if (ValueRead(existing.value) == value)
            return false;
        text.replace(OffsetOf(text, line.body), line.body.size(),
                     KeyValueLine(existing.key, value));
        return true;
    }

    const Line& after = place->last;
    const std::size_t insertAt = OffsetOf(text, after.ending) + after.ending.size();
    std::string added = after.ending.empty() ? std::string(kNewLine) : std::string();
    added += KeyValueLine(key, value);
    added += kNewLine;
    text.insert(insertAt, added);
    return true;
}

std::string WithIniValue(std::string_view text, std::string_view section, std::string_view key,
                         std::string_view value) {
    std::string result(text);
    SetIniValue(result, section, key, value);
    return result;
}

}  // namespace ortavo
