#include "cursorfile.h"

#include "mail/bytes/reader.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPixmap>

#include <stdexcept>

namespace plicato {

namespace {

// ICONDIR: reserved (0), type (1 icon, 2 cursor), count; then 16-byte entries whose
// words at offsets 4 and 6 hold a cursor's hotspot.
constexpr std::uint16_t kCursorType = 2;
constexpr std::size_t kDirEntrySize = 16;

}  // namespace

std::optional<QPoint> readCursorHotspot(const QByteArray& fileData)
{
    bytes::Reader file({reinterpret_cast<const std::uint8_t*>(fileData.constData()), std::size_t(fileData.size())},
                       "pointer file");
    try {
        const std::uint16_t reserved = file.u16();
        const std::uint16_t type = file.u16();
        const std::uint16_t count = file.u16();
        bytes::Reader entry = file.split(kDirEntrySize, "pointer file entry");
        if (reserved != 0 || type != kCursorType || count == 0)
            return std::nullopt;
        entry.skip(4);  // width, height, colours, reserved
        const std::uint16_t x = entry.u16();
        const std::uint16_t y = entry.u16();
        return QPoint(x, y);
    } catch (const bytes::RangeError&) {
        return std::nullopt;  // too short for a directory with one entry
    }
}

QCursor loadCursorFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Cannot read the pointer file " + path.toStdString() + ": "
                                 + file.errorString().toStdString());
    const QByteArray data = file.readAll();
    const std::optional<QPoint> hotspot = readCursorHotspot(data);

    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    // The ico reader handles both kinds; it only needs to be told the format.
    QImageReader reader(&buffer, hotspot ? "cur" : "ico");
    const QImage image = reader.read();
    if (image.isNull())
        throw std::runtime_error("The pointer file " + path.toStdString() + " holds no readable picture: "
                                 + reader.errorString().toStdString());
    const QPoint spot = hotspot.value_or(QPoint(image.width() / 2, image.height() / 2));
    return QCursor(QPixmap::fromImage(image), qBound(0, spot.x(), image.width() - 1),
                   qBound(0, spot.y(), image.height() - 1));
}

}  // namespace plicato
