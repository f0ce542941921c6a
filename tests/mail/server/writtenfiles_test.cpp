// The record of the last attachment copy written: its bytes are handed back only while
// the file at that path is still exactly the one written.

#include "mail/server/writtenfiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>

namespace plicato::mailserver {
namespace {

// Turns a QString path into the local 8-bit file-name encoding that the POSIX calls below take.
QByteArray nativePath(const QString& path) { return QFile::encodeName(path); }

void writeFile(const QString& path, const char* bytes)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Writes bytes to path and remembers them, as the server does after saving a copy.
void writeAndRemember(WrittenFiles& written, const QString& path, const char* bytes)
{
    // Written through a raw descriptor, which is passed to remember while it is still open and is
    // closed only after remember returns.
    const int fd = ::open(nativePath(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::size_t n = std::strlen(bytes);
    ASSERT_EQ(::write(fd, bytes, n), ssize_t(n));
    written.remember(path, fd, std::vector<std::uint8_t>(bytes, bytes + n));
    ::close(fd);
}

// One way of touching the file between remember and take, together with whether take must still
// hand the bytes back.
struct Case {
    const char* name;
    std::function<void(const QString& path, const QString& folder)> change;
    bool handedBack;
};

class WrittenFilesCases : public ::testing::TestWithParam<Case> {};

TEST_P(WrittenFilesCases, BytesComeBackOnlyForTheSameFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("copy.bin"));
    WrittenFiles written;
    writeAndRemember(written, path, "abcd");
    GetParam().change(path, dir.path());
    const auto bytes = written.take(path);
    EXPECT_EQ(bytes.has_value(), GetParam().handedBack);
    if (bytes) {
        EXPECT_EQ(*bytes, (std::vector<std::uint8_t>{'a', 'b', 'c', 'd'}));
    }
    // The second take on the same path gives nothing in every case, Untouched included, so a
    // record is never handed out twice.
    EXPECT_FALSE(written.take(path)) << "handed over once only";
}

INSTANTIATE_TEST_SUITE_P(
    Changes, WrittenFilesCases,
    ::testing::Values(
        Case{"Untouched", [](const QString&, const QString&) {}, true},
        Case{"RewrittenSameSize", [](const QString& path, const QString&) { writeFile(path, "wxyz"); }, false},
        Case{"RewrittenSameSizeWithItsTimesPutBack",
             [](const QString& path, const QString&) {
                 // Rewrites the file with other bytes of the same length, then restores its access
                 // and modification times from before. Size and both times now match the
                 // remembered file but the content does not, and take must still refuse it.
                 struct stat before {};
                 ASSERT_EQ(::stat(nativePath(path).constData(), &before), 0);
                 writeFile(path, "wxyz");
                 const timespec times[2] = {before.st_atim, before.st_mtim};
                 ASSERT_EQ(::utimensat(AT_FDCWD, nativePath(path).constData(), times, 0), 0);
             },
             false},
        Case{"Grown",
             [](const QString& path, const QString&) {
                 QFile f(path);
                 ASSERT_TRUE(f.open(QIODevice::Append));
                 f.write("e");
             },
             false},
        Case{"ReplacedByAnotherFile",
             [](const QString& path, const QString& folder) {
                 // Same bytes as were remembered, but renamed over the path, so the path now names
                 // a different file with identical content.
                 const QString other = folder + QStringLiteral("/other.bin");
                 writeFile(other, "abcd");
                 ASSERT_EQ(::rename(nativePath(other).constData(), nativePath(path).constData()), 0);
             },
             false},
        Case{"Removed", [](const QString& path, const QString&) { ASSERT_TRUE(QFile::remove(path)); }, false},
        Case{"MovedAwayAndLinkedBack",
             [](const QString& path, const QString& folder) {
                 // The path ends up as a symbolic link to the written file under another name, and
                 // even that does not count as the file written.
                 const QString moved = folder + QStringLiteral("/moved.bin");
                 ASSERT_TRUE(QFile::rename(path, moved));
                 ASSERT_TRUE(QFile::link(moved, path));
             },
             false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WrittenFiles, AnotherPathOrNothingRememberedGivesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("a"));
    WrittenFiles written;
    EXPECT_FALSE(written.take(path));
    writeAndRemember(written, path, "x");
    EXPECT_FALSE(written.take(dir.filePath(QStringLiteral("b"))));
    // Only the last file written is remembered, and a change to the one before does not
    // count against it.
    const QString second = dir.filePath(QStringLiteral("c"));
    // path is remembered and then second. Changing path afterwards and asking for it gives
    // nothing, because the record now belongs to second.
    writeAndRemember(written, path, "x");
    writeAndRemember(written, second, "y");
    writeFile(path, "z");
    EXPECT_FALSE(written.take(path));
    // Remembered afresh so this check does not depend on what the earlier take did to the record;
    // rewriting path then leaves second's bytes available.
    writeAndRemember(written, second, "y");
    writeFile(path, "w");
    EXPECT_EQ(written.take(second), (std::vector<std::uint8_t>{'y'}));
}

}  // namespace
}  // namespace plicato::mailserver
