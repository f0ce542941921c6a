// What the viewer shows of a message, without a window: header rows, notes, the body
// document, attachment rows, the signed content and which attachments count as programs.

#include "viewertestsupport.h"

#include "viewer/attachmentfiles.h"
#include "viewer/messagedocument.h"
#include "viewer/messageview.h"
#include "viewer/signedcontent.h"

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gmock/gmock.h>

namespace plicato::viewer {
namespace {

using namespace test;
using ::testing::HasSubstr;
using ::testing::Not;

MessageView viewOf(const QString& corpusName)
{
    LoadedMessage loaded = loadMessage(corpusMsg(corpusName));
    EXPECT_TRUE(loaded.message) << loaded.fault.toStdString();
    return MessageView(loaded.message ? loaded.message : std::make_shared<const msg::Message>());
}

QString row(const MessageView& view, const QString& label)
{
    for (const HeaderRow& r : view.headerRows())
        if (r.label == label)
            return r.value;
    return QStringLiteral("<none>");
}

// A note of class messageClass without a body, with attachment as its one attachment.
msg::Message noteWith(const QString& messageClass, msg::Attachment attachment)
{
    msg::NewMessage draft;
    draft.subject = QStringLiteral("Test");
    msg::Message m = msg::composeMessage(draft);
    // With the body erased, the single attachment is the message's only content, which the signed
    // and encrypted cases depend on.
    m.props.eraseId(msg::PR_BODY);
    m.props.setString(msg::PR_MESSAGE_CLASS, messageClass);
    msg::appendAttachment(m, std::move(attachment));
    return m;
}

// A corpus file and, for some labels, a part of that header row's value ("<none>": no
// such row).
struct HeaderCase {
    const char* file;
    // Each pair is a label and an expected substring. HasSubstr means only part of the value is
    // checked.
    std::vector<std::pair<const char*, const char*>> rows;
};

class HeaderRows : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderRows, ShowWhatTheMessageHolds)
{
    const MessageView view = viewOf(QString::fromUtf8(GetParam().file));
    for (const auto& [label, expected] : GetParam().rows)
        EXPECT_THAT(row(view, QString::fromUtf8(label)).toStdString(), HasSubstr(expected)) << label;
}

// recipients-200-to.msg expects the cut-off form "; and N more". The last two files expect no To
// and no Bcc row at all.
INSTANTIATE_TEST_SUITE_P(
    Corpus, HeaderRows,
    ::testing::Values(
        HeaderCase{"sent-unicode-to3-cc3-bcc2.msg",
                   {{"From", "Mike Farman <mike.farman@alfresco.com>"},
                    {"To", "Ashutosh Dandavate <ashutosh.dandavate@alfresco.com>; Paul Holmes-Higgin <paul.hh@alfresco.com>"},
                    {"Cc", "nickb@alfresco.com; nick.burch@alfresco.com; Roy Wetherall"},
                    {"Bcc", "David Caruana <dave.caruana@alfresco.com>"}, {"Type", "<none>"}}},
        HeaderCase{"recipients-200-to.msg", {{"To", "; and 100 more"}}},
        HeaderCase{"task.msg", {{"Type", "Task (IPM.Task)"}, {"From", "Allison, Timothy B."}}},
        HeaderCase{"appointment-recurring-exceptions.msg", {{"Type", "Appointment"}, {"Starts", "20"}, {"Ends", "20"}}},
        HeaderCase{"signed-nameless-attachment.msg", {{"Type", "Signed message"}}},
        HeaderCase{"cjk-unicode.msg", {{"To", "<none>"}}}, HeaderCase{"plain-text-unicode.msg", {{"Bcc", "<none>"}}}));

TEST(MessageView, ExchangeRecipientsShowTheirSmtpAddress)
{
    LoadedMessage outer = loadMessage(corpusMsg(QStringLiteral("embedded-msg-and-pdf.msg")));
    ASSERT_TRUE(outer.message);
    const msg::Attachment& a = outer.message->attachments.at(0);
    ASSERT_TRUE(a.embedded);
    // standaloneCopy is given the outer message as well as the embedded one. The view must then
    // show To as a name with an SMTP address, and no "/O=" path in From.
    const MessageView inner(std::make_shared<const msg::Message>(msg::standaloneCopy(*a.embedded, *outer.message)));
    EXPECT_EQ(row(inner, QStringLiteral("To")), QStringLiteral("Nick Booth <nick.booth@pof.com.au>"));
    EXPECT_THAT(row(inner, QStringLiteral("From")).toStdString(), Not(HasSubstr("/O=")));
}

TEST(MessageView, DateIsInTheLocalTimeZone)
{
    const MessageView view = viewOf(QStringLiteral("task.msg"));
    const QDateTime submitted(QDate(2017, 2, 28), QTime(18, 44), QTimeZone::utc());
    // The expectation converts the stored UTC submit time to local time and formats it in the
    // default locale's long format, so the test holds in any time zone.
    EXPECT_EQ(row(view, QStringLiteral("Date")), QLocale().toString(submitted.toLocalTime(), QLocale::LongFormat));
}

TEST(MessageView, ManyRecipientsAreCounted)
{
    msg::NewMessage draft;
    draft.subject = QStringLiteral("Many");
    // 250 recipients: the row lists the first 100 (R0 to R99) and counts the rest, 250 - 100 =
    // 150.
    for (int i = 0; i < 250; ++i)
        draft.to.push_back({QStringLiteral("R%1").arg(i), QStringLiteral("r%1@example.org").arg(i)});
    const MessageView view(std::make_shared<const msg::Message>(msg::composeMessage(draft)));
    const QString to = row(view, QStringLiteral("To"));
    EXPECT_THAT(to.toStdString(), HasSubstr("R99 <r99@example.org>; and 150 more"));
    EXPECT_THAT(to.toStdString(), Not(HasSubstr("R100 ")));
}

TEST(MessageView, AttachmentRowsGiveNameTypeAndSize)
{
    const MessageView view = viewOf(QStringLiteral("embedded-msg-nested.msg"));
    const auto rows = view.attachments();
    // The first row is the embedded message, and the second a 134-byte PNG file that is not
    // runnable.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, QStringLiteral("I have attachments!"));
    EXPECT_TRUE(rows[0].embedded);
    EXPECT_EQ(rows[1].name, QStringLiteral("blue.png"));
    EXPECT_EQ(rows[1].mimeType, QStringLiteral("image/png"));
    EXPECT_EQ(rows[1].size, 134);
    EXPECT_FALSE(rows[1].runnable);
}

TEST(MessageView, LongBodiesShowTheirFirstPart)
{
    QString html = QStringLiteral("<html><body>");
    // The body grows until it is at least twice kFirstPartChars, so the default call to
    // bodyDocument must truncate it.
    while (html.size() < 2 * MessageView::kFirstPartChars)
        html += QStringLiteral("<p>Paragraph &amp; more text in a long message body.</p>\n");
    html += QStringLiteral("<p>THE END</p></body></html>");
    const MessageView view(std::make_shared<const msg::Message>(htmlMessage(html)));
    const BodyDocument first = view.bodyDocument();
    EXPECT_TRUE(first.truncated);
    EXPECT_LE(first.html.size(), MessageView::kFirstPartChars);
    // The cut must not end on a bare '&', which would split an entity such as "&amp;".
    EXPECT_FALSE(first.html.endsWith(QLatin1Char('&')));
    EXPECT_THAT(first.html.toStdString(), Not(HasSubstr("THE END")));
    // With the largest qsizetype as the limit, the whole body comes back and truncated is false.
    const BodyDocument whole = view.bodyDocument(std::numeric_limits<qsizetype>::max());
    EXPECT_FALSE(whole.truncated);
    EXPECT_THAT(whole.html.toStdString(), HasSubstr("THE END"));
}

TEST(TextAsHtml, EscapesTextAndLinksWebAndMailAddresses)
{
    const QString html = textAsHtml(QStringLiteral("See <b>http://example.org/a?b=1&c=2</b>, www.example.com.\n"
                                                   "Write to mailto:ann@example.org or file:///etc/passwd"));
    EXPECT_THAT(html.toStdString(), HasSubstr("&lt;b&gt;<a href=\"http://example.org/a?b=1&amp;c=2\">"));
    EXPECT_THAT(html.toStdString(), HasSubstr("<a href=\"http://www.example.com\">www.example.com</a>."));
    EXPECT_THAT(html.toStdString(), HasSubstr("<a href=\"mailto:ann@example.org\">"));
    EXPECT_THAT(html.toStdString(), Not(HasSubstr("href=\"file:")));
}

// The attachment name, its declared MIME type, its first bytes, and whether it should count as
// runnable.
struct RunnableCase {
    const char* name;
    const char* type;
    const char* head;
    bool runnable;
};

class Runnable : public ::testing::TestWithParam<RunnableCase> {};

TEST_P(Runnable, ProgramsAndScriptsAreOnlySaved)
{
    const RunnableCase& c = GetParam();
    const std::string head = c.head;
    const std::vector<std::uint8_t> data(head.begin(), head.end());
    EXPECT_EQ(isRunnable(QString::fromUtf8(c.name), QString::fromUtf8(c.type), &data), c.runnable) << c.name;
}

// A match on any of the three is enough. "INVOICE.PDF.EXE" counts despite its PDF type, "tool" by
// its ELF header, "script" by its "#!" line, and "data" by its type alone.
INSTANTIATE_TEST_SUITE_P(
    Names, Runnable,
    ::testing::Values(RunnableCase{"setup.exe", "", "", true}, RunnableCase{"run.sh", "", "", true},
                      RunnableCase{"start.desktop", "", "[Desktop Entry]", true},
                      RunnableCase{"INVOICE.PDF.EXE", "application/pdf", "", true},
                      RunnableCase{"macro.vbs", "text/plain", "", true}, RunnableCase{"tool", "", "\x7f" "ELF", true},
                      RunnableCase{"script", "", "#!/bin/sh\n", true},
                      RunnableCase{"data", "application/x-executable", "", true},
                      RunnableCase{"report.pdf", "application/pdf", "%PDF", false},
                      RunnableCase{"photo.jpg", "image/jpeg", "\xff\xd8", false},
                      RunnableCase{"notes.txt", "text/plain", "hello", false}));

TEST(SignedContent, ReadsTheTextPartsOfPlainMime)
{
    // A signed message holding an alternative: quoted-printable text and base64 HTML, both UTF-8.
    // HTML is preferred, and both encodings must be decoded.
    const QByteArray mime = "MIME-Version: 1.0\r\n"
                            "Content-Type: multipart/signed; protocol=\"application/pkcs7-signature\"; boundary=\"b1\"\r\n\r\n"
                            "--b1\r\nContent-Type: multipart/alternative; boundary=b2\r\n\r\n"
                            "--b2\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
                            "Gr=C3=BC=C3=9Fe\r\n"
                            "--b2\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                            + QByteArray("<p>Gr\xc3\xbc\xc3\x9f" "e</p>").toBase64() + "\r\n--b2--\r\n"
                            "--b1\r\nContent-Type: application/pkcs7-signature\r\n\r\nAAAA\r\n--b1--\r\n";
    const auto shown = readableMimeContent(mime);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->kind, ShownBody::Html);
    EXPECT_EQ(shown->content, QString::fromUtf8("<p>Gr\xc3\xbc\xc3\x9f" "e</p>"));

