/*
 * Builds new Unicode notes, their recipient rows and their attachments in memory. Each part gets
 * the properties that readers of a message look at: the subject split into a prefix and a
 * normalized part, UTF-8 code pages, display lists built from the same people as the recipient
 * rows, and short and long file names. composeMessage relies on setSubjectOf and makeRecipient,
 * and fileAttachment relies on shortFileNameOf. Adding attachments through appendAttachment keeps
 * PR_ATTACH_NUM and the has-attachment flag in step with the attachment list.
 */
#include "compose.h"

#include "mimetypes.h"
#include "namedprops.h"
#include "proptags.h"

#include <QFileInfo>
#include <QMimeDatabase>

namespace plicato::msg {

// Only the first colon counts. "RE: Hi" has its colon at 2, a blank at 3 and letters before it, so
// it gives "RE: ". "Re:Hi" has no blank, "Note 5: x" has its colon at 6 and ": x" has it at 0, so
// each of them gives "".
QString subjectPrefixOf(const QString& subject)
{
    // A prefix is one to three letters, a colon and a blank ("RE: ", "FW: ", "AW: ").
    const qsizetype colon = subject.indexOf(QLatin1Char(':'));
    // The size test guards the read of subject[colon + 1] when the subject ends at the colon, as
    // "RE:" does.
    if (colon < 1 || colon > 3 || subject.size() < colon + 2 || subject[colon + 1] != QLatin1Char(' '))
        return QString();
    for (qsizetype i = 0; i < colon; ++i)
        if (!subject[i].isLetter())
            return QString();
    return subject.left(colon + 2);
}

// PR_SUBJECT always equals the prefix followed by the normalized subject. With no prefix,
// PR_SUBJECT_PREFIX is still written, as an empty string.
void setSubjectOf(PropertyBag& props, const QString& subject)
{
    const QString prefix = subjectPrefixOf(subject);
    props.setString(PR_SUBJECT, subject);
    props.setString(PR_SUBJECT_PREFIX, prefix);
    props.setString(PR_NORMALIZED_SUBJECT, subject.mid(prefix.size()));
}

// "Quarterly report.xlsx" gives base "Quarterly report" and extension "xlsx". Cleaning turns these
// into "Quarterlyreport" and "xls". Neither matches the original, so the name becomes "Quarte" +
// "~1" + ".xls". The suffix is always "~1".
QString shortFileNameOf(const QString& longName)
{
    const QFileInfo info(longName);
    QString base = info.completeBaseName();
    QString ext = info.suffix();
    // For ".profile", QFileInfo gives an empty base and the suffix "profile". The suffix becomes
    // the base, so the result is "profile".
    if (base.isEmpty() && !ext.isEmpty()) {  // ".profile"
        base = ext;
        ext.clear();
    }
    auto clean = [](const QString& s) {
        QString out;
        for (QChar c : s)
            if (c.unicode() < 0x80 && (c.isLetterOrNumber() || QStringLiteral("_-$~!#%&'(){}^@`").contains(c)))
                out.push_back(c);
        return out;
    };
    const QString cleanBase = clean(base);
    const QString cleanExt = clean(ext).left(3);
    // The name is kept unchanged only when cleaning dropped nothing, the extension has at most
    // three characters (cleanExt is cut to three, so a longer one no longer matches) and the base
    // is 1 to 8 characters long.
    const bool fits = cleanBase == base && cleanExt == ext && !base.isEmpty() && base.size() <= 8;
    // A base with nothing left after cleaning becomes "FILE~1". For example, a name made only of
    // non-ASCII letters with a .txt extension gives "FILE~1.txt".
    QString name = fits ? base
                        : (cleanBase.isEmpty() ? QStringLiteral("FILE") : cleanBase.left(6)) + QStringLiteral("~1");
    if (!cleanExt.isEmpty())
        name += QLatin1Char('.') + cleanExt;
    return name;
}

Recipient makeRecipient(const Person& person, std::uint32_t kind)
{
    Recipient r;
    r.props.setInt32(PR_RECIPIENT_TYPE, std::int32_t(kind));
    r.props.setString(PR_DISPLAY_NAME, person.name);
    r.props.setInt32(PR_OBJECT_TYPE, MAPI_MAILUSER);
    r.props.setInt32(PR_DISPLAY_TYPE, 0);
    // A person with only a display name gets no address type and no address properties.
    if (!person.address.isEmpty()) {
        r.props.setString(PR_ADDRTYPE, QStringLiteral("SMTP"));
        r.props.setString(PR_EMAIL_ADDRESS, person.address);
        r.props.setString(PR_SMTP_ADDRESS, person.address);
    }
    return r;
}

Message composeMessage(const NewMessage& draft)
{
    Message m;
    m.clsid = kMessageClsid;
    PropertyBag& p = m.props;
    p.setString(PR_MESSAGE_CLASS, QStringLiteral("IPM.Note"));
    setSubjectOf(p, draft.subject);
    // The conversation topic is the same subject with the prefix removed, as the normalized
    // subject is.
    p.setString(PR_CONVERSATION_TOPIC, draft.subject.mid(subjectPrefixOf(draft.subject).size()));
    p.setString(PR_BODY, draft.body);
    p.setInt32(PR_NATIVE_BODY_INFO, NATIVE_BODY_PLAINTEXT);
    p.setInt32(PR_MSG_EDITOR_FORMAT, EDITOR_FORMAT_PLAINTEXT);
    p.setInt32(PR_MESSAGE_FLAGS, MSGFLAG_UNSENT | MSGFLAG_READ);
    // 65001 is the UTF-8 code page.
    p.setInt32(PR_INTERNET_CPID, 65001);
    p.setInt32(PR_MESSAGE_CODEPAGE, 65001);
    if (!draft.senderName.isEmpty())
        p.setString(PR_SENDER_NAME, draft.senderName);
    if (!draft.senderAddress.isEmpty()) {
        p.setString(PR_SENDER_EMAIL_ADDRESS, draft.senderAddress);
        p.setString(PR_SENDER_SMTP_ADDRESS, draft.senderAddress);
    }
    // A submit time of 0 means none, so the property is left out.
    if (draft.submitTime)
        p.setSysTime(PR_CLIENT_SUBMIT_TIME, draft.submitTime);
    auto display = [](const std::vector<Person>& people) {
        QStringList names;
        for (const auto& person : people)
            names.push_back(person.name);
        return names.join(QStringLiteral("; "));
    };
    p.setString(PR_DISPLAY_TO, display(draft.to));
    p.setString(PR_DISPLAY_CC, display(draft.cc));
    p.setString(PR_DISPLAY_BCC, display(draft.bcc));
    // Rows are added in the order To, Cc, Bcc. PR_ROWID is the row's index across all three lists,
    // so two To recipients and one Cc recipient get 0, 1 and 2.
    for (const auto& [people, kind] : {std::pair{&draft.to, MAPI_TO}, std::pair{&draft.cc, MAPI_CC},
                                       std::pair{&draft.bcc, MAPI_BCC}})
        for (const auto& person : *people) {
            Recipient r = makeRecipient(person, kind);
            r.props.setInt32(PR_ROWID, std::int32_t(m.recipients.size()));
            m.recipients.push_back(std::move(r));
        }
    m.namedMap = NamedPropertyMap(nullptr).storage();
    return m;
}

Attachment fileAttachment(const QString& fileName, std::vector<std::uint8_t> data, const QString& mimeType)
{
    Attachment a;
    a.props.setInt32(PR_OBJECT_TYPE, MAPI_ATTACH);
    a.props.setInt32(PR_RENDERING_POSITION, -1);
    a.props.setInt32(PR_ATTACH_METHOD, ATTACH_BY_VALUE);
    a.props.setString(PR_ATTACH_LONG_FILENAME, fileName);
    a.props.setString(PR_ATTACH_FILENAME, shortFileNameOf(fileName));
    a.props.setString(PR_DISPLAY_NAME, fileName);
    // The suffix is taken after the last dot: "archive.tar.gz" gives ".gz". A name with no dot
    // gets no PR_ATTACH_EXTENSION.
    const QString suffix = QFileInfo(fileName).suffix();
    if (!suffix.isEmpty())
        a.props.setString(PR_ATTACH_EXTENSION, QLatin1Char('.') + suffix);
    QString mime = mimeType;
    if (mime.isEmpty()) {
        // The name decides when it can; the content is looked at only for names that say
        // nothing (matching the content costs more than the rest of attaching).
        mime = mimeTypeForFileName(fileName);
        // The content is matched only when the name gives the generic type. Only the first 4096
        // bytes at most are passed in.
        if (mime == QLatin1String("application/octet-stream")) {
            static const QMimeDatabase mimeDatabase;
            // fromRawData points into data's buffer without copying it. This is why data is moved
            // into the property only afterwards.
            const QByteArray head = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()),
                                                            qsizetype(std::min<std::size_t>(data.size(), 4096)));
            mime = mimeDatabase.mimeTypeForFileNameAndData(fileName, head).name();
        }
    }
    a.props.setString(PR_ATTACH_MIME_TAG, mime);
    // Sizes are capped at 0x7FFFFFFF so they fit the signed 32-bit property.
    a.props.setInt32(PR_ATTACH_SIZE, std::int32_t(std::min<std::size_t>(data.size(), 0x7FFFFFFF)));
    a.props.setBinary(PR_ATTACH_DATA, std::move(data));
    return a;
}

