/*
 * Table-driven tests pin down the path helpers: file-name extraction, separator collapsing, title
 * shortening, existence and folder probes, quiet deletion and desktop-folder lookup. Each TEST_P
 * reads one TextCase or ProbeCase through GetParam(), so a new case is one more row in the
 * matching INSTANTIATE_TEST_SUITE_P. FileSystemTest builds a fresh temporary tree for every test,
 * and the probe and deletion tests refer to its entries by name. DesktopFolderTest points HOME and
 * XDG_CONFIG_HOME at a temporary folder and restores them in TearDown, so its lookups do not read
 * the real user's settings.
 */
#include "util/paths.h"

#include "util/backgroundrelease.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <cerrno>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

namespace plicato::test {
namespace {

// One input and the exact output expected for it, shared by the three string-to-string tables
// below.
struct TextCase {
    QString in;
    QString out;
};

// ---- FileNameOfPath --------------------------------------------------------------------

class FileNameOfPathTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(FileNameOfPathTest, TakesThePartAfterTheLastSeparator)
{
    EXPECT_EQ(FileNameOfPath(GetParam().in), GetParam().out);
}

// A trailing separator, as in "/a/b/" or "/", yields an empty name rather than the last folder's
// name, and a name without any separator comes back unchanged.
INSTANTIATE_TEST_SUITE_P(Table, FileNameOfPathTest,
                         ::testing::Values(TextCase{QStringLiteral("/a/b.msg"), QStringLiteral("b.msg")},
                                           TextCase{QStringLiteral("b.msg"), QStringLiteral("b.msg")},
                                           TextCase{QStringLiteral("/a/b/"), QString()},
                                           TextCase{QStringLiteral("/"), QString()},
                                           TextCase{QString(), QString()},
                                           TextCase{QStringLiteral("/a//b c.msg"), QStringLiteral("b c.msg")},
                                           // A backslash is an ordinary character here.
                                           TextCase{QStringLiteral("/a/x\\y.msg"), QStringLiteral("x\\y.msg")}));

// ---- NormalizeSeparators ------------------------------------------------------------------

class NormalizeSeparatorsTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(NormalizeSeparatorsTest, CollapsesPairsInOnePassAndLeadingRunsToOne)
{
    EXPECT_EQ(NormalizeSeparators(GetParam().in), GetParam().out);
}

// Inside the path each pair of separators becomes one in a single left-to-right pass: three
// slashes are one pair plus a leftover, giving two, and four are two pairs, also giving two. A
// leading run of any length becomes exactly one, so "////srv//x" gives "/srv/x". Backslashes are
// left alone.
INSTANTIATE_TEST_SUITE_P(
    Table, NormalizeSeparatorsTest,
    ::testing::Values(TextCase{QStringLiteral("a//b//c"), QStringLiteral("a/b/c")},
                      TextCase{QStringLiteral("/out//joined.msg"), QStringLiteral("/out/joined.msg")},
                      TextCase{QStringLiteral("/out/joined.msg"), QStringLiteral("/out/joined.msg")},
                      TextCase{QStringLiteral("a///b"), QStringLiteral("a//b")},    // one pass: three become two
                      TextCase{QStringLiteral("a////b"), QStringLiteral("a//b")},   // four become two
                      TextCase{QStringLiteral("////srv//x"), QStringLiteral("/srv/x")},
                      TextCase{QStringLiteral("//srv/x"), QStringLiteral("/srv/x")},
                      TextCase{QStringLiteral("/x"), QStringLiteral("/x")},
                      TextCase{QStringLiteral("////"), QStringLiteral("/")},
                      TextCase{QStringLiteral("/"), QStringLiteral("/")},
                      TextCase{QStringLiteral("a//"), QStringLiteral("a/")},
                      TextCase{QStringLiteral("a\\\\b"), QStringLiteral("a\\\\b")},
                      TextCase{QString(), QString()}));

// ---- application title --------------------------------------------------------------------

class ApplicationTitleTest : public ::testing::TestWithParam<TextCase> {};

// The cut repeats while the title is longer than 40: k40 + " more words here" (56) loses " here",
// then " words", then " more", and stops at k40. A title with no blank, like the 50 x's, is kept
// whole.
TEST_P(ApplicationTitleTest, CutsAtTheLastBlankWhileLongerThan40)
{
    EXPECT_EQ(applicationTitleFor(GetParam().in), GetParam().out);
}

// 10 + 1 + 10 + 1 + 10 + 1 + 7 = 40 characters, so it sits exactly on the limit and is never cut;
// one more character pushes it to 41.
const QString k40 = QStringLiteral("abcdefghij abcdefghij abcdefghij abcdefg");  // 40 characters

INSTANTIATE_TEST_SUITE_P(
    Table, ApplicationTitleTest,
    ::testing::Values(TextCase{QStringLiteral("Plicato"), QStringLiteral("Plicato")}, TextCase{k40, k40},
                      TextCase{k40 + QStringLiteral("h"), QStringLiteral("abcdefghij abcdefghij abcdefghij")},
                      TextCase{k40 + QStringLiteral(" more words here"), k40},
                      TextCase{k40 + QStringLiteral("hijklmnop more"), QStringLiteral("abcdefghij abcdefghij abcdefghij")},
                      TextCase{QString(50, QLatin1Char('x')), QString(50, QLatin1Char('x'))}));

// SetApplicationTitle runs first, and the stored title it leaves is expected to be the product
// name.
TEST(ApplicationTitle, IsTheProductName)
{
    SetApplicationTitle();
    EXPECT_EQ(ApplicationTitle(), QStringLiteral("Plicato"));
}

// ---- file-system probes ----------------------------------------------------------------------

class FileSystemTest : public ::testing::Test {
protected:
    // Every test gets a fresh tree: a folder, a one-byte file.msg, a link to each, a link to
    // "gone" (which is never created) and a named pipe. A fatal assertion here stops the test
    // before its body runs.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("folder")));
        write(QStringLiteral("file.msg"));
        // On this platform QFile::link makes symbolic links, so the probes see links to the folder
        // and the file, not copies.
        ASSERT_TRUE(QFile::link(path(QStringLiteral("folder")), path(QStringLiteral("folderlink"))));
        ASSERT_TRUE(QFile::link(path(QStringLiteral("file.msg")), path(QStringLiteral("filelink"))));
        ASSERT_TRUE(QFile::link(path(QStringLiteral("gone")), path(QStringLiteral("dangling"))));
        // Mode 0600 makes a FIFO that nothing ever opens, so probing or unlinking it cannot block.
        ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("fifo"))).constData(), 0600), 0);
    }
    // Joins with a single '/', so path("folder/") keeps the trailing separator that the probe
    // table tests.
    QString path(const QString& name) const { return root.path() + QLatin1Char('/') + name; }
    void write(const QString& name)
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // Removed, with everything in it, when the fixture is destroyed.
    QTemporaryDir root;
};

