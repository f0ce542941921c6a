/*
 * Implements the automation mail item over a parsed Message. Reads of body, To, CC and subject
 * fall back to the stored properties until a setter or append leaves a pending string, and the
 * first append starts from the stored value. saveAs runs applyPending, which writes these strings
 * into the message and rebuilds what depends on them (body formats, recipient rows and row ids,
 * the attachment flag, the named-property map), then writes the file. Attachment objects hold a
 * reference to the item and a 0-based index and call back into it.
 */
#include "engineitem.h"

#include "attachmentfiles.h"

#include "mail/msg/bodies.h"
#include "mail/msg/compose.h"
#include "mail/msg/proptags.h"
#include "mail/text/texttohtml.h"

#include <QFileInfo>
#include <QHash>


namespace plicato::mailserver {

using namespace plicato::msg;

namespace {

std::string str(const QString& s)
{
    return s.toStdString();
}

// Splits a display list at ";" into trimmed, non-empty names.
QStringList namesOf(const QString& list)
{
    QStringList out;
    for (const QString& part : list.split(QLatin1Char(';'))) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            out.push_back(name);
    }
    return out;
}

std::uint32_t recipientKind(const Recipient& r)
{
    // Only the low 28 bits are compared, so for example 0x10000001 counts as type 1; a row without
    // a type gives 0.
    return std::uint32_t(r.props.int32(PR_RECIPIENT_TYPE).value_or(0)) & 0x0FFFFFFF;
}

}  // namespace

// ------------------------------------------------------------------ item ----

EngineItem::EngineItem(Message message, QString sourcePath, std::shared_ptr<RecipientDirectory> directory)
    : message_(std::move(message)),
      sourcePath_(std::move(sourcePath)),
      directory_(std::move(directory)),
      attachments_(*this)
{
    // map_ wraps the message's stored named-property map, or none when it had none; the directory
    // keeps a shared reference to it for the rows learned below.
    map_ = std::make_shared<NamedPropertyMap>(message_.namedMap ? &*message_.namedMap : nullptr);
    PropertyBag& p = message_.props;
    // A new item: nothing of one past delivery is carried over.
    p.eraseId(PR_TRANSPORT_MESSAGE_HEADERS);
    p.eraseId(PR_INTERNET_MESSAGE_ID);
    dropReminderSoundProperties(message_, *map_);
    const std::uint32_t flags = std::uint32_t(p.int32(PR_MESSAGE_FLAGS).value_or(0));
    // Other flag bits are kept as read; only these five are forced.
    p.setInt32(PR_MESSAGE_FLAGS, std::int32_t((flags | MSGFLAG_UNSENT | MSGFLAG_READ)
                                              & ~(MSGFLAG_UNMODIFIED | MSGFLAG_SUBMIT | MSGFLAG_RESEND)));
    if (directory_)
        directory_->learn(message_, map_);
}

void EngineItem::fail(const QString& fault) const
{
    throw mail::MailError(str(sourcePath_) + ": " + str(fault));
}

QString EngineItem::storedBody() const
{
    return bodyTextOf(message_, sourcePath_);
}

QString EngineItem::storedDisplayList(std::uint16_t displayId, std::uint32_t recipientType) const
{
    // A stored display string wins; otherwise names are rebuilt from rows of this type, display
    // name first, then e-mail address, else an empty name, joined as "Ann; Bob".
    if (auto list = message_.props.string(displayId))
        return *list;
    QStringList names;
    for (const auto& r : message_.recipients)
        if (recipientKind(r) == recipientType)
            names.push_back(r.props.string(PR_DISPLAY_NAME)
                                .value_or(r.props.string(PR_EMAIL_ADDRESS).value_or(QString())));
    return names.join(QStringLiteral("; "));
}

QString EngineItem::body()
{
    // Until a set or append, every read derives the text from the stored bodies again.
    return body_ ? *body_ : storedBody();
}

void EngineItem::setBody(const QString& text)
{
    body_ = text;
}

void EngineItem::appendBody(const QString& tail)
{
    // The first append copies the stored text so later appends extend it; setBody afterwards
    // replaces the whole.
    if (!body_)
        body_ = storedBody();
    body_->append(tail);
}

QString EngineItem::to()
{
    return to_ ? *to_ : storedDisplayList(PR_DISPLAY_TO, MAPI_TO);
}

