// Fuzz target for the export as Internet messages: arbitrary bytes are read as a compound
// file and then as a message, which is exported. Whatever the message holds, the export
// must be 7-bit, with CRLF line ends only, no line over 998 octets, and every boundary of
// a multipart it builds must appear in the export only on that multipart's delimiter
// lines. A crash, a sanitizer report or a broken rule is a finding.
#include "fuzzmessage.h"

#include "mail/cfb/cfb.h"
#include "mail/eml/internetmessage.h"
#include "mail/msg/mailerror.h"
#include "mail/msg/message.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

namespace {

using namespace plicato;

[[noreturn]] void fail(const char* rule)
{
    std::fprintf(stderr, "eml_fuzzer: %s\n", rule);
    std::abort();
}

void checkLines(const QByteArray& eml)
{
    qsizetype line = 0;
    for (qsizetype i = 0; i < eml.size(); ++i) {
        const auto c = static_cast<unsigned char>(eml[i]);
        if (c >= 0x80)
            fail("a byte beyond 7 bits");
        if (c == '\r') {
            if (i + 1 >= eml.size() || eml[i + 1] != '\n')
                fail("a CR without LF");
            ++i;
            line = 0;
            continue;
        }
        if (c == '\n')
            fail("an LF without CR");
        if (++line > 998)
            fail("a line over 998 octets");
    }
}

// The boundaries the export makes ("=_" and hex digits, "_" and a number); each may
// appear only as a delimiter line ("--B" or "--B--") and in its own Content-Type.
void checkBoundaries(const QByteArray& eml)
{
    static const QRegularExpression declared(QStringLiteral("boundary=\"(=_[0-9a-f]{16}_[0-9]{8})\""));
    const QString text = QString::fromLatin1(eml);
    auto it = declared.globalMatch(text);
    while (it.hasNext()) {
        const QByteArray boundary = it.next().captured(1).toLatin1();
        qsizetype delimiters = 0;
        for (const QByteArray& line : eml.split('\n')) {
            const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
            if (!l.startsWith("--" + boundary))
                continue;
            if (l != "--" + boundary && l != "--" + boundary + "--")
                fail("a line that starts with a boundary but is not its delimiter");
            ++delimiters;
        }
        if (eml.count(boundary) != delimiters + 1)
            fail("a boundary outside its delimiters");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto message = fuzzMessage(data, size);
    if (!message)
        return 0;
    const QByteArray eml = eml::internetMessage(*message);
    checkLines(eml);
    checkBoundaries(eml);
    return 0;
}
