#pragma once

#include <QString>

namespace plicato::cli {

// name's last part made safe as a file name: no folder parts ("/" and "\" both cut),
// no leading dots, no control characters, at most 255 bytes of UTF-8; fallback when
// nothing is left.
QString safeFileName(const QString& name, const QString& fallback);

// folder/fileName, or "stem (2).ext", "stem (3).ext"... when that name is taken.
QString uniquePathIn(const QString& folder, const QString& fileName);

}  // namespace plicato::cli