void EngineItem::setTo(const QString& text)
{
    to_ = text;
}

void EngineItem::appendTo(const QString& tail)
{
    if (!to_)
        to_ = storedDisplayList(PR_DISPLAY_TO, MAPI_TO);
    to_->append(tail);
}

QString EngineItem::cc()
{
    return cc_ ? *cc_ : storedDisplayList(PR_DISPLAY_CC, MAPI_CC);
}

void EngineItem::setCc(const QString& text)
{
    cc_ = text;
}

void EngineItem::appendCc(const QString& tail)
{
    if (!cc_)
        cc_ = storedDisplayList(PR_DISPLAY_CC, MAPI_CC);
    cc_->append(tail);
}

QString EngineItem::subject()
{
    if (subject_)
        return *subject_;
    if (auto s = message_.props.string(PR_SUBJECT))
        return *s;
    // Without PR_SUBJECT the prefix and normalized subject are joined, e.g. "RE: " and "plan" give
    // "RE: plan".
    return message_.props.string(PR_SUBJECT_PREFIX).value_or(QString())
           + message_.props.string(PR_NORMALIZED_SUBJECT).value_or(QString());
}

void EngineItem::setSubject(const QString& text)
{
    subject_ = text;
}

void EngineItem::appendSubject(const QString& tail)
{
    // subject_ is still empty here, so subject() yields the stored subject.
    if (!subject_)
        subject_ = subject();
    subject_->append(tail);
}

void EngineItem::setBodyFormat(int format)
{
    // 0 means unchanged and cannot be set back through this call.
    if (format < 1 || format > 3)
        fail(QStringLiteral("body format %1 is not one of 1 (plain text), 2 (HTML), 3 (rich text)").arg(format));
    bodyFormat_ = format;
}

std::vector<Recipient> EngineItem::rowsFor(const QString& list, std::uint32_t recipientType)
{
    std::vector<Recipient> rows;
    // The second "Ann" in one list asks the directory for occurrence 1, its second known Ann.
    QHash<QString, int> seen;  // how often each name came before in this list
    for (const QString& name : namesOf(list)) {
        Recipient r;
        const int occurrence = seen[RecipientDirectory::normalized(name)]++;
        const RecipientDirectory::Person* known = directory_ ? directory_->find(name, occurrence) : nullptr;
        if (known) {
            // A known person's whole row is copied; its named property ids are translated when it
            // was learned under another item's map.
            r = known->recipient;
            if (known->map && known->map.get() != map_.get())
                remapNamedProperties(r.props, *known->map, *map_);
        } else {
            r.props.setString(PR_DISPLAY_NAME, name);
            r.props.setInt32(PR_OBJECT_TYPE, MAPI_MAILUSER);
            r.props.setInt32(PR_DISPLAY_TYPE, 0);
        }
        // Set last, so a person learned from a CC row can be placed in To.
        r.props.setInt32(PR_RECIPIENT_TYPE, std::int32_t(recipientType));
        rows.push_back(std::move(r));
    }
    return rows;
}

