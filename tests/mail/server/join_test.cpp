// Joining corpus files through the server with the steps of "Start Joining": every pair
// of files in both orders and one run over all of them. The joined file holds the
// subjects, bodies and display lists joined, the first file's attachments and then every
// later file's attachments in order with identical bytes, embedded messages still
// embedded, and it opens in the independent readers.

#include "../msg/msgtestsupport.h"

#include "mail/msg/describe.h"
#include "mail/server/engineapplication.h"
#include "mail/server/joinsteps.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gmock/gmock.h>

namespace plicato::mailserver {
namespace {

// The join's steps, driven directly through the automation interface.
void joinFiles(const QStringList& files, const QString& output, const QString& tempFolder)
{
    EngineApplication app;
    test::joinedItem(app, files, tempFolder)->saveAs(output);
}

struct Parts {
    QString body, to, cc, subject;
};

Parts partsOf(const QString& file)
{
    EngineApplication app;
    auto item = app.createItemFromTemplate(file);
    return {item->body(), item->to(), item->cc(), item->subject()};
}

QJsonArray attachmentsOf(const QJsonObject& dump)
{
    return dump.value(QStringLiteral("message")).toObject().value(QStringLiteral("attachments")).toArray();
}

// Checks a joined file's description against its inputs; returns the faults found.
QStringList checkJoined(const QJsonObject& dump, const QStringList& files)
{
    QStringList faults;
    const QJsonObject m = dump.value(QStringLiteral("message")).toObject();
    QStringList bodies, tos, ccs, subjects;
    for (const QString& f : files) {
        const Parts p = partsOf(f);
        bodies << p.body;
        tos << p.to;
        ccs << p.cc;
        subjects << p.subject;
    }
    auto expectText = [&](const QString& what, const QString& got, const QString& want) {
        if (got != want)
            faults << what + QStringLiteral(" differs: got \"") + got.left(200) + QStringLiteral("\" want \"")
                          + want.left(200) + QLatin1Char('"');
    };
    expectText(QStringLiteral("subject"), m.value(QStringLiteral("subject")).toString(), subjects.join(QStringLiteral(" ; ")));
    if (files.size() > 1) {
        expectText(QStringLiteral("body"), m.value(QStringLiteral("body")).toObject().value(QStringLiteral("text")).toString(),
                   bodies.join(QStringLiteral("\r\n\r\n")));
        expectText(QStringLiteral("display_to"), m.value(QStringLiteral("display_to")).toString(), tos.join(QStringLiteral(" ; ")));
        expectText(QStringLiteral("display_cc"), m.value(QStringLiteral("display_cc")).toString(), ccs.join(QStringLiteral(" ; ")));
        if (m.value(QStringLiteral("rtf")).isObject())
            faults << QStringLiteral("a compressed RTF body was left beside the joined text");
    }
    if (m.value(QStringLiteral("transport_headers")).toBool())
        faults << QStringLiteral("transport headers were carried over");

    // Attachments: the first file's as they were, then every later file's in order.
    struct Want {
        bool embedded;
        QString sha256, subject;
    };
    std::vector<Want> want;
    for (qsizetype i = 0; i < files.size(); ++i)
        for (const QJsonValue& v : attachmentsOf(test::expectedDump(files[i]))) {
            const QJsonObject a = v.toObject();
            const bool embedded = a.contains(QStringLiteral("embedded"));
            want.push_back({embedded, a.value(QStringLiteral("sha256")).toString(),
                            embedded ? a.value(QStringLiteral("embedded")).toObject().value(QStringLiteral("subject")).toString()
                                     : QString()});
        }
    const QJsonArray got = m.value(QStringLiteral("attachments")).toArray();
    if (std::size_t(got.size()) != want.size()) {
        faults << QStringLiteral("%1 attachments, want %2").arg(got.size()).arg(want.size());
        return faults;
    }
    for (std::size_t k = 0; k < want.size(); ++k) {
        const QJsonObject a = got[qsizetype(k)].toObject();
        if (want[k].embedded) {
            if (!a.contains(QStringLiteral("embedded")))
                faults << QStringLiteral("attachment %1 is no longer an embedded message").arg(k + 1);
            else if (a.value(QStringLiteral("embedded")).toObject().value(QStringLiteral("subject")).toString() != want[k].subject)
                faults << QStringLiteral("embedded attachment %1 has another subject").arg(k + 1);
        } else if (a.value(QStringLiteral("sha256")).toString() != want[k].sha256) {
            faults << QStringLiteral("attachment %1 has other bytes").arg(k + 1);
        }
    }
    return faults;
}

class JoinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(out.isValid());
        ASSERT_TRUE(temp.isValid());
        files = test::goodCorpusFiles();
        ASSERT_GE(files.size(), 2);
    }
    QTemporaryDir out, temp;
    QStringList files;
};

