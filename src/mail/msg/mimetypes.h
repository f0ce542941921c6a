#pragma once

// The MIME type that the system's MIME database gives a file name (by the name alone).
//
// Asking the database costs tens of microseconds a name, most of it spent trying the
// few patterns that are not a plain "*.extension". So the answers are kept by the part
// of the name from its first dot on, which alone decides the plain patterns, and used
// again only for names that none of the other patterns could match. Those patterns are
// read once from the database's globs2 files; where they cannot be read (or the database
// is not laid out so), every name is asked of the database itself.
//
// Measured gain: the database takes about 40 us for a name whose extension it does not
// know ("data-7-0.bin") against about 3 us for a known one ("report.pdf"). Joining 1000
// and 2000 small messages with one such attachment each took 12 % and 10 % longer
// without this cache (0.33 s against 0.28 s, 0.66 s against 0.61 s: medians of eight
// alternating runs); the join of 200 messages whose attachments have common extensions
// measured the same with and without it.

#include <QString>

namespace plicato::msg {

QString mimeTypeForFileName(const QString& fileName);

}  // namespace plicato::msg
