/*
 * Turns a parsed message into what the viewer shows. loadMessage reads a file into a shared
 * Message, catching every failure into a fault text. MessageView builds the Bodies model once in
 * its constructor and derives the title, header rows, notes, body document and attachment rows
 * from the message. Header rows come from MAPI properties through helpers that choose an SMTP
 * address, format names and FILETIME dates, and name the message class. textAsHtml marks links in
 * plain text, and isRunnable flags attachments that look like programs by name, MIME type or first
 * bytes.
 */
#include "messageview.h"

#include "signedcontent.h"

#include "mail/msg/mailerror.h"
#include "mail/msg/namedprops.h"
#include "mail/msg/proptags.h"

#include <QDateTime>
#include <QLocale>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

#include <exception>
#include <new>

namespace plicato::viewer {

using namespace msg;

namespace {

QString nonEmpty(const PropertyBag& props, std::uint16_t id)
{
    // Absent and blank properties both come back as an empty string, so callers only need to test
    // isEmpty.
    return props.string(id).value_or(QString()).trimmed();
}

bool isSmtpType(const QString& type)
{
    return type.compare(QLatin1String("SMTP"), Qt::CaseInsensitive) == 0;
}

// An address worth showing: the SMTP address when the object has one (an Exchange
// address is an internal path, not something to write to).
QString smtpAddressOf(const PropertyBag& props, std::uint16_t smtpId, std::uint16_t emailId, std::uint16_t typeId)
{
    QString smtp = nonEmpty(props, smtpId);
    // The order is: the dedicated SMTP property, then the email address when its type is SMTP,
    // then an email address containing "@" that has no type at all. An address of any other type
    // gives an empty result.
    if (smtp.isEmpty() && isSmtpType(nonEmpty(props, typeId)))
        smtp = nonEmpty(props, emailId);
    if (smtp.isEmpty() && nonEmpty(props, emailId).contains(QLatin1Char('@')) && nonEmpty(props, typeId).isEmpty())
        smtp = nonEmpty(props, emailId);
    return smtp;
}

QString person(QString name, const QString& address)
{
    // Outlook often keeps a display name in single quotes ("'Ann Smith'").
    if (name.size() >= 2 && name.startsWith(QLatin1Char('\'')) && name.endsWith(QLatin1Char('\'')))
        name = name.mid(1, name.size() - 2).trimmed();
    if (address.isEmpty())
        return name;
    if (name.isEmpty() || name.compare(address, Qt::CaseInsensitive) == 0)
        return address;
    return QStringLiteral("%1 <%2>").arg(name, address);
}

QString dateText(std::optional<std::uint64_t> fileTime)
{
    // An absent time and a zero time both give no date.
    if (!fileTime || *fileTime == 0)
        return QString();
    // FILETIME: 100 ns steps since 1601-01-01 UTC.
    constexpr std::int64_t kUnixEpochInFileTime = 116444736000000000LL;
    // For example, the epoch constant plus 10000000 (one second) gives 1000 ms, which is 00:00:01
    // UTC on the first day of the Unix epoch.
    const std::int64_t ms = (std::int64_t(*fileTime) - kUnixEpochInFileTime) / 10000;
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
    // Values too far out of range for QDateTime give no date.
    if (!utc.isValid())
        return QString();
    return QLocale().toString(utc.toLocalTime(), QLocale::LongFormat);
}

struct ClassName {
    const char* prefix;
    const char* name;
};

// What a message class is called, for classes other than a plain note.
QString kindOfClass(const QString& messageClass)
{
    // The first matching prefix wins, so the longer SMIME prefixes must stay before "IPM.Note". A
    // null name makes a plain note produce no Type row.
    static const ClassName names[] = {
        {"IPM.Note.SMIME.MultipartSigned", "Signed message"},
        {"IPM.Note.SMIME", "Encrypted or signed message"},
        {"IPM.Note", nullptr},
        {"IPM.Schedule.Meeting.Request", "Meeting request"},
        {"IPM.Schedule.Meeting.Canceled", "Meeting cancellation"},
        {"IPM.Schedule.Meeting.Resp", "Meeting response"},
        {"IPM.Appointment", "Appointment"},
        {"IPM.Task", "Task"},
        {"IPM.Contact", "Contact"},
        {"IPM.DistList", "Contact group"},
        {"IPM.StickyNote", "Note"},
        {"IPM.Activity", "Journal entry"},
        {"IPM.Post", "Post"},
        {"REPORT.", "Report"},
    };
    const QString c = messageClass.trimmed();
    // An empty class and the bare "IPM" give no row.
    if (c.isEmpty() || c.compare(QLatin1String("IPM"), Qt::CaseInsensitive) == 0)
        return QString();
    for (const ClassName& n : names)
        if (c.startsWith(QLatin1String(n.prefix), Qt::CaseInsensitive))
            return n.name ? QStringLiteral("%1 (%2)").arg(QLatin1String(n.name), c) : QString();
    // A class that matches no prefix is shown as its raw text.
    return c;
}

// Named properties of appointments and tasks, by property set and number.
const msg::Guid kAppointmentSet = {0x02, 0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00,
                                   0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
const msg::Guid kTaskSet = {0x03, 0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00,
                            0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// One header row read from a named property. It is shown for message classes starting with
// classPrefix and is found by its property set and lid.
struct NamedRow {
    const char* classPrefix;
    const char* label;
    const msg::Guid* set;
    std::uint32_t lid;
    bool isTime;  // PT_SYSTIME, else a string
};

// What an appointment, meeting or task holds beyond a note: its time, place or dates.
const NamedRow kNamedRows[] = {
    {"IPM.Appointment", "Starts", &kAppointmentSet, 0x820D, true},
    {"IPM.Appointment", "Ends", &kAppointmentSet, 0x820E, true},
    {"IPM.Appointment", "Location", &kAppointmentSet, 0x8208, false},
    {"IPM.Schedule.Meeting", "Starts", &kAppointmentSet, 0x820D, true},
    {"IPM.Schedule.Meeting", "Ends", &kAppointmentSet, 0x820E, true},
    {"IPM.Schedule.Meeting", "Location", &kAppointmentSet, 0x8208, false},
    {"IPM.Task", "Starts", &kTaskSet, 0x8104, true},
    {"IPM.Task", "Due", &kTaskSet, 0x8105, true},
};

void addNamedRows(std::vector<HeaderRow>& rows, const Message& message, const QString& messageClass)
{
    // The named-property map is built only once a row matches the class, and is then reused for
    // the remaining rows. When the message has no named map, the map is given nullptr.
    std::optional<NamedPropertyMap> map;
    for (const NamedRow& r : kNamedRows) {
        if (!messageClass.startsWith(QLatin1String(r.classPrefix), Qt::CaseInsensitive))
            continue;
        if (!map)
            map.emplace(message.namedMap ? &*message.namedMap : nullptr);
        PropertyName name;
        name.guid = *r.set;
        name.lid = r.lid;
        const auto id = map->idOf(name);
        // A property name the message never mapped gives no row.
        if (!id)
            continue;
        const QString value = r.isTime ? dateText(message.props.sysTime(*id)) : nonEmpty(message.props, *id);
        if (!value.isEmpty())
            rows.push_back({QString::fromLatin1(r.label), value});
    }
}

void addRecipientRow(std::vector<HeaderRow>& rows, const QString& label, const QStringList& people, const QString& display)
{
    if (people.isEmpty()) {
        // With no resolved recipients, the message's own display string for that field is used as
        // it is.
        if (!display.isEmpty())
            rows.push_back({label, display});
        return;
    }
    // Only the first kListedRecipients names are joined; the rest are counted. For example, with a
    // limit of 3 and 5 people, the value ends in "; and 2 more".
    QString value = people.mid(0, MessageView::kListedRecipients).join(QStringLiteral("; "));
    if (people.size() > MessageView::kListedRecipients)
        value += QStringLiteral("; and %1 more").arg(QLocale().toString(people.size() - MessageView::kListedRecipients));
    rows.push_back({label, value});
}

// Cuts html at limit, backing up to the start of the tag (or entity) that limit falls in.
QString firstPartOfHtml(const QString& html, qsizetype limit)
{
    qsizetype cut = limit;
    const qsizetype tag = html.lastIndexOf(QLatin1Char('<'), limit);
    // When the last '<' at or before limit has no '>' after it up to limit, the cut moves back to
    // that '<'. For example, "ab<b>cd" with limit 3 gives "ab". A '<' at position 0 never moves
    // the cut.
    if (tag > 0 && html.lastIndexOf(QLatin1Char('>'), limit) < tag)
        cut = tag;
    const qsizetype amp = html.lastIndexOf(QLatin1Char('&'), cut - 1);
    // An '&' fewer than 12 characters before the cut, whose ';' lies at or after the cut, moves
    // the cut back to it. For example, "x&amp;y" with a cut of 3 gives "x". An '&' with no ';'
    // after it leaves the cut as it is.
    if (amp >= 0 && cut - amp < 12 && html.indexOf(QLatin1Char(';'), amp) >= cut)
        cut = amp;
    return html.left(cut);
}

}  // namespace

LoadedMessage loadMessage(const QString& path)
{
    LoadedMessage loaded;
    Warnings warnings;
    try {
        requireRegularFile(path);
        loaded.message = std::make_shared<const Message>(readMessageFile(path, &warnings));
    } catch (const std::bad_alloc&) {
        loaded.fault = path + QStringLiteral(": not enough memory to read the file");
    } catch (const std::exception& e) {
        loaded.fault = QString::fromUtf8(e.what());
        // The path is prefixed unless the message already starts with it, so each fault names the
        // file exactly once.
        if (!loaded.fault.startsWith(path))
            loaded.fault = path + QStringLiteral(": ") + loaded.fault;
    }
    // Warnings are copied on both success and failure, including those gathered before a failure.
    for (const std::string& w : warnings)
        loaded.warnings << QString::fromStdString(w);
    return loaded;
}

MessageView::MessageView(std::shared_ptr<const Message> message)
    : message_(std::move(message))
    , bodies_(std::make_shared<const Bodies>(*message_))
    , body_(shownBodyOf(*bodies_))
{
    // A body that is only whitespace counts as no body.
    const bool noBody = body_.kind == ShownBody::None || body_.content.trimmed().isEmpty();
    // Inner content is looked for only for a secure message class, and a readable result replaces
    // the shown body.
    if (noBody && isSecureClass(message_->props.string(PR_MESSAGE_CLASS).value_or(QString()))) {
        if (auto inner = readableSecureContent(*message_))
            body_ = *inner;
    }
}

QString MessageView::title() const
{
    QString subject = nonEmpty(message_->props, PR_SUBJECT);
    if (subject.isEmpty())
        subject = nonEmpty(message_->props, PR_CONVERSATION_TOPIC);
    return subject.isEmpty() ? QStringLiteral("(no subject)") : subject;
}

std::vector<HeaderRow> MessageView::headerRows() const
{
    const PropertyBag& p = message_->props;
    std::vector<HeaderRow> rows;

    const QString sender = person(nonEmpty(p, PR_SENDER_NAME),
                                  smtpAddressOf(p, PR_SENDER_SMTP_ADDRESS, PR_SENDER_EMAIL_ADDRESS, PR_SENDER_ADDRTYPE));
    const QString represented = person(nonEmpty(p, PR_SENT_REPRESENTING_NAME),
                                       smtpAddressOf(p, PR_SENT_REPRESENTING_SMTP_ADDRESS,
                                                     PR_SENT_REPRESENTING_EMAIL_ADDRESS, PR_SENT_REPRESENTING_ADDRTYPE));
    // When sender and represented person differ, ignoring case, the row reads "sender on behalf of
    // represented". When they are equal, or one is missing, only the one that is present is shown.
    if (!sender.isEmpty() && !represented.isEmpty() && sender.compare(represented, Qt::CaseInsensitive) != 0)
        rows.push_back({QStringLiteral("From"), QStringLiteral("%1 on behalf of %2").arg(sender, represented)});
    else if (!sender.isEmpty() || !represented.isEmpty())
        rows.push_back({QStringLiteral("From"), sender.isEmpty() ? represented : sender});

    QStringList to, cc, bcc;
    for (const Recipient& r : message_->recipients) {
        const QString who = person(nonEmpty(r.props, PR_DISPLAY_NAME),
                                   smtpAddressOf(r.props, PR_SMTP_ADDRESS, PR_EMAIL_ADDRESS, PR_ADDRTYPE));
        // Recipients with neither a name nor a usable address are skipped.
        if (who.isEmpty())
            continue;
        // The type defaults to MAPI_TO when absent, and only its low four bits are compared. Any
        // value other than CC or BCC goes to To.
        switch (r.props.int32(PR_RECIPIENT_TYPE).value_or(MAPI_TO) & 0xF) {
        case MAPI_CC: cc << who; break;
        case MAPI_BCC: bcc << who; break;
        default: to << who; break;
        }
    }
    addRecipientRow(rows, QStringLiteral("To"), to, nonEmpty(p, PR_DISPLAY_TO));
    addRecipientRow(rows, QStringLiteral("Cc"), cc, nonEmpty(p, PR_DISPLAY_CC));
    addRecipientRow(rows, QStringLiteral("Bcc"), bcc, nonEmpty(p, PR_DISPLAY_BCC));

    // The date falls back from submit time to delivery time, then to creation time.
    QString date = dateText(p.sysTime(PR_CLIENT_SUBMIT_TIME));
    if (date.isEmpty())
        date = dateText(p.sysTime(PR_MESSAGE_DELIVERY_TIME));
    if (date.isEmpty())
        date = dateText(p.sysTime(PR_CREATION_TIME));
    if (!date.isEmpty())
        rows.push_back({QStringLiteral("Date"), date});

    // An importance of 1 shows no row; a value above 1 shows High and a value below 1 shows Low.
    if (const auto importance = p.int32(PR_IMPORTANCE); importance && *importance != 1)
        rows.push_back({QStringLiteral("Importance"), *importance > 1 ? QStringLiteral("High") : QStringLiteral("Low")});
    const QString messageClass = nonEmpty(p, PR_MESSAGE_CLASS);
    const QString kind = kindOfClass(messageClass);
    if (!kind.isEmpty())
        rows.push_back({QStringLiteral("Type"), kind});
    addNamedRows(rows, *message_, messageClass);
    return rows;
}

QStringList MessageView::notes() const
{
    QStringList notes;
    const QString messageClass = nonEmpty(message_->props, PR_MESSAGE_CLASS);
    if (isSecureClass(messageClass))
        notes << secureNote(*message_, body_.kind != ShownBody::None && !body_.content.trimmed().isEmpty());
    if (!body_.fault.isEmpty())
        notes << QStringLiteral("The rich-text body cannot be read (%1).").arg(body_.fault);
    // This also holds for kind None, whose content is empty.
    if (body_.content.trimmed().isEmpty())
        notes << QStringLiteral("This message has no body.");
    return notes;
}

BodyDocument MessageView::bodyDocument(qsizetype limit) const
{
    BodyDocument doc;
    doc.isHtml = body_.kind == ShownBody::Html;
    // limit counts UTF-16 units of the QString, and truncated is set only when the content is
    // strictly longer than limit.
    doc.truncated = body_.content.size() > limit;
    if (doc.isHtml)
        doc.html = doc.truncated ? firstPartOfHtml(body_.content, limit) : body_.content;
    else
        doc.html = textAsHtml(doc.truncated ? body_.content.left(limit) : body_.content);
    return doc;
}

std::vector<AttachmentRow> MessageView::attachments() const
{
    std::vector<AttachmentRow> rows;
    int index = 0;
    for (const Attachment& a : message_->attachments) {
        AttachmentRow row;
        // index follows the message's attachment order, the same index that proposedFileName and
        // saveAttachment take.
        row.index = index++;
        row.embedded = a.embedded != nullptr;
        row.name = attachmentFileName(a);
        if (row.embedded) {
            if (row.name.isEmpty() && a.embedded)
                row.name = nonEmpty(a.embedded->props, PR_SUBJECT);
            // For embedded messages, size, hasData, inlined and runnable are not set here.
            row.mimeType = QStringLiteral("application/vnd.ms-outlook");
        } else {
            row.mimeType = attachmentMimeType(a);
            const auto* data = a.props.binary(PR_ATTACH_DATA);
            row.size = data ? qint64(data->size()) : 0;
            row.hasData = data != nullptr;
            // Asks the Bodies model built in the constructor whether the body shows this
            // attachment inline.
            row.inlined = bodies_->showsInline(a);
            row.runnable = isRunnable(row.name, row.mimeType, a.props.binary(PR_ATTACH_DATA));
        }
        if (row.name.isEmpty())
            row.name = QStringLiteral("Attachment %1").arg(row.index + 1);
        rows.push_back(std::move(row));
    }
    return rows;
}

QString MessageView::headerHtml() const
{
    // The title and every row are HTML-escaped, since both come from message content.
    QString html = QStringLiteral("<h2>%1</h2><table>").arg(title().toHtmlEscaped());
    for (const HeaderRow& row : headerRows())
        html += QStringLiteral("<tr><td><b>%1:</b>&nbsp;</td><td>%2</td></tr>")
                    .arg(row.label.toHtmlEscaped(), row.value.toHtmlEscaped());
    return html + QStringLiteral("</table><hr/>");
}

QString textAsHtml(const QString& text)
{
    static const QRegularExpression link(
        QStringLiteral(R"((?:https?://|mailto:|www\.)[^\s<>"']+[^\s<>"'.,;:!?)\]])"),
        QRegularExpression::CaseInsensitiveOption);
    QString html = QStringLiteral("<pre style=\"white-space: pre-wrap; font-family: sans-serif\">");
    qsizetype at = 0;
    for (auto it = link.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Text between links is escaped, so only the generated anchors are markup.
        html += text.mid(at, m.capturedStart() - at).toHtmlEscaped();
        const QString target = m.captured();
        const QString href = target.startsWith(QLatin1String("www."), Qt::CaseInsensitive)
                                 ? QStringLiteral("http://") + target : target;
        html += QStringLiteral("<a href=\"%1\">%2</a>").arg(href.toHtmlEscaped(), target.toHtmlEscaped());
        at = m.capturedEnd();
    }
    html += text.mid(at).toHtmlEscaped();
    return html + QStringLiteral("</pre>");
}

