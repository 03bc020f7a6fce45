// report_files_test.py's way to the report writers: queries on stdin, a JUnit file or CSV
// rows out.
//
//   report_sample junit SUITE SECONDS INTERRUPTED(0|1) PATH
//   report_sample csv PATH
//
// One query a line, its fields separated by blanks, each field its bytes in hex ("-": none):
//   slot port command value volts raw error exit ms started_ms [field value]...
// value "-" is no value, else "v" and its hex; volts "-" is none, else a decimal number.

#include "tools/query/CsvLog.h"
#include "tools/query/JUnitReport.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace ortavo::query;

std::string Bytes(const std::string& hex) {
    if (hex == "-")
        return {};
    std::string bytes;
    for (std::size_t at = 0; at + 1 < hex.size(); at += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
    return bytes;
}

TSlotQuery Query(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> f;
    for (std::string field; in >> field;)
        f.push_back(field);
    if (f.size() < 10 || f.size() % 2 != 0)
        throw std::runtime_error("bad query line: " + line);
    TSlotQuery q;
    q.Slot = Bytes(f[0]);
    q.Port = Bytes(f[1]);
    q.Result.Command = Bytes(f[2]);
    if (f[3] != "-")
        q.Result.Value = Bytes(f[3].substr(1));
    if (f[4] != "-")
        q.Result.Volts = std::stod(f[4]);
    q.Result.Raw = Bytes(f[5]);
    q.Result.Error = Bytes(f[6]);
    q.Result.Exit = static_cast<TExitCode>(std::stoi(f[7]));
    q.Result.Ms = std::stod(f[8]);
    q.Started = std::chrono::system_clock::time_point(std::chrono::milliseconds(std::stoll(f[9])));
    for (std::size_t i = 10; i < f.size(); i += 2)
        q.Identity.emplace_back(Bytes(f[i]), Bytes(f[i + 1]));
    return q;
}

std::vector<TSlotQuery> Queries() {
    std::vector<TSlotQuery> queries;
    for (std::string line; std::getline(std::cin, line);) {
        if (!line.empty())
            queries.push_back(Query(line));
    }
    return queries;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() == 5 && args[0] == "junit") {
            WriteReportFile(args[4],
                            JUnitXml(args[1], Queries(), std::stod(args[2]), args[3] == "1"));
        } else if (args.size() == 2 && args[0] == "csv") {
            TCsvLog log(args[1]);
            for (const TSlotQuery& query : Queries())
                log.Append(query);
        } else {
            std::fputs("usage: report_sample junit SUITE SECONDS INTERRUPTED PATH | csv PATH\n",
                       stderr);
            return 2;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "report_sample: %s\n", error.what());
        return 1;
    }
    return 0;
}