// An entry name under root, with the answers FileExists and IsFolder should each give for it.
struct ProbeCase {
    const char* name;
    bool exists;
    bool folder;
};

class ProbeTest : public FileSystemTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(ProbeTest, FileExistsAndIsFolder)
{
    const QString p = path(QString::fromUtf8(GetParam().name));
    EXPECT_EQ(FileExists(p), GetParam().exists);
    EXPECT_EQ(IsFolder(p), GetParam().folder);
}

// Links are judged by their targets: folderlink counts as a folder and dangling as absent. The
// fifo exists but is not a folder, and a path that runs through a regular file (file.msg/x) is
// absent.
INSTANTIATE_TEST_SUITE_P(Table, ProbeTest,
                         ::testing::Values(ProbeCase{"folder", true, true}, ProbeCase{"folder/", true, true},
                                           ProbeCase{"file.msg", true, false}, ProbeCase{"missing", false, false},
                                           ProbeCase{"folderlink", true, true}, ProbeCase{"filelink", true, false},
                                           ProbeCase{"dangling", false, false}, ProbeCase{"fifo", true, false},
                                           ProbeCase{"file.msg/x", false, false}));

TEST(Probes, EmptyPathIsNeitherFileNorFolder)
{
    EXPECT_FALSE(FileExists(QString()));
    EXPECT_FALSE(IsFolder(QString()));
}

