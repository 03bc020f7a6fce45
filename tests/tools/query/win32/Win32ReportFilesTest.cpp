// The report files of a run on Windows: the CSV log appended to in whole rows, and a report
// written whole, through Windows' own file functions.

#include "tools/query/CsvLog.h"
#include "tools/query/JUnitReport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ortavo::query {
namespace {

namespace fs = std::filesystem;

// Runs TCsvLog and WriteReportFile on real files and compares the bytes left on disk. Each test
// has a folder of its own, named after the process id and the test, so test processes running side
// by side do not meet in it; Names lists that folder, which is how a forgotten temporary file
// would show. The expected rows come from CsvHeader and CsvRow over Battery's fixed query, so the
// tests here are about whole rows, their order and line ends, not about the columns of a row.
class Win32ReportFiles : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("ortavo-reports-" + std::to_string(GetCurrentProcessId()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // An earlier process with the same id may have left its folder. It has to go first, since
        // create_directory returns false for a folder that already exists, and the test would
        // start on old files.
        fs::remove_all(folder_);
        ASSERT_TRUE(fs::create_directory(folder_));
    }
    void TearDown() override {
        // Attributes go back to normal first, so that none set during a test stands in the way of
        // the removal.
        for (const auto& entry : fs::recursive_directory_iterator(folder_))
            SetFileAttributesA(entry.path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove_all(folder_);
    }

    std::string File(const std::string& name) const { return (folder_ / name).string(); }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder_;
};

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    // The stream is a temporary, so it is closed at the end of this statement and the bytes are in
    // the file before the next step opens it.
    std::ofstream(path, std::ios::binary) << bytes;
}

TSlotQuery Battery(const std::string& slot = "A1") {
    TSlotQuery query;
    query.Slot = slot;
    query.Port = "COM12";
    // These seconds are 2027-01-04T12:00:00Z, the time that the cut row and the column count in
    // the tests below rely on.
    query.Started = std::chrono::system_clock::time_point(std::chrono::seconds(1799064000));
    query.Result.Command = "battery";
    query.Result.Volts = 3.0;
    query.Result.Value = "3.00";
    // The length is given because the second byte is zero: without it the string would end after
    // one byte.
    query.Result.Raw = std::string("\x02\x00", 2);
    return query;
}

// Returns the error's text, or "no failure" when the action ends normally, so that both outcomes
// compare as strings. Exceptions not derived from std::runtime_error pass through.
std::string Message(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no failure";
}

TEST_F(Win32ReportFiles, TheCsvLogHasItsHeaderOnceAndEndsACutRowAlone) {
    const std::string path = File("log.csv");
    const std::string header = CsvHeader() + "\n";
    {
        // The header is there before any row is. The block closes this log, so the next one opens
        // a file that already has content and must not write the header again.
        TCsvLog log(path);
        EXPECT_EQ(ReadBytes(path), header);
        log.Append(Battery());
    }
    TCsvLog(path).Append(Battery("B2"));
    EXPECT_EQ(ReadBytes(path), header + CsvRow(Battery()) + "\n" + CsvRow(Battery("B2")) + "\n");

    const std::string cut = File("cut.csv");
    // A row broken off without its line end, as a killed run leaves it. The next row must start on
    // a line of its own: the cut text stays and only a line end is put after it.
    WriteBytes(cut, header + "2027-01-04T12:00:00.000Z,A1,CO");
    TCsvLog(cut).Append(Battery());
    EXPECT_EQ(ReadBytes(cut),
              header + "2027-01-04T12:00:00.000Z,A1,CO\n" + CsvRow(Battery()) + "\n");
}

// Runs starting on one new log at once (a CI's parallel jobs), each through its own handle as
// separate processes would: the header once, every row whole after it, and a reader of the
// file unhindered by the header's lock meanwhile.
TEST_F(Win32ReportFiles, LogsStartingOnOneNewFileAtOnceWriteOneHeader) {
    constexpr int kRuns = 4;
    const std::string header = CsvHeader() + "\n";
    for (int round = 0; round < 20; ++round) {
        const std::string path = File("new" + std::to_string(round) + ".csv");
        std::latch start(kRuns + 1);
        // One element for each thread, made before the first thread starts: each writes only its
        // own, so no lock is needed, and the joins come before the comparison.
        std::vector<std::string> failures(kRuns + 1);
        std::vector<std::thread> runs;
        for (int r = 0; r < kRuns; ++r) {
            runs.emplace_back([&, r] {
                start.arrive_and_wait();
                failures[r] = Message([&] { TCsvLog(path).Append(Battery()); });
            });
        }
        runs.emplace_back([&] {
            start.arrive_and_wait();
            failures[kRuns] = "no failure";
            for (int i = 0; i < 20; ++i) {
                std::ifstream in(path, std::ios::binary);
                char first = 0;
                // A file not yet created and one still empty are both fine. What counts as a
                // failure is an opened file whose first read fails without reaching the end, as a
                // read of a locked range does.
                if (in && !in.get(first) && !in.eof())
                    failures[kRuns] = "a read of the log was refused";
            }
        });
        for (std::thread& run : runs)
            run.join();
        EXPECT_EQ(failures, std::vector<std::string>(kRuns + 1, "no failure")) << round;
        std::string rows;
        // All the runs append the same row, so the expected text holds whichever thread came
        // first.
        for (int r = 0; r < kRuns; ++r)
            rows += CsvRow(Battery()) + "\n";
        ASSERT_EQ(ReadBytes(path), header + rows) << round;
    }
}

TEST_F(Win32ReportFiles, RowsFromSeveralSlotThreadsStayWhole) {
    const std::string path = File("rack.csv");
    TCsvLog log(path);
    constexpr int kSlots = 4;
    constexpr int kRows = 25;
    std::vector<std::thread> slots;
    for (int s = 0; s < kSlots; ++s) {
        slots.emplace_back([&log, s] {
            // The 300 extra characters make long rows, which gives rows written in pieces a chance
            // to mix; the slot's number tells later which row a line should be.
            const TSlotQuery query = Battery("slot" + std::to_string(s) + std::string(300, 'x'));
            for (int i = 0; i < kRows; ++i)
                log.Append(query);
        });
    }
    for (std::thread& slot : slots)
        slot.join();
    std::istringstream in(ReadBytes(path));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 1u + kSlots * kRows);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // Index 29 is 24 characters of time, the comma and the four letters of "slot". One digit
        // is read, so kSlots must not go above 10.
        const int s = lines[i][29] - '0';  // after "2027-01-04T12:00:00.000Z,slot"
        ASSERT_TRUE(s >= 0 && s < kSlots) << lines[i];
        EXPECT_EQ(lines[i], CsvRow(Battery("slot" + std::to_string(s) + std::string(300, 'x'))));
    }
}

