// STAND-IN until the reports branch lands (its JUnitReport.* replaces this file at merge).
#include "JUnitReport.h"

#include "FixedPointText.h"
#include "QueryReport.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace ortavo::query {
namespace {

std::string Escaped(const std::string& utf8) {
    std::string out;
    for (const char c : utf8) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20)
                    out +=
                        "&#" + std::to_string(static_cast<unsigned char>(c) == '\t' ? 9 : 32) + ";";
                else
                    out += c;
        }
    }
    return out;
}

std::string Property(const std::string& name, const std::string& value) {
    return "        <property name=\"" + Escaped(name) + "\" value=\"" + Escaped(value) + "\"/>\n";
}

}  // namespace

std::string JUnitXml(const std::string& suite, const std::vector<TSlotQuery>& queries,
                     double seconds, bool interrupted) {
    int failures = 0;
    for (const TSlotQuery& query : queries)
        failures += query.Result.Exit != kExitOk;
    std::string cases;
    for (const TSlotQuery& query : queries) {
        const TQueryResult& r = query.Result;
        cases += "    <testcase classname=\"" + Escaped(suite + "." + query.Slot) + "\" name=\"" +
                 Escaped(r.Command) + "\" time=\"" + FixedPointText(r.Ms / 1000, 3) + "\">\n";
        if (r.Exit != kExitOk)
            cases += "      <failure message=\"" + Escaped(r.Error) + "\" type=\"exit " +
                     std::to_string(r.Exit) + "\">" + Escaped(r.Error) + "</failure>\n";
        cases += "      <properties>\n" + Property("port", query.Port);
        for (const auto& [name, value] : query.Identity)
            cases += Property(name, value);
        if (r.Command == "firmware" && r.Value)
            cases += Property("firmware", PlainText(*r.Value));
        cases += "      </properties>\n    </testcase>\n";
    }
    const std::string counts = " tests=\"" + std::to_string(queries.size()) + "\" failures=\"" +
                               std::to_string(failures) + "\" errors=\"0\" time=\"" +
                               FixedPointText(seconds, 3) + "\"";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"" + Escaped(suite) +
           "\"" + counts + ">\n  <testsuite name=\"" + Escaped(suite) + "\"" + counts +
           " skipped=\"0\">\n" + cases +
           (interrupted ? "    <system-err>interrupted</system-err>\n" : "") +
           "  </testsuite>\n</testsuites>\n";
}

void WriteReportFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out)
        throw std::runtime_error("Cannot write the report " + path + ": " + std::strerror(errno));
}

}  // namespace ortavo::query
