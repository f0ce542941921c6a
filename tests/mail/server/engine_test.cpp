// The mail-automation server on real and hand-made messages: what an item carries over
// from its file, body/subject/To/CC reading and writing, recipient resolution, and the
// attachment collection.

#include "../msg/msgtestsupport.h"

#include "mail/msg/compose.h"
#include "mail/msg/describe.h"
#include "mail/msg/namedprops.h"
#include "mail/msg/proptags.h"
#include "mail/rtf/rtf.h"
#include "mail/server/engineapplication.h"
#include "mail/server/engineitem.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gmock/gmock.h>

namespace plicato::mailserver {
namespace {

using namespace plicato::msg;
using ::testing::HasSubstr;

// Returns the SHA-256 of the file's bytes, or an empty array if the file cannot be opened. Tests
// use it to show a source file was left unchanged and that two saves are byte-identical.
QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Each test gets a fresh temporary folder and a fresh engine application, and every file a test
// writes goes into that folder.
class EngineTest : public ::testing::Test {
protected:
    // An ASSERT in SetUp stops the test before its body runs if the folder could not be created.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString path(const QString& name) const { return dir.filePath(name); }

    // Writes a message built here and returns its path.
    QString write(const Message& m, const QString& name)
    {
        writeMessageFile(m, path(name));
        return path(name);
    }

    // Saves the item through its own saveAs and reads the file back, so checks see the written
    // file, not the item's memory. The default name means each call overwrites saved.msg.
    Message saved(automation::MailItem& item, const QString& name = QStringLiteral("saved.msg"))
    {
        item.saveAs(path(name));
        return readMessageFile(path(name));
    }

