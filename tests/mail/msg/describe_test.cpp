// Our description of every good corpus file agrees, field by field, with the independent
// reader's description in corpus/expected.

#include "msgtestsupport.h"

#include "mail/msg/describe.h"

#include <QFileInfo>
#include <QJsonArray>

#include <gmock/gmock.h>

namespace plicato::msg {
namespace {

// Each parameter is the path of one good corpus file, as listed by test::goodCorpusFiles.
class DescribeCorpus : public ::testing::TestWithParam<QString> {};

// An empty expected object would let the comparison pass with nothing checked, so the independent
// reader's dump must exist. compareJson adds each difference, with paths rooted at "$", to diffs,
// and they are printed on failure.
TEST_P(DescribeCorpus, AgreesWithTheIndependentReader)
{
    const QString path = GetParam();
    QJsonObject expected = test::expectedDump(path);
    ASSERT_FALSE(expected.isEmpty());
    QJsonObject got = describeMessageFile(path);
    QStringList diffs;
    test::compareJson(expected, got, QStringLiteral("$"), diffs);
    EXPECT_TRUE(diffs.isEmpty()) << diffs.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Corpus, DescribeCorpus, ::testing::ValuesIn(test::goodCorpusFiles()),
                         [](const auto& info) {
                             // The test name is the file name without its last extension, with
                             // hyphens turned into underscores so that gtest accepts it.
                             QString name = QFileInfo(info.param).completeBaseName();
                             name.replace(QLatin1Char('-'), QLatin1Char('_'));
                             return name.toStdString();
                         });

// Checks the comparison itself: one changed subject must give exactly one difference, and its path
// must name message.subject.
TEST(Describe, TheComparisonSeesAChangedField)
{
    const QJsonObject expected = test::expectedDump(test::corpusFile(QStringLiteral("task.msg")));
    QJsonObject changed = expected;
    QJsonObject message = changed.value(QStringLiteral("message")).toObject();
    message.insert(QStringLiteral("subject"), QStringLiteral("other"));
    changed.insert(QStringLiteral("message"), message);
    QStringList diffs;
    test::compareJson(expected, changed, QStringLiteral("$"), diffs);
    ASSERT_EQ(diffs.size(), 1);
    EXPECT_TRUE(diffs.front().startsWith(QStringLiteral("$.message.subject"))) << diffs.front().toStdString();
}

// A malformed corpus file must make describeMessageFile throw a MailError that names the file,
// rather than return a description.
TEST(Describe, NonMessagesAreRefusedNamingTheFile)
{
    const QString path = test::corpusFile(QStringLiteral("malformed-not-a-message.msg"));
    try {
        describeMessageFile(path);
        ADD_FAILURE() << "described";
    } catch (const mail::MailError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("malformed-not-a-message.msg"));
    }
}

}  // namespace
}  // namespace plicato::msg
