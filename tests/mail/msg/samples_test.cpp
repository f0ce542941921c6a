// The sample messages written at build time open in the independent readers and are
// varied enough to show a join: different subjects, recipients and attachments,
// one of them an embedded message.

#include "msgtestsupport.h"

#include "mail/msg/message.h"
#include "mail/msg/proptags.h"

#include <QDir>
#include <QSet>

#include <gmock/gmock.h>

namespace plicato::msg {
namespace {

TEST(Samples, AreValidVariedMessages)
{
    const QDir dir(test::programDir() + QStringLiteral("/Samples"));
    const QStringList names = dir.entryList({QStringLiteral("*.msg")}, QDir::Files, QDir::Name);
    ASSERT_GE(names.size(), 3);
    QSet<QString> subjects;
    int attachments = 0, embedded = 0, withCc = 0;
    QStringList paths;
    for (const QString& name : names) {
        const Message m = readMessageFile(dir.filePath(name));
        subjects.insert(m.props.string(PR_SUBJECT).value_or(QString()));
        EXPECT_FALSE(m.props.string(PR_BODY).value_or(QString()).isEmpty()) << name.toStdString();
        EXPECT_FALSE(m.recipients.empty()) << name.toStdString();
        withCc += !m.props.string(PR_DISPLAY_CC).value_or(QString()).isEmpty();
        attachments += int(m.attachments.size());
        for (const auto& a : m.attachments)
            embedded += a.embedded != nullptr;
        paths << dir.filePath(name);
    }
    EXPECT_EQ(subjects.size(), names.size());
    EXPECT_GE(attachments, 2);
    EXPECT_GE(embedded, 1);
    EXPECT_GE(withCc, 1);
    const test::ToolRun check = test::runTool(test::toolsDir() + QStringLiteral("/msgcheck"), paths);
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString();
    EXPECT_THAT(check.out.toStdString(), ::testing::Not(::testing::HasSubstr("WARN")));
}

}  // namespace
}  // namespace plicato::msg
