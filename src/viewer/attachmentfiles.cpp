/*
 * Writes attachments to disk. proposedFileName derives a safe name for an attachment.
 * saveAttachment writes either the embedded message as a message file of its own or the raw
 * attachment bytes through QSaveFile. saveAllAttachments and TemporaryCopies each choose a target
 * path and then call saveAttachment. Every entry point checks the index through attachmentAt,
 * which throws MailError when it is out of range; saveAllAttachments catches such errors per
 * attachment and collects their messages.
 */
#include "attachmentfiles.h"

#include "mail/msg/bodies.h"
#include "mail/msg/mailerror.h"
#include "mail/msg/proptags.h"
#include "util/safename.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace plicato::viewer {

using namespace msg;

namespace {

const Attachment& attachmentAt(const Message& message, int index)
{
    // The negative check comes first, so the cast to std::size_t only ever sees a non-negative
    // value.
    if (index < 0 || std::size_t(index) >= message.attachments.size())
        throw mail::MailError("no such attachment");
    return message.attachments[std::size_t(index)];
}

}  // namespace

QString proposedFileName(const Message& message, int index)
{
    const Attachment& a = attachmentAt(message, index);
    QString name = attachmentFileName(a);
    if (a.embedded) {
        if (name.isEmpty())
            name = a.embedded->props.string(PR_SUBJECT).value_or(QString());
        name = util::safeFileName(name, QStringLiteral("Attachment %1").arg(index + 1));
        // The test ignores case, so "Report.MSG" does not get a second extension.
        if (!name.endsWith(QLatin1String(".msg"), Qt::CaseInsensitive))
            name += QStringLiteral(".msg");
        return name;
    }
    name = util::safeFileName(name, QStringLiteral("Attachment %1").arg(index + 1));
    // A name with no dot at all gets ".eml" only when its MIME tag starts with multipart/ or
    // message/; other types keep the name as it is.
    if (!name.contains(QLatin1Char('.'))) {
        const QString type = a.props.string(PR_ATTACH_MIME_TAG).value_or(QString()).trimmed().toLower();
        if (type.startsWith(QLatin1String("multipart/")) || type.startsWith(QLatin1String("message/")))
            name += QStringLiteral(".eml");
    }
    return name;
}

void saveAttachment(const Message& message, int index, const QString& path)
{
    const Attachment& a = attachmentAt(message, index);
    if (a.embedded) {
        // An embedded message is rebuilt as a standalone message from the parent and written by
        // writeMessageFile, not copied as raw bytes.
        writeMessageFile(standaloneCopy(*a.embedded, message), path);
        return;
    }
    const auto* data = a.props.binary(PR_ATTACH_DATA);
    if (!data)
        throw mail::MailError((proposedFileName(message, index)
                               + QStringLiteral(": the message holds no data for this attachment (a link to a file "
                                                "elsewhere, or an embedded object)"))
                                  .toStdString());
    QSaveFile file(path);
    // An empty attachment skips the write but is still committed, giving an empty file. QSaveFile
    // replaces the target only on commit, so a failed write leaves any existing file at path
    // unchanged.
    const bool written = file.open(QIODevice::WriteOnly)
                         && (data->empty()
                             || file.write(reinterpret_cast<const char*>(data->data()), qint64(data->size()))
                                    == qint64(data->size()))
                         && file.commit();
    if (!written)
        throw mail::MailError((path + QStringLiteral(": cannot be written (%1)").arg(file.errorString())).toStdString());
}

QStringList saveAllAttachments(const Message& message, const QString& folder, QStringList* faults)
{
    QStringList saved;
    for (int i = 0; i < int(message.attachments.size()); ++i) {
        // The name is taken by creating the file exclusively, so that another program
        // that takes it in between is not overwritten; the saving then replaces it.
        QString path;
        // Up to 100 tries are made. uniquePathIn only checks that the name is free, so the NewOnly
        // open fails if another program took the name in between, and the next try picks a fresh
        // name.
        for (int tries = 0; tries < 100 && path.isEmpty(); ++tries) {
            path = util::uniquePathIn(folder, proposedFileName(message, i));
            QFile reserve(path);
            if (!reserve.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                path.clear();
        }
        if (path.isEmpty()) {
            // After 100 failed reservations the attachment is skipped, and the fault names the
            // folder, not the file.
            if (faults)
                *faults << QStringLiteral("%1: cannot be written").arg(folder);
            continue;
        }
        try {
            saveAttachment(message, i, path);
            saved << path;
        } catch (const std::exception& e) {
            // Removes the empty reserved file so that a failed attachment leaves nothing behind.
            QFile::remove(path);
            if (faults)
                *faults << QString::fromUtf8(e.what());
        }
    }
    return saved;
}

TemporaryCopies::TemporaryCopies() = default;

QString TemporaryCopies::copyOf(const Message& message, int index)
{
    if (!dir_.isValid())
        throw mail::MailError("no private temporary folder can be made");
    // One folder per copy keeps the attachment's own name without clashes.
    const QString folder = dir_.filePath(QString::number(++made_));
    if (!QDir().mkpath(folder))
        throw mail::MailError((folder + QStringLiteral(": cannot be made")).toStdString());
    const QString path = QDir(folder).filePath(proposedFileName(message, index));
    saveAttachment(message, index, path);
    // Leaves the copy readable and writable by its owner only.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

}  // namespace plicato::viewer
