#pragma once

// The mail-automation interface that the join drives. The default server behind the
// name "Outlook.Application" is our own message engine; tests register scripted ones.
// Every operation may throw std::exception (usually plicato::mail::MailError) whose
// what() names the file and the fault; the join's error report shows that text.

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

namespace plicato::automation {

class Attachment {
public:
    virtual ~Attachment() = default;
    // The attachment's file name without any folder.
    virtual QString fileName() = 0;
    // Writes the attachment's content to path (an embedded message as a standalone .msg).
    virtual void saveAsFile(const QString& path) = 0;
};

class Attachments {
public:
    virtual ~Attachments() = default;
    virtual int count() = 0;
    // 1-based; any index outside 1..count throws.
    virtual std::unique_ptr<Attachment> item(int index) = 0;
    // Attaches the file at path as a new, last attachment.
    virtual void add(const QString& path) = 0;
};

class MailItem {
public:
    virtual ~MailItem() = default;

    virtual QString body() = 0;
    virtual void setBody(const QString& text) = 0;
    virtual QString to() = 0;
    virtual void setTo(const QString& text) = 0;
    virtual QString cc() = 0;
    virtual void setCc(const QString& text) = 0;
    virtual QString subject() = 0;
    virtual void setSubject(const QString& text) = 0;
    virtual void setBodyFormat(int format) = 0;

    // Appending is the join's way of writing "X := X + tail". Servers override these so
    // that a long run of appends costs time linear in what is appended, not quadratic.
    virtual void appendBody(const QString& tail) { setBody(body() + tail); }
    virtual void appendTo(const QString& tail) { setTo(to() + tail); }
    virtual void appendCc(const QString& tail) { setCc(cc() + tail); }
    virtual void appendSubject(const QString& tail) { setSubject(subject() + tail); }

    virtual Attachments& attachments() = 0;
    // Writes the item as a message file at path, replacing any file there.
    virtual void saveAs(const QString& path) = 0;
};

class MailApplication {
public:
    virtual ~MailApplication() = default;
    // A new, unsaved item filled from the message file at path.
    virtual std::unique_ptr<MailItem> createItemFromTemplate(const QString& path) = 0;
};

// Thrown when a server cannot be created (not registered, or failing to start).
class ServerUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Resolves programmatic identifiers ("Outlook.Application") to server factories.
class ServerRegistry {
public:
    using Factory = std::function<std::unique_ptr<MailApplication>()>;

    // The process-wide registry; the message engine registers itself as
    // "Outlook.Application" through registerDefaultServer() (mail server library).
    static ServerRegistry& instance();

    void registerFactory(const QString& progId, Factory factory);
    void unregister(const QString& progId);
    bool has(const QString& progId) const;

    // Creates the server; throws ServerUnavailable when none is registered under progId
    // or the factory fails (the factory's message is kept).
    std::unique_ptr<MailApplication> create(const QString& progId) const;

private:
    std::map<QString, Factory> factories_;
};

inline const QString kOutlookProgId = QStringLiteral("Outlook.Application");

}  // namespace plicato::automation
