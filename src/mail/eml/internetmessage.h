#pragma once

// A message of the model written as an Internet message (RFC 5322 with MIME): header
// fields from the message's properties (names and subjects as UTF-8 encoded words),
// the plain-text, HTML and native RTF bodies as alternatives, attachments as base64
// parts (inline in multipart/related when the HTML refers to them by content id),
// embedded messages as message/rfc822 parts converted the same way, and the fields of
// the original transport headers that are not built here. The result is 7-bit, with
// CRLF line ends and no line longer than 998 octets.

#include "mail/msg/message.h"

#include <QByteArray>
#include <QString>

namespace plicato::eml {

// The message as an Internet message.
QByteArray internetMessage(const msg::Message& message);

// Writes internetMessage(message) to the open descriptor fd, a block at a time (a
// message with large attachments is never whole in memory). Throws cfb::CfbError when a
// write fails.
void writeInternetMessage(const msg::Message& message, int fd);

// Writes internetMessage(message) to path atomically (temporary file in the same
// folder, then renamed). Throws mail::MailError naming the file; nothing is left behind
// on failure.
void writeInternetMessageFile(const msg::Message& message, const QString& path);

}  // namespace plicato::eml
