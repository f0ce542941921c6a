// Inputs that once made the RTF or HTML readers fail (found by the fuzz targets). Each
// must be read or refused with RtfError, nothing else, and HTML text must settle after
// one pass through a text-made document.
#include "testdata.h"

#include "mail/text/htmltotext.h"
#include "mail/text/texttohtml.h"
#include "mail/rtf/rtf.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace plicato::rtf {
namespace {

void readCompressed(std::span<const uint8_t> value)
{
    try {
        const std::string rtf = decompressRtf(value);
        rtfToPlainText(rtf);
    } catch (const RtfError&) {
    }
    // The same bytes as decompressed RTF and as HTML.
    const std::string_view raw(reinterpret_cast<const char*>(value.data()), value.size());
    try {
        rtfToPlainText(raw);
    } catch (const RtfError&) {
    }
    const QString text = text::htmlToText(QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())));
    // Text written as HTML and read back settles after one pass.
    const auto throughHtml = [](const QString& t) { return text::htmlToText(text::textToHtml(t)); };
    const QString once = throughHtml(text);
    EXPECT_EQ(throughHtml(once), once);
}

TEST(Regressions, SavedInputsAreReadOrRefusedCleanly)
{
    const QDir dir(test::regressionsDir());
    const auto files = dir.entryList(QDir::Files).filter(QRegularExpression(QStringLiteral("^(?!README)")));
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray bytes = test::readAll(dir.filePath(name));
        readCompressed(std::span(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                 static_cast<std::size_t>(bytes.size())));
    }
    EXPECT_GE(files.size(), 2);
}

}  // namespace
}  // namespace plicato::rtf
