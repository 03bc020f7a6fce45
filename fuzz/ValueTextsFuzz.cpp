// The value texts on any text, against the tables and the matching rule written out here:
// the first table text equal to the text once the letters a to z are folded to capitals,
// else the table's fallback. Every value's own text, in any letter case, reads back as it.
//
// Input: the first byte picks the letters to fold in the round trip, the rest is the text.

#include "fuzz/FuzzCheck.h"
#include "base/SameText.h"
#include "config/ValueTexts.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace {

using namespace ortavo;
using namespace std::string_view_literals;

constexpr std::array kBaud = {"Custom"sv, "110"sv,    "300"sv,    "600"sv,   "1200"sv,  "2400"sv,
                              "4800"sv,   "9600"sv,   "14400"sv,  "19200"sv, "38400"sv, "56000"sv,
                              "57600"sv,  "115200"sv, "128000"sv, "256000"sv};
constexpr std::array kStop = {"1"sv, "1.5"sv, "2"sv};
constexpr std::array kData = {"5"sv, "6"sv, "7"sv, "8"sv};
constexpr std::array kParity = {"None"sv, "Odd"sv, "Even"sv, "Mark"sv, "Space"sv};
constexpr std::array kFlow = {"Hardware"sv, "Software"sv, "None"sv, "Custom"sv};

std::string Folded(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

template <std::size_t N>
int Match(const std::array<std::string_view, N>& table, std::string_view text, int fallback) {
    for (std::size_t i = 0; i < N; ++i)
        if (Folded(table[i]) == Folded(text))
            return static_cast<int>(i);
    return fallback;
}

// Lower-cases the letters whose bit is set in mask, by position.
std::string Recased(std::string_view s, std::uint8_t mask) {
    std::string out(s);
    for (std::size_t i = 0; i < out.size(); ++i)
        if ((mask >> (i % 8)) & 1u && out[i] >= 'A' && out[i] <= 'Z')
            out[i] = static_cast<char>(out[i] - 'A' + 'a');
    return out;
}

template <typename Enum, std::size_t N>
void CheckTable(const std::array<std::string_view, N>& table,
                std::span<const std::string_view> texts, std::string_view (*textOf)(Enum),
                Enum (*fromText)(std::string_view), Enum fallback, std::string_view text,
                std::uint8_t mask) {
    FUZZ_CHECK(texts.size() == N);
    for (std::size_t i = 0; i < N; ++i) {
        FUZZ_CHECK(texts[i] == table[i]);
        const auto value = static_cast<Enum>(i);
        FUZZ_CHECK(textOf(value) == table[i]);
        FUZZ_CHECK(fromText(Recased(table[i], mask)) == value);
        FUZZ_CHECK(fromText(Folded(table[i])) == value);
    }
    FUZZ_CHECK(static_cast<int>(fromText(text)) == Match(table, text, static_cast<int>(fallback)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t mask = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    CheckTable(kBaud, BaudRateTexts(), BaudRateText, BaudRateFromText, TBaudRate::br9600, text,
               mask);
    CheckTable(kStop, StopBitsTexts(), StopBitsText, StopBitsFromText, TStopBits::sbOneStopBit,
               text, mask);
    CheckTable(kData, DataBitsTexts(), DataBitsText, DataBitsFromText, TDataBits::dbEight, text,
               mask);
    CheckTable(kParity, ParityTexts(), ParityText, ParityFromText, TParityBits::prNone, text, mask);
    CheckTable(kFlow, FlowControlTexts(), FlowControlText, FlowControlFromText,
               TFlowControl::fcCustom, text, mask);

    // The case rule itself, on the two halves of the text.
    const std::string_view a = text.substr(0, text.size() / 2);
    const std::string_view b = text.substr(text.size() / 2);
    FUZZ_CHECK(SameText(a, b) == (Folded(a) == Folded(b)));
    FUZZ_CHECK(SameText(a, Recased(a, mask)));
    return 0;
}