TEST_F(JoinTest, EveryPairInBothOrders)
{
    QStringList checked;  // outputs given to the independent readers
    for (qsizetype i = 0; i < files.size(); ++i)
        for (qsizetype j = 0; j < files.size(); ++j) {
            if (i == j)
                continue;
            const QStringList pair{files[i], files[j]};
            const QString output =
                out.filePath(QStringLiteral("%1-%2.msg").arg(QFileInfo(files[i]).completeBaseName(), QFileInfo(files[j]).completeBaseName()));
            joinFiles(pair, output, temp.path());
            const QStringList faults = checkJoined(msg::describeMessageFile(output), pair);
            EXPECT_TRUE(faults.isEmpty()) << output.toStdString() << ":\n" << faults.join(QLatin1Char('\n')).toStdString();
            // Every file once first and once second before its neighbour goes to msgcheck
            // (all 462 would take the readers many minutes).
            if (j == (i + 1) % files.size() || i == (j + 1) % files.size())
                checked << output;
            else
                QFile::remove(output);
        }
    EXPECT_TRUE(QDir(temp.path()).isEmpty());
    const test::ToolRun check = test::runTool(test::toolsDir() + QStringLiteral("/msgcheck"), checked, 1800000);
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString() << check.err.toStdString();
}

TEST_F(JoinTest, OneRunOverAllFiles)
{
    const QString output = out.filePath(QStringLiteral("joined.msg"));
    joinFiles(files, output, temp.path());
    const QStringList faults = checkJoined(msg::describeMessageFile(output), files);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();

    // The independent reader sees the same.
    const QJsonObject theirs = test::runMsgdump(output, true);
    ASSERT_FALSE(theirs.isEmpty());
    const QStringList theirFaults = checkJoined(theirs, files);
    EXPECT_TRUE(theirFaults.isEmpty()) << theirFaults.join(QLatin1Char('\n')).toStdString();
    // msgconvert re-encodes a Unicode body wrongly when the subject holds characters
    // beyond Latin-1 (it warns "header with wide characters"), so its agreement line may
    // WARN here; both readers must open the file.
    const test::ToolRun check = test::runMsgcheck(output);
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString();
}

TEST_F(JoinTest, BothReadersAgreeOnAJoinOfLatinSubjects)
{
    QStringList some;
    for (const char* name : {"sent-unicode-to3-cc3-bcc2.msg", "plain-text-ansi-jpeg.msg", "attachments-order-abcd.msg",
                             "embedded-msg-and-pdf.msg", "task.msg", "rtf-html-three-images.msg"})
        some << test::corpusFile(QString::fromLatin1(name));
    const QString output = out.filePath(QStringLiteral("latin.msg"));
    joinFiles(some, output, temp.path());
    const test::ToolRun check = test::runMsgcheck(output);
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString();
    EXPECT_THAT(check.out.toStdString(), ::testing::Not(::testing::HasSubstr("WARN"))) << check.out.toStdString();
}

TEST_F(JoinTest, OneFileKeepsItsContentWithBodyFormat2)
{
    const QString file = test::corpusFile(QStringLiteral("sent-unicode-to3-cc3-bcc2.msg"));
    const QString output = out.filePath(QStringLiteral("one.msg"));
    joinFiles({file}, output, temp.path());
    const QJsonObject got = msg::describeMessageFile(output).value(QStringLiteral("message")).toObject();
    const QJsonObject want = test::expectedDump(file).value(QStringLiteral("message")).toObject();
    for (const char* key : {"subject", "display_to", "display_cc", "display_bcc", "recipients", "attachments"})
        EXPECT_EQ(got.value(QLatin1String(key)), want.value(QLatin1String(key))) << key;
    EXPECT_EQ(got.value(QStringLiteral("body")).toObject().value(QStringLiteral("text")),
              want.value(QStringLiteral("body")).toObject().value(QStringLiteral("text")));
    EXPECT_EQ(got.value(QStringLiteral("editor_format")).toInt(), 2);
}

// A file whose only body is HTML, and one without a body, joined alone: the joined file
// carries as its plain-text body the text the item's Body reads (empty without a body),
// and the independent reader finds the same text.
TEST_F(JoinTest, AFileWithoutPlainTextIsSavedWithItsText)
{
    struct Case {
        const char* file;
        bool emptyText;
    };
    for (const Case& c : {Case{"html-only-unicode.msg", false}, Case{"no-body-vote-reply.msg", true}}) {
        SCOPED_TRACE(c.file);
        const QString file = test::corpusFile(QString::fromLatin1(c.file));
        ASSERT_TRUE(test::expectedDump(file).value(QStringLiteral("message")).toObject().value(QStringLiteral("body"))
                        .toObject().value(QStringLiteral("text")).isNull());
        const QString output = out.filePath(QStringLiteral("alone.msg"));
        joinFiles({file}, output, temp.path());
        const QString want = partsOf(file).body;
        EXPECT_EQ(want.isEmpty(), c.emptyText);
        const QJsonObject ours = msg::describeMessageFile(output).value(QStringLiteral("message")).toObject();
        EXPECT_EQ(ours.value(QStringLiteral("body")).toObject().value(QStringLiteral("text")), QJsonValue(want));
        const QJsonObject theirs = test::runMsgdump(output, true).value(QStringLiteral("message")).toObject();
        EXPECT_EQ(theirs.value(QStringLiteral("body")).toObject().value(QStringLiteral("text")), QJsonValue(want));
        EXPECT_EQ(theirs.value(QStringLiteral("body")).toObject().value(QStringLiteral("kind")).toString(), QStringLiteral("text"));
    }
}

}  // namespace
}  // namespace plicato::mailserver
