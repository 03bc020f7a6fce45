// Framing of received chunks into lines, fed straight into the framer as a port would.

#include "link/ComDataPacket.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace ortavo {
namespace {

using namespace std::string_literals;

// Must stay above kCases: both are initialised at run time, in the order they are defined, and the
// table copies this string.
const std::string kCrLf = "\r\n";

// A chunk handed over by the port, or a change of StopString between two chunks.
struct Step {
    enum Kind { Chunk, Stop } kind;
    std::string bytes;
};

Step Chunk(std::string bytes) {
    return {Step::Chunk, std::move(bytes)};
}
Step Stop(std::string text) {
    return {Step::Stop, std::move(text)};
}

// One run of the framer: the steps are carried out in order, then the delivered lines and the
// unfinished rest are compared. The name becomes part of the test's name, so it must be unique and
// hold only letters and digits.
struct FramingCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> lines;
    // What is left in the buffer, seen as the line a final StopString brings out. Ignored
    // while StopString is empty.
    std::string rest;
};

// Records the lines the framer delivers. The handler captures this, so the collector must not be
// moved and must live as long as the framer is being fed.
class Collector {
public:
    explicit Collector(TComDataPacket& framer) {
        framer.OnPacket = [this](TComDataPacket*, const std::string& line) {
            lines.push_back(line);
        };
    }
    std::vector<std::string> lines;
};

std::string Xs(std::size_t n) {
    return std::string(n, 'x');
}

// The rows cover finding the terminator, the 1024-byte limit, and changes of StopString. The limit
// applies to what is left once the complete lines are taken out: 1023 bytes plus a CR make 1024
// and are discarded, 1022 plus a CR stay and become a line when the LF comes, and 1098 bytes with
// their CR LF in the same chunk are delivered whole. Literals with a NUL byte need the s suffix,
// or the string would end at the first NUL.
const FramingCase kCases[] = {
    {"LinesThenRest", {Stop(kCrLf), Chunk("AB\r\nCD\r\nEF")}, {"AB", "CD"}, "EF"},
    {"CrLfSplitAcrossChunks", {Stop(kCrLf), Chunk("AB\r"), Chunk("\nCD")}, {"AB"}, "CD"},
    {"CrLfInChunksOfOne", {Stop(kCrLf), Chunk("A"), Chunk("\r"), Chunk("\n")}, {"A"}, ""},
    {"OnlyCrLfIsAnEmptyLine", {Stop(kCrLf), Chunk("\r\n")}, {""}, ""},
    {"EmptyLinesInARow", {Stop(kCrLf), Chunk("\r\n\r\nA\r\n\r\n")}, {"", "", "A", ""}, ""},
    {"NulBytesKept", {Stop(kCrLf), Chunk("A\0B\r\n\0"s)}, {"A\0B"s}, "\0"s},
    {"NothingTrimmed", {Stop(kCrLf), Chunk(" V1.2\t \r\n")}, {" V1.2\t "}, ""},
    {"LoneCrAndLfStayInTheLine", {Stop(kCrLf), Chunk("A\rB\nC\r\n")}, {"A\rB\nC"}, ""},
    // The CR before the terminator belongs to the line; a search resuming one byte too
    // late or too early gets this wrong.
    {"CrBeforeSplitCrLf", {Stop(kCrLf), Chunk("A\r"), Chunk("\r"), Chunk("\n")}, {"A\r"}, ""},
    {"LongerStopSplitAcrossChunks",
     {Stop("END"), Chunk("xE"), Chunk("N"), Chunk("DyEN")},
     {"x"},
     "yEN"},
    {"EmptyChunkChangesNothing", {Stop(kCrLf), Chunk("AB"), Chunk("")}, {}, "AB"},

    {"LimitReachedIsDiscarded", {Stop(kCrLf), Chunk(Xs(1024))}, {}, ""},
    {"BelowLimitIsKept", {Stop(kCrLf), Chunk(Xs(1023))}, {}, Xs(1023)},
    {"LimitReachedByALaterChunk", {Stop(kCrLf), Chunk(Xs(1023)), Chunk("y")}, {}, ""},
    {"TrailingCrCountsTowardsLimit", {Stop(kCrLf), Chunk(Xs(1023) + "\r")}, {}, ""},
    {"CrBelowLimitWaitsForLf",
     {Stop(kCrLf), Chunk(Xs(1022) + "\r"), Chunk("\nA")},
     {Xs(1022)},
     "A"},
    {"LongLineInOneChunk", {Stop(kCrLf), Chunk(Xs(1098) + "\r\n")}, {Xs(1098)}, ""},
    {"LongLineCompletedByTheChunkWithItsCrLf",
     {Stop(kCrLf), Chunk(Xs(1023)), Chunk("y\r\n")},
     {Xs(1023) + "y"},
     ""},
    {"LimitAppliesToTheRestAfterLines", {Stop(kCrLf), Chunk("AB\r\n" + Xs(1024))}, {"AB"}, ""},
    {"RestBelowLimitAfterLinesKept", {Stop(kCrLf), Chunk("AB\r\n" + Xs(1023))}, {"AB"}, Xs(1023)},

    {"SameStopStringKeepsLineBegun",
     {Stop(kCrLf), Chunk("AB"), Stop(kCrLf), Chunk("C\r\n")},
     {"ABC"},
     ""},
    {"OtherStopStringDiscardsLineBegun",
     {Stop(kCrLf), Chunk("AB"), Stop("X"), Chunk("CXD")},
     {"C"},
     "D"},
    {"EmptyStopDeliversChunksWhole",
     {Chunk("AB\r\nCD"), Chunk("\r\n"), Chunk(""), Chunk(Xs(2000))},
     {"AB\r\nCD", "\r\n", Xs(2000)},
     ""},
    {"StopEmptiedDiscardsLineBegun",
     {Stop(kCrLf), Chunk("AB"), Stop(""), Chunk("C\r\n")},
     {"C\r\n"},
     ""},
    {"BytesBeforeFirstStopAreNotKept", {Chunk("AB"), Stop(kCrLf), Chunk("C\r\n")}, {"AB", "C"}, ""},
};

