#pragma once

// File names that come from message content (attachment names, subjects) made safe to
// write: such a name is hostile input and must never lead outside the folder it is
// saved in, hide itself, or hold characters a terminal or file manager misreads.

#include <QString>

namespace plicato::util {

// The base name of name made safe: only the part after the last "/" or "\", control
// characters (C0, DEL, C1) removed, leading dots and spaces and trailing spaces and
// dots removed, cut to at most 255 bytes of UTF-8 (keeping the extension where it is
// short) without splitting a character. Returns fallback when nothing is left (or the
// name is "." or "..").
QString safeFileName(const QString& name, const QString& fallback);

// folder + "/" + fileName when nothing of that name exists there (not even a link to
// nothing), else the first free "stem (2).ext", "stem (3).ext", ... as file managers
// name copies. The caller should still create the file exclusively (O_EXCL), since
// another program may take the name in between.
QString uniquePathIn(const QString& folder, const QString& fileName);

}  // namespace plicato::util
