// The whole-number and boolean rules of the settings file, and the number fields' reading.
#include "ui/number_text.h"

#include <gtest/gtest.h>

#include <optional>

using ui::ReadBooleanText;
using ui::ReadDecimalInteger;
using ui::ReadWholeNumber;

TEST(WholeNumber, Table) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> expected;
    };
    const Case cases[] = {
        {"15", 15},
        {" 15", 15},
        {"   -5", -5},
        {"+7", 7},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"15 ", std::nullopt},
        {"1 5", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"\t15", std::nullopt},
        {"1.5", std::nullopt},
        {"$2580", 9600},
        {"0x2580", 9600},
        {"0X2580", 9600},
        {"x2580", 9600},
        {"X2580", 9600},
        {" $ff", 255},
        {"$aBcD", 0xABCD},
        {"$7FFFFFFF", INT32_MAX},
        {"$FFFFFFFF", -1},
        {"$80000000", INT32_MIN},
        {"$000000001", 1},
        {"$100000000", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"$12G", std::nullopt},
        {"-$10", std::nullopt},
        {"$10 ", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadWholeNumber(c.text), c.expected) << '"' << c.text << '"';
}

TEST(WholeNumber, NumberFieldsReadDecimalOnly) {
    EXPECT_EQ(ReadDecimalInteger(" -5"), -5);
    EXPECT_EQ(ReadDecimalInteger("$10"), std::nullopt);
    EXPECT_EQ(ReadDecimalInteger("0x10"), std::nullopt);
}

TEST(BooleanText, Table) {
    struct Case {
        const char* text;
        std::optional<bool> expected;
    };
    const Case cases[] = {
        {"-1", true},
        {"0", false},
        {"1", true},
        {"2", true},
        {"True", true},
        {"TRUE", true},
        {"tRuE", true},
        {"False", false},
        {"FALSE", false},
        {"false", false},
        {" 0 ", false},
        {"  -1", true},
        {"0.0", false},
        {"0.5", true},
        {".5", true},
        {"5.", true},
        {"1e3", true},
        {"0E+7", false},
        {"-0", false},
        {"+2", true},
        {"00", false},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"yes", std::nullopt},
        {" True", std::nullopt},
        {"True ", std::nullopt},
        {"1e", std::nullopt},
        {".", std::nullopt},
        {"1,5", std::nullopt},
        {"0x1", std::nullopt},
        {"$1", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadBooleanText(c.text, '.'), c.expected) << '"' << c.text << '"';
}

TEST(BooleanText, FractionTakesTheLocaleSeparator) {
    EXPECT_EQ(ReadBooleanText("0,5", ','), true);
    EXPECT_EQ(ReadBooleanText("0,0", ','), false);
    EXPECT_EQ(ReadBooleanText("0.5", ','), std::nullopt);
}
