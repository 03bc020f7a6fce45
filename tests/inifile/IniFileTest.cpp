#include "inifile/IniFile.h"

#include "inifile/IniText.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ortavo {
namespace {

using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

class IniFile : public ::testing::Test {
protected:
    TempFolder folder;
    TIniFile ini{folder.File("tester.INI")};
};

TEST_F(IniFile, MissingFileReadsAsFallbacksAndIsNotCreated) {
    EXPECT_EQ(ini.ReadString("ComPort", "Port", "COM1"), "COM1");
    EXPECT_EQ(ini.ReadInteger("ComPort", "CustomBaudRate", 9600), 9600);
    EXPECT_TRUE(folder.Names().empty());
}

TEST_F(IniFile, EachWriteIsOnDiskAtOnce) {
    ini.WriteString("ComPort", "Port", "COM1");
    EXPECT_EQ(ReadBytes(ini.FileName()), "[ComPort]\r\nPort=COM1\r\n");
    ini.WriteInteger("ComPort", "CustomBaudRate", -300);
    EXPECT_EQ(ReadBytes(ini.FileName()), "[ComPort]\r\nPort=COM1\r\nCustomBaudRate=-300\r\n");
    ini.WriteString("comport", "PORT", "");
    EXPECT_EQ(ReadBytes(ini.FileName()), "[ComPort]\r\nPort=\r\nCustomBaudRate=-300\r\n");
    EXPECT_EQ(ini.ReadString("ComPort", "Port", "fallback"), "");
    EXPECT_EQ(ini.ReadInteger("ComPort", "CustomBaudRate", 9600), -300);
}

TEST_F(IniFile, IntegerThatIsNoIntegerReadsAsFallback) {
    WriteBytes(ini.FileName(), "[S]\r\na=0x2580\r\nb=letters\r\nc=\r\nd= $10 \r\n");
    EXPECT_EQ(ini.ReadInteger("S", "a", 1), 0x2580);
    EXPECT_EQ(ini.ReadInteger("S", "b", 1), 1);
    EXPECT_EQ(ini.ReadInteger("S", "c", 1), 1);
    EXPECT_EQ(ini.ReadInteger("S", "d", 1), 16);
}

TEST_F(IniFile, UnreadableFileReadsAsFallbacks) {
    ASSERT_EQ(::mkdir(ini.FileName().c_str(), 0755), 0);
    EXPECT_EQ(ini.ReadString("ComPort", "Port", "COM1"), "COM1");
}

// The file could not give such a value back, and a line break would add lines of its own.
TEST_F(IniFile, ValueWithLineBreakIsRefused) {
    ini.WriteString("ComPort", "Port", "COM1");
    for (const std::string& value :
         std::vector<std::string>{"COM2\r\nBaudRate=110", "a\nb", "a\rb", std::string("a\0b", 3)})
        EXPECT_THROW(ini.WriteString("ComPort", "Port", value), EIniFile);
    EXPECT_EQ(ReadBytes(ini.FileName()), "[ComPort]\r\nPort=COM1\r\n");
}

TEST_F(IniFile, ReadOnlyFileFailsTheWrite) {
    WriteBytes(ini.FileName(), "[ComPort]\r\nPort=COM1\r\n");
    ASSERT_EQ(::chmod(ini.FileName().c_str(), 0444), 0);
    EXPECT_THROW(ini.WriteString("ComPort", "Port", "COM2"), EIniFile);
    EXPECT_EQ(ini.ReadString("ComPort", "Port", ""), "COM1");
}

// The reader cuts a value there; cut, it would say something else.
TEST_F(IniFile, ValueLongerThanTheReaderTakesIsRefused) {
    ini.WriteString("ComPort", "Port", "COM1");
    const std::string longest(kMaxIniValueLength, 'v');
    EXPECT_THROW(ini.WriteString("ComPort", "Port", longest + "v"), EIniFile);
    EXPECT_THROW(ini.WriteString("ComPort", "Other", longest + "v"), EIniFile);
    EXPECT_EQ(ReadBytes(ini.FileName()), "[ComPort]\r\nPort=COM1\r\n");
    // The quotes that keep blanks at the ends do not count.
    for (const std::string& value : {longest, " " + longest.substr(2) + " "}) {
        ini.WriteString("ComPort", "Port", value);
        EXPECT_EQ(ini.ReadString("ComPort", "Port", ""), value);
    }
}

std::string Utf16LE(std::string_view ascii) {
    std::string out = "\xFF\xFE";
    for (const char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// A file saved as UTF-16 is read as text and written back as UTF-16, never with 8-bit lines.
TEST_F(IniFile, Utf16FileStaysUtf16) {
    WriteBytes(ini.FileName(), Utf16LE("; saved by Notepad\r\n[ComPort]\r\nPort=COM4\r\n"));
    EXPECT_EQ(ini.ReadString("ComPort", "Port", ""), "COM4");
    ini.WriteString("ComPort", "Port", "COM5");
    ini.WriteInteger("ComPort", "CustomBaudRate", 250000);
    EXPECT_EQ(ReadBytes(ini.FileName()),
              Utf16LE("; saved by Notepad\r\n[ComPort]\r\nPort=COM5\r\nCustomBaudRate=250000\r\n"));
}

// Without a byte-order mark, as scripts write UTF-16, the file is read in its byte order and
// stays so; a character that would end the NUL pattern is refused, the file untouched.
TEST_F(IniFile, Utf16WithoutByteOrderMarkStaysSo) {
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian);
        const auto unmarked = [&](std::string_view ascii) {
            std::string bytes = Utf16LE(ascii).substr(2);
            if (bigEndian)
                for (std::size_t i = 0; i < bytes.size(); i += 2)
                    std::swap(bytes[i], bytes[i + 1]);
            return bytes;
        };
        WriteBytes(ini.FileName(), unmarked("; by a script\r\n[ComPort]\r\nPort=COM4\r\n"));
        EXPECT_EQ(ini.ReadString("ComPort", "Port", ""), "COM4");
        ini.WriteString("ComPort", "Port", "COM5");
        ini.WriteString("ComPort", "BaudRate", "9600");
        const std::string stored =
            unmarked("; by a script\r\n[ComPort]\r\nPort=COM5\r\nBaudRate=9600\r\n");
        EXPECT_EQ(ReadBytes(ini.FileName()), stored);
        EXPECT_THROW(ini.WriteString("ComPort", "Port", "COM\xE2\x82\xAC"), EIniFile);
        EXPECT_EQ(ReadBytes(ini.FileName()), stored);
    }
}

// What could not be written back in the file's own encoding is refused, the file untouched.
TEST_F(IniFile, Utf16FileThatCannotRoundTripIsNotWritten) {
    const std::string broken =
        Utf16LE("[ComPort]\r\nPort=COM4\r\n") + std::string("\x00\xD8", 2);  // lone surrogate
    WriteBytes(ini.FileName(), broken);
    EXPECT_EQ(ini.ReadString("ComPort", "Port", ""), "COM4");
    EXPECT_THROW(ini.WriteString("ComPort", "Port", "COM5"), EIniFile);
    EXPECT_EQ(ReadBytes(ini.FileName()), broken);

    const std::string good = Utf16LE("[ComPort]\r\nPort=COM4\r\n");
    WriteBytes(ini.FileName(), good);
    EXPECT_THROW(ini.WriteString("ComPort", "Port", "COM\xFF"), EIniFile);
    EXPECT_EQ(ReadBytes(ini.FileName()), good);
}

// Runs body in a child process; its result is the child's exit status.
pid_t InChild(const std::function<bool()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        bool ok = false;
        try {
            ok = body();
        } catch (...) {
        }
        ::_exit(ok ? 0 : 1);
    }
    return child;
}

