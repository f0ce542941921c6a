#pragma once

// What the viewer window shows of one message, worked out without a window: the title,
// the header rows, notes about the message (signed, encrypted, a body that cannot be
// read), the body as a document text, and one row per attachment.

#include "bodysource.h"

#include "mail/msg/message.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace plicato::viewer {

struct HeaderRow {
    QString label;  // "From", "To", "Cc", "Bcc", "Date", "Type"
    QString value;
};

struct AttachmentRow {
    int index = 0;        // in message.attachments
    QString name;         // as the message gives it, or a made-up one ("Attachment 2")
    QString mimeType;     // "major/minor"
    qint64 size = 0;      // bytes of the data (of the file an embedded message makes: unknown, 0)
    bool embedded = false;
    bool inlined = false;   // the HTML body shows it
    bool runnable = false;  // a program or script: offered for saving only
    bool hasData = true;    // false for a link to a file elsewhere or an OLE object
};

// A message file read for showing. On failure message is null and fault names the file
// and what is wrong with it.
struct LoadedMessage {
    std::shared_ptr<const msg::Message> message;
    QString fault;
    QStringList warnings;  // faults that did not stop the reading
};
LoadedMessage loadMessage(const QString& path);

// The body as the document shows it: HTML as it is, text as escaped HTML with its web
// and mail addresses as links. Bodies longer than limit characters are cut at limit
// (at a tag's start for HTML); truncated tells.
struct BodyDocument {
    QString html;
    bool truncated = false;
    bool isHtml = false;
};

class MessageView {
public:
    // The longest body shown before "Show the whole message" is asked for.
    static constexpr qsizetype kFirstPartChars = 100'000;
    // Recipients listed by name in a header row; more are counted.
    static constexpr int kListedRecipients = 100;

    explicit MessageView(std::shared_ptr<const msg::Message> message);

    const msg::Message& message() const { return *message_; }
    std::shared_ptr<const msg::Message> shared() const { return message_; }

    QString title() const;  // the subject, or "(no subject)"
    std::vector<HeaderRow> headerRows() const;
    QStringList notes() const;
    const ShownBody& body() const { return body_; }
    BodyDocument bodyDocument(qsizetype limit = kFirstPartChars) const;
    std::vector<AttachmentRow> attachments() const;

    // The header as HTML (for printing): title and rows, escaped.
    QString headerHtml() const;

private:
    std::shared_ptr<const msg::Message> message_;
    std::shared_ptr<const msg::Bodies> bodies_;  // reads message_
    ShownBody body_;
};

// Text as HTML that keeps its line breaks and spaces, with http, https, www. and mailto
// addresses as links.
QString textAsHtml(const QString& text);

// A file name or MIME type that the desktop would run rather than show, or data that
// starts as a program does.
bool isRunnable(const QString& fileName, const QString& mimeType, const std::vector<std::uint8_t>* data);

}  // namespace plicato::viewer
