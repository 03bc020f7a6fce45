#include "base/SameText.h"

#include <gtest/gtest.h>

namespace ortavo {
namespace {

TEST(SameText, FoldsOnlyAToZ) {
    EXPECT_TRUE(SameText("Hardware", "hARDWARE"));
    EXPECT_TRUE(SameText("", ""));
    // Characters 32 apart that are not letters a to z stay different.
    EXPECT_FALSE(SameText("[", "{"));
    EXPECT_FALSE(SameText("@", "`"));
    EXPECT_FALSE(SameText("^", "~"));
    EXPECT_FALSE(SameText("\xC4", "\xE4"));  // Latin-1 A and a with diaeresis
    EXPECT_FALSE(SameText("None", "None "));
}

}  // namespace
}  // namespace ortavo
