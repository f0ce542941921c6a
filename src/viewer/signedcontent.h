#pragma once

// Signed and encrypted (S/MIME) messages. Outlook keeps the whole signed Internet
// message as the message's one attachment; when that is plainly readable MIME, its
// first HTML or text part can be shown. The reading is small and bounded: it only looks
// for text/html and text/plain parts, a few levels deep, in a limited number of bytes.

#include "bodysource.h"

#include "mail/msg/message.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace plicato::viewer {

// IPM.Note.SMIME and IPM.Note.SMIME.MultipartSigned (and their sub-classes).
bool isSecureClass(const QString& messageClass);

// The sentence the header shows for such a message; bodyShown tells whether any body
// is shown.
QString secureNote(const msg::Message& message, bool bodyShown);

// The HTML (preferred) or plain text inside the message's signed attachment, when it is
// readable MIME.
std::optional<ShownBody> readableSecureContent(const msg::Message& message);

// The same for MIME text: the first text/html part, else the first text/plain part.
std::optional<ShownBody> readableMimeContent(const QByteArray& mime);

}  // namespace plicato::viewer
