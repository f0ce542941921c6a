/*
 * Gathers the corpus and tool helpers that the test files share, so paths, child processes and
 * comparisons work the same way everywhere. Corpus paths are built from corpusDir() and tool paths
 * from toolsDir(), and runTool is the one place where a child process is started and its result is
 * collected. compareJson keeps walking and lists every path that differs. sameBag and sameMessage
 * stop at the first difference and leave a readable reason in `why`, which tests stream into their
 * failure message. sameMessage calls sameBag for each property bag and calls itself for each
 * embedded message.
 */
#pragma once

// Helpers shared by the message-layer, server and command-line tests: the corpus files,
// the independent readers (msgdump, msgcheck) run as child processes, and a deep
// comparison of two message models.

#include "mail/bytes/hex.h"
#include "mail/msg/message.h"
#include "mail/msg/proptags.h"
#include "support/testpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <string>

namespace plicato::test {

// The corpus files that are real messages (the malformed-* ones are refused).
inline QStringList goodCorpusFiles()
{
    // Only regular files matching *.msg are kept, sorted by name so the generated test list keeps
    // the same order from run to run, and each entry is returned as a full path.
    QStringList out;
    const QDir dir(corpusDir() + QStringLiteral("/msg"));
    for (const QString& name : dir.entryList({QStringLiteral("*.msg")}, QDir::Files, QDir::Name))
        if (!name.startsWith(QLatin1String("malformed-")))
            out.push_back(dir.filePath(name));
    return out;
}

inline QString corpusFile(const QString& name)
{
    // Plain concatenation with no check that the file exists; a missing file surfaces later as a
    // read error.
    return corpusDir() + QStringLiteral("/msg/") + name;
}

// The independent reader's description of a corpus file (corpus/expected/NAME.json).
inline QJsonObject expectedDump(const QString& corpusPath)
{
    // The JSON is found by complete base name, so "a.b.msg" looks up "a.b.json". A missing file
    // gives an empty object, and so does unparsable JSON, because a null QJsonDocument yields an
    // empty object().
    QFile f(corpusDir() + QStringLiteral("/expected/") + QFileInfo(corpusPath).completeBaseName()
            + QStringLiteral(".json"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// exitCode stays -1 when the program never started or did not exit normally, so neither case can
// pass for success.
struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Waits up to 20 s for the program to start, then up to timeoutMs for it to finish. Output is read
// after the wait, so both pipes are collected in full.
inline ToolRun runTool(const QString& program, const QStringList& args, int timeoutMs = 120000)
{
    QProcess p;
    p.start(program, args);
    ToolRun r;
    if (!p.waitForStarted(20000)) {
        r.err = QStringLiteral("could not start ") + program;
        return r;
    }
    p.waitForFinished(timeoutMs);
    // A crash reports -1 rather than whatever exit code QProcess holds.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// msgcheck on one file: exit status 0 means both independent readers opened it.
inline ToolRun runMsgcheck(const QString& file)
{
    // The file is passed as the only argument.
    return runTool(toolsDir() + QStringLiteral("/msgcheck"), {file});
}

// msgdump's JSON for a file (empty object when it fails).
inline QJsonObject runMsgdump(const QString& file, bool strict = false)
{
    // --strict goes before the file name when requested.
    QStringList args;
    if (strict)
        args << QStringLiteral("--strict");
    args << file;
    const ToolRun r = runTool(toolsDir() + QStringLiteral("/msgdump"), args);
    // Any nonzero exit gives an empty object, which callers check with ASSERT_FALSE(isEmpty()).
    if (r.exitCode != 0)
        return {};
    return QJsonDocument::fromJson(r.out.toUtf8()).object();
}

// Collects every path where the two JSON values differ.
inline void compareJson(const QJsonValue& want, const QJsonValue& got, const QString& where, QStringList& diffs)
{
    // For two objects, each key of `want` is compared. A key missing from `got` is compared
    // against Undefined, so it shows up as a difference, and keys only in `got` are reported as
    // "not expected". Paths grow as in "$.message.attachments[0].name".
    if (want.isObject() && got.isObject()) {
        const QJsonObject w = want.toObject(), g = got.toObject();
        for (auto it = w.begin(); it != w.end(); ++it)
            compareJson(it.value(), g.contains(it.key()) ? g.value(it.key()) : QJsonValue(QJsonValue::Undefined),
                    where + QLatin1Char('.') + it.key(), diffs);
        for (auto it = g.begin(); it != g.end(); ++it)
            if (!w.contains(it.key()))
                diffs << where + QLatin1Char('.') + it.key() + QStringLiteral(" (not expected)");
        return;
    }
    if (want.isArray() && got.isArray()) {
        const QJsonArray w = want.toArray(), g = got.toArray();
        // Arrays of different lengths are reported once, and their elements are not compared.
        if (w.size() != g.size()) {
            diffs << where + QStringLiteral(": %1 elements, expected %2").arg(g.size()).arg(w.size());
            return;
        }
        for (qsizetype i = 0; i < w.size(); ++i)
            compareJson(w[i], g[i], where + QStringLiteral("[%1]").arg(i), diffs);
        return;
    }
    // Scalars and mismatched kinds end here. Each value is wrapped in a one-element array because
    // QJsonDocument serializes only objects and arrays, so a string x prints as ["x"].
    if (want != got)
        diffs << where + QStringLiteral(": got ") + QString::fromUtf8(QJsonDocument(QJsonArray{got}).toJson(QJsonDocument::Compact))
                     + QStringLiteral(" expected ") + QString::fromUtf8(QJsonDocument(QJsonArray{want}).toJson(QJsonDocument::Compact));
}

// The property counts are compared first, then each tag of `a` is looked up in `b`. The first
// missing or differing tag ends the check, and its tag is named as 8 hex digits.
inline bool sameBag(const msg::PropertyBag& a, const msg::PropertyBag& b, const std::string& where, std::string& why)
{
    if (a.all().size() != b.all().size()) {
        why = where + ": " + std::to_string(a.all().size()) + " vs " + std::to_string(b.all().size()) + " properties";
        return false;
    }
    for (const auto& [tag, p] : a.all()) {
        const msg::Property* q = b.find(tag);
        const std::string hex = bytes::hexNumber(tag, 8);
        if (!q) {
            why = where + ": property " + hex + " missing";
            return false;
        }
        // `value` is compared only for fixed-size single-valued types. For variable and
        // multi-valued types the content sits in data and elements, which are always compared.
        const bool variable = msg::isVariableType(p.type()) || (p.type() & msg::MV_FLAG);
        if (p.flags != q->flags || (!variable && p.value != q->value) || p.data != q->data
            || p.elements != q->elements || p.hasStream != q->hasStream) {
            why = where + ": property " + hex + " differs";
            return false;
        }
    }
    return true;
}

// Compares properties first, then the recipient and attachment counts, then each recipient and
// each attachment by index, recursing into embedded messages. `where` grows, for example to
// "message/attachment 0/embedded", so `why` names the exact spot.
inline bool sameMessage(const msg::Message& a, const msg::Message& b, const std::string& where, std::string& why)
{
    if (!sameBag(a.props, b.props, where, why))
        return false;
    if (a.recipients.size() != b.recipients.size() || a.attachments.size() != b.attachments.size()) {
        why = where + ": recipient or attachment count differs";
        return false;
    }
    for (std::size_t i = 0; i < a.recipients.size(); ++i)
        if (!sameBag(a.recipients[i].props, b.recipients[i].props, where + "/recipient " + std::to_string(i), why))
            return false;
    for (std::size_t i = 0; i < a.attachments.size(); ++i) {
        const std::string w = where + "/attachment " + std::to_string(i);
        if (!sameBag(a.attachments[i].props, b.attachments[i].props, w, why))
            return false;
        if (bool(a.attachments[i].embedded) != bool(b.attachments[i].embedded)) {
            why = w + ": embedded message on one side only";
            return false;
        }
        if (a.attachments[i].embedded
            && !sameMessage(*a.attachments[i].embedded, *b.attachments[i].embedded, w + "/embedded", why))
            return false;
    }
    return true;
}

}  // namespace plicato::test
