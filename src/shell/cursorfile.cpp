#include "cursorfile.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPixmap>

#include <stdexcept>

namespace plicato {

namespace {

quint16 readU16(const QByteArray& data, qsizetype at)
{
    return static_cast<quint16>(static_cast<unsigned char>(data[at]) | (static_cast<unsigned char>(data[at + 1]) << 8));
}

// ICONDIR: reserved (0), type (1 icon, 2 cursor), count; then 16-byte entries whose
// words at offsets 4 and 6 hold a cursor's hotspot.
constexpr qsizetype kDirHeaderSize = 6;
constexpr qsizetype kDirEntrySize = 16;

}  // namespace

std::optional<QPoint> readCursorHotspot(const QByteArray& fileData)
{
    if (fileData.size() < kDirHeaderSize + kDirEntrySize)
        return std::nullopt;
    if (readU16(fileData, 0) != 0 || readU16(fileData, 2) != 2 || readU16(fileData, 4) == 0)
        return std::nullopt;
    return QPoint(readU16(fileData, kDirHeaderSize + 4), readU16(fileData, kDirHeaderSize + 6));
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