    QTemporaryDir dir;
    EngineApplication app;
};

// The draft has two To, one CC and one BCC recipient, each with an SMTP address. Tests use it as a
// known starting message.
NewMessage sampleDraft()
{
    NewMessage draft;
    draft.subject = QStringLiteral("RE: Budget");
    draft.body = QStringLiteral("Line one\r\nLine two");
    draft.to = {{QStringLiteral("Ann Archer"), QStringLiteral("ann@example.org")},
               {QStringLiteral("Bob Baker"), QStringLiteral("bob@example.org")}};
    draft.cc = {{QStringLiteral("Cid Cole"), QStringLiteral("cid@example.org")}};
    draft.bcc = {{QStringLiteral("Dee Dunn"), QStringLiteral("dee@example.org")}};
    return draft;
}

// ------------------------------------------------------------ opening ----

TEST_F(EngineTest, OpeningLeavesTheFileAloneAndDropsDeliveryProperties)
{
    const QString file = test::corpusFile(QStringLiteral("embedded-msg-and-pdf.msg"));
    const QByteArray before = fileHash(file);
    // Opening and saving must not write to the source, which is why its hash is compared before
    // and after.
    auto item = app.createItemFromTemplate(file);
    const Message m = saved(*item);
    EXPECT_EQ(fileHash(file), before);
    EXPECT_EQ(m.props.findId(PR_TRANSPORT_MESSAGE_HEADERS), nullptr);
    EXPECT_EQ(m.props.findId(PR_INTERNET_MESSAGE_ID), nullptr);
    // A missing flags property counts as 0. The saved message must be marked unsent and not
    // submitted.
    const auto flags = std::uint32_t(m.props.int32(PR_MESSAGE_FLAGS).value_or(0));
    EXPECT_TRUE(flags & MSGFLAG_UNSENT);
    EXPECT_FALSE(flags & MSGFLAG_SUBMIT);
    // The embedded message is content, not delivery: it keeps what it had.
    ASSERT_EQ(m.attachments.size(), 2u);
    ASSERT_TRUE(m.attachments[0].embedded);
    EXPECT_NE(m.attachments[0].embedded->props.findId(PR_TRANSPORT_MESSAGE_HEADERS), nullptr);
}

TEST_F(EngineTest, ReminderSoundPropertiesAreDropped)
{
    Message m = composeMessage(sampleDraft());
    // The map is built without existing storage, so it hands out new ids for the three names. Its
    // storage is then put on the message so the file records the mapping.
    NamedPropertyMap map(nullptr);
    PropertyName sound{PSETID_Common, false, PidLidReminderFileParameter, {}};
    PropertyName override_{PSETID_Common, false, PidLidReminderOverride, {}};
    PropertyName other{PSETID_Common, false, 0x8580, {}};  // an unrelated named property
    const std::uint16_t soundId = map.idFor(sound);
    const std::uint16_t overrideId = map.idFor(override_);
    const std::uint16_t otherId = map.idFor(other);
    // Both reminder sound properties get values so that their removal on opening can be observed.
    m.props.setString(soundId, QStringLiteral("\\\\attacker.example\\share\\ring.wav"));
    m.props.setBoolean(overrideId, true);
    m.props.setString(otherId, QStringLiteral("kept"));
    m.namedMap = map.storage();
    const QString file = write(m, QStringLiteral("reminder.msg"));

    auto item = app.createItemFromTemplate(file);
    const Message out = saved(*item);
    EXPECT_EQ(out.props.findId(soundId), nullptr);
    EXPECT_EQ(out.props.findId(overrideId), nullptr);
    // The unrelated named property keeps its value.
    EXPECT_EQ(out.props.string(otherId), QStringLiteral("kept"));
    const NamedPropertyMap outMap(out.namedMap ? &*out.namedMap : nullptr);
    // The unrelated property also keeps its id in the saved map.
    EXPECT_EQ(outMap.idOf(other), otherId);
}

TEST_F(EngineTest, NonMessagesAreRefusedNamingTheFile)
{
    // A file that is not a message, a path that does not exist, and a folder are each refused with
    // a MailError whose text contains the path.
    for (const QString& file : {test::corpusFile(QStringLiteral("malformed-not-a-message.msg")), path(QStringLiteral("none.msg")),
                                dir.path()}) {
        try {
            app.createItemFromTemplate(file);
            // This line is reached only if no exception was thrown.
            ADD_FAILURE() << file.toStdString();
        } catch (const mail::MailError& e) {
            EXPECT_THAT(e.what(), HasSubstr(file.toStdString()));
        }
    }
}

// ---------------------------------------------------------------- body ----

TEST_F(EngineTest, BodyReadPrefersPlainTextThenHtmlThenRtf)
{
    auto plain = app.createItemFromTemplate(test::corpusFile(QStringLiteral("plain-text-unicode.msg")));
    // The plain body must match the body text in the corpus dump exactly.
    EXPECT_EQ(plain->body(), test::expectedDump(test::corpusFile(QStringLiteral("plain-text-unicode.msg")))
                                 .value(QStringLiteral("message")).toObject().value(QStringLiteral("body"))
                                 .toObject().value(QStringLiteral("text")).toString());

    auto html = app.createItemFromTemplate(test::corpusFile(QStringLiteral("html-only-unicode.msg")));
    const QString htmlText = html->body();
    EXPECT_FALSE(htmlText.trimmed().isEmpty());
    // An HTML-only message reads as converted text, so no tag character remains.
    EXPECT_FALSE(htmlText.contains(QLatin1Char('<')));

    // RTF only: a message whose body is compressed RTF, plain or wrapping HTML.
    Message rtfOnly = composeMessage(sampleDraft());
    // With PR_BODY removed, the only body left is the compressed RTF, so reading must go through
    // the RTF path.
    rtfOnly.props.eraseId(PR_BODY);
    const auto rtfValue = rtf::compressRtf("{\\rtf1\\ansi\\ansicpg1252 Hello from RTF\\par Second line}");
    rtfOnly.props.setBinary(PR_RTF_COMPRESSED, rtfValue);
    auto fromRtf = app.createItemFromTemplate(write(rtfOnly, QStringLiteral("rtf.msg")));
    EXPECT_THAT(fromRtf->body().toStdString(), HasSubstr("Hello from RTF"));
    EXPECT_THAT(fromRtf->body().toStdString(), HasSubstr("Second line"));

    Message htmlInRtf = readMessageFile(test::corpusFile(QStringLiteral("rtf-html-three-images.msg")));
    // Without PR_BODY, a message whose RTF wraps HTML must be unwrapped and converted to text, so
    // neither the HTML tag nor RTF control words appear.
    htmlInRtf.props.eraseId(PR_BODY);
    auto fromHtmlRtf = app.createItemFromTemplate(write(htmlInRtf, QStringLiteral("htmlrtf.msg")));
    const QString t = fromHtmlRtf->body();
    EXPECT_FALSE(t.trimmed().isEmpty());
    EXPECT_FALSE(t.contains(QStringLiteral("<html"), Qt::CaseInsensitive));
    EXPECT_FALSE(t.contains(QStringLiteral("\\rtf")));

    auto none = app.createItemFromTemplate(test::corpusFile(QStringLiteral("no-body-vote-reply.msg")));
    // A message without any body reads as an empty string.
    EXPECT_EQ(none->body(), QString());
}

TEST_F(EngineTest, BodyWriteDropsRtfAndWithFormat2MakesTheSameHtml)
{
    auto item = app.createItemFromTemplate(test::corpusFile(QStringLiteral("sent-unicode-to3-cc3-bcc2.msg")));
    // With body format 2, setting the body also writes an HTML body made from the same text.
    item->setBodyFormat(2);
    const QString text = QStringLiteral("First <line> & more\r\n\r\nSecond  line");
    item->setBody(text);
    EXPECT_EQ(item->body(), text);
    const Message m = saved(*item);
    EXPECT_EQ(m.props.string(PR_BODY), text);
    // Writing the body removes the old compressed RTF, so no stale copy is left to disagree with
    // the new text.
    EXPECT_EQ(m.props.findId(PR_RTF_COMPRESSED), nullptr);
    const auto* html = m.props.binary(PR_HTML);
    ASSERT_NE(html, nullptr);
    const QString htmlText = QString::fromUtf8(reinterpret_cast<const char*>(html->data()), qsizetype(html->size()));
    EXPECT_THAT(htmlText.toStdString(), HasSubstr("&lt;line&gt; &amp; more"));
    // The text holds two CRLFs, so the HTML has exactly two <br> tags, and the markup characters
    // are escaped.
    EXPECT_EQ(htmlText.count(QStringLiteral("<br")), 2);
    // These three properties must hold exactly these values when an HTML body is written.
    EXPECT_EQ(m.props.int32(PR_MSG_EDITOR_FORMAT), 2);
    EXPECT_EQ(m.props.int32(PR_NATIVE_BODY_INFO), 3);
    EXPECT_EQ(m.props.int32(PR_INTERNET_CPID), 65001);
}

TEST_F(EngineTest, BodyFormat2AloneKeepsTheContentAndAddsHtmlWhenMissing)
{
    auto item = app.createItemFromTemplate(test::corpusFile(QStringLiteral("plain-text-unicode.msg")));
    const QString before = item->body();
    // Setting format 2 without touching the body keeps the plain text and creates HTML, because
    // the message had none.
    item->setBodyFormat(2);
    const Message m = saved(*item);
    EXPECT_EQ(m.props.string(PR_BODY), before);
    ASSERT_NE(m.props.binary(PR_HTML), nullptr);

    // A message with an HTML body keeps that HTML.
    const Message original = readMessageFile(test::corpusFile(QStringLiteral("html-body-to-cc-bcc-inline-image.msg")));
    auto withHtml = app.createItemFromTemplate(test::corpusFile(QStringLiteral("html-body-to-cc-bcc-inline-image.msg")));
    withHtml->setBodyFormat(2);
    const Message m2 = saved(*withHtml, QStringLiteral("html.msg"));
    ASSERT_NE(m2.props.binary(PR_HTML), nullptr);
    // An existing HTML body is kept byte for byte, not regenerated from the text.
    EXPECT_EQ(*m2.props.binary(PR_HTML), *original.props.binary(PR_HTML));

    // Only accepted formats pass; 7 is refused with MailError.
    EXPECT_THROW(item->setBodyFormat(7), mail::MailError);
}

TEST_F(EngineTest, AppendsBuildTheSameTextAsSetting)
{
    auto item = app.createItemFromTemplate(write(composeMessage(sampleDraft()), QStringLiteral("a.msg")));
    // Each append adds its string exactly as given, separator spaces and empty entries included,
    // so the results equal setting the joined strings.
    item->appendBody(QStringLiteral("\r\n\r\nTail"));
    item->appendSubject(QStringLiteral(" ; Next"));
    item->appendTo(QStringLiteral(" ; Eve"));
    item->appendCc(QStringLiteral(" ; "));
    EXPECT_EQ(item->body(), QStringLiteral("Line one\r\nLine two\r\n\r\nTail"));
    EXPECT_EQ(item->subject(), QStringLiteral("RE: Budget ; Next"));
    // The existing list uses "; " as written by composeMessage, while the appended part keeps its
    // own " ; " spacing.
    EXPECT_EQ(item->to(), QStringLiteral("Ann Archer; Bob Baker ; Eve"));
    EXPECT_EQ(item->cc(), QStringLiteral("Cid Cole ; "));
}

// ------------------------------------------------------------- subject ----

TEST_F(EngineTest, SubjectWriteKeepsPrefixAndNormalizedSubjectConsistent)
{
    // Each case gives the full subject to write, plus the prefix and normalized subject that must
    // be stored alongside it.
    struct Case {
        QString subject, prefix, normalized;
    } cases[] = {
        {QStringLiteral("RE: Alpha ; Beta"), QStringLiteral("RE: "), QStringLiteral("Alpha ; Beta")},
        {QStringLiteral("Alpha ; RE: Beta"), QString(), QStringLiteral("Alpha ; RE: Beta")},
        {QStringLiteral("Note: 12:30"), QString(), QStringLiteral("Note: 12:30")},
        {QStringLiteral("AW: x"), QStringLiteral("AW: "), QStringLiteral("x")},
        {QString(), QString(), QString()},
    };
    // A prefix is split off only at the very start. A colon later in the subject, or a prefix in
    // the middle, leaves the prefix empty and the normalized subject equal to the whole subject.
    // An empty subject gives three empty strings.
    for (const auto& c : cases) {
        // A fresh item for each case keeps earlier writes from carrying over.
        auto item = app.createItemFromTemplate(test::corpusFile(QStringLiteral("task.msg")));
        item->setSubject(c.subject);
        const Message m = saved(*item);
        EXPECT_EQ(m.props.string(PR_SUBJECT), c.subject);
        EXPECT_EQ(m.props.string(PR_SUBJECT_PREFIX), c.prefix) << c.subject.toStdString();
        EXPECT_EQ(m.props.string(PR_NORMALIZED_SUBJECT), c.normalized) << c.subject.toStdString();
    }
}

// ---------------------------------------------------------- recipients ----

TEST_F(EngineTest, ToAndCcReadTheDisplayListsElseTheRows)
{
    auto item = app.createItemFromTemplate(test::corpusFile(QStringLiteral("sent-unicode-to3-cc3-bcc2.msg")));
    const QJsonObject expected =
        test::expectedDump(test::corpusFile(QStringLiteral("sent-unicode-to3-cc3-bcc2.msg"))).value(QStringLiteral("message")).toObject();
    // When display lists are present, To and CC return them as stored.
    EXPECT_EQ(item->to(), expected.value(QStringLiteral("display_to")).toString());
    EXPECT_EQ(item->cc(), expected.value(QStringLiteral("display_cc")).toString());

    Message noLists = composeMessage(sampleDraft());
    // With both lists removed, the readers join the display names of the rows of each type with ";
    // ".
    noLists.props.eraseId(PR_DISPLAY_TO);
    noLists.props.eraseId(PR_DISPLAY_CC);
    auto fromRows = app.createItemFromTemplate(write(noLists, QStringLiteral("rows.msg")));
    EXPECT_EQ(fromRows->to(), QStringLiteral("Ann Archer; Bob Baker"));
    EXPECT_EQ(fromRows->cc(), QStringLiteral("Cid Cole"));
}

TEST_F(EngineTest, WrittenListsResolveKnownPeopleAndKeepBlindCopies)
{
    auto first = app.createItemFromTemplate(write(composeMessage(sampleDraft()), QStringLiteral("a.msg")));
    NewMessage other;
    other.subject = QStringLiteral("Other");
    other.to = {{QStringLiteral("Fay Fox"), QStringLiteral("fay@example.org")}};
    auto second = app.createItemFromTemplate(write(composeMessage(other), QStringLiteral("b.msg")));

    // Entries are split on ';' and trimmed. Names and addresses known from any open item resolve
    // to a full row, and unknown names get a row without an address. Empty entries make no row.
    // Matching ignores case, but the row takes the known person's spelling.
    first->setTo(QStringLiteral("Ann Archer; Bob Baker ; fay@example.org ; Unknown Person ;  ; ann archer"));
    first->setCc(QStringLiteral(" ; Cid Cole"));
    const Message m = saved(*first);
    // The display strings are stored exactly as written, including spacing and empty entries.
    EXPECT_EQ(m.props.string(PR_DISPLAY_TO), QStringLiteral("Ann Archer; Bob Baker ; fay@example.org ; Unknown Person ;  ; ann archer"));
    EXPECT_EQ(m.props.string(PR_DISPLAY_CC), QStringLiteral(" ; Cid Cole"));

    struct Row {
        std::uint32_t type;
        QString name, address;
    };
    std::vector<Row> rows;
    for (const auto& r : m.recipients)
        rows.push_back({std::uint32_t(r.props.int32(PR_RECIPIENT_TYPE).value_or(0)),
                        r.props.string(PR_DISPLAY_NAME).value_or(QString()), r.props.string(PR_SMTP_ADDRESS).value_or(QString())});
    // Written lists do not touch BCC, so the original BCC row is kept after the new To and CC
    // rows.
    const std::vector<Row> want = {
        {MAPI_TO, QStringLiteral("Ann Archer"), QStringLiteral("ann@example.org")},
        {MAPI_TO, QStringLiteral("Bob Baker"), QStringLiteral("bob@example.org")},
        {MAPI_TO, QStringLiteral("Fay Fox"), QStringLiteral("fay@example.org")},
        {MAPI_TO, QStringLiteral("Unknown Person"), QString()},
        {MAPI_TO, QStringLiteral("Ann Archer"), QStringLiteral("ann@example.org")},
        {MAPI_CC, QStringLiteral("Cid Cole"), QStringLiteral("cid@example.org")},
        {MAPI_BCC, QStringLiteral("Dee Dunn"), QStringLiteral("dee@example.org")},
    };
    ASSERT_EQ(rows.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(rows[i].type, want[i].type) << i;
        EXPECT_EQ(rows[i].name, want[i].name) << i;
        EXPECT_EQ(rows[i].address, want[i].address) << i;
        // Row ids are renumbered 0, 1, 2 and so on in saved order.
        EXPECT_EQ(m.recipients[i].props.int32(PR_ROWID), int(i));
    }
}

TEST_F(EngineTest, NamesSharedByTwoPeopleKeepEachFilesAddressInJoinOrder)
{
    NewMessage first, second;
    first.subject = QStringLiteral("One");
    first.to = {{QStringLiteral("John Smith"), QStringLiteral("john@first.example")}};
    second.subject = QStringLiteral("Two");
    second.to = {{QStringLiteral("John Smith"), QStringLiteral("john@second.example")}};
    auto a = app.createItemFromTemplate(write(composeMessage(first), QStringLiteral("one.msg")));
    auto b = app.createItemFromTemplate(write(composeMessage(second), QStringLiteral("two.msg")));
    // Both items have a recipient with the same display name. Each entry must resolve to the
    // address from the item it came from, in the order they were joined.
    a->appendTo(QStringLiteral(" ; ") + b->to());
    const Message m = saved(*a);
    ASSERT_EQ(m.recipients.size(), 2u);
    EXPECT_EQ(m.recipients[0].props.string(PR_SMTP_ADDRESS), QStringLiteral("john@first.example"));
    EXPECT_EQ(m.recipients[1].props.string(PR_SMTP_ADDRESS), QStringLiteral("john@second.example"));
}

TEST_F(EngineTest, ExchangeRecipientsKeepTheirAddressesAcrossFiles)
{
    auto base = app.createItemFromTemplate(test::corpusFile(QStringLiteral("plain-text-unicode.msg")));
    auto other = app.createItemFromTemplate(test::corpusFile(QStringLiteral("embedded-msg-and-pdf.msg")));
    // Appending another item's To list brings in a recipient of address type EX. Its type and SMTP
    // address must survive into this item's rows.
    base->appendTo(QStringLiteral(" ; ") + other->to());
    const Message m = saved(*base);
    bool found = false;
    for (const auto& r : m.recipients)
        if (r.props.string(PR_DISPLAY_NAME) == QStringLiteral("Nick Booth")) {
            found = true;
            EXPECT_EQ(r.props.string(PR_ADDRTYPE), QStringLiteral("EX"));
            EXPECT_EQ(r.props.string(PR_SMTP_ADDRESS), QStringLiteral("nick.booth@pof.com.au"));
        }
    EXPECT_TRUE(found);
}

// --------------------------------------------------------- attachments ----

TEST_F(EngineTest, AttachmentIndexOutsideOneToCountThrows)
{
    auto item = app.createItemFromTemplate(test::corpusFile(QStringLiteral("attachments-order-abcd.msg")));
    auto& list = item->attachments();
    // Indexes are 1-based. Values from 1 to count are valid, while 0, negatives and indexes past
    // the end throw MailError.
    ASSERT_EQ(list.count(), 4);
    for (int bad : {0, -1, 5, 1000})
        EXPECT_THROW(list.item(bad), mail::MailError) << bad;
    for (int good = 1; good <= 4; ++good)
        EXPECT_NO_THROW(list.item(good));
}

TEST_F(EngineTest, FileNamePrefersLongThenShortThenDisplayNameAndEmbeddedSubject)
{
    struct Case {
        const char* file;
        int index;
        const char* name;
    } cases[] = {
        {"long-filenames-docx-xlsx.msg", 1, nullptr},  // long name from the expected dump
        {"embedded-msg-and-pdf.msg", 1, "Test Attachment.msg"},
        {"embedded-msg-and-pdf.msg", 2, "smbprn.00009008.KdcPjl.pdf"},
        {"signed-nameless-attachment.msg", 1, ""},
    };
    // A null name means the expected long file name comes from row c.index - 1 of the corpus dump,
    // since dump rows are 0-based.
    for (const auto& c : cases) {
        const QString file = test::corpusFile(QString::fromLatin1(c.file));
        auto item = app.createItemFromTemplate(file);
        QString want;
        if (c.name) {
            want = QString::fromUtf8(c.name);
        } else {
            const QJsonArray rows = test::expectedDump(file).value(QStringLiteral("message")).toObject()
                                        .value(QStringLiteral("attachments")).toArray();
            want = rows[c.index - 1].toObject().value(QStringLiteral("long_filename")).toString();
        }
        EXPECT_EQ(item->attachments().item(c.index)->fileName(), want) << c.file;
    }

    // Short name when there is no long one, display name when there is neither; folder
    // parts are never part of the name.
    Message m = composeMessage(sampleDraft());
    // fileAttachment sets a long file name, and erasing it leaves only the short one.
    Attachment shortOnly = fileAttachment(QStringLiteral("x.bin"), {1});
    shortOnly.props.eraseId(PR_ATTACH_LONG_FILENAME);
    shortOnly.props.setString(PR_ATTACH_FILENAME, QStringLiteral("SHORT~1.BIN"));
    appendAttachment(m, shortOnly);
    Attachment displayOnly = fileAttachment(QStringLiteral("x.bin"), {2});
    displayOnly.props.eraseId(PR_ATTACH_LONG_FILENAME);
    // With both file names erased, only the display name remains to supply fileName.
    displayOnly.props.eraseId(PR_ATTACH_FILENAME);
    displayOnly.props.setString(PR_DISPLAY_NAME, QStringLiteral("Shown name.txt"));
    appendAttachment(m, displayOnly);
    appendAttachment(m, fileAttachment(QStringLiteral("../../etc/passwd"), {3}));
    appendAttachment(m, fileAttachment(QStringLiteral("C:\\Users\\x\\evil.exe"), {4}));
    auto item = app.createItemFromTemplate(write(m, QStringLiteral("names.msg")));
    EXPECT_EQ(item->attachments().item(1)->fileName(), QStringLiteral("SHORT~1.BIN"));
    EXPECT_EQ(item->attachments().item(2)->fileName(), QStringLiteral("Shown name.txt"));
    // Parent-folder steps and folder parts written with either separator are cut away, leaving
    // only the last path component.
    EXPECT_EQ(item->attachments().item(3)->fileName(), QStringLiteral("passwd"));
    EXPECT_EQ(item->attachments().item(4)->fileName(), QStringLiteral("evil.exe"));
}

TEST_F(EngineTest, SaveAsFileWritesExactlyTheGivenPathAndNothingElse)
{
    Message m = composeMessage(sampleDraft());
    // The stored name contains parent-folder steps, yet saveAsFile must write only the path given
    // to it.
    appendAttachment(m, fileAttachment(QStringLiteral("../../../../tmp/escape.txt"), {'h', 'i'}));
    const QString source = write(m, QStringLiteral("hostile.msg"));
    QTemporaryDir target;
    ASSERT_TRUE(target.isValid());
    auto item = app.createItemFromTemplate(source);
    const QString out = target.filePath(QStringLiteral("given name"));
    item->attachments().item(1)->saveAsFile(out);
    // Hidden entries are listed too, so no temporary or extra file may be left beside the output.
    EXPECT_EQ(QDir(target.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("given name")});
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("hi"));