Attachment embeddedAttachment(Message message, const QString& displayName)
{
    Attachment a;
    a.props.setInt32(PR_OBJECT_TYPE, MAPI_ATTACH);
    a.props.setInt32(PR_RENDERING_POSITION, -1);
    a.props.setInt32(PR_ATTACH_METHOD, ATTACH_EMBEDDED_MSG);
    a.props.setString(PR_DISPLAY_NAME, displayName);
    // The message itself is held in a.embedded. The PR_ATTACH_DATA entry is only an object-typed
    // property with a fixed value.
    Property object;  // the entry of the embedded message's storage
    object.tag = makeTag(PR_ATTACH_DATA, PT_OBJECT);
    object.flags = kDefaultPropertyFlags;
    object.value = fixedValue(0x00000001'FFFFFFFFull);
    a.props.put(object);
    // The embedded message carries no named-property map of its own. Its named properties refer to
    // the map of the message it is attached to.
    message.namedMap.reset();
    // A message whose CLSID is still the default value gets kMessageClsid. The attachment records
    // that same CLSID.
    if (message.clsid == std::array<std::uint8_t, 16>{})
        message.clsid = kMessageClsid;
    a.embeddedClsid = message.clsid;
    a.embedded = std::make_unique<Message>(std::move(message));
    return a;
}

void appendAttachment(Message& message, Attachment attachment)
{
    // The attachment is numbered with the index it takes in the list, so the third one added gets
    // 2.
    attachment.props.setInt32(PR_ATTACH_NUM, std::int32_t(message.attachments.size()));
    message.attachments.push_back(std::move(attachment));
    // A missing flags property counts as 0. OR-ing in the flag keeps every flag that was already
    // set.
    const std::uint32_t flags = std::uint32_t(message.props.int32(PR_MESSAGE_FLAGS).value_or(0));
    message.props.setInt32(PR_MESSAGE_FLAGS, std::int32_t(flags | MSGFLAG_HASATTACH));
}

}  // namespace plicato::msg
