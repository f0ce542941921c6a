#pragma once

// The Internet messages the export writes, as Python's email package reads them
// (read_eml.py), and their comparison with the independent reader's description of
// the message they came from.

#include "msgtestsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

// Readable failure messages for the Qt values compared here.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QJsonArray& a, std::ostream* os)
{
    *os << QJsonDocument(a).toJson(QJsonDocument::Compact).toStdString();
}
inline void PrintTo(const QJsonValue& v, std::ostream* os)
{
    *os << QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).toStdString();
}
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << l.join(QStringLiteral(", ")).toStdString();
}

namespace plicato::test {

// A key of the readers' JSON reports.
inline QString k(const char* key)
{
    return QString::fromLatin1(key);
}

// read_eml.py's report on an .eml file (empty object when it fails).
inline QJsonObject readEml(const QString& path)
{
    const ToolRun r = runTool(QStringLiteral("python3"), {QStringLiteral(PLICATO_EML_READER), path});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QJsonDocument::fromJson(r.out.toUtf8()).object();
}

// The report's bytes are a well-formed Internet message: no defect, 7-bit, CRLF line
// ends, no line over 998 octets, no line that starts like a delimiter and is not one.
inline void expectWellFormed(const QJsonObject& report)
{
    EXPECT_EQ(report.value(QStringLiteral("defects")).toArray(), QJsonArray());
    EXPECT_TRUE(report.value(QStringLiteral("seven_bit")).toBool());
    EXPECT_EQ(report.value(QStringLiteral("bare_line_ends")).toInt(-1), 0);
    EXPECT_LE(report.value(QStringLiteral("longest_line")).toInt(), 998);
    EXPECT_EQ(report.value(QStringLiteral("boundary_faults")).toArray(), QJsonArray());
}

#ifdef PLICATO_GMIME_READER
// read_gmime.py's report on an .eml file: what GMime 3's parser reads (From, subject).
inline QJsonObject readGmime(const QString& path)
{
    // The system Python, which has the GMime bindings (gir1.2-gmime-3.0, python3-gi).
    const ToolRun r = runTool(QStringLiteral(PLICATO_GMIME_READER), {path});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QJsonDocument::fromJson(r.out.toUtf8()).object();
}
#endif

inline QString lineFeeds(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// [name, address] as the export writes a sender or recipient that msgdump describes
// (name, email, addrtype, smtp): the SMTP address, else an e-mail address of type SMTP,
// else the name alone (address "").
inline QJsonArray expectedPerson(const QJsonObject& o)
{
    const QString name = o.value(QStringLiteral("name")).toString().trimmed();
    QString address = o.value(QStringLiteral("smtp")).toString().trimmed();
    const QString email = o.value(QStringLiteral("email")).toString().trimmed();
    const QString type = o.value(QStringLiteral("addrtype")).toString();
    if (address.isEmpty() && !email.isEmpty()
        && (type.compare(QLatin1String("SMTP"), Qt::CaseInsensitive) == 0
            || (type.isEmpty() && email.contains(QLatin1Char('@')) && !email.startsWith(QLatin1Char('/')))))
        address = email;
    return QJsonArray{name, address};
}

inline QJsonArray orEmpty(const QJsonValue& v)
{
    return v.isArray() ? v.toArray() : QJsonArray();
}

// Compares what Python read (`got`, a "message" of read_eml.py) with msgdump's
// description of the same message (`independent`) and with our own (`ours`, as
// `plicato-msg dump` gives it) for the plain text; embedded messages the same way.
inline void expectSameMessage(const QJsonObject& got, const QJsonObject& independent, const QJsonObject& ours,
                              const std::string& where)
{
    SCOPED_TRACE(where);
    const auto s = [](const char* key) { return QString::fromLatin1(key); };
    const QJsonValue subject = independent.value(s("subject"));
    if (subject.isNull())
        EXPECT_TRUE(got.value(s("subject")).isNull());
    else
        EXPECT_EQ(got.value(s("subject")).toString(), subject.toString().trimmed());

    const QJsonObject sender = independent.value(s("sender")).toObject();
    if (!sender.value(s("name")).isNull() || !sender.value(s("email")).isNull()) {
        const QJsonValue shown = got.value(s("sender")).isNull() ? got.value(s("from")) : got.value(s("sender"));
        const QJsonArray expected = expectedPerson(sender);
        if (!expected[1].toString().isEmpty()) {
            EXPECT_EQ(orEmpty(shown), QJsonArray{expected});
        } else {
            // No SMTP address in the properties msgdump reads: the address comes from an
            // entry id or the transport headers, or is the reserved one; From always
            // holds a mailbox.
            ASSERT_EQ(orEmpty(shown).size(), 1);
            EXPECT_EQ(orEmpty(shown)[0].toArray()[0], expected[0]);
            EXPECT_TRUE(orEmpty(shown)[0].toArray()[1].toString().contains(QLatin1Char('@')));
        }
    }
    for (const char* kind : {"to", "cc", "bcc"}) {
        QJsonArray expected;
        for (const QJsonValue& r : independent.value(s("recipients")).toArray()) {
            const QJsonObject row = r.toObject();
            const QJsonArray person = expectedPerson(row);
            if (row.value(s("type")).toString() == s(kind) && (!person[0].toString().isEmpty() || !person[1].toString().isEmpty()))
                expected.push_back(person);
        }
        EXPECT_EQ(orEmpty(got.value(s(kind))), expected) << kind;
    }

    // A signed message is its stored signed entity: its parts are what was signed.
    if (independent.value(s("message_class")).toString() == s("IPM.Note.SMIME.MultipartSigned")) {
        EXPECT_EQ(got.value(s("content_type")).toString(), s("multipart/signed"));
        return;
    }

    // A stored plain text comes back as it is; a text made from another body is checked
    // against the join's reading of the same message (bodymodel_test.cpp).
    const QJsonValue text = ours.value(s("body")).toObject().value(s("text"));
    if (text.isString()) {
        EXPECT_EQ(lineFeeds(got.value(s("text")).toString()), lineFeeds(text.toString()));
    }
    EXPECT_TRUE(got.value(s("text")).isString());
    const bool hadHtml = !independent.value(s("html")).isNull()
                         || independent.value(s("rtf")).toObject().value(s("encapsulates")).toString() == s("html");
    EXPECT_EQ(got.value(s("html")).isString(), hadHtml);

    QStringList expectedData, gotData;
    std::vector<std::pair<QJsonObject, QJsonObject>> expectedEmbedded;
    const QJsonArray oursRows = ours.value(s("attachments")).toArray();
    const QJsonArray rows = independent.value(s("attachments")).toArray();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonObject row = rows[i].toObject();
        if (row.contains(s("embedded")))
            expectedEmbedded.emplace_back(row.value(s("embedded")).toObject(),
                                          oursRows.at(i).toObject().value(s("embedded")).toObject());
        else
            expectedData.push_back(row.value(s("sha256")).toString());
    }
    std::vector<QJsonObject> gotEmbedded;
    for (const QJsonValue& a : got.value(s("attachments")).toArray()) {
        if (a.toObject().contains(s("embedded")))
            gotEmbedded.push_back(a.toObject().value(s("embedded")).toObject());
        else
            gotData.push_back(a.toObject().value(s("sha256")).toString());
    }
    expectedData.sort();
    gotData.sort();
    EXPECT_EQ(gotData, expectedData);
    ASSERT_EQ(gotEmbedded.size(), expectedEmbedded.size());
    for (std::size_t i = 0; i < gotEmbedded.size(); ++i)
        expectSameMessage(gotEmbedded[i], expectedEmbedded[i].first, expectedEmbedded[i].second,
                          where + " / embedded " + std::to_string(i));
}

}  // namespace plicato::test
