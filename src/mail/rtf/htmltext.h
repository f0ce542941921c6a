// The HTML and plain-text conversions under the names they had in this library before
// they moved to mail/text/, for code that still includes this header. New code includes
// the mail/text/ headers.
#pragma once

#include "mail/text/htmlcharset.h"
#include "mail/text/htmltotext.h"
#include "mail/text/texttohtml.h"

namespace plicato::rtf {

using text::decodeHtml;
using text::htmlToText;
using text::textToHtml;

}  // namespace plicato::rtf
