#pragma once

// A join over message files in a temporary folder, run end to end: the real message
// engine registered as "Outlook.Application", a scripted Dialogs that records every box,
// TEMP pointing into the folder. Helpers build small messages with our own message model
// and check that a run left its inputs unchanged and nothing behind.

#include "support/scripteddialogs.h"

#include "core/busysignal.h"
#include "filelist/filelistmodel.h"
#include "join/joinengine.h"
#include "mail/msg/compose.h"
#include "mail/msg/message.h"
#include "mail/server/engineapplication.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

namespace plicato::test {

struct NewAttachment {
    QString name;
    QByteArray data;
};

inline msg::Message smallMessage(const QString& subject, const std::vector<NewAttachment>& attachments = {})
{
    msg::NewMessage draft;
    draft.subject = subject;
    draft.body = QStringLiteral("Body of ") + subject;
    draft.senderName = QStringLiteral("Sender");
    draft.senderAddress = QStringLiteral("sender@example.org");
    draft.to = {{QStringLiteral("To ") + subject, QStringLiteral("to@example.org")}};
    draft.cc = {{QStringLiteral("Cc ") + subject, QStringLiteral("cc@example.org")}};
    msg::Message m = msg::composeMessage(draft);
    for (const auto& a : attachments)
        msg::appendAttachment(m, msg::fileAttachment(a.name, std::vector<std::uint8_t>(a.data.begin(), a.data.end()),
                                                     QStringLiteral("application/octet-stream")));
    return m;
}

// SHA-256 of every file under folder, by path relative to it.
inline std::map<QString, QByteArray> hashTree(const QString& folder)
{
    std::map<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!it.fileInfo().isFile())
            continue;  // FIFOs and other special files have no content to compare
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        QCryptographicHash h(QCryptographicHash::Sha256);
        h.addData(&f);
        out[QDir(folder).relativeFilePath(path)] = h.result().toHex();
    }
    return out;
}

class HardeningJoin : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        QDir r(root.path());
        r.mkpath(QStringLiteral("in"));
        r.mkpath(QStringLiteral("out"));
        // Deep enough that "../../x" from the join's private folder stays inside root.
        r.mkpath(QStringLiteral("t1/t2/temp"));
        inDir = root.filePath(QStringLiteral("in"));
        outDir = root.filePath(QStringLiteral("out"));
        tempDir = root.filePath(QStringLiteral("t1/t2/temp"));
        hadTemp = qEnvironmentVariableIsSet("TEMP");
        oldTemp = qgetenv("TEMP");
        qputenv("TEMP", tempDir.toLocal8Bit());
        mailserver::registerDefaultServer();
    }
    void TearDown() override
    {
        if (hadTemp)
            qputenv("TEMP", oldTemp);
        else
            qunsetenv("TEMP");
    }

    QString inputPath(const QString& name) const { return inDir + QLatin1Char('/') + name; }
    QString outputPath() const { return outDir + QStringLiteral("/joined.msg"); }

    QString addMessage(const QString& name, const msg::Message& m)
    {
        const QString path = inputPath(name);
        msg::writeMessageFile(m, path);
        list.appendPath(path);
        return path;
    }
    QString addBytes(const QString& name, const QByteArray& bytes)
    {
        const QString path = inputPath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        list.appendPath(path);
        return path;
    }

    // Runs the join and checks what every run must give: inputs unchanged, no stray
    // temporary file in TEMP or in the output folder, the closing box last.
    void joinAndCheck(bool expectCreated)
    {
        const auto before = hashTree(inDir);
        engine.PushButton2_Click(outDir);
        EXPECT_EQ(hashTree(inDir), before) << "an input was changed";
        EXPECT_EQ(tempEntries(), QStringList()) << "temporary files left behind";
        const QStringList outEntries =
            QDir(outDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& e : outEntries)
            EXPECT_EQ(e, QStringLiteral("joined.msg")) << "stray file in the output folder";
        ASSERT_FALSE(dialogs.boxes.empty());
        EXPECT_EQ(dialogs.boxes.back().text,
                  QStringLiteral("Done.\r\r") + outputPath() + QStringLiteral("\r\n\r\n")
                      + (expectCreated ? QStringLiteral("was created.")
                                       : QStringLiteral("was not created because of the errors reported.")));
        EXPECT_EQ(engine.lastRunCreatedOutput(), expectCreated);
        EXPECT_FALSE(engine.joinBusy());
    }

    QStringList tempEntries() const
    {
        QStringList out;
        QDirIterator it(root.filePath(QStringLiteral("t1")), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = QDir(root.path()).relativeFilePath(it.next());
            if (p != QStringLiteral("t1/t2") && p != QStringLiteral("t1/t2/temp"))
                out.append(p);
        }
        return out;
    }

    // The "Application Error" boxes as (line, text).
    std::vector<std::pair<int, QString>> errors() const
    {
        static const QRegularExpression re(QStringLiteral("PushButton2_Click at line (\\d+)\\r\\r"));
        std::vector<std::pair<int, QString>> out;
        for (const auto& box : dialogs.boxes)
            if (box.title == QStringLiteral("Application Error"))
                out.emplace_back(re.match(box.text).captured(1).toInt(), box.text);
        return out;
    }
    std::vector<int> errorLines() const
    {
        std::vector<int> lines;
        for (const auto& e : errors())
            lines.push_back(e.first);
        return lines;
    }

    QTemporaryDir root;
    QString inDir, outDir, tempDir;
    bool hadTemp = false;
    QByteArray oldTemp;

    FileListModel list;
    ScriptedDialogs dialogs;
    BusyFlag busy;
    NullProgressSink progress;
    JoinEngine engine{list, dialogs, busy, progress, [] {}};
};

}  // namespace plicato::test
