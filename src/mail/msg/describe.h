#pragma once

// A JSON description of a message file with the fields, names and meaning of the
// independent reader's description (tools/msgdump): compound-file version, message
// class, subjects, sender, display lists, bodies (the compressed RTF expanded), code
// pages, store support mask, recipient rows, attachments (embedded messages described
// the same way), the size of the named-property map and structure warnings.

#include <QJsonObject>
#include <QString>

namespace plicato::msg {

// Throws mail::MailError naming the file and the fault. withBodyText false leaves the
// plain-text body out (its length and sha256 stay).
QJsonObject describeMessageFile(const QString& path, bool withBodyText = true);

}  // namespace plicato::msg
