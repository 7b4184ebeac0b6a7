// The number fields' value rules, on the in-memory field: both windows share this logic.
#include <gtest/gtest.h>

#include "memory_controls.h"

namespace {

struct Field {
    std::int32_t min, max;
};
constexpr Field kReadTimeout{1, 200};
constexpr Field kBaudrate{0, 0};

}  // namespace

TEST(NumberField, ValueIsTheTextOrMinValue) {
    struct Case {
        Field field;
        const char* text;
        std::int32_t value;
    };
    const Case cases[] = {
        {kReadTimeout, "50", 50},     {kReadTimeout, "500", 500}, {kReadTimeout, "0", 0},
        {kReadTimeout, "", 1},        {kReadTimeout, "abc", 1},   {kReadTimeout, "12abc", 1},
        {kBaudrate, "abc", 0},        {kBaudrate, "-5", -5},      {kBaudrate, "1234567", 1234567},
        {kBaudrate, "9999999999", 0},
    };
    for (const auto& c : cases) {
        memory::NumberField field(c.field.min, c.field.max);
        field.text = c.text;
        EXPECT_EQ(field.Value(), c.value) << c.text;
    }
}

TEST(NumberField, SettingClampsOnlyWhereTheBoundsDiffer) {
    memory::NumberField timeout(kReadTimeout.min, kReadTimeout.max);
    memory::NumberField baud(kBaudrate.min, kBaudrate.max);
    timeout.SetValue(500);
    EXPECT_EQ(timeout.text, "200");
    timeout.SetValue(-3);
    EXPECT_EQ(timeout.text, "1");
    baud.SetValue(-5);
    EXPECT_EQ(baud.text, "-5");
    baud.SetValue(123456789);
    EXPECT_EQ(baud.text, "123456789");
}

TEST(NumberField, StepsAddToTheValueRead) {
    memory::NumberField timeout(kReadTimeout.min, kReadTimeout.max);
    timeout.text = "200";
    timeout.Step(+1);
    EXPECT_EQ(timeout.text, "200");
    timeout.text = "letters";  // reads as 1
    timeout.Step(+1);
    EXPECT_EQ(timeout.text, "2");

    memory::NumberField baud(kBaudrate.min, kBaudrate.max);
    baud.text = "9999999";
    baud.Step(+1);
    EXPECT_EQ(baud.text, "10000000");
    // Assigned as a new string: GCC 12 takes the in-place copy of "x" for an overlap (-Wrestrict).
    baud.text = std::string("x");
    baud.Step(-1);
    EXPECT_EQ(baud.text, "-1");
    baud.text = "2147483647";
    baud.Step(+1);
    EXPECT_EQ(baud.text, "2147483647");
}

TEST(NumberField, LeavingTheFieldReplacesAnOutOfRangeNumberOnly) {
    struct Case {
        Field field;
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {
        {kReadTimeout, "500", "200"}, {kReadTimeout, "0", "1"},
        {kReadTimeout, "-7", "1"},    {kReadTimeout, "77", "77"},
        {kReadTimeout, "ab", "ab"},   {kReadTimeout, "", ""},
        {kBaudrate, "-5", "-5"},      {kBaudrate, "99999999", "99999999"},
    };
    for (const auto& c : cases) {
        memory::NumberField field(c.field.min, c.field.max);
        field.text = c.typed;
        field.ClampOnFocusLoss();
        EXPECT_EQ(field.text, c.shown) << c.typed;
    }
}
