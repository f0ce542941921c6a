// The viewer's window, offscreen: what it shows, saving and opening attachments, the
// rules for hostile content (no fetching, no local files, no running), and files that
// cannot be read.

#include "viewertestsupport.h"

#include "viewer/messagedocument.h"
#include "viewer/viewerwindow.h"

#include "mail/eml/internetmessage.h"

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QStatusBar>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include <gmock/gmock.h>

namespace plicato::viewer {
namespace {

using namespace test;
using ::testing::HasSubstr;
using ::testing::Not;

class ViewerWindowTest : public ::testing::Test {
protected:
    // Declared before session because the session is built from it. Members are constructed in
    // declaration order, so moving this below session would hand the session an object not yet
    // constructed.
    ScriptedViewerDialogs dialogs;
    ViewerSession session{dialogs};
    // QPointer becomes null if a window is deleted before TearDown, and delete on a null pointer
    // does nothing, so such a window is not freed twice.
    std::vector<QPointer<ViewerWindow>> windows;
    QTemporaryDir temp;

    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        // Every window the session opens lands in windows: the one from openFile, and any opened
        // later, such as one for an embedded message. Tests count windows.size() to see whether a
        // new window appeared.
        session.windowOpened = [this](ViewerWindow* w) { windows.emplace_back(w); };
    }
    void TearDown() override
    {
        for (auto& w : windows)
            delete w.data();
    }
    // Opens through the session rather than by building a window, so the hook set in SetUp records
    // the result.
    ViewerWindow* open(const QString& path)
    {
        ViewerWindow* w = session.openFile(path);
        // Runs pending events once before returning, so work the window queued while opening is
        // done before the test inspects it.
        QCoreApplication::processEvents();
        return w;
    }
    QString writeMessage(const msg::Message& m, const QString& name)
    {
        // Writes into the fixture's temporary folder, so the file is removed with it.
        const QString path = temp.filePath(name);
        msg::writeMessageFile(m, path);
        return path;
    }
};

// Returns the lowercase hex SHA-256 of the file's bytes, or the literal "unreadable" if the file
// cannot be opened. That literal never equals a 64-digit digest, so comparing it with a known
// digest fails.
QByteArray sha256Of(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "unreadable";
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return hash.result().toHex();
}

// Runs the companion program in dump mode without the body and reads message.attachments from the
// JSON it prints. If the program does not finish within 60 seconds, or the output lacks that
// shape, the array is empty, and the caller's size check fails.
QJsonArray dumpedAttachments(const QString& file)
{
    QProcess dump;
    dump.start(programDir() + QStringLiteral("/plicato-msg"), {QStringLiteral("dump"), QStringLiteral("--no-body"), file});
    if (!dump.waitForFinished(60000))
        return {};
    return QJsonDocument::fromJson(dump.readAllStandardOutput()).object()[QStringLiteral("message")][QStringLiteral("attachments")].toArray();
}

TEST_F(ViewerWindowTest, ShowsTheHeaderBodyAndAttachments)
{
    ViewerWindow* w = open(corpusMsg(QStringLiteral("sent-unicode-to3-cc3-bcc2.msg")));
    EXPECT_TRUE(w->fault().isEmpty());
    EXPECT_THAT(w->windowTitle().toStdString(), HasSubstr("- Plicato Viewer"));
    EXPECT_THAT(w->headerText(QStringLiteral("From")).toStdString(), HasSubstr("mike.farman@alfresco.com"));
    EXPECT_THAT(w->headerText(QStringLiteral("Bcc")).toStdString(), HasSubstr("Vonka Jan <jan.vonka@alfresco.com>"));
    EXPECT_FALSE(w->headerText(QStringLiteral("Date")).isEmpty());
    EXPECT_FALSE(w->body()->toPlainText().trimmed().isEmpty());
    ASSERT_EQ(w->attachmentList()->count(), 1);
    EXPECT_THAT(w->attachmentList()->item(0)->text().toStdString(), HasSubstr("image/gif"));
}

// Checks the viewer against the companion's dump. For each attachment, the queued answer is the
// path the save dialog returns. The saved file's SHA-256 must equal the dump's sha256, and the
// proposed name must equal long_filename. proposedPaths.at(i) lines up because each saveFile call
// appends one proposal.
TEST_F(ViewerWindowTest, SavedAttachmentsHoldTheBytesTheDumpDescribes)
{
    const QString file = corpusMsg(QStringLiteral("long-filenames-docx-xlsx.msg"));
    const QJsonArray dumped = dumpedAttachments(file);
    ASSERT_EQ(dumped.size(), 2);
    ViewerWindow* w = open(file);
    for (int i = 0; i < 2; ++i) {
        const QString path = temp.filePath(QStringLiteral("saved-%1").arg(i));
        dialogs.answers.push_back(path);
        w->saveAttachmentAs(i);
        EXPECT_EQ(sha256Of(path), dumped[i].toObject()[QStringLiteral("sha256")].toString().toLatin1()) << i;
        EXPECT_EQ(QFileInfo(dialogs.proposedPaths.at(i)).fileName(), dumped[i].toObject()[QStringLiteral("long_filename")].toString());
    }
    // Any message box text means a save reported trouble; it is printed when the check fails.
    EXPECT_TRUE(dialogs.told.isEmpty()) << dialogs.told.join(QLatin1Char('\n')).toStdString();
}

// Eight names that climb, are absolute, hidden, use a backslash, hold a control character, clash
// or are empty. The expected list shows the rules: path parts and a leading dot are dropped, the
// bell character is removed, the second same.txt becomes "same (2).txt", and the empty name falls
// back to FILE~1.
TEST_F(ViewerWindowTest, SaveAllWritesSafeNamesInsideTheChosenFolder)
{
    msg::Message m = htmlMessage(QStringLiteral("<p>names</p>"));
    const char* names[] = {"../../escape.txt", "/etc/passwd", ".hidden", "dir\\win.txt", "bell\x07name.txt",
                           "same.txt", "same.txt", ""};  // the last one has only the short name made for it
    for (const char* name : names)
        msg::appendAttachment(m, msg::fileAttachment(QString::fromUtf8(name), {'x'}));
    ViewerWindow* w = open(writeMessage(m, QStringLiteral("names.msg")));
    const QString folder = temp.filePath(QStringLiteral("out/inner"));
    ASSERT_TRUE(QDir().mkpath(folder));
    dialogs.answers.push_back(folder);
    w->saveAllAttachments();
    // Walks all of out, hidden files and subfolders included. A file written beside inner rather
    // than in it would appear as a ../ path and break the expected list.
    QStringList written;
    for (QDirIterator it(temp.filePath(QStringLiteral("out")), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();)
        written << QDir(folder).relativeFilePath(it.next());
    written.sort();
    EXPECT_THAT(written, ::testing::ElementsAre(QStringLiteral("FILE~1"), QStringLiteral("bellname.txt"),
                                                QStringLiteral("escape.txt"), QStringLiteral("hidden"),
                                                QStringLiteral("passwd"), QStringLiteral("same (2).txt"),
                                                QStringLiteral("same.txt"), QStringLiteral("win.txt")));
    // The name with ../../ must not have climbed out to the temporary folder's root either.
    EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("escape.txt"))));
}

