#pragma once
// A device's own words (its USB strings) made safe to show in the window's list and on a
// terminal through "ortavo-query ports".

#include <string>
#include <string_view>

namespace ortavo {

// The UTF-8 text with each control character shown as "?": C0, DEL, C1 and the format
// characters (general category Cf: the bidirectional overrides and isolates, zero-width
// characters, the byte-order mark, tags), which reorder or hide what follows them. A byte that
// begins no well-formed UTF-8 sequence shows as "?" too, so that a lone C1 byte (9B, CSI) of
// an 8-bit terminal gets through neither. Every other character stays as it is.
std::string PrintableText(std::string_view utf8);

}  // namespace ortavo