// Missing and null paths raise nothing, a folder is left in place, and a file is removed.
TEST_F(FileSystemTest, DeleteFileQuietlyRemovesFilesAndLinksButNoFolders)
{
    // {} passes no yield callback.
    DeleteFileQuietly(path(QStringLiteral("missing")), {});  // silent
    DeleteFileQuietly(QString(), {});

    DeleteFileQuietly(path(QStringLiteral("file.msg")), {});
    EXPECT_FALSE(FileExists(path(QStringLiteral("file.msg"))));

    DeleteFileQuietly(path(QStringLiteral("folder")), {});
    EXPECT_TRUE(IsFolder(path(QStringLiteral("folder"))));

    // A link is removed, not what it points to.
    DeleteFileQuietly(path(QStringLiteral("folderlink")), {});
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("folderlink"))));
    EXPECT_TRUE(IsFolder(path(QStringLiteral("folder"))));
}

// The callback must run exactly once, and while the file still exists, so the caller's work
// happens before the removal.
TEST_F(FileSystemTest, DeleteFileQuietlyRunsTheCallersYieldOnceBeforeTheRemoval)
{
    const QString file = path(QStringLiteral("file.msg"));
    int yields = 0;
    bool presentDuringYield = false;
    // Captured by reference so that the count and the flag set inside the callback can be read
    // after the call.
    DeleteFileQuietly(file, [&] {
        ++yields;
        presentDuringYield = FileExists(file);
    });
    EXPECT_EQ(yields, 1);
    EXPECT_TRUE(presentDuringYield);
    EXPECT_FALSE(FileExists(file));
}

// Mode 0444 removes write permission from the file only. Removing an entry depends on the folder's
// write permission, which stays, so the file must still go.
TEST_F(FileSystemTest, DeleteFileQuietlyRemovesAReadOnlyFile)
{
    write(QStringLiteral("ro.msg"));
    ASSERT_EQ(::chmod(QFile::encodeName(path(QStringLiteral("ro.msg"))).constData(), 0444), 0);
    DeleteFileQuietly(path(QStringLiteral("ro.msg")), {});
    EXPECT_FALSE(FileExists(path(QStringLiteral("ro.msg"))));
}

// Counts the entries of /proc/self/fd, one per open descriptor of this process. QDir::System also
// lists entries that link to no ordinary file, so every descriptor is counted.
int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// The same results as unlink(2) for every kind of entry, and every file it opened is
// closed when it is gone.
TEST_F(FileSystemTest, BackgroundReleaseRemovesAsUnlinkDoesAndClosesWhatItOpened)
{
    // The expected return value, the errno when the call fails, and whether lstat still finds the
    // entry afterwards.
    const struct Case {
        const char* name;
        int result;
        int error;
        bool remains;
    } cases[] = {
        {"filelink", 0, 0, false},  // the link, not file.msg
        {"file.msg", 0, 0, false},
        {"dangling", 0, 0, false},
        {"fifo", 0, 0, false},  // not waited on
        {"folder", -1, EISDIR, true},
        {"missing", -1, ENOENT, false},
    };
    // Counted before the BackgroundRelease exists and again after its scope closes, so any
    // descriptor it opened and did not close shows up as a difference.
    const int before = openDescriptors();
    {
        // Scoped so that it is destroyed before the final descriptor count.
        BackgroundRelease release;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const QByteArray native = QFile::encodeName(path(QString::fromLatin1(c.name)));
            // Reset so that a stale errno from an earlier call cannot satisfy the check.
            errno = 0;
            // Like unlink(2), it returns 0 on success and -1 with errno set on failure: a folder
            // gives EISDIR and a missing entry gives ENOENT.
            EXPECT_EQ(release.unlink(native.constData()), c.result);
            if (c.result != 0) {
                EXPECT_EQ(errno, c.error);
            }
            struct stat st {};
            // lstat does not follow links, so it reports on the link entry itself. Only the folder
            // is expected to remain.
            EXPECT_EQ(::lstat(native.constData(), &st) == 0, c.remains);
            // Unlinking filelink must leave its target in place.
            if (std::string_view(c.name) == "filelink") {
                EXPECT_TRUE(FileExists(path(QStringLiteral("file.msg"))));
            }
        }
        write(QStringLiteral("ro.msg"));
        ASSERT_EQ(::chmod(QFile::encodeName(path(QStringLiteral("ro.msg"))).constData(), 0444), 0);
        // With the release given as the third argument, the read-only file must still be removed.
        DeleteFileQuietly(path(QStringLiteral("ro.msg")), {}, &release);
        EXPECT_FALSE(FileExists(path(QStringLiteral("ro.msg"))));
    }
    EXPECT_EQ(openDescriptors(), before);
}