// Opening attachment 0, an embedded message, must make the session open a second window, reported
// through the hook, instead of handing anything to the desktop.
TEST_F(ViewerWindowTest, AnEmbeddedMessageOpensInAnotherWindow)
{
    ViewerWindow* w = open(corpusMsg(QStringLiteral("embedded-msg-nested.msg")));
    ASSERT_EQ(windows.size(), 1u);
    w->openAttachment(0);
    ASSERT_EQ(windows.size(), 2u);
    ViewerWindow* inner = windows[1];
    EXPECT_TRUE(inner->fault().isEmpty());
    EXPECT_THAT(inner->windowTitle().toStdString(), HasSubstr("I have attachments!"));
    EXPECT_GE(inner->attachmentList()->count(), 1);
    EXPECT_TRUE(dialogs.opened.isEmpty());
}

// Attachment 1 of the same file is a plain file. Opening it writes a copy into the session's
// copies folder and hands that copy's URL to the desktop. The permission mask requires the copy to
// be neither executable by its owner nor readable by others.
TEST_F(ViewerWindowTest, OpeningHandsThePrivateCopyToTheDesktop)
{
    ViewerWindow* w = open(corpusMsg(QStringLiteral("embedded-msg-nested.msg")));
    w->openAttachment(1);
    ASSERT_EQ(dialogs.opened.size(), 1);
    const QString copy = dialogs.opened[0].toLocalFile();
    EXPECT_TRUE(copy.startsWith(session.copies().folder() + QLatin1Char('/')));
    EXPECT_EQ(QFileInfo(copy).fileName(), QStringLiteral("blue.png"));
    EXPECT_EQ(QFileInfo(copy).permissions() & (QFileDevice::ExeOwner | QFileDevice::ReadOther), QFileDevice::Permissions());
    EXPECT_EQ(sha256Of(copy), "e225c89b8872e3ff277d6c92518c08cbd8072d47227c5b0cd5b594a070a55908");
}