    // Cutting the buffer just before the HTML part leaves only the text part, which is then
    // returned as PlainText.
    const auto text = readableMimeContent(mime.left(mime.indexOf("--b2\r\nContent-Type: text/html")));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->kind, ShownBody::PlainText);
    EXPECT_EQ(text->content.trimmed(), QString::fromUtf8("Gr\xc3\xbc\xc3\x9f" "e"));
}

TEST(SignedContent, OpaqueOrEndlessMimeIsNotRead)
{
    // Binary data that is not MIME text gives no content.
    EXPECT_FALSE(readableMimeContent(QByteArray("\x30\x82\x05\x00\x06\x09*\x86H\x86\xf7", 11)));
    // A part that nests itself deeper than the reading goes ends without content.
    QByteArray nested;
    // Each of the 50 levels opens a multipart with a new boundary, so the text part sits deeper
    // than the reading goes and is never reached.
    for (int i = 0; i < 50; ++i)
        nested += "Content-Type: multipart/mixed; boundary=x" + QByteArray::number(i) + "\r\n\r\n--x"
                  + QByteArray::number(i) + "\r\n";
    nested += "Content-Type: text/plain\r\n\r\ndeep\r\n";
    EXPECT_FALSE(readableMimeContent(nested));
}

TEST(SignedContent, TheSignedCorpusFileSaysItIsSigned)
{
    const MessageView view = viewOf(QStringLiteral("signed-nameless-attachment.msg"));
    // The signed corpus file gets a note naming S/MIME, its body text, and its nameless attachment
    // listed as "Attachment 1".
    EXPECT_THAT(view.notes().join(QLatin1Char('\n')).toStdString(), HasSubstr("signed (S/MIME)"));
    EXPECT_THAT(view.body().content.toStdString(), HasSubstr("This is yet another test."));
    ASSERT_EQ(view.attachments().size(), 1u);
    EXPECT_EQ(view.attachments()[0].name, QStringLiteral("Attachment 1"));
}

