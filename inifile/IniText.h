#pragma once
// Reading and editing INI text in memory, byte for byte.
//
// Lines end in CR LF, LF or a lone CR; the last line may have no end. A section starts at a
// line "[name]" and runs to the next section line. A key line is "key=value" with blanks
// (spaces, tabs, and ^Z, which old DOS editors leave at the end of a file) tolerated around
// the key, the "=" and the value; lines starting with ";" or "#" are comments. Section and
// key names match ignoring ASCII letter case. When a section or a key appears more than
// once, the first one counts, for reading and for writing alike, so that what is read is
// always what the next write changes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ortavo {

inline constexpr std::size_t kMaxIniValueLength = 2047;

// The value of key in section, or nothing when the section or the key is missing. The value
// ends at a NUL byte, loses the blanks around it and one pair of matching enclosing quotes
// (" or '), and is cut to kMaxIniValueLength characters.
std::optional<std::string> FindIniValue(std::string_view text, std::string_view section,
                                        std::string_view key);

// The names of the sections in text, in their order, each as often as it appears.
std::vector<std::string> IniSectionNames(std::string_view text);

// text with key in section set to value. An existing key line whose value FindIniValue reads
// as value stays as it is; any other is rewritten in its place as key=value, keeping the
// key's spelling and the line's own end; a missing key is added after the last non-blank
// line of its section; a missing section is added at the end. Every other byte stays as it
// was. Added lines end in CR LF. A value with a blank at an end is written in double quotes,
// so that it reads back whole; one in quotes of its own reads back without them.
std::string WithIniValue(std::string_view text, std::string_view section, std::string_view key,
                         std::string_view value);

// The same edit made to text itself; whether it changed anything.
bool SetIniValue(std::string& text, std::string_view section, std::string_view key,
                 std::string_view value);

}  // namespace ortavo