// One attachment starts with MZ and ends in .exe; the other is a .desktop launcher. Each route to
// opening must leave dialogs.opened empty: the direct call, activating the list item, and an Open
// button, which must be disabled while the item is selected.
TEST_F(ViewerWindowTest, ProgramsAreOfferedForSavingOnly)
{
    msg::Message m = htmlMessage(QStringLiteral("<p>run me</p>"));
    msg::appendAttachment(m, msg::fileAttachment(QStringLiteral("invoice.pdf.exe"), {'M', 'Z', 0, 0}));
    msg::appendAttachment(m, msg::fileAttachment(QStringLiteral("launcher.desktop"), {'[', 'D'}));
    ViewerWindow* w = open(writeMessage(m, QStringLiteral("programs.msg")));
    for (int i = 0; i < 2; ++i) {
        w->openAttachment(i);
        emit w->attachmentList()->itemActivated(w->attachmentList()->item(i));
        w->attachmentList()->setCurrentRow(i);
        const auto buttons = w->findChildren<QPushButton*>();
        for (QPushButton* b : buttons)
            if (b->text() == QStringLiteral("&Open")) {
                EXPECT_FALSE(b->isEnabled());
            }
    }
    EXPECT_TRUE(dialogs.opened.isEmpty());
    // Instead of opening, a visible label must say the attachment is a program or script.
    const auto labels = w->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
        return l->isVisible() && l->text().contains(QStringLiteral("program or script"));
    }));
}

