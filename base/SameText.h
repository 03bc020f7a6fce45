#pragma once
// The one case rule for names and texts that a person types into the settings file: the
// letters a to z match their capitals, and nothing else is folded (no other letters, no
// trimming), whatever the locale.

#include <string_view>

namespace ortavo {

// Equal after folding the letters a to z (and only those) to capitals.
bool SameText(std::string_view a, std::string_view b);

}  // namespace ortavo
