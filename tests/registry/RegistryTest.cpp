// The registry reader's rules for opening, listing and reading values as strings.

#include "registry/ERegistryException.h"
#include "tests/support/registry/MemoryRegistry.h"
#include "registry/Registry.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace ortavo::test {
namespace {

using namespace std::string_literals;

// Checks how TRegistry opens a key, lists its values and reads them as strings, with an in-memory
// registry behind it. Two parameterised suites each put a single value under this key, open it and
// read the value back: one compares the text, the other the message of the exception. The plain
// tests cover a missing value, a missing key, the order of names and the release of key and store.
// The key has to be set before the registry opens it.
constexpr const char* kKey = "SOFTWARE\\Test";

struct StringCase {
    const char* what;
    TMemoryValue value;
    std::string expected;
};

struct FailureCase {
    const char* what;
    TMemoryValue value;
    std::string message;
};

// A case's name in the test's name; CTest also shows the printed parameter, which would be
// the raw bytes of the whole case without PrintTo.
template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& info) {
    // GoogleTest takes only letters, digits and underscores in a parameter's name, and no two
    // cases of a suite may share one; "empty string" becomes "empty_string".
    std::string name = info.param.what;
    for (char& c : name)
        if (c == ' ')
            c = '_';
    return name;
}
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// case type.
void PrintTo(const StringCase& c, std::ostream* out) {
    *out << c.what;
}
void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.what;
}

class RegistryReadString : public testing::TestWithParam<StringCase> {};

TEST_P(RegistryReadString, GivesTheTextUpToTheFirstZero) {
    TMemoryRegistry memory;
    memory.SetKey(kKey, {GetParam().value});
    TRegistry registry(memory.Source()());
    ASSERT_TRUE(registry.OpenKeyReadOnly(kKey));
    EXPECT_EQ(registry.ReadString(GetParam().value.name), GetParam().expected);
}

// The s suffix keeps zeros inside a literal, so "COM5\0junk\0"s really carries the bytes after the
// first zero. A number or binary value is read as an empty string here only because it has no
// data; with data the same types raise, as the failing cases below show.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryReadString,
    testing::Values(StringCase{"string", String("A", "COM3"), "COM3"},
                    StringCase{"empty string", String("A", ""), ""},
                    StringCase{
                        "unexpanded", {"A", kRegExpandSz, "%SystemRoot%\0"s}, "%SystemRoot%"},
                    StringCase{"no terminating zero", {"A", kRegSz, "COM4"}, "COM4"},
                    StringCase{"cut at the first zero", {"A", kRegSz, "COM5\0junk\0"s}, "COM5"},
                    StringCase{"number without data", {"A", kRegDword, ""}, ""},
                    StringCase{"binary without data", {"A", kRegBinary, ""}, ""}),
    CaseName<StringCase>);

class RegistryReadStringFails : public testing::TestWithParam<FailureCase> {};

TEST_P(RegistryReadStringFails, RaisesWithTheValuesName) {
    TMemoryRegistry memory;
    memory.SetKey(kKey, {GetParam().value});
    TRegistry registry(memory.Source()());
    ASSERT_TRUE(registry.OpenKeyReadOnly(kKey));
    try {
        registry.ReadString(GetParam().value.name);
        // Reached only if ReadString returns, so a value that is read without an exception fails
        // the test instead of passing unnoticed.
        FAIL() << "no exception";
    } catch (const ERegistryException& error) {
        EXPECT_EQ(error.Message(), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryReadStringFails,
    testing::Values(FailureCase{"number",
                                {"\\Device\\Serial0", kRegDword, "\x03\0\0\0"s},
                                "Invalid data type for '\\Device\\Serial0'"},
                    FailureCase{
                        "binary", {"Raw", kRegBinary, "\xAA"s}, "Invalid data type for 'Raw'"},
                    FailureCase{"string whose data cannot be fetched",
                                {"Gone", kRegSz, "COM1\0"s, true},
                                "Failed to get data for 'Gone'"},
                    // The type is only looked at once the data is there.
                    FailureCase{"number whose data cannot be fetched",
                                {"Both", kRegDword, "\1\0\0\0"s, true},
                                "Failed to get data for 'Both'"}),
    CaseName<FailureCase>);

// The key is open but holds no values. A name that is not there gives an empty string, whereas a
// value that is there but whose data cannot be fetched raises.
TEST(Registry, AValueThatCannotBeAskedForIsEmpty) {
    TMemoryRegistry memory;
    memory.SetKey(kKey, {});
    TRegistry registry(memory.Source()());
    ASSERT_TRUE(registry.OpenKeyReadOnly(kKey));
    EXPECT_EQ(registry.ReadString("missing"), "");
}

// After a failed open the object stays usable: listing and reading give empty results without an
// exception, and closing is allowed with no key open, even twice.
TEST(Registry, AMissingKeyIsReportedByTheResultAlone) {
    TMemoryRegistry memory;
    TRegistry registry(memory.Source()());
    EXPECT_FALSE(registry.OpenKeyReadOnly(kKey));
    EXPECT_TRUE(registry.GetValueNames().empty());
    EXPECT_EQ(registry.ReadString("A"), "");
    registry.CloseKey();
    registry.CloseKey();
}

TEST(Registry, ListsValueNamesInEnumerationOrderAndClosesTheKeyWhenReleased) {
    TMemoryRegistry memory;
    memory.SetKey(kKey, {String("b", "1"), String("a", "2"), String("c", "3")});
    {
        TRegistry registry(memory.Source()());
        // The key was set as "SOFTWARE\Test"; it has to be found in another case and with a
        // trailing backslash.
        ASSERT_TRUE(registry.OpenKeyReadOnly("software\\TEST\\"));
        // The names are neither in alphabetical nor in reverse order, so any sorting by the reader
        // would show.
        EXPECT_EQ(registry.GetValueNames(), (std::vector<std::string>{"b", "a", "c"}));
        EXPECT_EQ(memory.KeysOpen(), 1);
    }
    // The end of the block destroys the registry without a call to CloseKey, so its destructor
    // alone has to give back both the key and the store.
    EXPECT_EQ(memory.KeysOpen(), 0);
    EXPECT_EQ(memory.StoresAlive(), 0);
}

}  // namespace
}  // namespace ortavo::test
