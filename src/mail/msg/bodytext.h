#pragma once

// The readable text of a message's body, whichever body the message keeps.

#include "message.h"

#include <QString>

namespace plicato::msg {

// The plain-text body, else the text of the HTML body, else the text of the compressed
// RTF body (empty when there is none). Throws mail::MailError naming file when the RTF
// body cannot be read.
QString bodyTextOf(const Message& message, const QString& file);

}  // namespace plicato::msg