TEST_F(Win32ReportFiles, AReportReplacesTheFileWholeAndKeepsItsAttributes) {
    const std::string path = File("junit.xml");
    // The old content is far longer than the new: a write over it without cutting the file would
    // leave x's behind "<new/>".
    WriteBytes(path, std::string(10000, 'x'));
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
    WriteReportFile(path, "<new/>\n");
    EXPECT_EQ(ReadBytes(path), "<new/>\n");
    EXPECT_NE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    WriteReportFile(File("fresh.xml"), "<fresh/>");
    EXPECT_EQ(ReadBytes(File("fresh.xml")), "<fresh/>");
    EXPECT_EQ(Names(), (std::vector<std::string>{"fresh.xml", "junit.xml"}))
        << "no temporary file left";
}

TEST_F(Win32ReportFiles, FailuresNameThePathAndTheCauseAndLeaveNothingBehind) {
    fs::create_directory(folder_ / "reports");
    // The file inside shows at the end that a report aimed at its folder has left the folder and
    // its content alone.
    WriteBytes(File("reports\\keep"), "kept");
    const std::string missing = File("no\\such\\junit.xml");
    const std::string aFolder = File("reports");
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {aFolder, "Cannot write " + aFolder + ": a folder"},
        {aFolder + "\\", "Cannot write " + aFolder + "\\: a folder"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Message([&] { WriteReportFile(c.path, "<x/>"); }), c.message);
    // The system's own words, whatever its language.
    const std::string written = Message([&] { WriteReportFile(missing, "<x/>"); });
    EXPECT_EQ(written.rfind("Cannot write " + missing + ": ", 0), 0u) << written;
    EXPECT_GT(written.size(), ("Cannot write " + missing + ": ").size());
    const std::string opened = Message([&] { TCsvLog log(missing); });
    EXPECT_EQ(opened.rfind("Cannot open " + missing + ": ", 0), 0u) << opened;
    EXPECT_EQ(Names(), std::vector<std::string>{"reports"});
    EXPECT_EQ(ReadBytes(File("reports\\keep")), "kept");
}

}  // namespace
}  // namespace ortavo::query