void EngineItem::applyPending(Message& m)
{
    PropertyBag& p = m.props;
    if (subject_)
        setSubjectOf(p, *subject_);
    if (body_) {
        // The old RTF and HTML bodies would show older text, so they go and plain text becomes the
        // native body.
        p.setString(PR_BODY, *body_);
        // Bodies that would now disagree with the text.
        p.eraseId(PR_RTF_COMPRESSED);
        p.eraseId(PR_RTF_IN_SYNC);
        p.eraseId(PR_HTML);
        p.setInt32(PR_NATIVE_BODY_INFO, NATIVE_BODY_PLAINTEXT);
    }
    if (bodyFormat_ == 2) {
        // An HTML item: readers that show HTML first must show the same text.
        const Bodies bodies(m);
        const bool hasHtml = bodies.storesHtml();
        // RTF that carries HTML counts as an HTML body, so no HTML is generated.
        const bool rtfHoldsHtml = !hasHtml && bodies.rtf() == RtfBody::Html;
        if (!hasHtml && !rtfHoldsHtml) {
            // A bodyTextOf error here is not caught, so it fails the save, unlike the catch below.
            const QString text = body_ ? *body_ : bodyTextOf(m, sourcePath_);
            const QByteArray html = text::textToHtml(text).toUtf8();
            p.eraseId(PR_HTML);
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(html.constData());
            p.setBinary(PR_HTML, std::vector<std::uint8_t>(bytes, bytes + html.size()));
            // 65001 is the UTF-8 code page, matching toUtf8 above.
            p.setInt32(PR_INTERNET_CPID, 65001);
        }
        // HTML when HTML was stored or just generated; RTF only when the RTF carries the HTML.
        p.setInt32(PR_NATIVE_BODY_INFO, hasHtml || !rtfHoldsHtml ? NATIVE_BODY_HTML : NATIVE_BODY_RTF);
        p.setInt32(PR_MSG_EDITOR_FORMAT, EDITOR_FORMAT_HTML);
    } else if (bodyFormat_ == 1) {
        // A plain-text item keeps only PR_BODY among the bodies.
        p.eraseId(PR_HTML);
        p.eraseId(PR_RTF_COMPRESSED);
        p.eraseId(PR_RTF_IN_SYNC);
        if (!p.hasString(PR_BODY))
            p.setString(PR_BODY, bodyTextOf(m, sourcePath_));
        p.setInt32(PR_NATIVE_BODY_INFO, NATIVE_BODY_PLAINTEXT);
        p.setInt32(PR_MSG_EDITOR_FORMAT, EDITOR_FORMAT_PLAINTEXT);
    }
    if (!p.hasString(PR_BODY)) {
        // Every saved item carries its plain text (readers that show only the plain-text
        // body, and search, would find none otherwise): the text of its HTML or RTF
        // body, or an empty text when it has no body. An RTF body that cannot be read
        // leaves the item as it is rather than failing the save.
        try {
            p.setString(PR_BODY, bodyTextOf(m, sourcePath_));
        } catch (const mail::MailError&) {
        }
    }
    if (to_)
        p.setString(PR_DISPLAY_TO, *to_);
    if (cc_)
        p.setString(PR_DISPLAY_CC, *cc_);
    // Only the rewritten lists are rebuilt; rows of other types, and an unchanged To or CC, are
    // kept as they were.
    if (to_ || cc_) {
        std::vector<Recipient> rows;
        std::vector<Recipient> toRows, ccRows, others;
        for (auto& r : m.recipients) {
            const std::uint32_t kind = recipientKind(r);
            if (kind == MAPI_TO)
                toRows.push_back(std::move(r));
            else if (kind == MAPI_CC)
                ccRows.push_back(std::move(r));
            else
                others.push_back(std::move(r));
        }
        if (to_)
            toRows = rowsFor(*to_, MAPI_TO);
        if (cc_)
            ccRows = rowsFor(*cc_, MAPI_CC);
        // Final order is To, CC, others; PR_ROWID is renumbered from 0 to follow it.
        for (auto* part : {&toRows, &ccRows, &others})
            for (auto& r : *part)
                rows.push_back(std::move(r));
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i].props.setInt32(PR_ROWID, std::int32_t(i));
        m.recipients = std::move(rows);
    }
    const std::uint32_t flags = std::uint32_t(p.int32(PR_MESSAGE_FLAGS).value_or(0));
    // The flag follows the current attachment list, so additions are reflected at each save.
    p.setInt32(PR_MESSAGE_FLAGS, std::int32_t(m.attachments.empty() ? flags & ~MSGFLAG_HASATTACH
                                                                    : flags | MSGFLAG_HASATTACH));
    // An untouched map leaves the message's stored map as it was.
    if (map_->modified())
        m.namedMap = map_->storage();
}

void EngineItem::saveAs(const QString& path)
{
    // The pending text is applied to the item itself (the derived parts are rebuilt
    // from the same text at every save, so saving twice gives the same file).
    applyPending(message_);
    // Only write errors get the "Cannot save the message" prefix; errors from applyPending pass
    // through as they are.
    try {
        writeMessageFileWithoutCopying(message_, path);
    } catch (const mail::MailError& e) {
        throw mail::MailError(std::string("Cannot save the message: ") + e.what());
    }
}

// ------------------------------------------------------------ attachments ----

