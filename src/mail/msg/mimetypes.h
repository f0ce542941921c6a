#pragma once

// The MIME type that the system's MIME database gives a file name (by the name alone).
//
// Asking the database costs tens of microseconds a name, most of it spent trying the
// few patterns that are not a plain "*.extension". So the answers are kept by the part
// of the name from its first dot on, which alone decides the plain patterns, and used
// again only for names that none of the other patterns could match. Those patterns are
// read once from the database's globs2 files; where they cannot be read (or the database
// is not laid out so), every name is asked of the database itself.

#include <QString>

namespace plicato::msg {

QString mimeTypeForFileName(const QString& fileName);

}  // namespace plicato::msg
