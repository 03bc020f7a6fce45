// The INI reader and editor on any text: a key set reads back, a second write of the same
// value changes nothing, every other key reads as before, and the edit touches at most one
// line of the old text (the rest is kept byte for byte, with lines added at one place).
//
// Input: section, key, value and a probe key as FuzzedDataProvider strings, then the text.

#include "fuzz/FuzzCheck.h"
#include "inifile/IniText.h"
#include "base/SameText.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using namespace ortavo;

// What the reader trims around names and values: spaces, tabs and ^Z (an old end-of-file mark).
constexpr std::string_view kBlanks = " \t\x1A";

std::string Without(std::string s, std::string_view forbidden) {
    std::erase_if(s, [&](char c) { return forbidden.find(c) != std::string_view::npos; });
    return s;
}

std::string Trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(kBlanks);
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

// Names and values as the settings code uses them: no line breaks, no blanks around them,
// a section name without "]", a key without "=" that cannot be read as a comment or a section.
std::string AsSection(std::string s) {
    return Trimmed(Without(std::move(s), std::string_view("\r\n]", 3)));
}

std::string AsKey(std::string s) {
    s = Trimmed(Without(std::move(s), "\r\n="));
    if (!s.empty() && (s[0] == ';' || s[0] == '#' || s[0] == '['))
        s.insert(0, "k");
    return s;
}

// A value the reader gives back unchanged: no NUL, not enclosed in a pair of quotes, not
// longer than the reader's limit.
std::string AsValue(std::string s) {
    s = Without(std::move(s), std::string_view("\r\n\0", 3));
    s.resize(std::min(s.size(), kMaxIniValueLength - 1));
    s = Trimmed(s);
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        s += 'x';
    return s;
}

// The part of before that after does not share as a common beginning or end.
std::string_view ChangedPart(std::string_view before, std::string_view after) {
    std::size_t prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix])
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    return before.substr(prefix, before.size() - prefix - suffix);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string section = AsSection(input.ConsumeRandomLengthString(40));
    const std::string key = AsKey(input.ConsumeRandomLengthString(40));
    const std::string value = AsValue(input.ConsumeRandomLengthString(80));
    const std::string probe = AsKey(input.ConsumeRandomLengthString(40));
    const std::string text = input.ConsumeRemainingBytesAsString();

    // Reading never fails and gives what a file line can hold.
    if (const auto read = FindIniValue(text, section, key)) {
        FUZZ_CHECK(read->size() <= kMaxIniValueLength);
        FUZZ_CHECK(read->find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
    }

    const std::string edited = WithIniValue(text, section, key, value);
    FUZZ_CHECK(FindIniValue(edited, section, key) == value);
    FUZZ_CHECK(WithIniValue(edited, section, key, value) == edited);

    // One line changed in place, or lines added at one place: no old line break is gone.
    FUZZ_CHECK(ChangedPart(text, edited).find_first_of("\r\n") == std::string_view::npos);

    if (!SameText(probe, key))
        FUZZ_CHECK(FindIniValue(text, section, probe) == FindIniValue(edited, section, probe));
    const std::string other = section + "x";
    FUZZ_CHECK(FindIniValue(text, other, probe) == FindIniValue(edited, other, probe));
    return 0;
}
