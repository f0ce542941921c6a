#pragma once

// The files that attachments are saved to and added from.

#include <QString>

#include <cstdint>
#include <vector>

namespace plicato::mailserver {

// Writes bytes to exactly path: no temporary file beside it, and a symbolic link at
// path is refused rather than followed. Throws mail::MailError naming path.
void writeExactly(const QString& path, const std::vector<std::uint8_t>& bytes);

// The whole content of the file at path, to attach. Throws mail::MailError naming path
// (a folder cannot be attached).
std::vector<std::uint8_t> readWholeFile(const QString& path);

}  // namespace plicato::mailserver
