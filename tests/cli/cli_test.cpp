// plicato-msg dump and join, run as the program itself.

#include "../mail/msg/msgtestsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gmock/gmock.h>

namespace plicato::cli {
namespace {

using ::testing::HasSubstr;

QString program()
{
    return test::programDir() + QStringLiteral("/plicato-msg");
}

TEST(Dump, PrintsTheIndependentReadersDescription)
{
    const QString file = test::corpusFile(QStringLiteral("embedded-msg-and-pdf.msg"));
    const test::ToolRun r = test::runTool(program(), {QStringLiteral("dump"), file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(r.out.toUtf8()).object(), test::expectedDump(file));
}

TEST(Dump, RefusesNonMessagesAndBadUsage)
{
    const QString file = test::corpusFile(QStringLiteral("malformed-not-a-message.msg"));
    const test::ToolRun r = test::runTool(program(), {QStringLiteral("dump"), file});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err.toStdString(), HasSubstr("malformed-not-a-message.msg"));
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(test::runTool(program(), {QStringLiteral("dump")}).exitCode, 2);
    EXPECT_EQ(test::runTool(program(), {QStringLiteral("dump"), file, file}).exitCode, 2);
}

TEST(Join, WritesJoinedMsgAndExitsZero)
{
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString a = test::corpusFile(QStringLiteral("plain-text-unicode.msg"));
    const QString b = test::corpusFile(QStringLiteral("embedded-msg-and-pdf.msg"));
    const test::ToolRun r = test::runTool(program(), {QStringLiteral("join"), out.path(), a, b});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_THAT(r.err.toStdString(), HasSubstr("was created."));
    const QString joined = out.filePath(QStringLiteral("joined.msg"));
    const QJsonObject m = test::runMsgdump(joined, true).value(QStringLiteral("message")).toObject();
    EXPECT_EQ(m.value(QStringLiteral("subject")).toString(),
              test::expectedDump(a).value(QStringLiteral("message")).toObject().value(QStringLiteral("subject")).toString()
                  + QStringLiteral(" ; ")
                  + test::expectedDump(b).value(QStringLiteral("message")).toObject().value(QStringLiteral("subject")).toString());
    EXPECT_EQ(m.value(QStringLiteral("attachments")).toArray().size(), 2);
    EXPECT_EQ(test::runMsgcheck(joined).exitCode, 0);
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{QStringLiteral("joined.msg")});
}

TEST(Join, FailingStepsGiveExitStatusOneAndNameTheFile)
{
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString good = test::corpusFile(QStringLiteral("task.msg"));
    const QString bad = test::corpusFile(QStringLiteral("malformed-not-a-message.msg"));
    const test::ToolRun r = test::runTool(program(), {QStringLiteral("join"), out.path(), good, bad});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err.toStdString(), HasSubstr("malformed-not-a-message.msg"));
    EXPECT_THAT(r.err.toStdString(), HasSubstr("Application Error"));

    const test::ToolRun noFolder =
        test::runTool(program(), {QStringLiteral("join"), out.filePath(QStringLiteral("missing")), good});
    EXPECT_EQ(noFolder.exitCode, 1);
    EXPECT_THAT(noFolder.err.toStdString(), HasSubstr("Folder does not exist. Please select another folder."));
    EXPECT_EQ(test::runTool(program(), {QStringLiteral("join"), out.path()}).exitCode, 2);
}

}  // namespace
}  // namespace plicato::cli