// GoogleTest finds this function by the argument's type and prints the name for a failing case
// instead of the raw bytes of the struct.
void PrintTo(const FramingCase& c, std::ostream* os) {
    *os << c.name;
}

class Framing : public testing::TestWithParam<FramingCase> {};

// The framer's buffer can't be read directly, so the test feeds one more terminator at the end and
// looks at the line this brings out.
TEST_P(Framing, DeliversLinesAndKeepsTheRest) {
    const FramingCase& c = GetParam();
    TComDataPacket framer;
    Collector got(framer);

    for (const Step& step : c.steps) {
        if (step.kind == Step::Stop)
            framer.SetStopString(step.bytes);
        else
            framer.RxBuf(step.bytes.data(), step.bytes.size());
    }
    EXPECT_EQ(got.lines, c.lines);

    // With an empty StopString chunks are passed on whole, so there is no terminator to feed and
    // no rest to bring out.
    if (framer.StopString().empty())
        return;
    got.lines.clear();
    // A rest that ends in part of a terminator still comes out right: "yEN" followed by "END"
    // gives "yENEND", whose first "END" starts at index 3, so the line is "yEN". An empty or
    // discarded rest shows as one empty line.
    framer.RxBuf(framer.StopString().data(), framer.StopString().size());
    EXPECT_EQ(got.lines, std::vector<std::string>{c.rest});
}

INSTANTIATE_TEST_SUITE_P(Chunks, Framing, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FramerSettings, DefaultsAsTheWindowUsesThem) {
    TComDataPacket framer;
    EXPECT_EQ(framer.StopString(), "");
    // The limit rows in kCases rely on this default, as no step there sets the size.
    EXPECT_EQ(framer.MaxBufferSize(), 1024);
    EXPECT_EQ(framer.ComPort(), nullptr);
}

TEST(FramerSettings, NoHandlerDropsLinesQuietly) {
    TComDataPacket framer;
    framer.SetStopString(kCrLf);
    // "AB" is complete and is dropped for want of a handler, but "C" stays buffered. The handler
    // set afterwards therefore gets "C" alone.
    framer.RxBuf("AB\r\nC", 5);
    std::vector<std::string> lines;
    framer.OnPacket = [&](TComDataPacket*, const std::string& l) { lines.push_back(l); };
    framer.RxBuf("\r\n", 2);
    EXPECT_EQ(lines, std::vector<std::string>{"C"});
}

