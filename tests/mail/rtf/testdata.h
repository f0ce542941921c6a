// Fixtures for the RTF tests: compressed-RTF values taken from corpus messages
// (data/*.bin, made by data/extract_fixtures.py) and the facts an independent reader
// found about them (data/fixtures.tsv).
#pragma once

#include "mail/rtf/rtf.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace plicato::rtf::test {

// Both folders come from compile definitions, so the build must define PLICATO_RTF_TEST_DATA and
// PLICATO_RTF_REGRESSIONS as string literals, which QStringLiteral requires.
inline QString dataDir() { return QStringLiteral(PLICATO_RTF_TEST_DATA); }
inline QString regressionsDir() { return QStringLiteral(PLICATO_RTF_REGRESSIONS); }

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened gives an empty array, not an error. Callers then see empty
    // input instead of a failure at this point.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

inline std::vector<uint8_t> fixtureValue(const QString& name)
{
    // Reads <dataDir>/<name>.bin. A missing fixture becomes an empty vector.
    const QByteArray bytes = readAll(dataDir() + u'/' + name + QStringLiteral(".bin"));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The span borrows the bytes of s and stays valid only as long as that string data does.
inline std::span<const uint8_t> bytesOf(std::string_view s)
{
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

inline std::string decompressedFixture(const QString& name)
{
    // Errors from decompressRtf, such as RtfError, propagate to the calling test.
    return decompressRtf(fixtureValue(name));
}

inline QString sha256(std::string_view data)
{
    // The digest is lower-case hex, which is what QByteArray::toHex produces.
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArrayView(data.data(), static_cast<qsizetype>(data.size())),
                                 QCryptographicHash::Sha256)
            .toHex());
}

struct FixtureFacts {
    QString name;
    uint32_t rawSize = 0;
    qsizetype length = 0;
    QString sha256;
    QString encapsulates;  // html, text or native
};

inline std::vector<FixtureFacts> fixtureFacts()
{
    std::vector<FixtureFacts> facts;
    const QString tsv = QString::fromUtf8(readAll(dataDir() + QStringLiteral("/fixtures.tsv")));
    // Lines starting with # are comments. Lines without exactly five tab-separated fields are
    // skipped silently, so a malformed row drops a fixture rather than failing.
    for (const QString& line : tsv.split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(u'#'))
            continue;
        const QStringList f = line.split(u'\t');
        if (f.size() != 5)
            continue;
        // Column order is name, raw size, length, SHA-256, kind. A number that does not parse
        // becomes 0.
        facts.push_back({f[0], f[1].toUInt(), f[2].toLongLong(), f[3], f[4]});
    }
    return facts;
}

}  // namespace plicato::rtf::test
