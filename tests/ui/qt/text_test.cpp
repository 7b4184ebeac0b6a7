// Bytes of the form through Qt's UTF-16 and back.
#include "ui/qt/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<char16_t> Units(const QString& text) {
    std::vector<char16_t> units;
    for (QChar c : text) units.push_back(c.unicode());
    return units;
}

}  // namespace

TEST(QtText, UTF8ReadsAsItsCharactersAndEveryOtherByteIsCarriedAndGivenBack) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<char16_t> units;
    };
    const Case cases[] = {
        {"ASCII", "COM1", {u'C', u'O', u'M', u'1'}},
        {"two-byte character", "port\xC3\xA9", {u'p', u'o', u'r', u't', 0x00E9}},
        {"three-byte character", "\xE2\x80\xA6", {0x2026}},
        {"four-byte character", "\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
        {"a Latin-1 byte", "port\xE9", {u'p', u'o', u'r', u't', 0xDCE9}},
        {"a lone continuation byte", "\x80", {0xDC80}},
        {"a cut sequence before ASCII", "\xE2\x82\x41", {0xDCE2, 0xDC82, u'A'}},
        {"a cut sequence at the end", "a\xF0\x9F\x98", {u'a', 0xDCF0, 0xDC9F, 0xDC98}},
        {"an overlong slash", "\xC0\xAF", {0xDCC0, 0xDCAF}},
        {"an overlong three-byte form", "\xE0\x80\xAF", {0xDCE0, 0xDC80, 0xDCAF}},
        {"an encoded surrogate", "\xED\xA0\x80", {0xDCED, 0xDCA0, 0xDC80}},
        {"an encoded carried byte", "\xED\xB3\xA9", {0xDCED, 0xDCB3, 0xDCA9}},
        {"past U+10FFFF", "\xF4\x90\x80\x80", {0xDCF4, 0xDC90, 0xDC80, 0xDC80}},
        {"bytes that begin nothing", "\xF5\xFF", {0xDCF5, 0xDCFF}},
        {"a NUL inside", std::string("a\0b", 3), {u'a', 0, u'b'}},
        {"empty", "", {}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const QString text = qtui::ToQt(tc.bytes);
        EXPECT_EQ(Units(text), tc.units);
        EXPECT_EQ(qtui::FromQt(text), tc.bytes);
    }
}

TEST(QtText, EveryByteValueSurvivesTheRoundTrip) {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    // Each byte after each other, so every pair of neighbours meets once.
    std::string pairs;
    for (int a = 0x80; a < 256; ++a)
        for (int b = 0; b < 256; ++b) pairs += {static_cast<char>(a), static_cast<char>(b)};
    EXPECT_EQ(qtui::FromQt(qtui::ToQt(bytes)), bytes);
    EXPECT_EQ(qtui::FromQt(qtui::ToQt(pairs)), pairs);
}

TEST(QtText, TypedTextBecomesUTF8AndASurrogateThatCarriesNoByteBecomesAReplacement) {
    EXPECT_EQ(qtui::FromQt(QStringLiteral("/dev/port\u00E9\u20AC")),
              "/dev/port\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(qtui::FromQt(QString(QChar(0xD800)) + "a"), "\xEF\xBF\xBD\x61");
    EXPECT_EQ(qtui::FromQt(QString(QChar(0xDC7F))), "\xEF\xBF\xBD");
    EXPECT_EQ(qtui::FromQt(QString(QChar(0xDE00))), "\xEF\xBF\xBD");
}
