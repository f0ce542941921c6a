// Pointer files: the hotspot comes from the cursor file's directory entry.
#include "shell/cursorfile.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include "support/testpaths.h"

namespace plicato {
namespace {

// Builds a 22-byte start of a cursor file. It holds the 6-byte header (reserved, type, image
// count) and one 16-byte directory entry for a 32 by 32 image. The hotspot sits where an icon
// keeps its planes and bit count, and the image size and offset are left zero. All 16-bit values
// are little-endian.
QByteArray cursorHeader(quint16 type, quint16 count, quint16 x, quint16 y)
{
    QByteArray d;
    auto u16 = [&](quint16 v) { d.append(static_cast<char>(v & 0xff)).append(static_cast<char>(v >> 8)); };
    u16(0);
    u16(type);
    u16(count);
    d.append(char(32)).append(char(32)).append(char(0)).append(char(0));
    u16(x);
    u16(y);
    d.append(QByteArray(8, '\0'));
    return d;
}

TEST(ReadCursorHotspot, ReadsTheFirstEntry)
{
    EXPECT_EQ(readCursorHotspot(cursorHeader(2, 1, 9, 3)), QPoint(9, 3));
    // 0x0102 and 0x0304 have two distinct bytes each, so a swapped byte order would show.
    EXPECT_EQ(readCursorHotspot(cursorHeader(2, 1, 0x0102, 0x0304)), QPoint(0x0102, 0x0304));
}

TEST(ReadCursorHotspot, RefusesWhatIsNotACursor)
{
    EXPECT_EQ(readCursorHotspot(cursorHeader(1, 1, 9, 3)), std::nullopt);  // an icon
    EXPECT_EQ(readCursorHotspot(cursorHeader(2, 0, 9, 3)), std::nullopt);  // no images
    // Cutting to 21 bytes drops the last byte of the entry, so the header is too short.
    EXPECT_EQ(readCursorHotspot(cursorHeader(2, 1, 9, 3).left(21)), std::nullopt);
    EXPECT_EQ(readCursorHotspot(QByteArray()), std::nullopt);
}

TEST(LoadCursorFile, TheProgramsPointerFileLoadsWithItsHotspot)
{
    const QString path = test::programDir() + QStringLiteral("/HAND-M.CUR");
    if (!QFile::exists(path))
        GTEST_SKIP() << "build the plicato_assets target first";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const std::optional<QPoint> hotspot = readCursorHotspot(f.readAll());
    ASSERT_TRUE(hotspot.has_value());
    // The loaded cursor must use the hotspot read from the same file's bytes.
    const QCursor cursor = loadCursorFile(path);
    EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
    EXPECT_EQ(cursor.hotSpot(), *hotspot);
    EXPECT_EQ(cursor.pixmap().size(), QSize(32, 32));
}

TEST(LoadCursorFile, UnreadableOrEmptyFilesFailNamingTheFile)
{
    QTemporaryDir temp;
    const QString missing = temp.path() + QStringLiteral("/missing.cur");
    const QString garbage = temp.path() + QStringLiteral("/garbage.cur");
    QFile g(garbage);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    // A valid header followed by bytes that are no image, so parsing the header alone is not
    // enough to succeed.
    g.write(cursorHeader(2, 1, 1, 1) + QByteArray(40, 'x'));
    g.close();
    for (const QString& path : {missing, garbage}) {
        try {
            loadCursorFile(path);
            // Reached only when loadCursorFile returns instead of throwing.
            ADD_FAILURE() << "no failure for " << path.toStdString();
        } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr(path.toStdString()));
        }
    }
}

}  // namespace
}  // namespace plicato
