#pragma once

#include <QCursor>
#include <QPoint>
#include <QString>

#include <optional>

namespace plicato {

// The hotspot of the first image of a Windows cursor file (.cur), read from its
// directory entry; nothing when the data is not a cursor file. Qt's image reader loads
// the picture but does not expose the hotspot.
std::optional<QPoint> readCursorHotspot(const QByteArray& fileData);

// Loads a .cur (or .ico) file as a cursor with its hotspot; an icon file gets the
// centre of its picture. Throws std::runtime_error naming the file when it cannot be
// read or holds no picture.
QCursor loadCursorFile(const QString& path);

}  // namespace plicato
