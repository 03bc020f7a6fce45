#include "tools/query/CsvLog.h"

#include "tools/query/QueryReport.h"
#include "tools/query/ReportText.h"

#include <cstdio>

namespace ortavo::query {
namespace {

// Text that a spreadsheet would run as a formula gets an apostrophe in front. Tab and CR,
// the other starts that spreadsheets take so, are \x09 and \x0D in a field already.
std::string Inert(std::string field) {
    if (!field.empty() &&
        (field[0] == '=' || field[0] == '+' || field[0] == '-' || field[0] == '@'))
        field.insert(0, 1, '\'');
    return field;
}

std::string Quoted(const std::string& field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos)
        return field;
    std::string quoted = "\"";
    for (const char c : field) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string UtcMilliseconds(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto ms = floor<milliseconds>(time);
    const auto fraction = (ms - floor<seconds>(ms)).count();
    char text[8];
    std::snprintf(text, sizeof text, ".%03d", static_cast<int>(fraction));
    return UtcDateTime(time) + text + "Z";
}

std::string ValueField(const TQueryResult& result) {
    if (!result.Value)
        return {};
    // A reading is the tool's own number; anything else is the device's text.
    const std::string shown = PlainText(*result.Value);
    return result.Volts ? shown : Inert(shown);
}

// A failure without its line would read as a success.
std::string ResultField(const TQueryResult& result) {
    if (!result.Error.empty())
        return Inert(ReportText(result.Error));
    return result.Exit == kExitOk ? "ok" : "failed with exit status " + std::to_string(result.Exit);
}

}  // namespace

std::string CsvHeader() {
    return "time,slot,port,serial,command,value,raw,result";
}

std::string CsvRow(const TSlotQuery& query) {
    const TQueryResult& result = query.Result;
    const std::string fields[] = {
        UtcMilliseconds(query.Started), Inert(ReportText(query.Slot)),
        Inert(ReportText(query.Port)),  Inert(ReportText(IdentityField(query.Identity, "serial"))),
        ReportText(result.Command),     ValueField(result),
        HexBytes(result.Raw),           ResultField(result),
    };
    std::string row;
    for (const std::string& field : fields) {
        if (&field != fields)
            row += ',';
        row += Quoted(field);
    }
    return row;
}

void TCsvLog::Append(const TSlotQuery& query) {
    WriteLine(CsvRow(query));
}

}  // namespace ortavo::query