// Hostile HTML against a listening socket: nothing connects, no local file is loaded,
// only the message's own cid: image is.
TEST_F(ViewerWindowTest, HostileHtmlFetchesNothing)
{
    // Any fetch of the http URLs in the HTML would show up as a connection to this local server.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] { ++connections; });
    const QString local = temp.filePath(QStringLiteral("local.png"));
    // A real PNG on disk is both the local file the HTML refers to and the source of the bytes for
    // the cid: attachment.
    QImage(8, 8, QImage::Format_RGB32).save(local);
    const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    // Each arg call fills the lowest-numbered marker left: %1 is the server origin, %2 its port
    // for the scheme-relative URL, and %3 the local PNG path.
    const QString html = QStringLiteral(
        "<html><head><link rel=\"stylesheet\" href=\"%1/style.css\">"
        "<style>@import url(%1/import.css); body { background-image: url(%1/bg.png) }</style></head><body>"
        "<img src=\"%1/x\"><img src=\"//127.0.0.1:%2/y\"><img src=\"file://%3\"><img src=\"file:///etc/hostname\">"
        "<img src=\"local.png\"><img src=\"%3\"><img src=\"qrc:/plicato.svg\"><img src=\"cid:pic@here\">"
        "<table background=\"%1/t.png\"><tr><td>cell</td></tr></table>"
        "<script>document.write('ran')</script><a href=\"javascript:alert(1)\">js</a></body></html>")
                             .arg(origin).arg(server.serverPort()).arg(local);
    msg::Message m = htmlMessage(html);
    std::vector<std::uint8_t> png;
    {
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        png.assign(bytes.begin(), bytes.end());
    }
    msg::Attachment pic = msg::fileAttachment(QStringLiteral("pic.png"), png, QStringLiteral("image/png"));
    // The content ID has angle brackets while the HTML says cid:pic@here without them. The single
    // inline load expected below shows the two are matched.
    pic.props.setString(msg::PR_ATTACH_CONTENT_ID, QStringLiteral("<pic@here>"));
    msg::appendAttachment(m, std::move(pic));

    ViewerWindow* w = open(writeMessage(m, QStringLiteral("hostile.msg")));
    w->resize(800, 600);
    w->grab();  // lays out and paints the body, which asks for every image
    // Half a second of event processing gives any request started while painting time to connect
    // before the counts are read.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    EXPECT_EQ(connections, 0);
    EXPECT_FALSE(server.hasPendingConnections());
    MessageDocument* doc = w->document();
    // Exactly one resource was loaded, the cid image. The refusal counts are lower bounds, so the
    // test does not depend on how often each URL is asked for.
    EXPECT_EQ(doc->inlineLoaded(), 1);
    EXPECT_GE(doc->remoteRefused(), 4);
    EXPECT_GE(doc->otherRefused(), 3);
    // Asking the document directly for the local URLs must also yield nothing, not only while
    // painting.
    for (const QString& url : {QStringLiteral("file://") + local, QStringLiteral("file:///etc/hostname"),
                               QStringLiteral("local.png")})
        EXPECT_FALSE(doc->resource(QTextDocument::ImageResource, QUrl(url)).isValid()) << url.toStdString();
    EXPECT_THAT(w->notesText().toStdString(), HasSubstr("Remote content not shown."));
    // The script must not have run, so the text it writes never appears.
    EXPECT_THAT(w->body()->toPlainText().toStdString(), Not(HasSubstr("ran")));
}

// One clicked URL and whether it must reach the desktop.
struct LinkCase {
    const char* url;
    bool opened;
};

class Links : public ViewerWindowTest, public ::testing::WithParamInterface<LinkCase> {};

// Emitting anchorClicked stands in for a click. In the cases below, only https, http and mailto
// reach openWithDesktop; file, javascript, smb, relative and cid links do not.
TEST_P(Links, OnlyWebAndMailLinksAreOpened)
{
    ViewerWindow* w = open(corpusMsg(QStringLiteral("plain-text-unicode.msg")));
    emit w->body()->anchorClicked(QUrl(QString::fromUtf8(GetParam().url)));
    EXPECT_EQ(dialogs.opened.size(), GetParam().opened ? 1 : 0) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(Schemes, Links,
                         ::testing::Values(LinkCase{"https://example.org/a", true}, LinkCase{"http://example.org", true},
                                           LinkCase{"mailto:ann@example.org", true}, LinkCase{"file:///etc/passwd", false},
                                           LinkCase{"javascript:alert(1)", false}, LinkCase{"smb://server/share", false},
                                           LinkCase{"relative/page.html", false}, LinkCase{"cid:pic", false}));

// Hovering a link shows its full target in the status bar and tooltip, so text such as "Your bank"
// cannot hide where it leads. A target that will not be opened is shown with a "(not opened" note.
TEST_F(ViewerWindowTest, ALinkShowsItsWholeTargetBeforeItIsClicked)
{
    ViewerWindow* w = open(writeMessage(htmlMessage(QStringLiteral("<a href=\"https://example.org/a/very/long/path?q=1\">"
                                                                   "Your bank</a>")),
                                        QStringLiteral("link.msg")));
    emit w->body()->highlighted(QUrl(QStringLiteral("https://example.org/a/very/long/path?q=1")));
    EXPECT_EQ(w->statusBar()->currentMessage(), QStringLiteral("https://example.org/a/very/long/path?q=1"));
    EXPECT_EQ(w->body()->toolTip(), QStringLiteral("https://example.org/a/very/long/path?q=1"));
    emit w->body()->highlighted(QUrl(QStringLiteral("file:///etc/passwd")));
    EXPECT_THAT(w->statusBar()->currentMessage().toStdString(), HasSubstr("file:///etc/passwd  (not opened"));
}

// findInMessage must show the find field, and Return selects the first match. The Select All and
// Copy actions are found by their standard shortcuts and triggered, so the clipboard ends up
// holding the whole body.
TEST_F(ViewerWindowTest, FindSelectAllAndCopy)
{
    ViewerWindow* w = open(corpusMsg(QStringLiteral("cjk-unicode.msg")));
    w->findInMessage();
    auto* field = w->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isVisibleTo(w));
    field->setText(QStringLiteral(u"\u3053\u3093\u306B\u3061\u306F"));  // "konnichiwa"
    emit field->returnPressed();
    EXPECT_EQ(w->body()->textCursor().selectedText(), field->text());
    for (QAction* a : w->findChildren<QAction*>())
        if (a->shortcut() == QKeySequence::SelectAll)
            a->trigger();
    EXPECT_EQ(w->body()->textCursor().selectedText().size(), w->body()->toPlainText().size());
    for (QAction* a : w->findChildren<QAction*>())
        if (a->shortcut() == QKeySequence::Copy)
            a->trigger();
    EXPECT_THAT(QGuiApplication::clipboard()->text().toStdString(), HasSubstr("Hello"));
}