TEST(SignedContent, AnEncryptedMessageOffersItsAttachment)
{
    // An S/MIME note whose only content is a pkcs7-mime attachment: the notes must ask the user to
    // save that attachment, and the attachment stays listed.
    msg::Message m = noteWith(QStringLiteral("IPM.Note.SMIME"),
                              msg::fileAttachment(QStringLiteral("smime.p7m"), {0x30, 0x82, 0x01, 0x00, 0x06},
                                                  QStringLiteral("application/pkcs7-mime")));
    const MessageView view(std::make_shared<const msg::Message>(std::move(m)));
    EXPECT_THAT(view.notes().join(QLatin1Char('\n')).toStdString(), HasSubstr("save its attachment"));
    ASSERT_EQ(view.attachments().size(), 1u);
    EXPECT_EQ(view.attachments()[0].name, QStringLiteral("smime.p7m"));
}


struct BodyCase {
    const char* file;
    ShownBody::Kind kind;
    // An empty excerpt matches any content, so those rows check only the kind.
    const char* excerpt;  // a part of the body shown
};

class BodyChoice : public ::testing::TestWithParam<BodyCase> {};

TEST_P(BodyChoice, HtmlThenNativeRtfThenText)
{
    const BodyCase& c = GetParam();
    LoadedMessage loaded = loadMessage(test::corpusMsg(QString::fromUtf8(c.file)));
    ASSERT_TRUE(loaded.message);
    const MessageView view(loaded.message);
    EXPECT_EQ(view.body().kind, c.kind);
    EXPECT_THAT(view.body().content.toStdString(), ::testing::HasSubstr(c.excerpt));
}

