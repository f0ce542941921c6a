#pragma once

// Until the message layer says which attachments the HTML shows and names attachments
// in one place: the two answers extract needs.

#include "mail/msg/message.h"

#include <QString>

namespace plicato::cli {

// The long file name, else the short one, else the display name (trimmed; may be empty).
QString attachmentFileName(const msg::Attachment& attachment);

// True when message's HTML body shows attachment by its content id ("cid:").
bool shownInline(const msg::Message& message, const msg::Attachment& attachment);

}  // namespace plicato::cli