bool Succeeded(pid_t child) {
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Stores in several processes at once follow one another, each reading what the one before
// it wrote: a count that every store raises by one ends at the number of stores, and a load
// in between always finds a whole file. Written in place (the folder takes no new file), the
// stores would otherwise mix their bytes; by rename, one would drop the other's change; with
// no file yet, both would make one. The two writers leave texts of different lengths, so
// that a mix shows.
TEST_F(IniFile, ConcurrentStoresFollowOneAnother) {
    constexpr int kRounds = 150;
    const std::string padding(1500, 'p');
    const std::string tags[] = {"A", std::string(300, 'B')};
    const struct {
        const char* name;
        bool inPlace;
        bool fileFirst;
    } cases[] = {{"in place", true, true}, {"by rename", false, true}, {"no file", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(ini.FileName().c_str());
        if (c.fileFirst)
            WriteBytes(ini.FileName(),
                       "[Pad]\r\nPadding=" + padding + "\r\n[Count]\r\nCount=0\r\n");
        ASSERT_EQ(::chmod(folder.Path().c_str(), c.inPlace ? 0555 : 0755), 0);
        std::vector<pid_t> children;
        for (const std::string& tag : tags)
            children.push_back(InChild([&] {
                for (int round = 0; round < kRounds; ++round)
                    UpdateIniFile(ini.FileName(), [&](TIniDocument& doc) {
                        doc.WriteInteger("Count", "Count",
                                         doc.ReadInteger("Count", "Count", 0) + 1);
                        doc.WriteString("Count", "Last", tag);
                    });
                return true;
            }));
        children.push_back(InChild([&] {
            for (int load = 0; load < 2 * kRounds; ++load) {
                const TIniDocument doc = ReadIniFile(ini.FileName()).Document;
                const std::string last = doc.ReadString("Count", "Last", "");
                if (doc.ReadString("Pad", "Padding", padding) != padding ||
                    doc.ReadInteger("Count", "Count", 0) < 0 ||
                    (last != "" && last != tags[0] && last != tags[1]))
                    return false;
            }
            return true;
        }));
        EXPECT_TRUE(Succeeded(children[0])) << "first writer";
        EXPECT_TRUE(Succeeded(children[1])) << "second writer";
        EXPECT_TRUE(Succeeded(children[2])) << "a load found a broken file";
        EXPECT_EQ(ini.ReadInteger("Count", "Count", -1), 2 * kRounds);
        ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"tester.INI"});
    }
}

// Anyone who may read the file may lock it. A lock that is never given back fails the store
// and reads as no file, after a bounded wait, instead of hanging the program.
TEST_F(IniFile, LockThatIsNeverGivenBackFailsTheStoreAndTheLoad) {
    WriteBytes(ini.FileName(), "[ComPort]\r\nPort=COM4\r\n");
    const int holder = ::open(ini.FileName().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    auto store = std::async(std::launch::async, [&] {
        try {
            ini.WriteString("ComPort", "Port", "COM5");
        } catch (const EIniFile&) {
            return true;
        }
        return false;
    });
    EXPECT_EQ(ini.ReadString("ComPort", "Port", "fallback"), "fallback");
    EXPECT_TRUE(store.get()) << "the store did not fail";
    ::close(holder);
    EXPECT_EQ(ini.ReadString("ComPort", "Port", ""), "COM4");
}

}  // namespace
}  // namespace ortavo