// HTML wins whenever it is present, native RTF is shown as RtfText, then plain text, and a message
// with no body gives None.
INSTANTIATE_TEST_SUITE_P(
    Corpus, BodyChoice,
    ::testing::Values(BodyCase{"html-body-to-cc-bcc-inline-image.msg", ShownBody::Html, "<img src=\"tinkerbell.jpg\">"},
                      BodyCase{"rtf-html-three-images.msg", ShownBody::Html, "<html"},
                      BodyCase{"rtf-native-with-text.msg", ShownBody::RtfText, ""},
                      BodyCase{"plain-text-unicode.msg", ShownBody::PlainText, ""},
                      BodyCase{"html-only-unicode.msg", ShownBody::Html, ""},
                      BodyCase{"no-body-vote-reply.msg", ShownBody::None, ""}));

TEST(BodyChoice, InlineImagesComeFromTheAttachments)
{
    // Its HTML shows <img src="tinkerbell.jpg">: the content id of its hidden attachment.
    LoadedMessage loaded = loadMessage(test::corpusMsg(QStringLiteral("html-body-to-cc-bcc-inline-image.msg")));
    ASSERT_TRUE(loaded.message);
    const MessageView view(loaded.message);
    // MessageDocument looks up image resources by the attachment's content id. An unknown name
    // gives an invalid QVariant, and inlineLoaded counts only the one image found.
    MessageDocument doc(loaded.message);
    doc.setHtml(view.bodyDocument().html);
    const QVariant image = doc.resource(QTextDocument::ImageResource, QUrl(QStringLiteral("tinkerbell.jpg")));
    ASSERT_TRUE(image.canConvert<QImage>());
    EXPECT_FALSE(image.value<QImage>().isNull());
    EXPECT_FALSE(doc.resource(QTextDocument::ImageResource, QUrl(QStringLiteral("peterpan.jpg"))).isValid());
    EXPECT_EQ(doc.inlineLoaded(), 1);
}


