// The report files of a run over several ports: the CSV log's rows and file, and a report
// written whole. The JUnit document is read with a real XML parser in report_files_test.py.

#include "tools/query/CsvLog.h"
#include "base/posix/FileDescriptor.h"
#include "tests/support/FileEvents.h"
#include "tools/query/JUnitReport.h"
#include "tools/query/ReportText.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Who is about to wait for a file's lock. The test that starts a second log while it holds
// the lock itself learns from this when that log waits for it, instead of guessing a time.
namespace ortavo::test {
namespace {

// The mutex guards both fields below it. The flock of this program sets waiting and notifies when
// the calling thread is the watched one. A default thread id belongs to no running thread, so
// while watched is unset, exclusive locks taken by the other tests pass without a trace.
struct TLockWaits {
    std::mutex mutex;
    std::condition_variable changed;
    std::thread::id watched;
    bool waiting = false;
};

// Built at the first call, which the language makes safe between threads, so a flock from any
// thread finds the mutex ready.
TLockWaits& LockWaits() {
    static TLockWaits waits;
    return waits;
}

}  // namespace
}  // namespace ortavo::test

// This program's flock: the system's own, told to the test first when it asks for an
// exclusive lock, which it may then have to wait for.
extern "C" int flock(int fd, int operation) noexcept {
    // Tests the bit, so LOCK_EX combined with LOCK_NB counts too, while LOCK_UN and LOCK_SH go
    // straight to the system call.
    if (operation & LOCK_EX) {
        ortavo::test::TLockWaits& waits = ortavo::test::LockWaits();
        // Held for this block alone and released before the system call. If it were kept while
        // that call blocks, the test could not wake up to release the file lock, and both threads
        // would hang.
        const std::lock_guard lock(waits.mutex);
        if (waits.watched == std::this_thread::get_id()) {
            // Set before the system is asked, so it means that the thread is about to request the
            // lock, not that it is already blocked.
            waits.waiting = true;
            waits.changed.notify_all();
        }
    }
    // The raw system call is needed because calling flock here would call this same function
    // again. The result and errno reach the caller as the system left them.
    return static_cast<int>(::syscall(SYS_flock, fd, operation));
}

