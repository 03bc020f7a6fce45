#pragma once
// STAND-IN until the reports branch lands (its JUnitReport.* replaces this file at merge).
// A run's queries as a JUnit XML report.

#include "SlotQuery.h"

#include <string>
#include <vector>

namespace ortavo::query {

std::string JUnitXml(const std::string& suite, const std::vector<TSlotQuery>& queries,
                     double seconds, bool interrupted);

// Raises std::runtime_error with the file's name and the system's reason.
void WriteReportFile(const std::string& path, const std::string& text);

}  // namespace ortavo::query