TEST(MessageView, ImportanceAndAttachmentsWithoutDataAreShown)
{
    msg::Attachment link = msg::fileAttachment(QStringLiteral("share.doc"), {});
    link.props.eraseId(msg::PR_ATTACH_DATA);
    msg::Message m = noteWith(QStringLiteral("IPM.Note"), std::move(link));
    // Importance 2 is expected to show as "High".
    m.props.setInt32(msg::PR_IMPORTANCE, 2);
    const auto message = std::make_shared<const msg::Message>(std::move(m));
    const MessageView view(message);
    EXPECT_EQ(row(view, QStringLiteral("Importance")), QStringLiteral("High"));
    ASSERT_EQ(view.attachments().size(), 1u);
    EXPECT_FALSE(view.attachments()[0].hasData);
    QTemporaryDir temp;
    // An attachment whose data property was erased is still listed with hasData false, and saving
    // it throws MailError without creating the target file.
    EXPECT_THROW(saveAttachment(*message, 0, temp.filePath(QStringLiteral("share.doc"))), mail::MailError);
    EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("share.doc"))));
}


TEST(SignedContent, ASignedMessageWithoutBodyShowsItsSignedContent)
{
    const std::string mime = "Content-Type: multipart/signed; boundary=s\r\n\r\n--s\r\n"
                             "Content-Type: text/plain; charset=us-ascii\r\n\r\nThe signed words.\r\n"
                             "--s\r\nContent-Type: application/pkcs7-signature\r\n\r\nMIIB\r\n--s--\r\n";
    // When the message has no body, the text part of the multipart/signed attachment becomes the
    // body. A note says the signature is not checked, and no "cannot be shown" note appears.
    msg::Message m = noteWith(QStringLiteral("IPM.Note.SMIME.MultipartSigned"),
                              msg::fileAttachment(QStringLiteral("smime.p7m"),
                                                  std::vector<std::uint8_t>(mime.begin(), mime.end()),
                                                  QStringLiteral("multipart/signed")));
    const MessageView view(std::make_shared<const msg::Message>(std::move(m)));
    EXPECT_EQ(view.body().kind, ShownBody::PlainText);
    EXPECT_EQ(view.body().content.trimmed(), QStringLiteral("The signed words."));
    EXPECT_THAT(view.notes().join(QLatin1Char('\n')).toStdString(), HasSubstr("the signature is not checked"));
    EXPECT_THAT(view.notes().join(QLatin1Char('\n')).toStdString(), Not(HasSubstr("cannot be shown")));
}

}  // namespace
}  // namespace plicato::viewer
