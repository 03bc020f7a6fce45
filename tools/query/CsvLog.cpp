// STAND-IN until the reports branch lands (its CsvLog.* replaces this file at merge).
#include "CsvLog.h"

#include "QueryReport.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace ortavo::query {
namespace {

std::string Field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string IsoTime(std::chrono::system_clock::time_point at) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

}  // namespace

std::string CsvHeader() {
    return "time,slot,port,serial,command,value,raw,result\r\n";
}

std::string CsvRow(const TSlotQuery& q) {
    const TQueryResult& r = q.Result;
    return IsoTime(q.Started) + "," + Field(q.Slot) + "," + Field(q.Port) + "," +
           Field(IdentityField(q.Identity, "serial")) + "," + Field(r.Command) + "," +
           Field(r.Value ? PlainText(*r.Value) : "") + "," + Field(HexBytes(r.Raw)) + "," +
           Field(r.Exit == kExitOk ? "ok" : r.Error) + "\r\n";
}

TCsvLog::TCsvLog(const std::string& path)
    : path_(path), out_(path, std::ios::binary | std::ios::app) {
    if (!out_)
        throw std::runtime_error("Cannot open the CSV log " + path + ": " + std::strerror(errno));
    if (out_.tellp() == 0)
        out_ << CsvHeader() << std::flush;
}

void TCsvLog::Append(const TSlotQuery& query) {
    out_ << CsvRow(query) << std::flush;
    if (!out_)
        throw std::runtime_error("Cannot write the CSV log " + path_ + ": " + std::strerror(errno));
}

}  // namespace ortavo::query
