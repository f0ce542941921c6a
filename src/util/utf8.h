#pragma once

// Strict UTF-8, as file names must be to be carried in a path text: no overlong forms,
// no surrogates, nothing above U+10FFFF. Bytes that fail it would read as U+FFFD and name
// another file (or none).

#include <QByteArray>

namespace plicato {

// The length of the valid UTF-8 sequence that starts at bytes[i], or 0 when there is
// none (i < bytes.size()).
int Utf8SequenceLength(const QByteArray& bytes, qsizetype i);

bool IsValidUtf8(const QByteArray& bytes);

}  // namespace plicato
