#pragma once
// The texts that spell the basic line settings in the settings file and in the setup
// dialog's lists. Each table is in the lists' order, which is also the order of the enum's
// values, so a list index and static_cast<int>(value) agree.
//
// Reading a text compares it with each table text by SameText (SameText.h): a to z match
// their capitals, nothing else is folded or trimmed. A text matching none gives the table's
// fallback, noted at each function.

#include "link/ComTypes.h"

#include <span>
#include <string_view>

namespace ortavo {

std::span<const std::string_view> BaudRateTexts();
std::string_view BaudRateText(TBaudRate value);
TBaudRate BaudRateFromText(std::string_view text);  // no match: br9600, not brCustom

std::span<const std::string_view> StopBitsTexts();
std::string_view StopBitsText(TStopBits value);
TStopBits StopBitsFromText(std::string_view text);  // no match: sbOneStopBit

std::span<const std::string_view> DataBitsTexts();
std::string_view DataBitsText(TDataBits value);
TDataBits DataBitsFromText(std::string_view text);  // no match: dbEight

std::span<const std::string_view> ParityTexts();
std::string_view ParityText(TParityBits value);
TParityBits ParityFromText(std::string_view text);  // no match: prNone

std::span<const std::string_view> FlowControlTexts();
std::string_view FlowControlText(TFlowControl value);
// No match: fcCustom, which TComFlowControl::ApplyKind treats as "leave the flags".
TFlowControl FlowControlFromText(std::string_view text);

}  // namespace ortavo
