#include "commands.h"
#include "filenames.h"
#include "newfiles.h"

#include "mail/eml/internetmessage.h"
#include "mail/io/sink.h"
#include "mail/msg/bodies.h"
#include "mail/msg/mailerror.h"
#include "mail/msg/message.h"
#include "mail/msg/proptags.h"
#include "util/safename.h"

#include <QMimeDatabase>

#include <cstdio>

namespace plicato::cli {

namespace {

// name without the extension given (".msg", ".eml"), compared without regard to case.
QString withoutExtension(QString name, const QString& extension)
{
    if (name.endsWith(extension, Qt::CaseInsensitive))
        name.chop(extension.size());
    return name;
}

// The safe file name of attachment number (from 1) of message: its own name; an
// embedded message's subject when it has none, with the extension of the format it is
// saved in; "attachment N" with the extension of its MIME type as the last resort.
QString fileNameFor(const msg::Attachment& attachment, int number, const QString& embeddedExtension)
{
    QString name = msg::attachmentFileName(attachment);
    if (attachment.embedded) {
        if (name.isEmpty())
            name = attachment.embedded->props.string(msg::PR_SUBJECT).value_or(QString()).trimmed();
        name = withoutExtension(withoutExtension(name, QStringLiteral(".msg")), QStringLiteral(".eml"));
        return safeNameWithExtension(name, embeddedExtension, QStringLiteral("message %1").arg(number));
    }
    QString fallback = QStringLiteral("attachment %1").arg(number);
    const QString suffix = QMimeDatabase().mimeTypeForName(msg::attachmentMimeType(attachment)).preferredSuffix();
    if (!suffix.isEmpty())
        fallback += QLatin1Char('.') + suffix;
    return util::safeFileName(name, fallback);
}

void writeBytes(int fd, const std::vector<std::uint8_t>& bytes)
{
    io::FdSink sink(fd, 64 * 1024);
    sink.writeLasting(bytes);
    sink.flush();
}

}  // namespace

// plicato-msg extract [--eml] [--inline] FILE [OUTPUT_FOLDER]: every attachment of the
// message saved in OUTPUT_FOLDER under its own name made safe (a numbered name where
// that is taken), an embedded message as a .msg file of its own (.eml with --eml).
// Pictures that the HTML shows and hidden attachments only with --inline. The paths
// written on stdout; one line on stderr for each attachment not saved.
int runExtract(const CommandLine& line)
{
    if (line.operands.isEmpty() || line.operands.size() > 2)
        return usageError(line.command, line.operands.isEmpty()
                                            ? QStringLiteral("missing FILE")
                                            : QStringLiteral("expected FILE and at most one OUTPUT_FOLDER"));
    const QString file = line.operands.front();
    QString folderText = line.operands.size() == 2 ? line.operands[1] : QStringLiteral(".");
    if (folderText.isEmpty())
        return usageError(line.command, QStringLiteral("the OUTPUT_FOLDER is empty"));
    const QString folder = openablePath(folderText);
    if (!requireFolder(folderText, folder))
        return 1;
    const bool asEml = line.has(QStringLiteral("--eml"));
    const bool everything = line.has(QStringLiteral("--inline"));

    msg::Message message;
    try {
        const QString path = openablePath(file);
        msg::requireRegularFile(path);
        message = msg::readMessageFile(path);
    } catch (const std::exception& e) {
        return reportFileFailure(file, e);
    }

    const msg::Bodies bodies(message);
    int failures = 0;
    for (std::size_t i = 0; i < message.attachments.size(); ++i) {
        const msg::Attachment& attachment = message.attachments[i];
        const int number = int(i) + 1;
        if (!everything
            && (attachment.props.boolean(msg::PR_ATTACHMENT_HIDDEN).value_or(false) || bodies.showsInline(attachment)))
            continue;
        const QString name = fileNameFor(attachment, number, asEml ? QStringLiteral(".eml") : QStringLiteral(".msg"));
        const std::vector<std::uint8_t>* data = attachment.props.binary(msg::PR_ATTACH_DATA);
        try {
            QString written;
            if (attachment.embedded) {
                const msg::Message copy = msg::standaloneCopy(*attachment.embedded, message);
                written = saveNewFile(folder, name, [&](mailbox::NewFile& out) {
                    if (asEml)
                        eml::writeInternetMessage(copy, out.fd());
                    else
                        msg::writeMessageFile(copy, out.temporaryPath());  // replaces the empty file
                });
            } else if (data) {
                written = saveNewFile(folder, name, [&](mailbox::NewFile& out) { writeBytes(out.fd(), *data); });
            } else {
                printError(file + QStringLiteral(": attachment %1 (%2): not saved: it holds no file data").arg(number).arg(name));
                ++failures;
                continue;
            }
            printLine(stdout, written);
        } catch (const std::exception& e) {
            printError(file + QStringLiteral(": attachment %1 (%2): not saved: ").arg(number).arg(name)
                       + displayText(QString::fromUtf8(e.what())));
            ++failures;
        }
    }
    const bool flushed = std::fflush(stdout) == 0;
    return failures == 0 && flushed ? 0 : 1;
}

}  // namespace plicato::cli
