#include "inifile/IniText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ortavo {
namespace {

using namespace std::string_literals;

TEST(IniText, EmptyTextGetsTheSectionAndTheKey) {
    EXPECT_EQ(WithIniValue("", "ComPort", "Port", "COM1"), "[ComPort]\r\nPort=COM1\r\n");
}

// A hand-edited file: comments, blank lines, mixed line ends, other sections, and a key of the
// same name in another section.
const std::string kEdited =
    "; made by hand\r\n"
    "[Other]\n"
    "Port=keep me\n"
    "\r\n"
    "[ComPort]\r\n"
    "  port =  COM7  \r\n"
    "; baud follows\r\n"
    "BaudRate=9600\r\n"
    "\r\n"
    "\t\r\n"
    "[Tail]\r\n"
    "x=1";

TEST(IniText, ExistingKeyChangesInPlaceKeepingItsSpelling) {
    std::string expected = kEdited;
    expected.replace(expected.find("  port =  COM7  "), 16, "port=COM2");
    EXPECT_EQ(WithIniValue(kEdited, "ComPort", "Port", "COM2"), expected);
    EXPECT_EQ(WithIniValue(kEdited, "COMPORT", "PORT", "COM2"), expected);
}

TEST(IniText, MissingKeyGoesAfterTheSectionsLastLine) {
    std::string expected = kEdited;
    expected.insert(expected.find("BaudRate=9600\r\n") + 15, "StopBits=2\r\n");
    EXPECT_EQ(WithIniValue(kEdited, "ComPort", "StopBits", "2"), expected);

    EXPECT_EQ(WithIniValue("[ComPort]", "ComPort", "Port", "A"), "[ComPort]\r\nPort=A\r\n");
    EXPECT_EQ(WithIniValue("[ComPort]\nBaud=1", "ComPort", "Port", "A"),
              "[ComPort]\nBaud=1\r\nPort=A\r\n");
    EXPECT_EQ(WithIniValue("[ComPort]\r\n\r\n[B]\r\n", "ComPort", "Port", "A"),
              "[ComPort]\r\nPort=A\r\n\r\n[B]\r\n");
}

TEST(IniText, MissingSectionGoesAtTheEnd) {
    EXPECT_EQ(WithIniValue(kEdited, "New", "k", "v"), kEdited + "\r\n[New]\r\nk=v\r\n");
    EXPECT_EQ(WithIniValue("[A]\na=1\n", "New", "k", "v"), "[A]\na=1\n[New]\r\nk=v\r\n");
}

TEST(IniText, ReadsTolerantly) {
    EXPECT_EQ(FindIniValue(kEdited, "ComPort", "Port"), "COM7");
    EXPECT_EQ(FindIniValue(kEdited, "comport", "BAUDRATE"), "9600");
    EXPECT_EQ(FindIniValue(kEdited, "Other", "Port"), "keep me");
    EXPECT_EQ(FindIniValue(kEdited, "Tail", "x"), "1");
    EXPECT_EQ(FindIniValue(kEdited, "ComPort", "x"), std::nullopt);
    EXPECT_EQ(FindIniValue(kEdited, "Missing", "Port"), std::nullopt);
    EXPECT_EQ(FindIniValue(kEdited, "ComPort", "; baud follows"), std::nullopt);

    EXPECT_EQ(FindIniValue("[ S ]\r\nk=\r\n", "S", "k"), "");
    EXPECT_EQ(FindIniValue("[S]\r\nk = \"a b\" \r\n", "S", "k"), "a b");
    EXPECT_EQ(FindIniValue("[S]\r\nk='x'\r\n", "S", "k"), "x");
    EXPECT_EQ(FindIniValue("[S]\r\nk=\"x'\r\n", "S", "k"), "\"x'");
    EXPECT_EQ(FindIniValue("[S]\r\nk=a=b\r\n", "S", "k"), "a=b");
    EXPECT_EQ(FindIniValue("[S]\r\nk\r\n", "S", "k"), std::nullopt);
    EXPECT_EQ(FindIniValue("[S]\r\nk=" + std::string(5000, 'v') + "\r\n", "S", "k"),
              std::string(kMaxIniValueLength, 'v'));
}

// A write whose value the line already reads as leaves the line, and so the text, exactly
// as it was; any other value rewrites the line.
TEST(IniText, LineThatReadsAsTheValueStays) {
    const std::string unchanged[] = {
        "[ComPort]\r\nPort = COM1 \r\n",
        "[ComPort]\r\nport=\"COM1\"\r\nBaud=1",
        "[ComPort]\r\nPort=COM1\x1A",
        "[ComPort]\nPort=COM1\0junk\n"s,
    };
    for (const std::string& text : unchanged) {
        SCOPED_TRACE(text);
        EXPECT_EQ(WithIniValue(text, "ComPort", "Port", "COM1"), text);
    }
    EXPECT_EQ(WithIniValue("[ComPort]\r\nPort = COM1 \r\n", "ComPort", "Port", "COM2"),
              "[ComPort]\r\nPort=COM2\r\n");
    EXPECT_EQ(WithIniValue("[ComPort]\r\nPort=\r\n", "ComPort", "Port", ""),
              "[ComPort]\r\nPort=\r\n");
}

// The reader trims blanks around a value, so a value with blanks at its ends goes into
// quotes to come back whole; a value in quotes of its own loses them, as the Windows
// profile functions read it.
TEST(IniText, ValueWithBlanksAtItsEndsReadsBackWhole) {
    const std::string values[] = {"COM1 ", " /dev/pts/3  ", "\tx", "x\x1A", " 'x", "\" x\" "};
    for (const std::string& value : values) {
        SCOPED_TRACE(value);
        const std::string text = WithIniValue("[S]\r\nk=old\r\n", "S", "k", value);
        EXPECT_EQ(text, "[S]\r\nk=\"" + value + "\"\r\n");
        EXPECT_EQ(FindIniValue(text, "S", "k"), value);
        EXPECT_EQ(WithIniValue(text, "S", "k", value), text);
    }
    EXPECT_EQ(WithIniValue("", "S", "k", "'x '"), "[S]\r\nk='x '\r\n");
}

// Old DOS editors end a file with ^Z; it reads as a blank, so it neither joins the last
// value nor hides a line, and a key added to the last section goes before it.
TEST(IniText, CtrlZIsABlank) {
    const std::string text = "[ComPort]\r\nParity=Even\r\nFlowControl=None\x1A";
    EXPECT_EQ(FindIniValue(text, "ComPort", "FlowControl"), "None");
    EXPECT_EQ(FindIniValue("[ComPort]\r\n\x1A Port\x1A=\x1A COM2 \r\n", "ComPort", "Port"), "COM2");
    EXPECT_EQ(FindIniValue("\x1A[ComPort]\x1A\r\nPort=COM3\r\n", "ComPort", "Port"), "COM3");
    EXPECT_EQ(WithIniValue("[ComPort]\r\nParity=Even\r\n\x1A", "ComPort", "Port", "COM4"),
              "[ComPort]\r\nParity=Even\r\nPort=COM4\r\n\x1A");
}

// Whatever the reader is given, it must not crash, must read the first Port of the first
// ComPort section, and a write of Port must change that line alone.
struct BadInput {
    const char* name;
    std::string before;
    std::optional<std::string> port;
    std::string after;  // before, with Port set to NEW
};

std::string TwoMegabytes() {
    return std::string(2 << 20, 'a');
}

TEST(IniText, BadInputs) {
    const BadInput cases[] = {
        {"binary junk", "\x01\xFF\xFE[\x80]=\0\x7F\r\n[ComPort]\r\nPort=COM3\r\n\xFF\xFE\xFD"s,
         "COM3", "\x01\xFF\xFE[\x80]=\0\x7F\r\n[ComPort]\r\nPort=NEW\r\n\xFF\xFE\xFD"s},
        {"NUL bytes", "[ComPort]\r\nJunk=\0\0\r\nPort=CO\0M4\r\n"s, "CO",
         "[ComPort]\r\nJunk=\0\0\r\nPort=NEW\r\n"s},
        {"2 MB line", "[ComPort]\r\nNote=" + TwoMegabytes() + "\r\nPort=COM5\r\n", "COM5",
         "[ComPort]\r\nNote=" + TwoMegabytes() + "\r\nPort=NEW\r\n"},
        {"2 MB value", "[ComPort]\r\nPort=" + TwoMegabytes() + "\r\nx=1\r\n",
         std::string(kMaxIniValueLength, 'a'), "[ComPort]\r\nPort=NEW\r\nx=1\r\n"},
        {"no trailing newline", "[ComPort]\r\nPort=COM6", "COM6", "[ComPort]\r\nPort=NEW"},
        {"LF only", "[A]\nx=1\n[ComPort]\nPort=COM7\nz=2\n", "COM7",
         "[A]\nx=1\n[ComPort]\nPort=NEW\nz=2\n"},
        {"CR only", "[ComPort]\rPort=COM8\rBaud=1\r", "COM8", "[ComPort]\rPort=NEW\rBaud=1\r"},
        {"CR CR LF", "[ComPort]\r\r\nPort=COM9\r\r\n", "COM9", "[ComPort]\r\r\nPort=NEW\r\r\n"},
        {"duplicate sections", "[ComPort]\r\nPort=A\r\n[comport]\r\nPort=B\r\n", "A",
         "[ComPort]\r\nPort=NEW\r\n[comport]\r\nPort=B\r\n"},
        {"duplicate keys", "[ComPort]\r\nPort=A\r\nPORT=B\r\n", "A",
         "[ComPort]\r\nPort=NEW\r\nPORT=B\r\n"},
        {"key before any section", "Port=X\r\n[ComPort]\r\n", std::nullopt,
         "Port=X\r\n[ComPort]\r\nPort=NEW\r\n"},
        {"unclosed section", "[ComPort\r\nPort=X\r\n", std::nullopt,
         "[ComPort\r\nPort=X\r\n[ComPort]\r\nPort=NEW\r\n"},
        {"junk only", "\xFF\xFF"s, std::nullopt, "\xFF\xFF\r\n[ComPort]\r\nPort=NEW\r\n"s},
        {"byte order mark", "\xEF\xBB\xBF[ComPort]\r\nPort=COM1\r\n", "COM1",
         "\xEF\xBB\xBF[ComPort]\r\nPort=NEW\r\n"},
        {"only line ends", "\r\n\n\r", std::nullopt, "\r\n\n\r[ComPort]\r\nPort=NEW\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindIniValue(c.before, "ComPort", "Port"), c.port);
        const std::string after = WithIniValue(c.before, "ComPort", "Port", "NEW");
        EXPECT_TRUE(after == c.after) << "size " << after.size() << " expected " << c.after.size();
        EXPECT_EQ(FindIniValue(after, "ComPort", "Port"), "NEW");
    }
}

}  // namespace
}  // namespace ortavo