// Follows the focus chain from the window until it comes back, at most 200 steps, so a chain that
// never returns cannot loop forever. Only widgets a Tab key could stop on count: visible, enabled,
// with tab focus. Buttons are named by their text, other widgets by class.
TEST_F(ViewerWindowTest, TabReachesTheHeaderTheBodyTheAttachmentsAndTheirButtons)
{
    ViewerWindow* w = open(corpusMsg(QStringLiteral("embedded-msg-nested.msg")));
    w->show();
    QStringList reached;
    QWidget* x = w;
    for (int i = 0; i < 200 && (x = x->nextInFocusChain()) != w;)
        if (x->isVisibleTo(w) && x->isEnabled() && (x->focusPolicy() & Qt::TabFocus))
            reached << (qobject_cast<QPushButton*>(x) ? static_cast<QPushButton*>(x)->text()
                                                     : QString::fromLatin1(x->metaObject()->className()));
    EXPECT_THAT(reached, ::testing::ElementsAre(QStringLiteral("QLabel"), QStringLiteral("QLabel"),
                                                QStringLiteral("QTextBrowser"), QStringLiteral("QListWidget"),
                                                QStringLiteral("&Open"), QStringLiteral("&Save As..."),
                                                QStringLiteral("Save A&ll...")));
}

// Each case must give a window whose fault names both the file and the reason. deep holds embedded
// messages nested 2,000 levels, garbage is 5,000 'g' bytes, missing.msg does not exist, and
// temp.path() is a folder. grab paints each faulted window as well.
TEST_F(ViewerWindowTest, FilesThatCannotBeReadShowTheFileAndTheFault)
{
    const QString deep = temp.filePath(QStringLiteral("deep.msg"));
    ASSERT_TRUE(writeBytes(deep, deeplyNestedFile(2000)));
    const QString garbage = temp.filePath(QStringLiteral("garbage.msg"));
    ASSERT_TRUE(writeBytes(garbage, QByteArray(5000, 'g')));
    struct Case {
        QString file;
        const char* fault;
    };
    const Case cases[] = {
        {corpusMsg(QStringLiteral("malformed-truncated.msg")), "malformed-truncated.msg"},
        {corpusMsg(QStringLiteral("malformed-fat-loop.msg")), "malformed-fat-loop.msg"},
        {corpusMsg(QStringLiteral("malformed-not-a-message.msg")), "malformed-not-a-message.msg"},
        {deep, "deeper"},
        {garbage, "garbage.msg"},
        {temp.filePath(QStringLiteral("missing.msg")), "no such file"},
        {temp.path(), "folder"},
    };
    for (const Case& c : cases) {
        ViewerWindow* w = open(c.file);
        EXPECT_THAT(w->fault().toStdString(), HasSubstr(c.fault)) << c.file.toStdString();
        // For the folder case, QFileInfo gives the folder's last path component, so the fault must
        // name that too.
        EXPECT_THAT(w->fault().toStdString(), HasSubstr(QFileInfo(c.file).fileName().toStdString()));
        w->grab();
    }
}

