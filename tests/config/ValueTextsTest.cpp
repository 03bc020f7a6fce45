/*
 * Pins the texts that stand for a port's line settings and the conversions between text and value.
 * The tables are checked literally first, then each value goes to its text and back. The remaining
 * tests cover text that differs in letter case and text that matches no entry, for which each
 * conversion has its own fallback value.
 */
#include "config/ValueTexts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ortavo {
namespace {

// Copies the views into strings, so that a table compares directly with a braced list.
std::vector<std::string> Texts(std::span<const std::string_view> table) {
    return {table.begin(), table.end()};
}

// The order is the setup dialog's list order and the texts are the file's: both are fixed.
TEST(ValueTexts, TablesInListOrder) {
    using V = std::vector<std::string>;
    EXPECT_EQ(Texts(BaudRateTexts()),
              (V{"Custom", "110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200",
                 "38400", "56000", "57600", "115200", "128000", "256000"}));
    EXPECT_EQ(Texts(StopBitsTexts()), (V{"1", "1.5", "2"}));
    EXPECT_EQ(Texts(DataBitsTexts()), (V{"5", "6", "7", "8"}));
    EXPECT_EQ(Texts(ParityTexts()), (V{"None", "Odd", "Even", "Mark", "Space"}));
    EXPECT_EQ(Texts(FlowControlTexts()), (V{"Hardware", "Software", "None", "Custom"}));
}

TEST(ValueTexts, EveryTextReadsBackAsItsValue) {
    // The casts count on enum values that run from 0 without a gap, in step with the tables above.
    for (int i = 0; i < 16; ++i) {
        const auto rate = static_cast<TBaudRate>(i);
        EXPECT_EQ(BaudRateFromText(BaudRateText(rate)), rate) << i;
        // "Custom" is not a number; the other texts must be the plain digits of their rate.
        if (rate != TBaudRate::brCustom) {
            EXPECT_EQ(BaudRateText(rate), std::to_string(BaudRateValue(rate)));
        }
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(StopBitsFromText(StopBitsText(static_cast<TStopBits>(i))),
                  static_cast<TStopBits>(i));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(DataBitsFromText(DataBitsText(static_cast<TDataBits>(i))),
                  static_cast<TDataBits>(i));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ParityFromText(ParityText(static_cast<TParityBits>(i))),
                  static_cast<TParityBits>(i));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(FlowControlFromText(FlowControlText(static_cast<TFlowControl>(i))),
                  static_cast<TFlowControl>(i));
}

TEST(ValueTexts, LetterCaseIgnoredNothingElse) {
    EXPECT_EQ(ParityFromText("even"), TParityBits::prEven);
    EXPECT_EQ(ParityFromText("EVEN"), TParityBits::prEven);
    EXPECT_EQ(ParityFromText("sPaCe"), TParityBits::prSpace);
    EXPECT_EQ(BaudRateFromText("custom"), TBaudRate::brCustom);
    EXPECT_EQ(FlowControlFromText("SOFTWARE"), TFlowControl::fcSoftware);
    // No trimming, no abbreviations, no other spelling of the numbers.
    EXPECT_EQ(ParityFromText("E"), TParityBits::prNone);
    EXPECT_EQ(ParityFromText(" Odd"), TParityBits::prNone);
    EXPECT_EQ(StopBitsFromText("1,5"), TStopBits::sbOneStopBit);
    // Read as a number this would be two stop bits; the fallback shows that the text itself is
    // compared.
    EXPECT_EQ(StopBitsFromText("2.0"), TStopBits::sbOneStopBit);
    EXPECT_EQ(DataBitsFromText("08"), TDataBits::dbEight);
    // The trailing space prevents a match, so the result is eight and not seven.
    EXPECT_EQ(DataBitsFromText("7 "), TDataBits::dbEight);
}

TEST(ValueTexts, NoMatchFallbacks) {
    EXPECT_EQ(BaudRateFromText("12345"), TBaudRate::br9600);  // not brCustom, the first entry
    EXPECT_EQ(BaudRateFromText(""), TBaudRate::br9600);
    EXPECT_EQ(StopBitsFromText("3"), TStopBits::sbOneStopBit);
    EXPECT_EQ(DataBitsFromText("9"), TDataBits::dbEight);
    EXPECT_EQ(ParityFromText("Evn"), TParityBits::prNone);
    // Unmatched flow control reads as custom, although the table has a "None".
    EXPECT_EQ(FlowControlFromText("Hardwear"), TFlowControl::fcCustom);
}

}  // namespace
}  // namespace ortavo
