/*
 * Checks that ReadAttributes, given a path and the real file system, returns a number built from
 * the path's kind. It also checks that a missing path returns error ENOENT with value -1.
 */
#include "intake/attributes.h"
#include "intake/fsaccess.h"
#include "intake/intake_support.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <sys/stat.h>

namespace plicato {
namespace {

using test::TempTree;

TEST(ReadAttributes, MapTheFileKinds)
{
    TempTree t;
    t.add({"F/file", "F/.hidden", "F/ro", "F/.hro", "F/dir/"});
    ASSERT_EQ(::chmod(QFile::encodeName(t.path("F/ro")).constData(), 0444), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(t.path("F/.hro")).constData(), 0444), 0);
    // These links let the test check that a link reports its target's value plus a link flag.
    t.link("F/tofile", t.path("F/file"));
    t.link("F/todir", t.path("F/dir"));
    const auto attributes = [](const QString& path) {
        return ReadAttributes(FileSystemAccess::real(), QFile::encodeName(path)).value;
    };
    // A plain file gives 32, a dot name adds 2 (34), read-only adds 1 (33), and both together give
    // 35. A folder gives 16 with or without a trailing separator, and a link adds 1024 to its
    // target's value.
    EXPECT_EQ(attributes(t.path("F/file")), 32);
    EXPECT_EQ(attributes(t.path("F/.hidden")), 34);
    EXPECT_EQ(attributes(t.path("F/ro")), 33);
    EXPECT_EQ(attributes(t.path("F/.hro")), 35);
    EXPECT_EQ(attributes(t.path("F/dir")), 16);
    EXPECT_EQ(attributes(t.path("F/dir/")), 16);
    EXPECT_EQ(attributes(t.path("F/tofile")), 1024 + 32);
    EXPECT_EQ(attributes(t.path("F/todir/")), 1024 + 16);
    const PathAttributes missing = ReadAttributes(FileSystemAccess::real(), QFile::encodeName(t.path("F/missing")));
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_EQ(missing.value, -1);
}

}  // namespace
}  // namespace plicato
