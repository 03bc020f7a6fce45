#include "config/ValueTexts.h"

#include "base/SameText.h"

#include <array>
#include <cstddef>

namespace ortavo {
namespace {

using namespace std::string_view_literals;

constexpr std::array kBaudRateTexts = {
    "Custom"sv, "110"sv,   "300"sv,   "600"sv,   "1200"sv,  "2400"sv,   "4800"sv,   "9600"sv,
    "14400"sv,  "19200"sv, "38400"sv, "56000"sv, "57600"sv, "115200"sv, "128000"sv, "256000"sv,
};
constexpr std::array kStopBitsTexts = {"1"sv, "1.5"sv, "2"sv};
constexpr std::array kDataBitsTexts = {"5"sv, "6"sv, "7"sv, "8"sv};
constexpr std::array kParityTexts = {"None"sv, "Odd"sv, "Even"sv, "Mark"sv, "Space"sv};
constexpr std::array kFlowControlTexts = {"Hardware"sv, "Software"sv, "None"sv, "Custom"sv};

static_assert(kBaudRateTexts.size() == static_cast<std::size_t>(TBaudRate::br256000) + 1);
static_assert(kStopBitsTexts.size() == static_cast<std::size_t>(TStopBits::sbTwoStopBits) + 1);
static_assert(kDataBitsTexts.size() == static_cast<std::size_t>(TDataBits::dbEight) + 1);
static_assert(kParityTexts.size() == static_cast<std::size_t>(TParityBits::prSpace) + 1);
static_assert(kFlowControlTexts.size() == static_cast<std::size_t>(TFlowControl::fcCustom) + 1);

template <typename Enum, std::size_t N>
std::string_view TextOf(const std::array<std::string_view, N>& table, Enum value) {
    const auto index = static_cast<std::size_t>(value);
    return index < N ? table[index] : std::string_view{};
}

template <typename Enum, std::size_t N>
Enum ValueOf(const std::array<std::string_view, N>& table, std::string_view text, Enum fallback) {
    for (std::size_t i = 0; i < N; ++i)
        if (SameText(table[i], text))
            return static_cast<Enum>(i);
    return fallback;
}

}  // namespace

std::span<const std::string_view> BaudRateTexts() {
    return kBaudRateTexts;
}
std::string_view BaudRateText(TBaudRate value) {
    return TextOf(kBaudRateTexts, value);
}
TBaudRate BaudRateFromText(std::string_view text) {
    return ValueOf(kBaudRateTexts, text, TBaudRate::br9600);
}

std::span<const std::string_view> StopBitsTexts() {
    return kStopBitsTexts;
}
std::string_view StopBitsText(TStopBits value) {
    return TextOf(kStopBitsTexts, value);
}
TStopBits StopBitsFromText(std::string_view text) {
    return ValueOf(kStopBitsTexts, text, TStopBits::sbOneStopBit);
}

std::span<const std::string_view> DataBitsTexts() {
    return kDataBitsTexts;
}
std::string_view DataBitsText(TDataBits value) {
    return TextOf(kDataBitsTexts, value);
}
TDataBits DataBitsFromText(std::string_view text) {
    return ValueOf(kDataBitsTexts, text, TDataBits::dbEight);
}

std::span<const std::string_view> ParityTexts() {
    return kParityTexts;
}
std::string_view ParityText(TParityBits value) {
    return TextOf(kParityTexts, value);
}
TParityBits ParityFromText(std::string_view text) {
    return ValueOf(kParityTexts, text, TParityBits::prNone);
}

std::span<const std::string_view> FlowControlTexts() {
    return kFlowControlTexts;
}
std::string_view FlowControlText(TFlowControl value) {
    return TextOf(kFlowControlTexts, value);
}
TFlowControl FlowControlFromText(std::string_view text) {
    return ValueOf(kFlowControlTexts, text, TFlowControl::fcCustom);
}

}  // namespace ortavo
