#pragma once

// The body the viewer shows, chosen from the message engine's body model: the HTML body
// (stored, or wrapped in compressed RTF), else the text of a native RTF body, else the
// plain-text body. The viewer never decodes a body itself.

#include "mail/msg/message.h"

#include <QString>

namespace plicato::viewer {

struct ShownBody {
    enum Kind { None, Html, RtfText, PlainText };
    Kind kind = None;
    QString content;  // the HTML for Html, the text otherwise
    QString fault;    // why a stored body could not be read ("" when it could)
};

ShownBody shownBodyOf(const msg::Message& message);

// True when the HTML body shows this attachment by its content id.
bool shownInline(const msg::Message& message, const msg::Attachment& attachment);

// The attachment's file name (long name, short name, display name; may be empty), its
// content id without angle brackets, and its MIME type ("major/minor").
QString attachmentName(const msg::Attachment& attachment);
QString attachmentContentId(const msg::Attachment& attachment);
QString attachmentType(const msg::Attachment& attachment);

}  // namespace plicato::viewer
