#pragma once
// STAND-IN until the reports branch lands (its CsvLog.* replaces this file at merge).
// A CSV log of queries, a row each, appended to as they come.

#include "SlotQuery.h"

#include <fstream>
#include <string>

namespace ortavo::query {

std::string CsvHeader();
std::string CsvRow(const TSlotQuery& query);

class TCsvLog {
public:
    // Raises std::runtime_error when the file cannot be opened for appending.
    explicit TCsvLog(const std::string& path);
    // Raises std::runtime_error when the row cannot be written.
    void Append(const TSlotQuery& query);

private:
    std::string path_;
    std::ofstream out_;
};

}  // namespace ortavo::query