    // A symbolic link planted at the path is not followed.
    const QString victim = target.filePath(QStringLiteral("victim"));
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::WriteOnly));
    v.write("keep");
    v.close();
    const QString link = target.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(victim, link));
    // When the target path is a symbolic link, saveAsFile throws, and the linked file keeps its
    // content.
    EXPECT_THROW(item->attachments().item(1)->saveAsFile(link), mail::MailError);
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), QByteArray("keep"));

    // An unwritable path is an error naming it.
    try {
        // A path whose folders do not exist fails with the path included in the message.
        item->attachments().item(1)->saveAsFile(target.filePath(QStringLiteral("no/such/folder/x")));
        ADD_FAILURE();
    } catch (const mail::MailError& e) {
        EXPECT_THAT(e.what(), HasSubstr("no/such/folder/x"));
    }
}

TEST_F(EngineTest, EmbeddedMessagesSaveAsStandaloneMessagesAndAddBackEmbedded)
{
    auto item = app.createItemFromTemplate(test::corpusFile(QStringLiteral("embedded-msg-nested.msg")));
    int embeddedIndex = 0;
    const Message original = readMessageFile(test::corpusFile(QStringLiteral("embedded-msg-nested.msg")));
    // Leaves the 1-based index of the last embedded attachment, matching the collection's
    // numbering, or 0 if there is none.
    for (std::size_t i = 0; i < original.attachments.size(); ++i)
        if (original.attachments[i].embedded)
            embeddedIndex = int(i) + 1;
    ASSERT_GT(embeddedIndex, 0);
    // The fileName of an embedded message is expected to end in .msg, and it is used as the output
    // name inside the temporary folder.
    const QString out = path(item->attachments().item(embeddedIndex)->fileName());
    ASSERT_TRUE(out.endsWith(QLatin1String(".msg")));
    item->attachments().item(embeddedIndex)->saveAsFile(out);
    const Message standalone = readMessageFile(out);
    EXPECT_EQ(standalone.props.string(PR_SUBJECT),
              original.attachments[std::size_t(embeddedIndex - 1)].embedded->props.string(PR_SUBJECT));
    EXPECT_TRUE(standalone.namedMap.has_value());
    // The standalone file must pass the msgcheck tool with exit code 0.
    EXPECT_EQ(test::runMsgcheck(out).exitCode, 0);

    auto target = app.createItemFromTemplate(test::corpusFile(QStringLiteral("plain-text-unicode.msg")));
    // Adding a file that really is a message embeds it, with attach method 5, rather than
    // attaching its bytes, and its own nested embedded attachment comes along.
    target->attachments().add(out);
    const Message m = saved(*target);
    ASSERT_EQ(m.attachments.size(), 1u);
    ASSERT_TRUE(m.attachments[0].embedded);
    EXPECT_EQ(m.attachments[0].props.int32(PR_ATTACH_METHOD), 5);
    bool nested = false;
    for (const auto& a : m.attachments[0].embedded->attachments)
        nested = nested || a.embedded != nullptr;
    EXPECT_TRUE(nested);
    EXPECT_EQ(test::runMsgcheck(path(QStringLiteral("saved.msg"))).exitCode, 0);
}

