/*
 * Groups a run's queries by slot and command and renders each group as one testcase of an XML text
 * built up by string concatenation. JUnitXml drives it: CasesOf makes the groups, TestCase turns
 * each into its element, and the same loop counts failures and skips. The body is built before the
 * head because the totals stand in the head's attributes. Groups hold pointers into the caller's
 * vector, so that vector must stay unchanged until the text is done.
 */
#include "tools/query/JUnitReport.h"

#include "base/FixedPointText.h"
#include "tools/query/QueryReport.h"
#include "tools/query/ReportText.h"

#include <algorithm>

namespace ortavo::query {
namespace {

// For text and attribute values alike; ReportText left no control character to care for.
std::string Escaped(const std::string& text) {
    // One pass over the input, so the & of an entity just written is not escaped again: a<b&c
    // becomes a&lt;b&amp;c.
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

// The leading space lets calls be chained straight behind an element's name.
std::string Attribute(const char* name, const std::string& value) {
    return std::string(" ") + name + "=\"" + Escaped(value) + "\"";
}

std::string Seconds(double seconds) {
    // A negative time is written as zero.
    return FixedPointText(std::max(seconds, 0.0), 3);
}

const char* FailureType(TExitCode exit) {
    switch (exit) {
        case kExitNoAnswer: return "no-answer";
        case kExitPortFailed: return "port";
        case kExitOutOfLimits: return "limits";
        default: return "other";
    }
}

// The queries of one slot and command.
struct TCase {
    // Kept as the query has it, since grouping compares the raw text; ReportText is applied only
    // when the XML is written.
    std::string slot;
    std::string command;
    // Points into the vector given to CasesOf and has at least one entry, which front() in
    // Properties relies on.
    std::vector<const TSlotQuery*> queries;

    // One finished query among interrupted ones is enough to make this false, so such a case
    // passes or fails by what did finish.
    bool Skipped() const {
        return std::all_of(queries.begin(), queries.end(),
                           [](const TSlotQuery* q) { return q->Result.Exit == kExitInterrupted; });
    }
    std::vector<const TSlotQuery*> Failures() const {
        std::vector<const TSlotQuery*> failed;
        for (const TSlotQuery* q : queries) {
            const TExitCode exit = q->Result.Exit;
            if (exit != kExitOk && exit != kExitInterrupted)
                failed.push_back(q);
        }
        return failed;
    }
};

// Queries A, B, A of one command give two cases, A with two queries and then B with one. The
// search is linear over the cases found so far.
std::vector<TCase> CasesOf(const std::vector<TSlotQuery>& queries) {
    std::vector<TCase> cases;
    for (const TSlotQuery& query : queries) {
        auto same = std::find_if(cases.begin(), cases.end(), [&](const TCase& c) {
            return c.slot == query.Slot && c.command == query.Result.Command;
        });
        // The insertion may move the whole vector, so the iterator is taken anew from its result.
        if (same == cases.end())
            same = cases.insert(cases.end(), TCase{query.Slot, query.Result.Command, {}});
        // The loop variable must stay a reference: the address of a copy would dangle after this
        // pass.
        same->queries.push_back(&query);
    }
    return cases;
}

// A failure without its line still says what failed.
std::string ErrorLine(const TQueryResult& result) {
    if (!result.Error.empty())
        return ReportText(result.Error);
    return "Failed with exit status " + std::to_string(result.Exit);
}

std::string Property(const char* indent, const std::string& name, const std::string& value) {
    // The inner parentheses make a std::string first; indent plus a literal would be two pointers,
    // which cannot be added.
    return indent + ("<property" + Attribute("name", name) + Attribute("value", value) + "/>\n");
}

constexpr const char* kCaseProperty = "        ";

std::string Properties(const TCase& testcase) {
    std::string xml = "      <properties>\n";
    xml += Property(kCaseProperty, "port", ReportText(testcase.queries.front()->Port));
    // The first query may have ended before an identity was known, so a later one of the same case
    // can supply it.
    const auto known = std::find_if(testcase.queries.begin(), testcase.queries.end(),
                                    [](const TSlotQuery* q) { return !q->Identity.empty(); });
    if (known != testcase.queries.end()) {
        for (const auto& [field, value] : (*known)->Identity)
            xml += Property(kCaseProperty, ReportText(field), ReportText(value));
    }
    if (testcase.command == "firmware") {
        std::vector<std::string> replies;
        // Replies are compared exactly and kept in the order they came: V1.2, V1.2, V1.3 gives two
        // properties.
        for (const TSlotQuery* q : testcase.queries) {
            if (q->Result.Value &&
                std::find(replies.begin(), replies.end(), *q->Result.Value) == replies.end())
                replies.push_back(*q->Result.Value);
        }
        for (const std::string& reply : replies)
            xml += Property(kCaseProperty, "firmware", PlainText(reply));
    }
    return xml + "      </properties>\n";
}

// Needs at least one failure: message and type come from the first, while the element's text joins
// the lines of them all with a line feed between.
std::string Failure(const std::vector<const TSlotQuery*>& failures) {
    const TQueryResult& first = failures.front()->Result;
    std::string text;
    for (const TSlotQuery* q : failures) {
        if (!text.empty())
            text += '\n';
        text += ErrorLine(q->Result);
    }
    return "      <failure" + Attribute("message", ErrorLine(first)) +
           Attribute("type", FailureType(first.Exit)) + ">" + Escaped(text) + "</failure>\n";
}

std::string TestCase(const TCase& testcase) {
    // Milliseconds are summed before the division, so queries of 250 and 750 ms make a time of one
    // second.
    double ms = 0;
    for (const TSlotQuery* q : testcase.queries)
        ms += q->Result.Ms;
    std::string xml = "    <testcase" + Attribute("classname", ReportText(testcase.slot)) +
                      Attribute("name", ReportText(testcase.command)) +
                      Attribute("time", Seconds(ms / 1000)) + ">\n";
    xml += Properties(testcase);
    const auto failures = testcase.Failures();
    // Neither branch is taken for a passed case, and a testcase without either element counts as
    // passed.
    if (!failures.empty())
        xml += Failure(failures);
    else if (testcase.Skipped())
        xml += "      <skipped" + Attribute("message", "Interrupted") + "/>\n";
    return xml + "    </testcase>\n";
}

}  // namespace

std::string JUnitXml(const std::string& suite, const std::vector<TSlotQuery>& queries,
                     double seconds, bool interrupted) {
    const std::vector<TCase> cases = CasesOf(queries);
    int failures = 0;
    int skipped = 0;
    std::string body;
    for (const TCase& testcase : cases) {
        // Counts testcases, not queries: three failed repeats of one command add one. A case is
        // never in both totals.
        failures += testcase.Failures().empty() ? 0 : 1;
        skipped += testcase.Failures().empty() && testcase.Skipped() ? 1 : 0;
        body += TestCase(testcase);
    }
    const std::string tests = std::to_string(cases.size());
    const std::string name = ReportText(suite);

    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<testsuites" + Attribute("name", name) + Attribute("tests", tests) +
           Attribute("failures", std::to_string(failures)) + Attribute("errors", "0") +
           Attribute("time", Seconds(seconds)) + ">\n";
    xml += "  <testsuite" + Attribute("name", name) + Attribute("tests", tests) +
           Attribute("failures", std::to_string(failures)) + Attribute("errors", "0") +
           Attribute("skipped", std::to_string(skipped)) + Attribute("time", Seconds(seconds));
    if (!queries.empty()) {
        // Looks for the earliest start rather than taking the front, so the order of the vector
        // does not matter. Without queries there would be nothing to dereference, hence the check
        // around it.
        const auto first = std::min_element(
            queries.begin(), queries.end(),
            [](const TSlotQuery& a, const TSlotQuery& b) { return a.Started < b.Started; });
        xml += Attribute("timestamp", UtcDateTime(first->Started));
    }
    xml += ">\n";
    xml += "    <properties>\n";
    xml += Property("      ", "interrupted", interrupted ? "true" : "false");
    xml += "    </properties>\n";
    xml += body;
    if (interrupted)
        xml +=
            "    <system-err>The run was ended by a signal before all its queries were made."
            "</system-err>\n";
    xml += "  </testsuite>\n</testsuites>\n";
    return xml;
}

}  // namespace ortavo::query