bool isRunnable(const QString& fileName, const QString& mimeType, const std::vector<std::uint8_t>* data)
{
    static const QSet<QString> extensions = {
        QStringLiteral("exe"), QStringLiteral("com"), QStringLiteral("bat"), QStringLiteral("cmd"),
        QStringLiteral("scr"), QStringLiteral("pif"), QStringLiteral("msi"), QStringLiteral("msp"),
        QStringLiteral("cpl"), QStringLiteral("dll"), QStringLiteral("hta"), QStringLiteral("lnk"),
        QStringLiteral("reg"), QStringLiteral("vb"), QStringLiteral("vbs"), QStringLiteral("vbe"),
        QStringLiteral("js"), QStringLiteral("jse"), QStringLiteral("mjs"), QStringLiteral("wsf"),
        QStringLiteral("wsh"), QStringLiteral("ps1"), QStringLiteral("psm1"), QStringLiteral("msc"),
        QStringLiteral("jar"), QStringLiteral("sh"), QStringLiteral("bash"), QStringLiteral("zsh"),
        QStringLiteral("csh"), QStringLiteral("ksh"), QStringLiteral("fish"), QStringLiteral("py"),
        QStringLiteral("pyw"), QStringLiteral("pl"), QStringLiteral("rb"), QStringLiteral("php"),
        QStringLiteral("run"), QStringLiteral("bin"), QStringLiteral("elf"), QStringLiteral("so"),
        QStringLiteral("appimage"), QStringLiteral("flatpakref"), QStringLiteral("desktop"),
        QStringLiteral("deb"), QStringLiteral("rpm"), QStringLiteral("snap"), QStringLiteral("command"),
        QStringLiteral("app"), QStringLiteral("scpt"), QStringLiteral("applescript"), QStringLiteral("inf"),
        QStringLiteral("application"), QStringLiteral("gadget"), QStringLiteral("ade"), QStringLiteral("adp"),
    };
    static const char* const programTypes[] = {
        "application/x-executable", "application/x-sharedlib", "application/x-pie-executable",
        "application/x-shellscript", "application/x-desktop", "application/x-msdownload",
        "application/x-ms-dos-executable", "application/x-msi", "application/x-ms-shortcut",
        "application/javascript", "text/javascript", "application/x-perl", "text/x-python",
        "application/x-ruby", "application/x-php", "application/java-archive", "application/vnd.debian.binary-package",
        "application/x-rpm", "application/x-appimage", "application/x-csh", "application/x-executable-script",
    };
    // section(-1) is the text after the last dot. The contains test stops a dotless name such as
    // "sh" from being taken as an extension.
    const QString suffix = fileName.section(QLatin1Char('.'), -1).toLower();
    if (fileName.contains(QLatin1Char('.')) && extensions.contains(suffix.trimmed()))
        return true;
    QMimeDatabase db;
    // Both the declared MIME type and the type guessed from the file extension are checked, and
    // inherits also matches subtypes of the listed program types.
    for (const QMimeType& type : {db.mimeTypeForName(mimeType), db.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension)}) {
        if (!type.isValid())
            continue;
        for (const char* program : programTypes)
            if (type.inherits(QLatin1String(program)))
                return true;
    }
    if (data && data->size() >= 2) {
        const auto* b = data->data();
        // As a last resort the content is checked: "#!" starts a script, "MZ" starts a DOS or
        // Windows executable, and 0x7F "ELF" starts an ELF binary.
        if ((b[0] == '#' && b[1] == '!') || (b[0] == 'M' && b[1] == 'Z'))
            return true;
        if (data->size() >= 4 && b[0] == 0x7F && b[1] == 'E' && b[2] == 'L' && b[3] == 'F')
            return true;
    }
    return false;
}

}  // namespace plicato::viewer