namespace ortavo::query {
namespace {

using namespace std::chrono_literals;
using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

// 2027-01-04T12:00:00Z
constexpr std::chrono::system_clock::time_point kNoon{std::chrono::seconds(1799064000)};

// The base of every sample query: Firmware and Failed start from it and change the result. Started
// is 123 ms past noon so that a row shows its milliseconds, and the identity has a vendor_id
// besides the serial because the expected rows carry the serial alone.
TSlotQuery Battery(std::string value = "3.00") {
    TSlotQuery query;
    query.Slot = "A1";
    query.Port = "/dev/ttyUSB0";
    query.Identity = {{"vendor_id", "0403"}, {"serial", "FT1234"}};
    query.Started = kNoon + 123ms;
    query.Result.Command = "battery";
    query.Result.Volts = 3.0;
    query.Result.Value = std::move(value);
    // The length is given because the second byte is NUL. Without it the string would end after
    // one byte and the raw column would read "02" instead of "02 00".
    query.Result.Raw = std::string("\x02\x00", 2);
    return query;
}

// Raw stays "V1\r\n" whatever value is passed, which is why the expected firmware rows have 56 31
// 0D 0A in the raw column even where the value differs.
TSlotQuery Firmware(std::string value) {
    TSlotQuery query = Battery();
    query.Result.Command = "firmware";
    query.Result.Volts.reset();
    query.Result.Value = std::move(value);
    query.Result.Raw = "V1\r\n";
    return query;
}

// Slot, port, serial, time and the command "battery" stay as Battery sets them. The exit code
// shows in the row when the error text is empty: kExitPortFailed then gives "failed with exit
// status 4".
TSlotQuery Failed(std::string error, TExitCode exit = kExitNoAnswer) {
    TSlotQuery query = Battery();
    query.Result.Volts.reset();
    query.Result.Value.reset();
    query.Result.Raw.clear();
    query.Result.Error = std::move(error);
    query.Result.Exit = exit;
    return query;
}

// A final newline adds no empty line, and a last line without one is still returned. Whether a
// file ends in a newline must therefore be checked on its bytes.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(CsvRow, QuotingEscapesAndFormulas) {
    struct Case {
        const char* what;
        TSlotQuery query;
        const char* row;
    };
    // Takes the query by value and returns the changed copy, so a case can alter single fields
    // inside the table's initializer.
    auto with = [](TSlotQuery query, auto change) {
        change(query);
        return query;
    };
    const Case cases[] = {
        {"a reading", Battery(),
         "2027-01-04T12:00:00.123Z,A1,/dev/ttyUSB0,FT1234,battery,3.00,02 00,ok"},
        {"comma and quotes in the device's text are quoted, quotes doubled", Firmware("V1,\"2\""),
         "2027-01-04T12:00:00.123Z,A1,/dev/ttyUSB0,FT1234,firmware,\"V1,\"\"2\"\"\",56 31 0D "
         "0A,ok"},
        {"a failure: no value, no bytes, the error line (quoted for its comma)",
         Failed("The device did not answer, 0 bytes"),
         "2027-01-04T12:00:00.123Z,A1,/dev/ttyUSB0,FT1234,battery,,,\"The device did not answer, 0 "
         "bytes\""},
        {"a failure without a line still is no success", Failed("", kExitPortFailed),
         "2027-01-04T12:00:00.123Z,A1,/dev/ttyUSB0,FT1234,battery,,,failed with exit status 4"},
        {"a firmware reply that a spreadsheet would run", Firmware("=HYPERLINK(\"http://x\")"),
         "2027-01-04T12:00:00.123Z,A1,/dev/ttyUSB0,FT1234,firmware,\"'=HYPERLINK(\"\"http://"
         "x\"\")\",56 31 0D 0A,ok"},
        {"formula starts in slot, port, serial and error line",
         with(Failed("@SUM(A1)"),
              [](TSlotQuery& q) {
                  q.Slot = "+1";
                  q.Port = "-x";
                  q.Identity = {{"serial", "=1+1"}};
              }),
         "2027-01-04T12:00:00.123Z,'+1,'-x,'=1+1,battery,,,'@SUM(A1)"},
        {"a negative reading is the tool's number and stays one", Battery("-0.50"),
         "2027-01-04T12:00:00.123Z,A1,/dev/ttyUSB0,FT1234,battery,-0.50,02 00,ok"},
        {"control bytes as the plain output shows them: the row stays one line",
         Firmware("\tV1\r\nX\\"),
         "2027-01-04T12:00:00.123Z,A1,/dev/ttyUSB0,FT1234,firmware,\\x09V1\\x0D\\x0AX\\\\,56 31 0D "
         "0A,ok"},
        {"the device's Latin-1 as UTF-8", Firmware("Ver\xE9"),
         "2027-01-04T12:00:00.123Z,A1,/dev/ttyUSB0,FT1234,firmware,Ver\xC3\xA9,56 31 0D 0A,ok"},
        {"no UTF-8, C1 and CR in the system's text, no serial known",
         with(Battery(),
              [](TSlotQuery& q) {
                  // A lone byte above 0x7F in the port name is expected as the escape \xFF,
                  // whereas the same kind of byte in a firmware value, 0xE9 above, is read as
                  // Latin-1 and becomes C3 A9.
                  q.Port = "/dev/tty\xFF";
                  q.Slot = "bay\r\n2";
                  // The product has no column, so its C1 character must not turn up in the row,
                  // and the serial field is empty between its two commas.
                  q.Identity = {{"product", "x\xC2\x9B"}};
              }),
         "2027-01-04T12:00:00.123Z,bay\\x0D\\x0A2,/dev/tty\\xFF,,battery,3.00,02 00,ok"},
        {"milliseconds are cut, not rounded, before the epoch too",
         with(Battery(),
              [](TSlotQuery& q) { q.Started = std::chrono::system_clock::time_point{} - 1ms; }),
         "1969-12-31T23:59:59.999Z,A1,/dev/ttyUSB0,FT1234,battery,3.00,02 00,ok"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CsvRow(c.query), c.row) << c.what;
    EXPECT_EQ(CsvHeader(), "time,slot,port,serial,command,value,raw,result");
}

TEST(CsvLog, HeaderOnceThenRowsAppendedToWhatIsThere) {
    TempFolder folder;
    const std::string path = folder.File("log.csv");
    const std::string header = CsvHeader() + "\n";
    {
        // The scope closes this log before the next one opens the same path, so the second finds a
        // finished file with a header and must add its row alone.
        TCsvLog log(path);
        EXPECT_EQ(ReadBytes(path), header) << "the header is there before the first row";
        log.Append(Battery());
    }
    TCsvLog(path).Append(Failed("No answer"));
    EXPECT_EQ(ReadBytes(path),
              header + CsvRow(Battery()) + "\n" + CsvRow(Failed("No answer")) + "\n");

    // A file that exists but is empty is a new log; one that a killed run left inside a row
    // keeps that row alone instead of gluing the next one to it.
    const std::string empty = folder.File("empty.csv");
    WriteBytes(empty, "");
    TCsvLog(empty).Append(Battery());
    EXPECT_EQ(ReadBytes(empty), header + CsvRow(Battery()) + "\n");

    const std::string cut = folder.File("cut.csv");
    // The fragment has no newline. The log has to end that line first, which gives three lines:
    // header, fragment and the complete new row.
    WriteBytes(cut, header + "2027-01-04T12:00:00.123Z,A1,/dev/tt");
    TCsvLog(cut).Append(Battery());
    EXPECT_EQ(Lines(ReadBytes(cut)),
              (std::vector<std::string>{CsvHeader(), "2027-01-04T12:00:00.123Z,A1,/dev/tt",
                                        CsvRow(Battery())}));
}

// Two runs starting on one new log (a CI's parallel jobs): the test is the first, which has
// created the file and, under its lock, is about to write the header; the second log opens the
// file meanwhile. It must wait for that header instead of seeing the file empty and writing
// one of its own.
TEST(CsvLog, TwoRunsStartingOnOneNewFileWriteOneHeader) {
    TempFolder folder;
    const std::string path = folder.File("new.csv");
    const std::string header = CsvHeader() + "\n";
    const TFileDescriptor first(
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    ASSERT_TRUE(first.Valid());
    // An flock belongs to the open file description, so the second log's own opening of the path
    // conflicts with this lock although both are in one process.
    ASSERT_EQ(::flock(first.Get(), LOCK_EX), 0);

    test::TLockWaits& waits = test::LockWaits();
    // Guarded by waits.mutex, like the fields of TLockWaits. It also ends the wait below if the
    // log is made without asking for the lock, so that mistake fails at once instead of after 30
    // seconds.
    bool constructed = false;
    std::thread second([&] {
        {
            const std::lock_guard lock(waits.mutex);
            // Must come before the log is made, or its request for the lock would go unreported.
            waits.watched = std::this_thread::get_id();
        }
        TCsvLog log(path);
        {
            const std::lock_guard lock(waits.mutex);
            constructed = true;
            waits.changed.notify_all();
        }
        log.Append(Battery());
    });
    {
        // The condition is checked under the mutex, so a notification sent before this thread
        // starts to wait is not lost. The 30 seconds are just a bound for a failing run.
        std::unique_lock lock(waits.mutex);
        EXPECT_TRUE(
            waits.changed.wait_for(lock, 30s, [&] { return waits.waiting || constructed; }));
        EXPECT_FALSE(constructed) << "the second log was made while the first run held the lock";
        // Cleared so that later exclusive locks on that thread, or on one that reuses its id, are
        // not reported and the shared state is fresh for another run.
        waits.watched = {};
        waits.waiting = false;
    }
    // Written while the lock is still held. The second log gets the lock after the release below
    // and so finds a file that already has its header.
    EXPECT_EQ(::write(first.Get(), header.data(), header.size()),
              static_cast<ssize_t>(header.size()));
    ASSERT_EQ(::flock(first.Get(), LOCK_UN), 0);
    second.join();
    EXPECT_EQ(ReadBytes(path), header + CsvRow(Battery()) + "\n");
}

TEST(CsvLog, RowsFromSeveralSlotThreadsStayWhole) {
    TempFolder folder;
    const std::string path = folder.File("rack.csv");
    TCsvLog log(path);
    constexpr int kSlots = 4;
    constexpr int kRows = 40;
    std::vector<std::thread> slots;
    for (int s = 0; s < kSlots; ++s) {
        slots.emplace_back([&log, s] {
            // Each slot fills its value with 500 copies of its own letter, so a piece of another
            // slot's row inside a line breaks the comparison below.
            TSlotQuery query = Firmware(std::string(500, static_cast<char>('a' + s)));
            query.Slot = "slot" + std::to_string(s);
            for (int i = 0; i < kRows; ++i)
                log.Append(query);
        });
    }
    for (std::thread& slot : slots)
        slot.join();
    const std::vector<std::string> lines = Lines(ReadBytes(path));
    // One header and 4 times 40 rows make 161 lines. A row split or glued to another would change
    // the count.
    ASSERT_EQ(lines.size(), 1u + kSlots * kRows);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // The timestamp takes 24 characters, the comma one and "slot" four, so the digit is at
        // index 29. This holds for one-digit slot numbers, that is for kSlots up to 10. The order
        // of the slots' rows is left open.
        const int s = lines[i][29] - '0';  // after "2027-01-04T12:00:00.123Z,slot"
        ASSERT_TRUE(s >= 0 && s < kSlots) << lines[i];
        TSlotQuery expected = Firmware(std::string(500, static_cast<char>('a' + s)));
        expected.Slot = "slot" + std::to_string(s);
        ASSERT_EQ(lines[i], CsvRow(expected));
    }
}

TEST(CsvLog, FailuresNameThePathAndTheCause) {
    TempFolder folder;
    const std::string missing = folder.File("no/such/log.csv");
    struct Case {
        std::string path;
        std::string message;
    };
    // /dev/full can be opened but refuses every write for lack of space, so the second case gets
    // past the opening and fails at the header, still inside the constructor.
    const Case cases[] = {
        {missing, "Cannot open " + missing + ": No such file or directory"},
        // The header is the first write.
        {"/dev/full", "Cannot write /dev/full: No space left on device"},
    };
    for (const Case& c : cases) {
        try {
            TCsvLog log(c.path);
            ADD_FAILURE() << c.path << " opened";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

TEST(WriteReportFile, ReplacesTheFileByARenameAndKeepsItsMode) {
    TempFolder folder;
    const std::string path = folder.File("junit.xml");
    // Far longer than the new text, so old bytes left behind by an overwrite in place would show
    // in the comparison.
    WriteBytes(path, std::string(10000, 'x'));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);

    // The watch has to start before the report is written, and after the test's own write and
    // chmod, so that those are not counted.
    test::FileEvents events(folder.Path().string(), "junit.xml");
    WriteReportFile(path, "<new/>\n");
    const test::FileEvents::Counts seen = events.Take();
    EXPECT_EQ(seen.writes, 0) << "a reader could have seen a part";
    EXPECT_EQ(seen.renames, 1);
    EXPECT_EQ(ReadBytes(path), "<new/>\n");
    EXPECT_EQ(test::ModeOf(path), 0640u);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"junit.xml"}) << "no temporary file left";

    // A new file has the mode any new file gets.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    const std::string fresh = folder.File("fresh.xml");
    WriteReportFile(fresh, "");
    // The mask was read by setting it and putting it back, as umask has no plain query. With a
    // mask of 022 the expected mode is 0644.
    EXPECT_EQ(test::ModeOf(fresh), 0666u & ~mask);
}

TEST(WriteReportFile, FailuresNameThePathAndLeaveNothingBehind) {
    TempFolder folder;
    const std::string missing = folder.File("no/such/junit.xml");
    const std::string aFolder = folder.File("reports");
    std::filesystem::create_directory(aFolder);
    // Something inside the folder, to show that a refused write leaves the folder's content as it
    // was.
    WriteBytes(folder.File("reports/keep"), "kept");
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {missing, "Cannot write " + missing + ": No such file or directory"},
        {aFolder, "Cannot write " + aFolder + ": Is a directory"},
        {aFolder + "/", "Cannot write " + aFolder + "/: Is a directory"},
    };
    for (const Case& c : cases) {
        try {
            WriteReportFile(c.path, "<x/>");
            ADD_FAILURE() << c.path << " written";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"reports"});
    EXPECT_EQ(ReadBytes(folder.File("reports/keep")), "kept");
}

TEST(ReportText, OneLineOfWellFormedUtf8) {
    struct Case {
        std::string text;
        std::string shown;
    };
    // The literal after "\xC2\x9B" is split because a hex escape would take the following "C1" as
    // further digits. In the last case 0xE9 is followed by a letter and 0xC3 by nothing, so
    // neither forms a character and both are escaped. A backslash stays single here, unlike in the
    // CSV row, where the firmware value's is doubled.
    const Case cases[] = {
        {"plain \\x41 stays", "plain \\x41 stays"},
        {"\x01\t\r\n\x7F", "\\x01\\x09\\x0D\\x0A\\x7F"},
        {"\xC2\x9B"
         "C1 \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\x8C",
         "\\xC2\\x9BC1 \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\x8C"},
        {"\xEF\xBF\xBF \xEF\xBF\xBE", "\\xEF\\xBF\\xBF \\xEF\\xBF\\xBE"},  // no XML character
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},                               // a lone surrogate
        {"\xC0\xAF \xE9t\xC3", "\\xC0\\xAF \\xE9t\\xC3"},                  // overlong, Latin-1, cut
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReportText(c.text), c.shown);
}

}  // namespace
}  // namespace ortavo::query
