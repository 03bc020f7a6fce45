#include "base/FixedPointText.h"

#include <charconv>
#include <cmath>

namespace ortavo {
namespace {

// Room for the integer digits of the largest double, a sign, a point and the decimals.
constexpr int kTextRoom = 400;

// A halfway case between two neighbours of 10^-d is (2k+1) / (2 * 10^d). A double is a binary
// fraction, so only the 2^(d+1) of that denominator survives: the double is a tie exactly when
// value * 2^(d+1) is an odd integer. Only those need a rounding other than to_chars' correct
// rounding, which sends a tie to even.
bool IsTie(double value, int decimals) {
    const double scaled = std::ldexp(value, decimals + 1);
    return std::isfinite(scaled) && std::trunc(scaled) == scaled && std::fmod(scaled, 2.0) != 0.0;
}

std::string FixedText(double value, int decimals) {
    char buffer[kTextRoom];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

// Adds one unit of the last digit to a text of digits and at most one point.
void AddOneToLastDigit(std::string& text) {
    for (auto digit = text.rbegin(); digit != text.rend(); ++digit) {
        if (*digit == '.')
            continue;
        if (*digit != '9') {
            ++*digit;
            return;
        }
        *digit = '0';
    }
    text.insert(text.begin(), '1');
}

// A tie has exactly d + 1 decimals, the last one a 5, so its text with d + 1 decimals is exact
// and rounding it away from zero is decimal arithmetic on that text.
std::string TieText(double value, int decimals) {
    std::string text = FixedText(std::fabs(value), decimals + 1);
    text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    AddOneToLastDigit(text);
    if (std::signbit(value))
        text.insert(text.begin(), '-');
    return text;
}

}  // namespace

std::string FixedPointText(double value, int decimals) {
    return IsTie(value, decimals) ? TieText(value, decimals) : FixedText(value, decimals);
}

std::string ShortFixedPointText(double value, int decimals) {
    std::string text = FixedPointText(value, decimals);
    if (text.find('.') == std::string::npos)
        return text;
    while (text.ends_with('0'))
        text.pop_back();
    if (text.ends_with('.'))
        text.pop_back();
    return text;
}

}  // namespace ortavo
