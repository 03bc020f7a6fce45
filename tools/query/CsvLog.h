#pragma once
// A run's queries as CSV rows, for a spreadsheet or a script: one row per query, appended to
// a log file as each query ends, so that a discharge log over hours keeps every row but the
// one being written when the bench loses power or the run is killed.

#include "tools/query/SlotQuery.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

namespace ortavo::query {

// The header line, without its line end: time,slot,port,serial,command,value,raw,result
std::string CsvHeader();

// One row, without its line end: RFC 4180 quoting (a field with a comma or a quote is quoted,
// quotes doubled); time as ISO 8601 UTC with milliseconds (2027-01-04T12:00:00.123Z); serial
// from the identity; value as the plain output prints it; raw as hex bytes ("11 22"); result
// "ok" or the error line. Every field is one line (ReportText.h), so every row is one line.
//
// A spreadsheet runs a cell that begins with = + - or @ as a formula, and a formula can fetch
// URLs or start programs. Text that the tool did not make itself (slot, port, serial, the
// firmware's reply, the error line, which may quote any of them) gets an apostrophe in front
// when it begins so: the spreadsheet then shows it as text, and a script sees the apostrophe
// and the text unchanged behind it; the raw column still has the device's exact bytes. The
// tool's own fields (time, command, raw, a battery reading, which may be a negative number)
// are never changed.
std::string CsvRow(const TSlotQuery& query);

// Appends rows to the file at path, creating it with the header when it is missing or empty;
// runs that start on one new file at once write one header between them (the decision and the
// header's write hold the file's lock, which rows do not take). Each row goes to the file in
// one write as it comes and is flushed to the disk. A file that ends inside a row (a run
// killed while writing it) gets a line end first, so that the broken row stays alone. Raises
// std::runtime_error with the path and the system's words when the file cannot be opened,
// locked (another program holding the lock for longer than kHeaderLockWait) or written.
// Append may be called from several threads.
inline constexpr std::chrono::milliseconds kHeaderLockWait{10000};

class TCsvLog {
public:
    explicit TCsvLog(const std::string& path);
    ~TCsvLog();
    TCsvLog(const TCsvLog&) = delete;
    TCsvLog& operator=(const TCsvLog&) = delete;

    void Append(const TSlotQuery& query);

    const std::string& Path() const { return path_; }

private:
    // Writes line and its line end; a line that only partly reached the file is ended first
    // by the next one.
    void WriteLine(const std::string& line);

    // The system's own file object: a descriptor on Linux, a handle on Windows.
    struct TFile;

    std::string path_;
    std::unique_ptr<TFile> file_;
    std::mutex mutex_;
    bool lineOpen_ = false;  // guarded by mutex_
};

}  // namespace ortavo::query
