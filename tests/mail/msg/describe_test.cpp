// Our description of every good corpus file agrees, field by field, with the independent
// reader's description in corpus/expected.

#include "msgtestsupport.h"

#include "mail/msg/describe.h"

#include <QFileInfo>
#include <QJsonArray>

#include <gmock/gmock.h>

namespace plicato::msg {
namespace {

// Collects every path where the two JSON values differ.
void compare(const QJsonValue& want, const QJsonValue& got, const QString& where, QStringList& diffs)
{
    if (want.isObject() && got.isObject()) {
        const QJsonObject w = want.toObject(), g = got.toObject();
        for (auto it = w.begin(); it != w.end(); ++it)
            compare(it.value(), g.contains(it.key()) ? g.value(it.key()) : QJsonValue(QJsonValue::Undefined),
                    where + QLatin1Char('.') + it.key(), diffs);
        for (auto it = g.begin(); it != g.end(); ++it)
            if (!w.contains(it.key()))
                diffs << where + QLatin1Char('.') + it.key() + QStringLiteral(" (not expected)");
        return;
    }
    if (want.isArray() && got.isArray()) {
        const QJsonArray w = want.toArray(), g = got.toArray();
        if (w.size() != g.size()) {
            diffs << where + QStringLiteral(": %1 elements, expected %2").arg(g.size()).arg(w.size());
            return;
        }
        for (qsizetype i = 0; i < w.size(); ++i)
            compare(w[i], g[i], where + QStringLiteral("[%1]").arg(i), diffs);
        return;
    }
    if (want != got)
        diffs << where + QStringLiteral(": got ") + QString::fromUtf8(QJsonDocument(QJsonArray{got}).toJson(QJsonDocument::Compact))
                     + QStringLiteral(" expected ") + QString::fromUtf8(QJsonDocument(QJsonArray{want}).toJson(QJsonDocument::Compact));
}

class DescribeCorpus : public ::testing::TestWithParam<QString> {};

TEST_P(DescribeCorpus, AgreesWithTheIndependentReader)
{
    const QString path = GetParam();
    QJsonObject expected = test::expectedDump(path);
    ASSERT_FALSE(expected.isEmpty());
    QJsonObject got = describeMessageFile(path);
    QStringList diffs;
    compare(expected, got, QStringLiteral("$"), diffs);
    EXPECT_TRUE(diffs.isEmpty()) << diffs.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Corpus, DescribeCorpus, ::testing::ValuesIn(test::goodCorpusFiles()),
                         [](const auto& info) {
                             QString name = QFileInfo(info.param).completeBaseName();
                             name.replace(QLatin1Char('-'), QLatin1Char('_'));
                             return name.toStdString();
                         });

TEST(Describe, TheComparisonSeesAChangedField)
{
    const QJsonObject expected = test::expectedDump(test::corpusFile(QStringLiteral("task.msg")));
    QJsonObject changed = expected;
    QJsonObject message = changed.value(QStringLiteral("message")).toObject();
    message.insert(QStringLiteral("subject"), QStringLiteral("other"));
    changed.insert(QStringLiteral("message"), message);
    QStringList diffs;
    compare(expected, changed, QStringLiteral("$"), diffs);
    ASSERT_EQ(diffs.size(), 1);
    EXPECT_TRUE(diffs.front().startsWith(QStringLiteral("$.message.subject"))) << diffs.front().toStdString();
}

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
