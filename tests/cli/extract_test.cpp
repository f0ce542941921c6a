// plicato-msg extract, run as the program itself: over every corpus file the saved
// bytes are the attachments' bytes as dump describes them, embedded messages become
// .msg files that the independent readers accept and that read as they did inside their
// parent; hostile attachment names never lead outside the output folder.

#include "batchsupport.h"
#include "emlsupport.h"

#include "mail/msg/compose.h"
#include "mail/msg/proptags.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>

namespace plicato::cli {
namespace {

using test::companion;
using test::outputLines;
constexpr auto k = test::key;

QString sha256Of(const QString& path)
{
    return QString::fromLatin1(QCryptographicHash::hash(test::fileBytes(path), QCryptographicHash::Sha256).toHex());
}

QJsonObject dumpOf(const QString& file)
{
    const test::ToolRun r = test::runTool(companion(), {QStringLiteral("dump"), file});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QJsonDocument::fromJson(r.out.toUtf8()).object().value(k("message")).toObject();
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// With --inline every attachment is saved, in order, one path a line, in the folder;
// without it, those the HTML shows and the hidden ones are left out.
TEST(Extract, EveryCorpusAttachmentIsSavedWithTheBytesDumpDescribes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int embedded = 0;
    for (const QString& file : test::goodCorpusFiles()) {
        SCOPED_TRACE(file.toStdString());
        const QString out = dir.filePath(QFileInfo(file).completeBaseName());
        ASSERT_TRUE(QDir().mkpath(out));
        const test::ToolRun r = test::runTool(companion(), {QStringLiteral("extract"), QStringLiteral("--inline"), file, out});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.err, QString());
        const QJsonArray attachments = dumpOf(file).value(k("attachments")).toArray();
        const QStringList saved = outputLines(r.out);
        ASSERT_EQ(saved.size(), attachments.size());
        EXPECT_EQ(entries(out).size(), saved.size());
        for (qsizetype i = 0; i < saved.size(); ++i) {
            SCOPED_TRACE(saved[i].toStdString());
            EXPECT_EQ(QFileInfo(saved[i]).absolutePath(), out);
            const QJsonObject row = attachments[i].toObject();
            if (!row.contains(k("embedded"))) {
                EXPECT_EQ(sha256Of(saved[i]), row.value(k("sha256")).toString());
                continue;
            }
            ++embedded;
            EXPECT_TRUE(saved[i].endsWith(QStringLiteral(".msg")));
            const test::ToolRun check = test::runMsgcheck(saved[i]);
            EXPECT_EQ(check.exitCode, 0) << check.out.toStdString() << check.err.toStdString();
            const QJsonObject inside = row.value(k("embedded")).toObject();
            const QJsonObject alone = dumpOf(saved[i]);
            EXPECT_EQ(alone.value(k("subject")), inside.value(k("subject")));
            EXPECT_EQ(alone.value(k("attachments")), inside.value(k("attachments")));
        }

        const QString plain = out + QStringLiteral("-default");
        ASSERT_TRUE(QDir().mkpath(plain));
        const test::ToolRun d = test::runTool(companion(), {QStringLiteral("extract"), file, plain});
        ASSERT_EQ(d.exitCode, 0) << d.err.toStdString();
        qsizetype expected = 0;
        for (const QJsonValue& a : attachments)
            expected += a.toObject().value(k("hidden")).toBool() ? 0 : 1;
        // The picture of the sent-* files is not hidden, but their HTML shows it by its content id.
        const QString name = QFileInfo(file).fileName();
        if (name.startsWith(QLatin1String("sent-")))
            expected -= 1;
        EXPECT_EQ(outputLines(d.out).size(), expected);
    }
    EXPECT_EQ(embedded, 4);
}

// --eml saves embedded messages as Internet messages, as the export writes them.
TEST(Extract, EmbeddedMessagesAsEml)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = test::corpusFile(QStringLiteral("embedded-msg-nested.msg"));
    const test::ToolRun r = test::runTool(companion(), {QStringLiteral("extract"), QStringLiteral("--eml"), file, dir.path()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(outputLines(r.out), (QStringList{dir.filePath(QStringLiteral("I have attachments!.eml")),
                                         dir.filePath(QStringLiteral("blue.png"))}));
    const QJsonObject report = test::readEml(dir.filePath(QStringLiteral("I have attachments!.eml")));
    test::expectWellFormed(report);
    const QJsonObject inside = test::expectedDump(file)
                                   .value(k("message")).toObject()
                                   .value(k("attachments")).toArray()[0].toObject()
                                   .value(k("embedded")).toObject();
    EXPECT_EQ(report.value(k("message")).toObject().value(k("subject")).toString(), inside.value(k("subject")).toString());
    EXPECT_EQ(report.value(k("message")).toObject().value(k("attachments")).toArray().size(),
              inside.value(k("attachments")).toArray().size());
}

// Names from the message are made safe: no folders, no leading dots, no control
// characters; taken names are numbered; nothing appears outside the output folder.
TEST(Extract, HostileNamesStayInTheOutputFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        QString name;
        QString saved;
    };
    const Case cases[] = {
        {QStringLiteral("../../x.txt"), QStringLiteral("x.txt")},
        {QStringLiteral("/etc/passwd"), QStringLiteral("passwd")},
        {QStringLiteral(".bashrc"), QStringLiteral("bashrc")},
        {QStringLiteral("bashrc"), QStringLiteral("bashrc (2)")},
        {QStringLiteral("a\x01" "b\nc\x7f.txt"), QStringLiteral("abc.txt")},
        {QStringLiteral("..\\..\\win.ini"), QStringLiteral("win.ini")},
        {QStringLiteral(".."), QStringLiteral("attachment 7")},
        {QStringLiteral("/"), QStringLiteral("attachment 8")},
    };
    msg::NewMessage draft;
    draft.subject = QStringLiteral("hostile");
    draft.body = QStringLiteral("text\r\n");
    msg::Message m = msg::composeMessage(draft);
    for (const Case& c : cases) {
        msg::Attachment a = msg::fileAttachment(QStringLiteral("x"), {1, 2, 3}, QStringLiteral("application/octet-stream"));
        for (std::uint16_t id : {msg::PR_ATTACH_LONG_FILENAME, msg::PR_ATTACH_FILENAME, msg::PR_DISPLAY_NAME})
            a.props.setString(id, c.name);
        msg::appendAttachment(m, std::move(a));
    }
    msg::NewMessage inner;
    inner.subject = QStringLiteral("../../evil");
    msg::appendAttachment(m, msg::embeddedAttachment(msg::composeMessage(inner), QStringLiteral("../../evil.msg")));
    const QString input = dir.filePath(QStringLiteral("hostile.msg"));
    msg::writeMessageFile(m, input);
    const QString out = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));

    const test::ToolRun r = test::runTool(companion(), {QStringLiteral("extract"), input, out});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList expected;
    for (const Case& c : cases)
        expected << out + QLatin1Char('/') + c.saved;
    expected << out + QStringLiteral("/evil.msg");
    EXPECT_EQ(outputLines(r.out), expected);
    EXPECT_EQ(entries(dir.path()), (QStringList{QStringLiteral("hostile.msg"), QStringLiteral("out")}));
    EXPECT_EQ(entries(out).size(), expected.size());
}

}  // namespace
}  // namespace plicato::cli
