#pragma once
// A run's queries as a JUnit XML file, for CI servers (Jenkins, GitLab) to show and count.

#include "tools/query/SlotQuery.h"

#include <string>
#include <vector>

namespace ortavo::query {

// A JUnit XML document as Jenkins and GitLab read it: <testsuites> with one <testsuite> named
// suite for the run and one <testcase> per slot and command (classname the slot, name the
// command), in the order in which they first come in queries.
//
// With --repeat the queries of one slot and command make one testcase: it fails when any of
// them failed, with one <failure> whose message is the first failure's error line, whose type
// is that failure's kind ("no-answer", "port", "limits", "other"), and whose text is every
// failure's line, one a line; its time is their sum. A query that an end signal cut short
// neither passes nor fails; a testcase of such queries alone is <skipped>.
//
// Each testcase has <properties>: "port" (the slot's port), the identity's fields as the
// listing names them (the first query's that has one), and for the firmware every distinct
// reply as "firmware", in the plain output's form (QueryReport.h PlainText).
//
// The suite has the totals (tests, failures, errors, which are 0, skipped, and time: seconds),
// the timestamp of the first query's start (UTC, "2027-01-04T12:00:00": the JUnit schema's
// form, which has no zone; none without a query), and the property "interrupted", "true" when
// an end signal ended the run, which a <system-err> line then also tells.
//
// Text that XML cannot hold (control characters, bytes that are no UTF-8) is written as the
// plain output writes it, \xNN (ReportText.h); & < > " ' are escaped everywhere.
std::string JUnitXml(const std::string& suite, const std::vector<TSlotQuery>& queries,
                     double seconds, bool interrupted);

// Writes text to path whole: to a new file beside it, flushed to the disk and renamed over
// it, so that a reader (or a crash) sees the old file or the new one, never a part. A file
// there keeps its permission bits; a symbolic link at path is replaced, not followed. Raises
// std::runtime_error with the path and the system's words; path is then unchanged.
void WriteReportFile(const std::string& path, const std::string& text);

}  // namespace ortavo::query
