#pragma once

// One mail item of the message engine: a message read from a file, changed through the
// automation interface and written with saveAs. Text that the join builds up by
// appending (body, To, CC, subject) is kept as growing strings; what derives from it
// (the HTML body, the recipient rows, the subject prefix) is made once, when the item
// is saved.

#include "recipientdirectory.h"

#include "mail/automation/automation.h"
#include "mail/msg/message.h"
#include "mail/msg/namedprops.h"

#include <QString>

#include <memory>
#include <optional>

namespace plicato::mailserver {

class EngineItem;

class EngineAttachment : public automation::Attachment {
public:
    EngineAttachment(EngineItem& item, int index) : item_(item), index_(index) {}
    QString fileName() override;
    void saveAsFile(const QString& path) override;

private:
    EngineItem& item_;
    int index_;  // 0-based
};

class EngineAttachments : public automation::Attachments {
public:
    explicit EngineAttachments(EngineItem& item) : item_(item) {}
    int count() override;
    std::unique_ptr<automation::Attachment> item(int index) override;
    void add(const QString& path) override;

private:
    EngineItem& item_;
};

class EngineItem : public automation::MailItem {
public:
    // message: as read from sourcePath; the item semantics of a new, unsent message are
    // applied here (delivery properties and reminder-sound properties removed).
    EngineItem(msg::Message message, QString sourcePath, std::shared_ptr<RecipientDirectory> directory);

    QString body() override;
    void setBody(const QString& text) override;
    QString to() override;
    void setTo(const QString& text) override;
    QString cc() override;
    void setCc(const QString& text) override;
    QString subject() override;
    void setSubject(const QString& text) override;
    void setBodyFormat(int format) override;

    void appendBody(const QString& tail) override;
    void appendTo(const QString& tail) override;
    void appendCc(const QString& tail) override;
    void appendSubject(const QString& tail) override;

    automation::Attachments& attachments() override { return attachments_; }
    void saveAs(const QString& path) override;

    // Used by the attachment objects.
    msg::Message& message() { return message_; }
    const msg::NamedPropertyMap& namedMap() const { return *map_; }
    const QString& sourcePath() const { return sourcePath_; }
    QString attachmentFileName(int index);
    void saveAttachment(int index, const QString& path);
    void addAttachment(const QString& path);

private:
    QString storedBody() const;
    QString storedDisplayList(std::uint16_t displayId, std::uint32_t recipientType) const;
    void applyPending(msg::Message& message);
    std::vector<msg::Recipient> rowsFor(const QString& list, std::uint32_t recipientType);
    [[noreturn]] void fail(const QString& fault) const;

    msg::Message message_;
    QString sourcePath_;
    std::shared_ptr<RecipientDirectory> directory_;
    std::shared_ptr<msg::NamedPropertyMap> map_;
    EngineAttachments attachments_;

    std::optional<QString> body_;
    std::optional<QString> to_;
    std::optional<QString> cc_;
    std::optional<QString> subject_;
    int bodyFormat_ = 0;  // 0: unchanged
};

}  // namespace plicato::mailserver
