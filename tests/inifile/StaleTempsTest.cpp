#include "inifile/StaleTemps.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ortavo {
namespace {

// Only names this file's updates make count as its temp files: a wrong match would remove
// an operator's file or another settings file's update under way.
TEST(TempNames, OwnerIsReadOnlyFromTheFilesOwnTempNames) {
    const TTempNames names("tester.INI");
    const struct {
        const char* entry;
        std::optional<unsigned long> owner;
    } cases[] = {
        {".tester.INI.4242.0.tmp", 4242},
        {".tester.INI.1.17.tmp", 1},
        {"tester.INI", std::nullopt},
        {".tester.INI.4242.0.tmp.bak", std::nullopt},
        {".other.INI.4242.0.tmp", std::nullopt},
        {".tester.INI.x.4242.0.tmp", std::nullopt},  // the file "tester.INI.x"
        {".tester.INI.4242.tmp", std::nullopt},
        {".tester.INI.4242..tmp", std::nullopt},
        {".tester.INI.4242.0x.tmp", std::nullopt},
        {".tester.INI.0.0.tmp", std::nullopt},
        {".tester.INI.-5.0.tmp", std::nullopt},
        {".tester.INI.99999999999999999999999.0.tmp", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names.Owner(c.entry), c.owner) << c.entry;
}

TEST(TempNames, ANameItMakesIsReadBackAndStaysShortForALongFileName) {
    const TTempNames names("tester.INI");
    EXPECT_EQ(names.Name(4242, 3), ".tester.INI.4242.3.tmp");
    EXPECT_EQ(names.Owner(names.Name(4242, 3)), 4242u);

    const std::string longName(250, 'n');
    const TTempNames longNames(longName);
    const std::string temp = longNames.Name(4294967295UL, 4294967295U);
    EXPECT_LE(temp.size(), 255u);  // the file systems' name limit
    EXPECT_EQ(longNames.Owner(temp), 4294967295UL);
}

TEST(UpdateWay, InPlaceOnlyForAnExistingFileInAFolderThatRefusesNewFiles) {
    EXPECT_EQ(ChooseUpdateWay(true, false, true), TUpdateWay::Rename);
    EXPECT_EQ(ChooseUpdateWay(true, false, false), TUpdateWay::Rename);
    EXPECT_EQ(ChooseUpdateWay(false, true, true), TUpdateWay::InPlace);
    EXPECT_EQ(ChooseUpdateWay(false, true, false), TUpdateWay::Refuse);  // nothing to write into
    EXPECT_EQ(ChooseUpdateWay(false, false, true), TUpdateWay::Refuse);  // a full disk, say
}

}  // namespace
}  // namespace ortavo