// What an OnPacket handler may do to the framer that is calling it.
class FramerReentry : public testing::Test {
protected:
    FramerReentry() { framer.SetStopString(kCrLf); }
    void Feed(const std::string& bytes) { framer.RxBuf(bytes.data(), bytes.size()); }

    TComDataPacket framer;
    std::vector<std::string> lines;
};

// The change made while "A" is delivered throws away "B\r\nC". Had it been kept, the new
// terminator "\n" would have brought out "B\r" as the next line.
TEST_F(FramerReentry, NewStopStringFromHandlerDiscardsRestOfChunk) {
    framer.OnPacket = [&](TComDataPacket* sender, const std::string& line) {
        EXPECT_EQ(sender, &framer);
        lines.push_back(line);
        sender->SetStopString("\n");
    };
    Feed("A\r\nB\r\nC");
    Feed("D\nE");
    EXPECT_EQ(lines, (std::vector<std::string>{"A", "D"}));
}

// "B\r\n" is discarded with the change and isn't delivered as a whole chunk, although chunks go
// through whole from then on.
TEST_F(FramerReentry, EmptyStopStringFromHandlerEndsFraming) {
    framer.OnPacket = [&](TComDataPacket* sender, const std::string& line) {
        lines.push_back(line);
        sender->SetStopString("");
    };
    Feed("A\r\nB\r\n");
    EXPECT_EQ(lines, std::vector<std::string>{"A"});
}

// Setting the string it already has must not count as a change, or "B" and "C" would be lost.
TEST_F(FramerReentry, SameStopStringFromHandlerGoesOn) {
    framer.OnPacket = [&](TComDataPacket* sender, const std::string& line) {
        lines.push_back(line);
        sender->SetStopString(kCrLf);
    };
    Feed("A\r\nB\r\nC");
    Feed("\r\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"A", "B", "C"}));
}

// A handler that runs a nested message loop can get the next chunk while the first is framed.
TEST_F(FramerReentry, NestedChunkKeepsArrivalOrder) {
    bool nested = false;
    framer.OnPacket = [&](TComDataPacket*, const std::string& line) {
        lines.push_back(line);
        // Only the first line feeds another chunk; without the flag each line would feed one more
        // and the recursion would not end.
        if (!nested) {
            nested = true;
            // "B\r\n" is still to be delivered at this point, so the new bytes have to queue
            // behind it. "D" has no terminator until the last Feed.
            Feed("C\r\nD");
        }
    };
    Feed("A\r\nB\r\n");
    Feed("\r\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"A", "B", "C", "D"}));
}

TEST_F(FramerReentry, HandlerReplacingItselfStaysAlive) {
    const std::string tag(100, 't');  // on the heap, so a destroyed capture shows under ASan
    framer.OnPacket = [&, tag](TComDataPacket*, const std::string& line) {
        // This assignment replaces the function that is running, and the next line still reads its
        // captured tag. The framer must therefore keep the running handler alive until it returns.
        framer.OnPacket = [&](TComDataPacket*, const std::string& l) { lines.push_back(l); };
        lines.push_back(tag.substr(0, 1) + line);
    };
    Feed("A\r\nB\r\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"tA", "B"}));
}

// The exception leaves through RxBuf. "A" counts as delivered and doesn't come again, while
// "B\r\nC" stays in the buffer, so the next chunk brings out both "B" and "C".
TEST_F(FramerReentry, ThrowingHandlerLosesNoLine) {
    bool thrown = false;
    framer.OnPacket = [&](TComDataPacket*, const std::string& line) {
        lines.push_back(line);
        if (!thrown) {
            thrown = true;
            throw std::runtime_error("handler failed");
        }
    };
    EXPECT_THROW(Feed("A\r\nB\r\nC"), std::runtime_error);
    Feed("\r\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"A", "B", "C"}));
}

}  // namespace
}  // namespace ortavo
