#pragma once

// The header fields of an exported message, built from its properties: the addresses
// (every property that can hold a sender's SMTP address is asked), the subject, the
// date, the message ids and the importance, after the fields of the original transport
// headers that are not built here.

#include "mail/msg/message.h"

#include <QByteArray>
#include <QString>

namespace plicato::eml {

// Text for a header or a body: UTF-8, without NUL characters (which no Internet message
// may hold).
QByteArray utf8Text(const QString& text);

// Text for a header value: UTF-8 on one line (line breaks and tabs become spaces),
// trimmed.
QByteArray headerText(const QString& text);

// The address written for a sender whose SMTP address no property holds.
inline constexpr char kNoSmtpAddress[] = "no-smtp-address@unknown.invalid";

// The message's own header fields, CRLF-ended, without MIME-Version and the Content-
// fields.
QByteArray headerFields(const msg::Message& message);

}  // namespace plicato::eml
