/*
 * Compares byte by byte, folding both sides as it goes.
 */
#include "base/SameText.h"

#include <cstddef>

namespace ortavo {
namespace {

char FoldAtoZ(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

bool SameText(std::string_view a, std::string_view b) {
    // Folding keeps lengths, so unequal sizes settle it and the loop can index both.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldAtoZ(a[i]) != FoldAtoZ(b[i]))
            return false;
    return true;
}

}  // namespace ortavo
