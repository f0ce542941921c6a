/*
 * Picks one body from msg::Bodies, preferring HTML, then native RTF text, then plain text, and
 * leaves the kind as None when there is none of these.
 */
#include "bodysource.h"

namespace plicato::viewer {

ShownBody shownBodyOf(const msg::Bodies& bodies)
{
    ShownBody shown;
    // The RTF fault is recorded before the choice is made, so it is reported even when another
    // body is shown.
    if (bodies.rtfUnreadable())
        shown.fault = bodies.rtfError();
    if (const auto& html = bodies.html()) {
        shown.kind = ShownBody::Html;
        shown.content = *html;
    } else if (bodies.nativeRtf()) {
        shown.kind = ShownBody::RtfText;
        shown.content = bodies.nativeRtfText();
    } else if (const auto& text = bodies.text()) {
        shown.kind = ShownBody::PlainText;
        shown.content = *text;
    }
    return shown;
}

}  // namespace plicato::viewer
