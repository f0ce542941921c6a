/*
 * A gtest fixture that runs a JoinEngine against a file list, scripted dialogs, a busy recorder, a
 * progress recorder and a scripted mail server, all inside a QTemporaryDir with in, out and temp
 * subfolders. SetUp points TEMP at the temp subfolder and installs the scripted server. TearDown
 * puts TEMP back as it was. A test writes inputs with add(), runs join(), then inspects joined(),
 * the error boxes, closingText() and tempEntries(). The engine's yield callback counts each yield
 * and runs onYield, so a test can act in the middle of a join.
 */
#pragma once

#include "join/scriptedserver.h"
#include "support/recordingbusy.h"
#include "support/scripteddialogs.h"

#include "filelist/filelistmodel.h"
#include "join/joinengine.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace plicato::test {

// Records what the join shows on the progress bar, in order.
class RecordingProgress : public ProgressSink {
public:
    void setProgressValue(double value) override { values.push_back(value); }
    void setProgressText(const QString& text) override { texts.append(text); }
    std::vector<double> values;
    QStringList texts;
};

// A join over message files in a temporary folder, with TEMP pointing into it.
class JoinFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        QDir(root.path()).mkpath(QStringLiteral("in"));
        QDir(root.path()).mkpath(QStringLiteral("out"));
        QDir(root.path()).mkpath(QStringLiteral("temp"));
        outDir = root.path() + QStringLiteral("/out");
        tempDir = root.path() + QStringLiteral("/temp");
        // Whether TEMP was set is kept apart from its value because an unset and an empty TEMP
        // both read back as an empty array, and TearDown must unset the variable only in the first
        // case.
        hadTemp = qEnvironmentVariableIsSet("TEMP");
        oldTemp = qgetenv("TEMP");
        qputenv("TEMP", tempDir.toLocal8Bit());
        // Registers the server's factory, so the engine reaches the scripted server rather than a
        // real one; the server's destructor unregisters it.
        server.install();
    }
    void TearDown() override
    {
        if (hadTemp)
            qputenv("TEMP", oldTemp);
        else
            qunsetenv("TEMP");
    }

    QString inputPath(const QString& name) const { return root.path() + QStringLiteral("/in/") + name; }
    QString outputPath() const { return outDir + QStringLiteral("/joined.msg"); }

    // Writes a message file and appends it to the list.
    QString add(const QString& name, const ScriptedMessage& message)
    {
        const QString path = inputPath(name);
        writeMessageFile(path, message);
        list.appendPath(path);
        return path;
    }
    static ScriptedMessage message(const QString& subject, const QString& body = QString(),
                                   const QString& to = QString(), const QString& cc = QString())
    {
        ScriptedMessage m;
        m.subject = subject;
        m.body = body;
        m.to = to;
        m.cc = cc;
        return m;
    }

    void join() { engine.PushButton2_Click(outDir); }
    // readMessageFile throws if the join produced no file at outputPath().
    ScriptedMessage joined() const { return readMessageFile(outputPath()); }

    // Line numbers of the "Application Error" boxes, in order.
    std::vector<int> errorLines() const
    {
        static const QRegularExpression re(QStringLiteral("PushButton2_Click at line (\\d+)\\r\\r"));
        std::vector<int> lines;
        for (const auto& box : dialogs.boxes)
            if (box.title == QStringLiteral("Application Error"))
                lines.push_back(re.match(box.text).captured(1).toInt());
        return lines;
    }
    QString closingText(bool created) const
    {
        // closingText(true) gives "Done.\r\r", then the output path, then "\r\n\r\nwas created.".
        return QStringLiteral("Done.\r\r") + outputPath() + QStringLiteral("\r\n\r\n")
               + (created ? QStringLiteral("was created.")
                          : QStringLiteral("was not created because of the errors reported."));
    }
    QStringList tempEntries() const
    {
        // Hidden and system entries are listed as well, so any file the join leaves behind in TEMP
        // is counted.
        return QDir(tempDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    // Declared first so the folder exists before the paths that SetUp derives from it.
    QTemporaryDir root;
    QString outDir;
    QString tempDir;
    bool hadTemp = false;
    QByteArray oldTemp;

    FileListModel list;
    ScriptedDialogs dialogs;
    RecordingBusy busy;
    RecordingProgress progress;
    ScriptedServer server;
    std::function<void()> onYield;
    int yields = 0;
    // Declared last because members are built in declaration order, so every object the engine
    // refers to already exists when it is constructed and still exists when it is destroyed.
    JoinEngine engine{list, dialogs, busy, progress, [this] {
                          ++yields;
                          if (onYield)
                              onYield();
                      }};
};

}  // namespace plicato::test
