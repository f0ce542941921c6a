#pragma once

// A message of the model written as an Internet message (RFC 5322 with MIME): header
// fields from the message's properties (headerfields.h), the plain-text and HTML bodies
// as alternatives, a native RTF body as an attachment named message-body.rtf, the
// attachments (attachmentparts.h; inline in multipart/related when the HTML refers to
// them by content id), embedded messages as message/rfc822 parts converted the same way,
// and a signed or encrypted message's stored content as its own (securedcontent.h).
// The result is 7-bit, with CRLF line ends, no line longer than 998 octets, and no
// boundary that content can hold.

#include "mail/msg/message.h"

#include <QByteArray>
#include <QString>

namespace plicato::eml {

// The message as an Internet message.
QByteArray internetMessage(const msg::Message& message);

// Writes internetMessage(message) to the open descriptor fd, a block at a time (a
// message with large attachments is never whole in memory). Throws io::IoError when a
// write fails.
void writeInternetMessage(const msg::Message& message, int fd);

// Writes internetMessage(message) to path atomically (temporary file in the same
// folder, then renamed). Throws mail::MailError naming the file; nothing is left behind
// on failure.
void writeInternetMessageFile(const msg::Message& message, const QString& path);

}  // namespace plicato::eml
