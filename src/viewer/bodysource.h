#pragma once

// The body the viewer shows, chosen from the message engine's body model: the HTML body
// (stored, or wrapped in compressed RTF), else the text of a native RTF body, else the
// plain-text body. The viewer never decodes a body itself.

#include "mail/msg/bodies.h"

#include <QString>

namespace plicato::viewer {

struct ShownBody {
    enum Kind { None, Html, RtfText, PlainText };
    Kind kind = None;
    QString content;  // the HTML for Html, the text otherwise
    QString fault;    // why a stored RTF body could not be read ("" when it could)
};

ShownBody shownBodyOf(const msg::Bodies& bodies);

}  // namespace plicato::viewer
