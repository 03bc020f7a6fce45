#include "tools/query/SlotReport.h"

#include "tools/query/QueryReport.h"

namespace ortavo::query {
namespace {

// Names are the operator's UTF-8 text: only what could break the line or reach the terminal
// as a control is shown as \xNN.
std::string ShownName(const std::string& name) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string shown;
    for (const char c : name) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 0x20 || code == 0x7F) {
            shown += "\\x";
            shown += digits[code >> 4];
            shown += digits[code & 15];
        } else if (c == '\\') {
            shown += "\\\\";
        } else {
            shown += c;
        }
    }
    return shown;
}

}  // namespace

std::string SlotValueLine(const TSlotQuery& query) {
    const TQueryResult& result = query.Result;
    return ShownName(query.Slot) + '\t' + ShownName(query.Port) + '\t' + result.Command + '\t' +
           (result.Value ? PlainText(*result.Value) : std::string());
}

std::string SlotErrorLine(const std::string& slot, const std::string& error) {
    return ShownName(slot) + ": " + error;
}

std::string SlotErrorLine(const TSlotQuery& query) {
    return SlotErrorLine(query.Slot, query.Result.Error);
}

std::string SlotJsonLine(const TSlotQuery& query) {
    std::string identity = "{";
    for (const auto& [field, value] : query.Identity) {
        if (identity.size() > 1)
            identity += ", ";
        identity += JsonString(field) + ": " + JsonString(value);
    }
    identity += "}";
    // JsonLine's object, opened by its "{", continues behind these three.
    return "{\"slot\": " + JsonString(query.Slot) + ", \"port\": " + JsonString(query.Port) +
           ", \"identity\": " + identity + ", " + JsonLine(query.Result).substr(1);
}

}  // namespace ortavo::query
