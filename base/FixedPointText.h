#pragma once
// The text of a number in fixed point, as the readouts show it.

#include <string>

namespace ortavo {

// `decimals` digits after a point (0 to 20), halves rounded away from zero, at least one digit
// before the point, a leading "-" for a negative value; no plus sign, grouping or padding.
// The text is the same under every locale.
std::string FixedPointText(double value, int decimals);

// The same with up to `decimals` digits after the point: trailing zeros go, and the point with
// them when none is left, so 3.5 reads "3.5" and 4 reads "4".
std::string ShortFixedPointText(double value, int decimals);

}  // namespace ortavo