// Skipped for the superuser, who can remove entries whatever the permissions. With the folder at
// 0555 the removal fails, and whatever DeleteFileQuietly tries, the file's mode must end at 0444.
TEST_F(FileSystemTest, FileThatCannotBeRemovedKeepsItsPermissions)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not hold for the superuser";
    const QString locked = path(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkdir(locked));
    const QString file = locked + QStringLiteral("/ro.msg");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
    // 0555 denies writing to the folder, so no entry in it can be removed.
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0555), 0);

    DeleteFileQuietly(file, {});

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    // Only the permission bits are compared, because st_mode also carries the file type.
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    ::chmod(QFile::encodeName(locked).constData(), 0755);
}

// ---- desktop folder -------------------------------------------------------------------------

class DesktopFolderTest : public ::testing::Test {
protected:
    // Saves HOME and XDG_CONFIG_HOME, and whether the latter was set at all, then points both into
    // the temporary home.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        oldHome = qgetenv("HOME");
        oldConfig = qgetenv("XDG_CONFIG_HOME");
        // qgetenv gives an empty array both for an unset variable and for an empty one. This flag
        // lets TearDown unset the variable instead of setting it to empty.
        hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    }
    void TearDown() override
    {
        qputenv("HOME", oldHome);
        if (hadConfig)
            qputenv("XDG_CONFIG_HOME", oldConfig);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    QTemporaryDir home;
    QByteArray oldHome;
    QByteArray oldConfig;
    bool hadConfig = false;
};

// The result ends with exactly one '/'.
TEST_F(DesktopFolderTest, IsTheDesktopWithOneTrailingSeparator)
{
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Desktop")));
    EXPECT_EQ(GetDesktopFolder(), home.path() + QStringLiteral("/Desktop/"));
}

// Without a Desktop folder the result is the home folder, again with one trailing '/'.
TEST_F(DesktopFolderTest, IsTheHomeFolderWhenTheDesktopDoesNotExist)
{
    EXPECT_EQ(GetDesktopFolder(), home.path() + QStringLiteral("/"));
}

// user-dirs.dirs under XDG_CONFIG_HOME names the desktop relative to $HOME, and that setting is
// expected to be used instead of the default Desktop.
TEST_F(DesktopFolderTest, FollowsTheUsersDesktopSetting)
{
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral(".config")));
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Schreibtisch")));
    QFile dirs(home.path() + QStringLiteral("/.config/user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    // Closed before the lookup so that the line is on disk when it is read.
    dirs.close();
    EXPECT_EQ(GetDesktopFolder(), home.path() + QStringLiteral("/Schreibtisch/"));
}

}  // namespace
}  // namespace plicato::test
