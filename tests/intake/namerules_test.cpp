/*
 * Checks the two name rules against tables of inputs with expected results: whether a file name
 * holds characters the intake treats as unsafe, and whether a name matches a wildcard file
 * pattern.
 */
#include "intake/namerules.h"

#include <gtest/gtest.h>

namespace plicato {
namespace {

TEST(NameHasUnsafeCharacters, Table)
{
    // Each row pairs raw name bytes with the expected verdict; the hex dump in the failure message
    // makes byte-level cases readable. The empty name counts as not unsafe.
    struct Row {
        QByteArray name;
        bool unsafe;
    } rows[] = {
        {"plain", false},         {"Ünïcödé 名前", false}, {"with space", false}, {"a\x1f", true},
        {"a\x7f", true},          {"\xc2\x9f", true},      {"\xc2\xa0", false},   {"?", true},
        {"\xed\xa0\x80", true},   {"\xf4\x90\x80\x80", true}, {"\xe2\x82", true},  {"", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(NameHasUnsafeCharacters(r.name), r.unsafe) << r.name.toHex().constData();
    // The QString overload is checked too, with one unsafe and one ordinary name.
    EXPECT_TRUE(NameHasUnsafeCharacters(QStringLiteral("x\u0085")));
    EXPECT_FALSE(NameHasUnsafeCharacters(QStringLiteral("Mail 2021")));
}

TEST(MatchesFilePattern, Table)
{
    struct Row {
        const char* name;
        const char* pattern;
        bool match;
    } rows[] = {
        {"a.msg", "*.msg", true},   {"A.MSG", "*.msg", true},   {"a.msg.txt", "*.msg", false},
        {"a.msgx", "*.msg", false}, {"msg", "*.msg", false},    {"README", "*.*", true},
        {".msg", "*.msg", true},    {"a.doc", "*.d?c", true},   {"a.dc", "*.d?c", false},
        {"x.tar.gz", "*.gz", true}, {"a.b", "*.*", true},       {"anything", "*", true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(MatchesFilePattern(QString::fromUtf8(r.name), QString::fromUtf8(r.pattern)), r.match)
            << r.name << " " << r.pattern;
}

}  // namespace
}  // namespace plicato
