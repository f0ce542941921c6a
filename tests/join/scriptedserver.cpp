/*
 * Implements the mail automation interfaces in-process for tests. install() registers a factory
 * under the Outlook ProgId, so a request for that server gets an Application. The Application
 * opens a path, from messages given to put() or else from a JSON file on disk, into an Item. The
 * Item exposes the message's text fields and attachments, records the calls made to it, and throws
 * std::runtime_error wherever a failure registered with fail() matches. Message files are JSON
 * with base64 attachment data. Shared counters track how many Applications and Items are alive.
 */
#include "scriptedserver.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <stdexcept>

namespace plicato::test {

namespace {

[[noreturn]] void raise(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

// For example, failureKey("add", "/in/a.msg", 0) gives "add|/in/a.msg|0". Index 0 also acts as the
// wildcard in shouldFail.
QString failureKey(const QString& operation, const QString& path, int index)
{
    return operation + QLatin1Char('|') + path + QLatin1Char('|') + QString::number(index);
}

class Item;

// Holds its own copy of the attachment, taken by value when item() creates it.
class ScriptedAttachmentRef : public automation::Attachment {
public:
    ScriptedAttachmentRef(ScriptedServer& server, QString owner, int index, ScriptedAttachment data)
        : server_(server), owner_(std::move(owner)), index_(index), data_(std::move(data))
    {
    }
    QString fileName() override
    {
        check(op::kFileName);
        return data_.fileName;
    }
    void saveAsFile(const QString& path) override
    {
        server_.record(QStringLiteral("saveAsFile %1 %2 %3").arg(owner_).arg(index_).arg(path));
        server_.attachmentSavePaths.append(path);
        QFile file(path);
        // A scripted failure first leaves "PARTIAL" in the target file, so tests can check that
        // half-written attachments are cleaned up.
        if (server_.shouldFail(op::kSaveAsFile, owner_, index_)) {
            // A save that breaks off half-way leaves part of the data behind.
            if (file.open(QIODevice::WriteOnly))
                file.write("PARTIAL");
            raise(QStringLiteral("Cannot save attachment %1 of %2 to %3: scripted failure.").arg(index_).arg(owner_, path));
        }
        // A short write counts as a failure, just like an open that fails.
        if (!file.open(QIODevice::WriteOnly) || file.write(data_.data) != data_.data.size())
            raise(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    }

private:
    void check(const QString& operation)
    {
        // Unlike Item::check, this records every call regardless of recordCalls.
        server_.record(QStringLiteral("%1 %2 %3").arg(operation, owner_).arg(index_));
        if (server_.shouldFail(operation, owner_, index_))
            raise(QStringLiteral("Scripted failure of %1 on attachment %2 of %3.").arg(operation).arg(index_).arg(owner_));
    }
    ScriptedServer& server_;
    QString owner_;
    int index_;
    ScriptedAttachment data_;
};

class Item : public automation::MailItem, public automation::Attachments {
public:
    Item(ScriptedServer& server, QString source, ScriptedMessage message)
        : server_(server), source_(std::move(source)), message_(std::move(message)), live_(server.liveItemsCounter())
    {
        ++*live_;
    }
    ~Item() override { --*live_; }

    QString body() override { return get(op::kBody, body_); }
    void setBody(const QString& text) override { set(op::kSetBody, body_, text, false); }
    QString to() override { return get(op::kTo, to_); }
    void setTo(const QString& text) override { set(op::kSetTo, to_, text, false); }
    QString cc() override { return get(op::kCc, cc_); }
    void setCc(const QString& text) override { set(op::kSetCc, cc_, text, false); }
    QString subject() override { return get(op::kSubject, subject_); }
    void setSubject(const QString& text) override { set(op::kSetSubject, subject_, text, false); }
    void appendBody(const QString& tail) override { set(op::kSetBody, body_, tail, true); }
    void appendTo(const QString& tail) override { set(op::kSetTo, to_, tail, true); }
    void appendCc(const QString& tail) override { set(op::kSetCc, cc_, tail, true); }
    void appendSubject(const QString& tail) override { set(op::kSetSubject, subject_, tail, true); }
    void setBodyFormat(int format) override
    {
        check(op::kBodyFormat, QString::number(format));
        message_.bodyFormat = format;
    }

    // Item is its own attachment collection, so this reference lives exactly as long as the item.
    automation::Attachments& attachments() override { return *this; }

    int count() override
    {
        check(op::kCount);
        return static_cast<int>(message_.attachments.size());
    }
    std::unique_ptr<automation::Attachment> item(int index) override
    {
        server_.record(QStringLiteral("item %1 %2").arg(source_).arg(index));
        // Checked before the bounds, so a scripted failure wins even for an index out of range.
        // fail(op, path, 0) fails every index; fail(op, path, 2) fails only the second.
        if (server_.shouldFail(op::kItem, source_, index))
            raise(QStringLiteral("Scripted failure of item %1 of %2.").arg(index).arg(source_));
        // Indexes are 1-based: with two attachments, item(1) gives attachments[0], and item(0) or
        // item(3) throws.
        if (index < 1 || index > static_cast<int>(message_.attachments.size()))
            raise(QStringLiteral("Array index out of bounds: attachment %1 of %2.").arg(index).arg(source_));
        return std::make_unique<ScriptedAttachmentRef>(server_, source_, index, message_.attachments[index - 1]);
    }
    void add(const QString& path) override
    {
        server_.record(QStringLiteral("add %1 %2").arg(source_, path));
        // Recorded before the failure check, so a failed add still appears in the log and in
        // addedPaths.
        server_.addedPaths.append(path);
        if (server_.shouldFail(op::kAdd, source_))
            raise(QStringLiteral("Scripted failure of add %1 to %2.").arg(path, source_));
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            raise(QStringLiteral("Cannot attach %1: %2").arg(path, file.errorString()));
        // Stores only the file's name and the contents read at this moment, so later changes to
        // the file do not reach the message.
        message_.attachments.push_back({QFileInfo(path).fileName(), file.readAll()});
    }

    void saveAs(const QString& path) override
    {
        check(op::kSaveAs, path);
        // Only the body's length is kept. Field::length sums the pieces without joining them,
        // which spares huge appended bodies from being built.
        if (server_.saveBodyLengthOnly) {
            server_.savedBodyLengths[path] = body_.length();
            return;
        }
        // Setters change the Fields, not message_, so each field is read back into the copy before
        // it is written.
        ScriptedMessage saved = message_;
        saved.body = body_.read();
        saved.to = to_.read();
        saved.cc = cc_.read();
        saved.subject = subject_.read();
        writeMessageFile(path, saved);
    }

private:
    void check(const QString& operation, const QString& argument = QString())
    {
        // recordCalls only gates logging; scripted failures are checked either way.
        if (server_.recordCalls)
            server_.record(argument.isEmpty() ? operation + QLatin1Char(' ') + source_
                                              : operation + QLatin1Char(' ') + source_ + QLatin1Char(' ') + argument);
        if (server_.shouldFail(operation, source_))
            raise(QStringLiteral("Scripted failure of %1 on %2.").arg(operation, source_));
    }
    // A text property whose appended pieces are kept apart until it is read, so that a
    // long run of appends copies each piece once.
    struct Field {
        QString value;
        QStringList tail;
        qsizetype length() const
        {
            qsizetype total = value.size();
            for (const QString& piece : tail)
                total += piece.size();
            return total;
        }
        QString read()
        {
            if (!tail.isEmpty()) {
                value = value + tail.join(QString());
                tail.clear();
            }
            return value;
        }
    };

    QString get(const QString& operation, Field& field)
    {
        check(operation);
        return field.read();
    }
    void set(const QString& operation, Field& field, const QString& text, bool append)
    {
        // The text is not recorded: benchmark runs append large bodies.
        check(operation);
        if (append) {
            field.tail.append(text);
        } else {
            // A plain set drops pending appends, so "x" appended and then "y" set reads "y".
            field.value = text;
            field.tail.clear();
        }
    }

    ScriptedServer& server_;
    QString source_;
    ScriptedMessage message_;
    // The Fields copy the fields of message_, which is declared above them and so is already
    // filled when these initializers run.
    Field body_{message_.body, {}};
    Field to_{message_.to, {}};
    Field cc_{message_.cc, {}};
    Field subject_{message_.subject, {}};
    std::shared_ptr<int> live_;
};

class Application : public automation::MailApplication {
public:
    explicit Application(ScriptedServer& server) : server_(server), live_(server.liveApplicationsCounter())
    {
        ++*live_;
    }
    ~Application() override { --*live_; }

    std::unique_ptr<automation::MailItem> createItemFromTemplate(const QString& path) override
    {
        if (server_.recordCalls)
            server_.record(QStringLiteral("open ") + path);
        // A failure registered for the path stops the open before any load, whether or not a
        // message exists.
        if (server_.shouldFail(op::kOpen, path))
            raise(QStringLiteral("Cannot open %1: scripted failure.").arg(path));
        ScriptedMessage message;
        if (!server_.loadMessage(path, message))
            raise(QStringLiteral("Cannot open %1: the file does not exist.").arg(path));
        return std::make_unique<Item>(server_, path, std::move(message));
    }

private:
    ScriptedServer& server_;
    std::shared_ptr<int> live_;
};

}  // namespace

ScriptedServer::ScriptedServer() = default;

ScriptedServer::~ScriptedServer()
{
    // The registered factory captures this, so it must not outlive the server.
    if (installed_)
        uninstall();
}

void ScriptedServer::install()
{
    automation::ServerRegistry::instance().registerFactory(automation::kOutlookProgId,
                                                           [this] { return createApplication(); });
    installed_ = true;
}

void ScriptedServer::uninstall()
{
    automation::ServerRegistry::instance().unregister(automation::kOutlookProgId);
    installed_ = false;
}

std::unique_ptr<automation::MailApplication> ScriptedServer::createApplication()
{
    // Recorded before the failCreate check, so refused starts also appear in the log.
    record(QStringLiteral("create"));
    if (failCreate)
        raise(QStringLiteral("the scripted server refuses to start."));
    return std::make_unique<Application>(*this);
}

void ScriptedServer::put(const QString& path, ScriptedMessage message)
{
    memory_[path] = std::move(message);
}

void ScriptedServer::fail(const QString& operation, const QString& path, int index)
{
    failures_.insert(failureKey(operation, path, index));
}

bool ScriptedServer::shouldFail(const QString& operation, const QString& path, int index) const
{
    // With no failures registered, this returns without building any key strings.
    if (failures_.empty())
        return false;
    // A failure matches either the exact index or index 0, which covers every index.
    return failures_.count(failureKey(operation, path, index)) != 0
           || failures_.count(failureKey(operation, path, 0)) != 0;
}

bool ScriptedServer::loadMessage(const QString& path, ScriptedMessage& message) const
{
    const auto it = memory_.find(path);
    // A message given to put() takes precedence over a file on disk with the same path.
    if (it != memory_.end()) {
        message = it->second;
        return true;
    }
    // A missing file returns false and the caller reports "does not exist"; an unreadable or
    // malformed file throws from readMessageFile instead.
    if (!QFileInfo(path).isFile())
        return false;
    message = readMessageFile(path);
    return true;
}

void writeMessageFile(const QString& path, const ScriptedMessage& message)
{
    QJsonObject object;
    object[QStringLiteral("body")] = message.body;
    object[QStringLiteral("to")] = message.to;
    object[QStringLiteral("cc")] = message.cc;
    object[QStringLiteral("subject")] = message.subject;
    object[QStringLiteral("bodyFormat")] = message.bodyFormat;
    QJsonArray attachments;
    for (const ScriptedAttachment& a : message.attachments) {
        QJsonObject entry;
        entry[QStringLiteral("fileName")] = a.fileName;
        entry[QStringLiteral("data")] = QString::fromLatin1(a.data.toBase64());
        attachments.append(entry);
    }
    object[QStringLiteral("attachments")] = attachments;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves any existing file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        raise(QStringLiteral("Cannot save %1: %2").arg(path, file.errorString()));
    file.write(QJsonDocument(object).toJson());
    if (!file.commit())
        raise(QStringLiteral("Cannot save %1: %2").arg(path, file.errorString()));
}

ScriptedMessage readMessageFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        raise(QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()));
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    // Text that is not valid JSON parses to a null document, which is not an object, so it is
    // reported as not a message file.
    if (!document.isObject())
        raise(QStringLiteral("Cannot open %1: not a message file.").arg(path));
    const QJsonObject object = document.object();
    ScriptedMessage message;
    // Missing keys read as empty strings and 0, and a missing attachments array gives no
    // attachments.
    message.body = object[QStringLiteral("body")].toString();
    message.to = object[QStringLiteral("to")].toString();
    message.cc = object[QStringLiteral("cc")].toString();
    message.subject = object[QStringLiteral("subject")].toString();
    message.bodyFormat = object[QStringLiteral("bodyFormat")].toInt();
    for (const QJsonValue& value : object[QStringLiteral("attachments")].toArray()) {
        const QJsonObject entry = value.toObject();
        message.attachments.push_back({entry[QStringLiteral("fileName")].toString(),
                                       QByteArray::fromBase64(entry[QStringLiteral("data")].toString().toLatin1())});
    }
    return message;
}

}  // namespace plicato::test
