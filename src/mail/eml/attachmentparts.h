#pragma once

// The MIME parts of a message's attachments: files as base64 leaves with their name,
// type and size; OLE objects as compound files of their own; attachments by reference as
// empty parts that say where the file was; embedded messages as message/rfc822 parts.

#include "mimeentity.h"

#include "mail/msg/message.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>

namespace plicato::eml {

// Content-Disposition with the file name (when there is one) and, when given, the size.
QByteArray dispositionField(const char* disposition, const QByteArray& name, std::optional<std::size_t> size);

// A leaf of bytes in base64, named, with its type and disposition; moreFields are added
// as they are (CRLF-ended).
Entity fileEntity(const QByteArray& type, const QByteArray& bytes, const char* disposition, const QString& fileName,
                  const QByteArray& moreFields);

// An embedded message written as an Internet message.
using EmbeddedMessageWriter = std::function<QByteArray(const msg::Message&)>;

// The part of one attachment, inline (shown by the HTML body) or as an attachment. The
// attachment's bytes are viewed, not copied: the message must outlive the part.
Entity attachmentEntity(const msg::Attachment& attachment, bool inlined, const EmbeddedMessageWriter& writeEmbedded);

}  // namespace plicato::eml