QString EngineItem::attachmentFileName(int index)
{
    const Attachment& a = message_.attachments.at(std::size_t(index));
    QString name;
    if (a.embedded) {
        // A subject may hold "/" ("Re: plan 1/2"); it is part of the name, not a folder.
        QString subject = a.embedded->props.string(PR_SUBJECT).value_or(QString());
        subject.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
        // Returns before the folder stripping below; an empty subject gives ".msg".
        return subject + QStringLiteral(".msg");
    } else {
        // First non-empty of long file name, short file name and display name; all empty gives an
        // empty name.
        for (std::uint16_t id : {PR_ATTACH_LONG_FILENAME, PR_ATTACH_FILENAME, PR_DISPLAY_NAME}) {
            name = a.props.string(id).value_or(QString());
            if (!name.isEmpty())
                break;
        }
    }
    // Only the name: any folder part a sender put in is dropped.
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    // For example "a\b/c.txt" gives "c.txt".
    return cut >= 0 ? name.mid(cut + 1) : name;
}

void EngineItem::saveAttachment(int index, const QString& path)
{
    const Attachment& a = message_.attachments.at(std::size_t(index));
    if (a.embedded) {
        Message standalone = standaloneCopy(*a.embedded, message_);
        // Embedded messages added here have their named properties in this item's map, so a
        // modified map is stored with the copy.
        if (map_->modified())
            standalone.namedMap = map_->storage();
        writeExactly(path, writeMessageBuffer(standalone));
        return;
    }
    if (const auto* data = a.props.binary(PR_ATTACH_DATA)) {
        writeExactly(path, *data);
        return;
    }
    // Shown 1-based, matching Attachments::item.
    fail(QStringLiteral("attachment %1 holds no data that can be saved as a file").arg(index + 1));
}

void EngineItem::addAttachment(const QString& path)
{
    // A read failure throws before the item changes.
    std::vector<std::uint8_t> data = readWholeFile(path);
    const QString longName = QFileInfo(path).fileName();
    if (longName.endsWith(QLatin1String(".msg"), Qt::CaseInsensitive)) {
        // A message file becomes an embedded message, its named properties moved into
        // this item's map. A file that is not a message stays an ordinary attachment.
        std::optional<Message> embedded;
        try {
            embedded = readMessageStorage(
                cfb::readBuffer(std::span<const std::uint8_t>(data.data(), data.size()), str(path)), path);
        } catch (const std::exception&) {
            embedded.reset();
        }
        if (embedded) {
            const NamedPropertyMap from(embedded->namedMap ? &*embedded->namedMap : nullptr);
            // Moving the ids into map_ can modify it, so the next save stores the map.
            remapNamedProperties(*embedded, from, *map_);
            const QString subject = embedded->props.string(PR_SUBJECT).value_or(QString());
            Attachment a = embeddedAttachment(std::move(*embedded),
                                              subject.isEmpty() ? QFileInfo(path).completeBaseName() : subject);
            // Clamped so sizes past the int32 range stay positive.
            a.props.setInt32(PR_ATTACH_SIZE, std::int32_t(std::min<std::size_t>(data.size(), 0x7FFFFFFF)));
            appendAttachment(message_, std::move(a));
            return;
        }
    }
    appendAttachment(message_, fileAttachment(longName, std::move(data)));
}

int EngineAttachments::count()
{
    return int(item_.message().attachments.size());
}

std::unique_ptr<automation::Attachment> EngineAttachments::item(int index)
{
    // Indices are 1-based: 0 and count() + 1 are both rejected, and the message names the current
    // count.
    if (index < 1 || index > count())
        throw mail::MailError(str(item_.sourcePath()) + ": there is no attachment " + std::to_string(index)
                              + " (the item has " + std::to_string(count()) + ")");
    return std::make_unique<EngineAttachment>(item_, index - 1);
}

void EngineAttachments::add(const QString& path)
{
    item_.addAttachment(path);
}

QString EngineAttachment::fileName()
{
    // The stored index is checked against the current list on each call.
    if (index_ >= int(item_.message().attachments.size()))
        throw mail::MailError(str(item_.sourcePath()) + ": the attachment no longer exists");
    return item_.attachmentFileName(index_);
}

void EngineAttachment::saveAsFile(const QString& path)
{
    if (index_ >= int(item_.message().attachments.size()))
        throw mail::MailError(str(item_.sourcePath()) + ": the attachment no longer exists");
    item_.saveAttachment(index_, path);
}

}  // namespace plicato::mailserver
