#include "attachmentfiles.h"

#include "bodysource.h"

#include "mail/msg/mailerror.h"
#include "mail/msg/proptags.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace plicato::viewer {

using namespace msg;

namespace {

// Not yet the shared helpers: the base name of name without control characters and
// leading dots, or fallback.
QString safeFileName(const QString& name, const QString& fallback)
{
    QString base = name.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    QString clean;
    for (const QChar c : base)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F && c.category() != QChar::Other_Format)
            clean += c;
    clean = clean.trimmed();
    while (clean.startsWith(QLatin1Char('.')) || clean.startsWith(QLatin1Char(' ')))
        clean.remove(0, 1);
    if (clean.toUtf8().size() > 200)
        clean = clean.left(100).trimmed();
    return clean.isEmpty() ? fallback : clean;
}

// folder/fileName, or folder/"stem (2).ext", ... when that is taken.
QString uniquePathIn(const QString& folder, const QString& fileName)
{
    const QDir dir(folder);
    QString path = dir.filePath(fileName);
    const QFileInfo info(fileName);
    const QString stem = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int n = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n)
        path = dir.filePath(QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(suffix));
    return path;
}

const Attachment& attachmentAt(const Message& message, int index)
{
    if (index < 0 || std::size_t(index) >= message.attachments.size())
        throw mail::MailError("no such attachment");
    return message.attachments[std::size_t(index)];
}

}  // namespace

QString proposedFileName(const Message& message, int index)
{
    const Attachment& a = attachmentAt(message, index);
    QString name = attachmentName(a);
    if (a.embedded) {
        if (name.isEmpty())
            name = a.embedded->props.string(PR_SUBJECT).value_or(QString());
        name = safeFileName(name, QStringLiteral("Attachment %1").arg(index + 1));
        if (!name.endsWith(QLatin1String(".msg"), Qt::CaseInsensitive))
            name += QStringLiteral(".msg");
        return name;
    }
    name = safeFileName(name, QStringLiteral("Attachment %1").arg(index + 1));
    if (!name.contains(QLatin1Char('.'))) {
        const QString type = attachmentType(a);
        if (type.startsWith(QLatin1String("multipart/")) || type.startsWith(QLatin1String("message/")))
            name += QStringLiteral(".eml");
    }
    return name;
}

void saveAttachment(const Message& message, int index, const QString& path)
{
    const Attachment& a = attachmentAt(message, index);
    if (a.embedded) {
        writeMessageFile(standaloneCopy(*a.embedded, message), path);
        return;
    }
    const auto* data = a.props.binary(PR_ATTACH_DATA);
    QSaveFile file(path);
    const bool written = file.open(QIODevice::WriteOnly)
                         && (!data || data->empty()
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
        const QString path = uniquePathIn(folder, proposedFileName(message, i));
        try {
            saveAttachment(message, i, path);
            saved << path;
        } catch (const std::exception& e) {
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
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

}  // namespace plicato::viewer
