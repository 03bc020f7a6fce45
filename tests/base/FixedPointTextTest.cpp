// The readout's number text: exact rounding of halves away from zero, and a point under
// every locale.

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale>
#include <string>

#include <gtest/gtest.h>

#include "base/FixedPointText.h"

using ortavo::FixedPointText;
using ortavo::ShortFixedPointText;

namespace {

struct TextCase {
    double value;
    const char* text;
};

// Battery readings are multiples of 6/1024 V, so the halves below really occur.
const TextCase kTwoDecimals[] = {
    {0.0, "0.00"},
    {0.005859375, "0.01"},  // one step
    {1.125, "1.13"},        // 192 steps: a half, away from zero, not to even
    {0.375, "0.38"},        // 64 steps
    {0.125, "0.13"},        // a half above an even hundredth
    {0.625, "0.63"},
    {4.271484375, "4.27"},
    {3.0, "3.00"},
    {99.990234375, "99.99"},
    {383.994140625, "383.99"},  // the largest reading, 65535 steps
    {1.1249999999, "1.12"},     // just below a half
    {1.1250000001, "1.13"},
    {9.995, "9.99"},  // the double lies below the half its decimal text names
    {2.675, "2.67"},
    {99.995, "100.00"},  // this one lies above it: a carry into a new digit
    {9.999, "10.00"},
    {-1.125, "-1.13"},  // negative halves away from zero as well
    {-4.271484375, "-4.27"},
    {12345.5, "12345.50"},  // no grouping
    {1e20, "100000000000000000000.00"},
};

}  // namespace

TEST(FixedPointTextTest, TwoDecimalsHalvesAwayFromZero) {
    for (const TextCase& c : kTwoDecimals)
        EXPECT_EQ(FixedPointText(c.value, 2), c.text) << "value " << c.value;
}

TEST(FixedPointTextTest, OtherPrecisionsRoundTheirOwnHalves) {
    EXPECT_EQ(FixedPointText(2.5, 0), "3");
    EXPECT_EQ(FixedPointText(-0.5, 0), "-1");
    EXPECT_EQ(FixedPointText(0.25, 1), "0.3");
    EXPECT_EQ(FixedPointText(9.95, 1), "9.9");  // not a half as a double
    EXPECT_EQ(FixedPointText(0.0625, 3), "0.063");
    EXPECT_EQ(FixedPointText(0.1, 3), "0.100");
}

// Every value the program can assign, against integer arithmetic on the exact reading:
// raw * 6 / 1024 volts are raw * 75 / 128 hundredths.
TEST(FixedPointTextTest, EveryBatteryReading) {
    for (long raw = 0; raw <= 65535; ++raw) {
        const long hundredths = (raw * 75 + 64) / 128;  // halves up; no reading is negative
        const std::string expected = std::to_string(hundredths / 100) + "." +
                                     std::to_string(hundredths % 100 / 10) +
                                     std::to_string(hundredths % 10);
        ASSERT_EQ(FixedPointText(static_cast<double>(raw) * 6 / 1024, 2), expected)
            << "raw " << raw;
    }
}

TEST(FixedPointTextTest, PointUnderACommaLocale) {
    const char* german = std::setlocale(LC_ALL, "de_DE.UTF-8");
#ifdef ORTAVO_TEST_LOCALES
    // The build makes the locale and CTest points LOCPATH at it.
    ASSERT_NE(german, nullptr) << "the build's locale de_DE.UTF-8 did not load (LOCPATH="
                               << (std::getenv("LOCPATH") ? std::getenv("LOCPATH") : "unset")
                               << ")";
#else
    if (german == nullptr)
        GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed";
#endif
    std::locale::global(std::locale("de_DE.UTF-8"));
    EXPECT_EQ(FixedPointText(4.271484375, 2), "4.27");
    EXPECT_EQ(FixedPointText(1234.5, 2), "1234.50");
    EXPECT_EQ(FixedPointText(-1.125, 2), "-1.13");
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, "C");
}

// Limits and exact readings are printed without trailing zeros; a whole number keeps its
// own zeros.
TEST(FixedPointTextTest, ShortFormDropsOnlyTrailingDecimalZeros) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        {3.5, 4, "3.5"},          {4.0, 4, "4"},        {10.0, 4, "10"},
        {100.0, 0, "100"},        {0.0, 2, "0"},        {-2.50, 3, "-2.5"},
        {3.0996, 4, "3.0996"},    {3.09999, 4, "3.1"},  {4.271484375, 10, "4.271484375"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShortFixedPointText(c.value, c.decimals), c.text)
            << c.value << " with " << c.decimals;
}
