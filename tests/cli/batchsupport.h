#pragma once

// What the tests of the companion's batch commands share: the program, its output lines
// and the keys of the readers' JSON.

#include "support/testpaths.h"

#include <QFile>
#include <QString>
#include <QStringList>

namespace plicato::test {

inline QString companion()
{
    return programDir() + QStringLiteral("/plicato-msg");
}

// The lines of a command's output, without the empty one after the last line feed.
inline QStringList outputLines(const QString& text)
{
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The bytes of a file (empty when it cannot be read).
inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QString key(const char* name)
{
    return QString::fromLatin1(name);
}

}  // namespace plicato::test
