// Inputs that once broke the message layer (found by fuzz/msg_fuzzer) and the malformed
// corpus files: each opens as an item and is read the way the join reads one, or is
// refused with a clean error that names the file. Never a crash, a hang or another kind
// of exception.

#include "../mail/msg/msgtestsupport.h"

#include "mail/msg/mailerror.h"
#include "mail/server/engineapplication.h"

#include <QDir>
#include <QTemporaryDir>

#include <gmock/gmock.h>

namespace plicato::test {
namespace {

// The cases kept in regressions/.
QStringList savedCases()
{
    QStringList out;
    const QDir reg(QStringLiteral(PLICATO_HARDENING_DIR "/regressions"));
    for (const QString& name : reg.entryList(QDir::Files, QDir::Name))
        if (!name.startsWith(QLatin1Char('.')) && name != QStringLiteral("README"))
            out.append(reg.filePath(name));
    return out;
}

QStringList regressionFiles()
{
    QStringList out = savedCases();
    const QDir corpus(corpusDir() + QStringLiteral("/msg"));
    for (const QString& name : corpus.entryList({QStringLiteral("malformed-*")}, QDir::Files, QDir::Name))
        out.append(corpus.filePath(name));
    return out;
}

TEST(HardeningRegressions, EachOpensOrIsRefusedCleanly)
{
    ASSERT_FALSE(savedCases().isEmpty()) << "no case in " PLICATO_HARDENING_DIR "/regressions";
    const QStringList files = regressionFiles();
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        mailserver::EngineApplication app;
        std::unique_ptr<automation::MailItem> item;
        try {
            item = app.createItemFromTemplate(file);
        } catch (const mail::MailError& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr(file.toStdString()));
            continue;
        }
        // What opened is read as the join reads it; each step may fail cleanly.
        auto tolerate = [&](auto&& step) {
            try {
                step();
            } catch (const mail::MailError& e) {
                EXPECT_THAT(e.what(), ::testing::HasSubstr(file.toStdString()));
            }
        };
        tolerate([&] { (void)item->body(); });
        tolerate([&] { (void)item->to(); });
        tolerate([&] { (void)item->cc(); });
        tolerate([&] { (void)item->subject(); });
        tolerate([&] {
            const int n = item->attachments().count();
            for (int j = 1; j <= n; ++j)
                tolerate([&] {
                    auto a = item->attachments().item(j);
                    (void)a->fileName();
                    a->saveAsFile(scratch.filePath(QStringLiteral("copy")));
                });
        });
        tolerate([&] {
            item->setBodyFormat(2);
            item->appendBody(QStringLiteral("\r\n\r\nmore"));
            item->saveAs(scratch.filePath(QStringLiteral("joined.msg")));
        });
    }
}

}  // namespace
}  // namespace plicato::test
