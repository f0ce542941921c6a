#pragma once

#include "mail/mailbox/newfile.h"

#include <QString>

#include <functional>

namespace plicato::cli {

// Saves a new file in folder under fileName (a safe name), or under "stem (2).ext" and
// so on when that name is taken: write fills the temporary file, which then takes the
// first free name, so an existing file is never replaced and an incomplete one is never
// seen. Returns the path. A failure to write throws mailbox::OutputError naming the
// file; what write throws otherwise (a conversion that fails) propagates as it is.
QString saveNewFile(const QString& folder, const QString& fileName, const std::function<void(mailbox::NewFile&)>& write);

// stem made a safe file name (util::safeFileName) with extension (".eml") after it;
// fallbackStem when nothing of stem is left.
QString safeNameWithExtension(const QString& stem, const QString& extension, const QString& fallbackStem);

}  // namespace plicato::cli
