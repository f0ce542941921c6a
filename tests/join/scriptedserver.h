#pragma once

// A scripted mail-automation server for tests and benchmarks. Messages live in memory
// (put()) or on disk as small JSON files (writeMessageFile()); the server records every
// call, can be told to fail any operation on any file or attachment, and writes the
// items it saves as JSON files that readMessageFile() reads back.

#include "mail/automation/automation.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace plicato::test {

struct ScriptedAttachment {
    QString fileName;
    QByteArray data;
};

struct ScriptedMessage {
    QString body;
    QString to;
    QString cc;
    QString subject;
    int bodyFormat = 1;
    std::vector<ScriptedAttachment> attachments;
};

// Operation names that fail() accepts.
namespace op {
inline const QString kOpen = QStringLiteral("open");
inline const QString kBody = QStringLiteral("body");
inline const QString kSetBody = QStringLiteral("setBody");
inline const QString kTo = QStringLiteral("to");
inline const QString kSetTo = QStringLiteral("setTo");
inline const QString kCc = QStringLiteral("cc");
inline const QString kSetCc = QStringLiteral("setCc");
inline const QString kSubject = QStringLiteral("subject");
inline const QString kSetSubject = QStringLiteral("setSubject");
inline const QString kBodyFormat = QStringLiteral("bodyFormat");
inline const QString kCount = QStringLiteral("count");
inline const QString kItem = QStringLiteral("item");
inline const QString kFileName = QStringLiteral("fileName");
inline const QString kSaveAsFile = QStringLiteral("saveAsFile");  // writes a partial file, then fails
inline const QString kAdd = QStringLiteral("add");
inline const QString kSaveAs = QStringLiteral("saveAs");
}  // namespace op

class ScriptedServer {
public:
    ScriptedServer();
    ~ScriptedServer();  // unregisters itself when installed

    // Registers this server as "Outlook.Application" in the process-wide registry.
    void install();
    void uninstall();
    // Makes creating the server fail.
    bool failCreate = false;
    // Saves nothing to disk but the body length per path in savedBodyLengths, without
    // joining the appended pieces into one text (benchmarks, which measure the join).
    bool saveBodyLengthOnly = false;
    std::map<QString, qsizetype> savedBodyLengths;

    // An in-memory message file (not on disk).
    void put(const QString& path, ScriptedMessage message);

    // Makes operation `operation` fail on the item opened from `path` (for attachment
    // operations: on its attachment `index`; 0 means any attachment). For the joined
    // item, path is the first file's path.
    void fail(const QString& operation, const QString& path, int index = 0);

    // Every call as "operation path [index] [argument]", in order (when recordCalls).
    QStringList calls;
    bool recordCalls = true;
    // Paths handed to add(), in order.
    QStringList addedPaths;
    // Paths handed to saveAsFile(), in order.
    QStringList attachmentSavePaths;

    int liveApplications() const { return *liveApplications_; }
    int liveItems() const { return *liveItems_; }

    std::unique_ptr<automation::MailApplication> createApplication();

    // Internal, used by the items.
    bool shouldFail(const QString& operation, const QString& path, int index = 0) const;
    void record(const QString& call) { calls.append(call); }
    bool loadMessage(const QString& path, ScriptedMessage& message) const;
    std::shared_ptr<int> liveItemsCounter() const { return liveItems_; }
    std::shared_ptr<int> liveApplicationsCounter() const { return liveApplications_; }

private:
    std::map<QString, ScriptedMessage> memory_;
    std::set<QString> failures_;
    std::shared_ptr<int> liveApplications_ = std::make_shared<int>(0);
    std::shared_ptr<int> liveItems_ = std::make_shared<int>(0);
    bool installed_ = false;
};

// Message files on disk in the server's JSON form.
void writeMessageFile(const QString& path, const ScriptedMessage& message);
// Throws std::runtime_error when the file is missing or not a message file.
ScriptedMessage readMessageFile(const QString& path);

}  // namespace plicato::test