// 100,000 recipients without display names. "and 99,900 more" means the To header lists 100
// addresses (100,000 − 99,900) and counts the rest, with a thousands separator.
TEST_F(ViewerWindowTest, HundredThousandRecipientsShowAReducedHeader)
{
    msg::NewMessage draft;
    draft.subject = QStringLiteral("Everyone");
    for (int i = 0; i < 100000; ++i)
        draft.to.push_back({QString(), QStringLiteral("r%1@x.io").arg(i)});
    const QString file = writeMessage(msg::composeMessage(draft), QStringLiteral("everyone.msg"));
    ViewerWindow* w = open(file);
    ASSERT_TRUE(w->fault().isEmpty()) << w->fault().toStdString();
    EXPECT_THAT(w->headerText(QStringLiteral("To")).toStdString(), HasSubstr("; and 99,900 more"));
    w->grab();
}

// The body grows until it is at least three times kFirstPartChars, so a marker at its very end
// lies past the first part. The marker stays out of the text until showWholeMessage is called.
TEST_F(ViewerWindowTest, AHugeBodyShowsItsFirstPartUntilAskedForTheWhole)
{
    QString html = QStringLiteral("<html><body>");
    while (html.size() < 3 * MessageView::kFirstPartChars)
        html += QStringLiteral("<p>Line of a very long message body.</p>");
    html += QStringLiteral("<p>LAST LINE</p></body></html>");
    ViewerWindow* w = open(writeMessage(htmlMessage(html), QStringLiteral("huge.msg")));
    EXPECT_TRUE(w->showsFirstPartOnly());
    EXPECT_THAT(w->body()->toPlainText().toStdString(), Not(HasSubstr("LAST LINE")));
    w->showWholeMessage();
    EXPECT_FALSE(w->showsFirstPartOnly());
    EXPECT_THAT(w->body()->toPlainText().toStdString(), HasSubstr("LAST LINE"));
}

// The viewer's export and the companion's eml command run on the same input. Equal SHA-256 digests
// mean the two files are byte for byte the same.
TEST_F(ViewerWindowTest, ExportWritesWhatTheCompanionWrites)
{
    const QString file = corpusMsg(QStringLiteral("embedded-msg-and-pdf.msg"));
    ViewerWindow* w = open(file);
    const QString exported = temp.filePath(QStringLiteral("viewer.eml"));
    dialogs.answers.push_back(exported);
    w->exportAsEml();
    QProcess companion;
    companion.start(programDir() + QStringLiteral("/plicato-msg"),
                    {QStringLiteral("eml"), file, temp.filePath(QStringLiteral("companion.eml"))});
    ASSERT_TRUE(companion.waitForFinished(60000));
    EXPECT_EQ(sha256Of(exported), sha256Of(temp.filePath(QStringLiteral("companion.eml"))));
}

// The file must start with the PDF signature. Exactly one file in the temporary folder means the
// save left nothing else behind.
TEST_F(ViewerWindowTest, SaveAsPdfWritesAPdf)
{
    ViewerWindow* w = open(corpusMsg(QStringLiteral("cjk-unicode.msg")));
    const QString pdf = temp.filePath(QStringLiteral("message.pdf"));
    dialogs.answers.push_back(pdf);
    w->saveAsPdf();
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5) == "%PDF-");
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// Dropping a task message onto a window that shows another message replaces what it shows; the
// Type header then reads as a task.
TEST_F(ViewerWindowTest, ADroppedFileIsShown)
{
    ViewerWindow* w = open(corpusMsg(QStringLiteral("plain-text-unicode.msg")));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(corpusMsg(QStringLiteral("task.msg")))});
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Straight to the window's handler: the application hands a drop only to the target
    // of a drag in progress.
    static_cast<QObject*>(w)->event(&drop);
    EXPECT_EQ(w->headerText(QStringLiteral("Type")), QStringLiteral("Task (IPM.Task)"));
}

}  // namespace
}  // namespace plicato::viewer
