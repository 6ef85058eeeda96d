/*
 * Checks that parseCustomeSize accepts only two runs of ASCII digits joined by one star, each
 * above zero though leading zeros are allowed, with no blanks, signs or decimals; isANumber gives
 * 1 for a digits-only string, empty included.
 */
#include "settings/custom_size.h"

#include <gtest/gtest.h>

namespace {

TEST(CustomSizeRules, TwoNumbersAboveZeroJoinedByAStar) {
    const std::pair<const char *, bool> cases[] = {
        {"400*300", true},   {"1*2*3", false},    {"0*0", false},      {"00640*0480", true},
        {"0*480", false},    {"640*000", false},  {"1*1", true},       {"640*480*", false},
        {"400x300", false},  {"400*", false},     {"*300", false},     {"400**300", false},
        {" 400*300", false}, {"400*300 ", false}, {"-400*300", false}, {"4.5*3", false},
        {"", false},         {"400", false},      {"４00*300", false}};
    for (const auto &[text, ok] : cases)
        EXPECT_EQ(parseCustomeSize(QString::fromUtf8(text)), ok) << text;
    EXPECT_EQ(isANumber(""), 1);
    EXPECT_EQ(isANumber("0123456789"), 1);
    EXPECT_EQ(isANumber("12a"), 0);
}

} // namespace
