#pragma once

#include <QString>

namespace plicato {

// The name under which an attachment's temporary copy is written: the attachment's own
// file name reduced to a safe base name, so that a hostile name can never reach outside
// the temporary folder. Folder parts ("/" and "\") are dropped, NUL and control
// characters removed, "." and ".." and an empty result become "attachment", and the
// name is cut to at most 255 bytes in UTF-8 (keeping a short extension).
QString SafeAttachmentFileName(const QString& fileName);

inline constexpr int kMaxFileNameBytes = 255;

}  // namespace plicato
