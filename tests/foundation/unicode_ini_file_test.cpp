/*
 * Checks INI reading, and that a file built in memory survives being written as UTF-16 bytes,
 * parsed and written again.
 */
#include "foundation/unicode_ini_file.h"

#include <gtest/gtest.h>

namespace pelvor {
namespace unicode_ini_file_test {

TEST(UnicodeIniFileTest, ReadsValuesCaseInsensitivelyWithDefaults) {
    // Only the first = splits a line, and the blank after it stays in the value, so Ident reads as
    // " x=y".
    const auto ini = TUnicodeIniFile::FromText("; note\r\n[Locale]\r\nIdent = x=y\r\nversion=1\n"
                                               "version=2\r\n[Other]\r\nflag=0\r\nbad=1a\r\n");
    EXPECT_EQ(ini.ReadString("locale", "IDENT"), " x=y");
    EXPECT_EQ(ini.ReadInteger("Locale", "version", 0), 1); // the first of repeated keys
    // "1a" is not a whole number, so the default 7 comes back, not 1.
    EXPECT_EQ(ini.ReadInteger("Other", "bad", 7), 7);
    EXPECT_FALSE(ini.ReadBool("Other", "flag", true));
    EXPECT_EQ(ini.ReadString("Missing", "x", "d"), "d");
    EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"Locale", "Other"}));
}

TEST(UnicodeIniFileTest, WritesUtf16WithMarkAndReadsItBack) {
    TUnicodeIniFile ini;
    ini.WriteString("S", "k", "\xC3\xA9t\xC3\xA9");
    ini.WriteInteger("S", "n", -3);
    const std::string bytes = ini.ToUtf16Bytes();
    // The length 8 is explicit because the expected bytes contain zeros, which would end a plain
    // literal.
    EXPECT_EQ(bytes.substr(0, 8), std::string("\xFF\xFE[\0S\0]\0", 8));
    const auto back = TUnicodeIniFile::FromBytes(bytes);
    EXPECT_EQ(back.ReadString("S", "k"), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(back.ReadInteger("S", "n", 0), -3);
    EXPECT_EQ(back.ToUtf16Bytes(), bytes);
}

} // namespace unicode_ini_file_test
} // namespace pelvor
