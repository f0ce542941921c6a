#pragma once

// The bodies of a message, and the one rule by which each is decoded to text. Every
// reader of a message (the join's Body, SaveAs, dump, the export, the viewer) asks this
// model which bodies are present and what they say, so that all of them agree.
//
// A message keeps its body as up to three properties: plain text (PR_BODY), HTML
// (PR_HTML, bytes in some character set, or a string) and compressed RTF
// (PR_RTF_COMPRESSED), which may wrap an HTML body (\fromhtml1), wrap a plain-text body
// (\fromtext), or be RTF of its own ("native"). The RTF is decompressed only when an
// answer needs it, so reading the plain text of an ordinary message costs nothing more
// than reading PR_BODY.

#include "message.h"

#include <QSet>
#include <QString>

#include <optional>
#include <string>

namespace plicato::msg {

enum class RtfBody {
    None,        // no compressed RTF body
    Html,        // wraps an HTML body
    Text,        // wraps a plain-text body
    Native,      // RTF of its own
    Unreadable,  // present but cannot be decompressed or read
};

class Bodies {
public:
    // Keeps a reference to message, which must outlive this object. Nothing is decoded
    // until asked for; answers are kept once computed.
    explicit Bodies(const Message& message);

    // Which body properties the message stores (nothing is decoded to answer).
    bool storesText() const;  // PR_BODY
    bool storesHtml() const;  // PR_HTML, as bytes or as a string
    bool storesRtf() const;   // PR_RTF_COMPRESSED

    // The plain-text body: PR_BODY, else the text that the RTF body wraps (\fromtext).
    const std::optional<QString>& text() const;
    // The HTML body: PR_HTML decoded by decodeHtmlBody's rule, else the HTML that the
    // RTF body wraps (\fromhtml1).
    const std::optional<QString>& html() const;
    // A native RTF body, as RTF text (empty when the RTF body is of another kind).
    const std::optional<std::string>& nativeRtf() const;
    // The readable text of the native RTF body (empty when there is none).
    QString nativeRtfText() const;

    RtfBody rtf() const;
    bool rtfUnreadable() const { return rtf() == RtfBody::Unreadable; }
    // Why the RTF body cannot be read (empty when it can, or there is none).
    const QString& rtfError() const;

    // The message's text as one plain text: text(), else the text of html(), else the
    // text of the native RTF body, else empty. When the text would have to come from an
    // RTF body that cannot be read, the answer is empty; see rtfUnreadable().
    QString plainText() const;

    // The content ids (lower case, without angle brackets) that the HTML body refers to
    // as "cid:ID".
    const QSet<QString>& referencedContentIds() const;
    // Whether the HTML body shows this attachment by its content id (an embedded message
    // is never shown so).
    bool showsInline(const Attachment& attachment) const;

private:
    void readRtf() const;
    std::optional<QString> wrappedBody(RtfBody kind) const;

    const Message& message_;
    mutable bool rtfRead_ = false;
    mutable RtfBody rtfKind_ = RtfBody::None;
    mutable std::string rtfText_;  // the decompressed RTF
    mutable QString rtfError_;
    mutable std::optional<std::optional<QString>> text_;
    mutable std::optional<std::optional<QString>> html_;
    mutable std::optional<std::optional<std::string>> nativeRtf_;
    mutable std::optional<QSet<QString>> referenced_;
};

// The plain text of a message as the join reads it: Bodies::plainText(). Throws
// mail::MailError naming file when that text would have to come from an RTF body that
// cannot be read.
QString bodyTextOf(const Message& message, const QString& file);

// Decodes an HTML body kept as bytes. The character set is, in this order: a byte-order
// mark; the message's Internet code page (PR_INTERNET_CPID); a <meta> charset in the
// document's head; the code page of the message's 8-bit strings; UTF-8 when the bytes
// are valid UTF-8 (text beyond ASCII that happens to be valid UTF-8 is almost never
// meant as anything else); else Windows-1252.
QString decodeHtmlBody(const PropertyBag& props);

// An attachment's file name: its long file name, else its short file name, else its
// display name, trimmed; empty when it has none of them.
QString attachmentFileName(const Attachment& attachment);
// Its content id without angle brackets (empty when it has none).
QString attachmentContentId(const Attachment& attachment);
// Its MIME type as "major/minor": its own MIME tag when that is a usable leaf type, else
// the type of its file name, else application/octet-stream. Multipart and message types
// are never answered: the attachment's bytes are not MIME themselves.
QString attachmentMimeType(const Attachment& attachment);

}  // namespace plicato::msg