TEST_F(EngineTest, AddAttachesOtherFilesByValueWithTheirDescription)
{
    // A space and a base name longer than six characters force the short name Quarte~1.pdf checked
    // below, made of the first six characters, ~1 and the extension.
    const QString file = path(QStringLiteral("Quarterly report 2024.pdf"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("%PDF-1.4\n%test\n");
    f.close();
    // A file with a .msg name that is not a message is attached by value, not embedded.
    const QString fakeMsg = path(QStringLiteral("not really.msg"));
    QFile g(fakeMsg);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write("plain words");
    g.close();

    auto item = app.createItemFromTemplate(test::corpusFile(QStringLiteral("plain-text-unicode.msg")));
    item->attachments().add(file);
    item->attachments().add(fakeMsg);
    EXPECT_EQ(item->attachments().count(), 2);
    // A missing file throws, and no attachment is added, as the saved count of 2 shows.
    EXPECT_THROW(item->attachments().add(path(QStringLiteral("missing.txt"))), mail::MailError);
    const Message m = saved(*item);
    ASSERT_EQ(m.attachments.size(), 2u);
    const PropertyBag& a = m.attachments[0].props;
    EXPECT_EQ(a.int32(PR_ATTACH_METHOD), 1);
    EXPECT_EQ(a.string(PR_ATTACH_LONG_FILENAME), QStringLiteral("Quarterly report 2024.pdf"));
    EXPECT_EQ(a.string(PR_ATTACH_FILENAME), QStringLiteral("Quarte~1.pdf"));
    EXPECT_EQ(a.string(PR_ATTACH_EXTENSION), QStringLiteral(".pdf"));
    EXPECT_EQ(a.string(PR_ATTACH_MIME_TAG), QStringLiteral("application/pdf"));
    // Rendering position is -1, and size 15 is the byte count of "%PDF-1.4\n%test\n" (8 + 1 + 5 +
    // 1).
    EXPECT_EQ(a.int32(PR_RENDERING_POSITION), -1);
    EXPECT_EQ(a.int32(PR_ATTACH_SIZE), 15);
    ASSERT_NE(a.binary(PR_ATTACH_DATA), nullptr);
    EXPECT_EQ(a.binary(PR_ATTACH_DATA)->size(), 15u);
    EXPECT_EQ(m.attachments[1].props.int32(PR_ATTACH_METHOD), 1);
    EXPECT_FALSE(m.attachments[1].embedded);
    // Adding attachments sets the has-attachment flag on the message.
    EXPECT_TRUE(std::uint32_t(m.props.int32(PR_MESSAGE_FLAGS).value_or(0)) & MSGFLAG_HASATTACH);
}

TEST_F(EngineTest, AddingACopyJustSavedTakesWhatIsOnDiskNow)
{
    Message m = composeMessage(sampleDraft());
    appendAttachment(m, fileAttachment(QStringLiteral("notes.txt"), {'o', 'l', 'd', '!'}));
    auto source = app.createItemFromTemplate(write(m, QStringLiteral("source.msg")));
    auto target = app.createItemFromTemplate(test::corpusFile(QStringLiteral("plain-text-unicode.msg")));
    const QString copy = path(QStringLiteral("notes.txt"));
    // Saves the target and returns the data of the attachment at the given 0-based index, or an
    // empty array if it has none. Every call rewrites saved.msg.
    const auto attachedBytes = [&](int index) {
        const Message out = saved(*target);
        const auto* data = out.attachments.at(std::size_t(index)).props.binary(PR_ATTACH_DATA);
        return data ? QByteArray(reinterpret_cast<const char*>(data->data()), qsizetype(data->size())) : QByteArray();
    };

    // Saved and added right away: the bytes written.
    source->attachments().item(1)->saveAsFile(copy);
    // Each add reads the file as it is at that moment, whether unchanged, rewritten to the same
    // size, replaced by another file, or added twice.
    target->attachments().add(copy);
    EXPECT_EQ(attachedBytes(0), QByteArray("old!"));

    // Changed in between, even to the same size: what the file holds then.
    source->attachments().item(1)->saveAsFile(copy);
    QFile f(copy);
    // Opening ReadWrite without truncation overwrites the four bytes in place, so the size stays
    // equal.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.write("new!");
    f.close();
    target->attachments().add(copy);
    EXPECT_EQ(attachedBytes(1), QByteArray("new!"));

    // Another file put in its place.
    source->attachments().item(1)->saveAsFile(copy);
    const QString other = path(QStringLiteral("other.txt"));
    QFile g(other);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write("swap");
    g.close();
    ASSERT_TRUE(QFile::remove(copy));
    // The old file is removed and another renamed into its place, so the path now names a
    // different file.
    ASSERT_TRUE(QFile::rename(other, copy));
    target->attachments().add(copy);
    EXPECT_EQ(attachedBytes(2), QByteArray("swap"));

    // Added twice: the second time comes from the file as well.
    source->attachments().item(1)->saveAsFile(copy);
    target->attachments().add(copy);
    target->attachments().add(copy);
    EXPECT_EQ(attachedBytes(3), QByteArray("old!"));
    EXPECT_EQ(attachedBytes(4), QByteArray("old!"));
}

TEST_F(EngineTest, SaveAsReplacesAtomicallyAndReportsFailuresNamingThePath)
{
    auto item = app.createItemFromTemplate(test::corpusFile(QStringLiteral("task.msg")));
    const QString out = path(QStringLiteral("joined.msg"));
    QFile old(out);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // The junk file at the path is replaced by a readable message.
    item->saveAs(out);
    EXPECT_NO_THROW(readMessageFile(out));
    // Only joined.msg remains in the folder, so any temporary used to replace the file must not be
    // left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("joined.msg")});
    try {
        item->saveAs(path(QStringLiteral("missing/joined.msg")));
        ADD_FAILURE();
    } catch (const mail::MailError& e) {
        EXPECT_THAT(e.what(), HasSubstr("missing/joined.msg"));
    }
}

TEST_F(EngineTest, SavingTwiceGivesTheSameFileAndLeavesTheItemWhole)
{
    auto item = app.createItemFromTemplate(test::corpusFile(QStringLiteral("embedded-msg-nested.msg")));
    item->appendBody(QStringLiteral("\r\n\r\nmore"));
    // Attaching a corpus message embeds it, so the item now ends with an embedded message.
    item->attachments().add(test::corpusFile(QStringLiteral("plain-text-ansi-jpeg.msg")));
    const QString first = path(QStringLiteral("first.msg")), second = path(QStringLiteral("second.msg"));
    item->saveAs(first);
    item->saveAs(second);
    // Two saves of the same item give byte-identical files, so saving does not change the item.
    EXPECT_EQ(fileHash(first), fileHash(second));
    const QString out = path(QStringLiteral("after.bin"));
    const int last = item->attachments().count();
    const Message saved = readMessageFile(second);
    std::size_t byValue = 0;
    // Finds the first attachment stored by value; its index plus 1 is its collection index.
    while (byValue < saved.attachments.size() && saved.attachments[byValue].embedded)
        ++byValue;
    ASSERT_LT(byValue, saved.attachments.size());
    item->attachments().item(int(byValue) + 1)->saveAsFile(out);
    ASSERT_NE(saved.attachments[byValue].props.binary(PR_ATTACH_DATA), nullptr);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const auto& data = *saved.attachments[byValue].props.binary(PR_ATTACH_DATA);
    // The bytes saveAsFile writes after two saves equal the data in the saved file, and they are
    // not empty.
    EXPECT_EQ(bytes, QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size())));
    EXPECT_FALSE(bytes.isEmpty());
    // The last attachment is the corpus message added above, and saving it gives a message with
    // one attachment.
    item->attachments().item(last)->saveAsFile(path(QStringLiteral("embedded.msg")));
    EXPECT_EQ(readMessageFile(path(QStringLiteral("embedded.msg"))).attachments.size(), 1u);
}

TEST(Registry, RegisterDefaultServerMakesOutlookApplication)
{
    // Unregistering first makes registerDefaultServer do the registration inside this test rather
    // than rely on an earlier one.
    automation::ServerRegistry::instance().unregister(automation::kOutlookProgId);
    registerDefaultServer();
    auto app = automation::ServerRegistry::instance().create(automation::kOutlookProgId);
    // The registry must create an EngineApplication for the default prog id.
    EXPECT_NE(dynamic_cast<EngineApplication*>(app.get()), nullptr);
}

}  // namespace
}  // namespace plicato::mailserver
