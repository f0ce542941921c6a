/*
 * Turns whichever body a message keeps into readable text, in a fixed order: PR_BODY as stored,
 * else HTML bytes decoded with a chosen code page, else an HTML string, else decompressed RTF. A
 * message with none of them gives an empty string.
 */
#include "bodytext.h"

#include "proptags.h"

#include "mail/rtf/rtf.h"
#include "mail/text/codepage.h"
#include "mail/text/htmlcharset.h"
#include "mail/text/htmltotext.h"

#include <span>
#include <string>

namespace plicato::msg {

QString bodyTextOf(const Message& message, const QString& file)
{
    const PropertyBag& p = message.props;
    if (auto text = p.string(PR_BODY))
        return *text;
    if (const auto* html = p.binary(PR_HTML)) {
        // A missing or non-positive Internet code page falls back to the code page of the
        // message's 8-bit strings, and then to text::kDefaultCodePage.
        int cp = p.int32(PR_INTERNET_CPID).value_or(0);
        if (cp <= 0)
            cp = p.codePage > 0 ? p.codePage : text::kDefaultCodePage;
        return text::htmlToText(text::decodeHtml(std::span<const std::uint8_t>(html->data(), html->size()), cp));
    }
    if (auto html = p.string(PR_HTML))
        return text::htmlToText(*html);
    if (const auto* compressed = p.binary(PR_RTF_COMPRESSED)) {
        try {
            const std::string rtfText =
                rtf::decompressRtf(std::span<const std::uint8_t>(compressed->data(), compressed->size()));
            return rtf::rtfToPlainText(rtfText);
        } catch (const rtf::RtfError& e) {
            // Only RtfError is translated, and the file name is put in front of its text.
            throw mail::MailError(file.toStdString() + ": the RTF body cannot be read: " + e.what());
        }
    }
    return QString();
}

}  // namespace plicato::msg
