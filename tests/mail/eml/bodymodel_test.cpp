// Every reader of a message reads its bodies through one model, so they agree: for every
// corpus file and for HTML fixtures whose character set is named in different places or
// nowhere, the export's text/plain part is the plain text that the join reads from the
// same file joined alone, and the export's HTML holds the same characters as that text.

#include "emlsupport.h"

#include "mail/eml/internetmessage.h"
#include "mail/msg/compose.h"
#include "mail/msg/proptags.h"
#include "mail/server/engineapplication.h"
#include "mail/text/htmltotext.h"
#include "mail/server/joinsteps.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <set>

namespace plicato::eml {
namespace {

using namespace plicato::msg;

// The plain text of a file joined alone, as the saved joined message keeps it.
QString joinedAloneText(const QString& file, const QTemporaryDir& dir)
{
    const QString output = dir.filePath(QStringLiteral("joined.msg"));
    {
        mailserver::EngineApplication app;
        test::joinedItem(app, {file}, dir.path())->saveAs(output);
    }
    return readMessageFile(output).props.string(PR_BODY).value_or(QString());
}

// The characters beyond ASCII that are letters or digits: where a body is decoded in the
// wrong character set, these differ ("ã�“" for "こ").
std::set<char32_t> lettersBeyondAscii(const QString& text)
{
    std::set<char32_t> out;
    for (char32_t c : text.toUcs4())
        if (c >= 0x80 && QChar::isLetterOrNumber(c))
            out.insert(c);
    return out;
}

// A message whose only body is html, with no code page anywhere but the one given.
Message htmlFixture(const QByteArray& html, int internetCodePage)
{
    Message m = composeMessage(NewMessage{});
    for (std::uint16_t id : {PR_BODY, PR_INTERNET_CPID, PR_MESSAGE_CODEPAGE})
        m.props.eraseId(id);
    m.props.setBinary(PR_HTML, std::vector<std::uint8_t>(html.begin(), html.end()));
    if (internetCodePage)
        m.props.setInt32(PR_INTERNET_CPID, internetCodePage);
    m.props.codePage = 0;
    return m;
}

struct Case {
    QString name;
    QString file;  // a corpus file, or a fixture written into the test's folder
};

std::vector<Case> cases()
{
    std::vector<Case> out;
    for (const QString& file : test::goodCorpusFiles())
        out.push_back({QFileInfo(file).completeBaseName(), file});
    out.push_back({QStringLiteral("fixture_utf8_html_meta_charset_only"), QString()});
    out.push_back({QStringLiteral("fixture_utf8_html_no_charset_anywhere"), QString()});
    out.push_back({QStringLiteral("fixture_cp1252_html_no_charset_anywhere"), QString()});
    return out;
}

class BodyModel : public ::testing::TestWithParam<Case> {};

TEST_P(BodyModel, ExportedTextIsTheJoinsTextAndTheHtmlHoldsTheSameCharacters)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString file = GetParam().file;
    if (file.isEmpty()) {
        const QByteArray japanese = QStringLiteral("この電子メールは、日本語で書かれています。").toUtf8();
        const QString& name = GetParam().name;
        Message m;
        if (name.contains(QLatin1String("meta")))
            m = htmlFixture("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
                            "</head><body><p>" + japanese + "</p></body></html>", 0);
        else if (name.contains(QLatin1String("utf8")))
            m = htmlFixture("<html><body><p>" + japanese + "</p></body></html>", 0);
        else
            m = htmlFixture("<html><body><p>Caf\xe9 cr\xe8me \x80 12</p></body></html>", 0);
        file = dir.filePath(QStringLiteral("fixture.msg"));
        writeMessageFile(m, file);
    }
    const QString joined = joinedAloneText(file, dir);

    const QString emlPath = dir.filePath(QStringLiteral("m.eml"));
    writeInternetMessageFile(readMessageFile(file), emlPath);
    const QJsonObject report = test::readEml(emlPath);
    test::expectWellFormed(report);
    const QJsonObject message = report.value(QStringLiteral("message")).toObject();
    ASSERT_TRUE(message.value(QStringLiteral("text")).isString());
    const QString text = message.value(QStringLiteral("text")).toString();
    EXPECT_EQ(test::lineFeeds(text), test::lineFeeds(joined));
    EXPECT_FALSE(text.contains(QChar(0xFFFD)));

    if (message.value(QStringLiteral("html")).isString()) {
        const QString htmlText = text::htmlToText(message.value(QStringLiteral("html")).toString());
        EXPECT_EQ(lettersBeyondAscii(htmlText), lettersBeyondAscii(text));
    }
    if (GetParam().file.isEmpty() && GetParam().name.contains(QLatin1String("utf8"))) {
        EXPECT_THAT(text.toStdString(), ::testing::HasSubstr("この電子メール"));
    }
    if (GetParam().name.contains(QLatin1String("cp1252"))) {
        EXPECT_THAT(text.toStdString(), ::testing::HasSubstr("Café crème € 12"));
    }
}

INSTANTIATE_TEST_SUITE_P(CorpusAndFixtures, BodyModel, ::testing::ValuesIn(cases()), [](const auto& info) {
    QString name = info.param.name;
    name.replace(QLatin1Char('-'), QLatin1Char('_'));
    return name.toStdString();
});

}  // namespace
}  // namespace plicato::eml
