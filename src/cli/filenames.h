#pragma once

#include <QByteArray>
#include <QString>

#include <cstdio>

namespace plicato::cli {

// File names on the command line and in the output, as the file system holds them.
//
// A name is a string of bytes; Qt reads it as UTF-8 and would turn bytes that are not
// valid UTF-8 into U+FFFD, which names another file (or none). The companion therefore
// reads its arguments losslessly: each byte of an invalid sequence becomes the lone
// surrogate U+DC80 + (byte - 0x80), and nativeBytes() turns such a text back into the
// very same bytes for output. openablePath() gives a path the rest of the program (which
// opens files through Qt) can use for such a name.

// The argument bytes as a text, invalid UTF-8 bytes kept as lone surrogates.
QString argumentText(const QByteArray& bytes);

// The bytes of a text made by argumentText() (or any other text, as UTF-8).
QByteArray nativeBytes(const QString& text);

// A path that opens the file or folder named by text. For a name that is valid UTF-8,
// the text itself; otherwise the name is opened here and the path of the open
// descriptor (/proc/self/fd/N) is returned, which stays valid until the program ends.
// A name that cannot be opened is returned as it is (the caller reports the failure).
QString openablePath(const QString& text);

// text with every path that openablePath() handed out put back to the name it stands
// for, so that messages and output name what the user gave.
QString displayText(const QString& text);

// Writes text to the stream as the file system's bytes, with a line feed.
void printLine(std::FILE* stream, const QString& text);

}  // namespace plicato::cli
