#include "commands.h"
#include "filenames.h"
#include "progressline.h"

#include "core/busysignal.h"
#include "filelist/filelistmodel.h"
#include "join/joinengine.h"
#include "mail/server/engineapplication.h"
#include "util/dialogs.h"
#include "util/paths.h"

#include <QSet>

#include <cstdio>
#include <unistd.h>

namespace plicato::cli {

namespace {

// Progress and failures of one join on stderr. Progress is one line on a terminal,
// rewritten in place, and nothing when stderr is not a terminal. Each failure is one
// line "plicato-msg: FILE: what is wrong"; a step that failed only because an earlier
// one did is not reported again, nor is a line already printed.
class JoinReporter : public ProgressSink, public JoinFailureSink {
public:
    void setProgressValue(double value) override { value_ = value; }
    void setProgressText(const QString& text) override
    {
        if (text == kProgressBarIdleText)
            progress_.end();
        else
            progress_.show(value_, text);
    }

    void joinFailure(const JoinFailure& failure) override
    {
        if (!failure.file.isEmpty())
            failedFiles_.insert(failure.file);
        if (failure.followsEarlierFailure)
            return;
        QString description = failure.description;
        // The message routines name the file at the start of their description.
        const QString prefix = failure.file + QStringLiteral(": ");
        if (!failure.file.isEmpty() && description.startsWith(prefix))
            description.remove(0, prefix.size());
        description.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(QLatin1Char('\r'), QLatin1Char(' '));
        description.replace(QLatin1Char('\n'), QLatin1Char(' '));
        const QString line = failure.file.isEmpty() ? description : failure.file + QStringLiteral(": ") + description;
        if (printed_.contains(line))
            return;
        printed_.insert(line);
        progress_.clear();
        printError(line);
    }

    // True when some step working on file failed.
    bool failed(const QString& file) const { return failedFiles_.contains(file); }

private:
    ProgressLine progress_;
    double value_ = 0;
    QSet<QString> failedFiles_;
    QSet<QString> printed_;
};

}  // namespace

// plicato-msg join OUTPUT_FOLDER FILE...: the window's "Start Joining" over these files.
// The path of the joined message is printed on stdout when it was written.
int runJoin(const CommandLine& line)
{
    if (line.operands.size() < 2)
        return usageError(line.command, line.operands.isEmpty() ? QStringLiteral("missing OUTPUT_FOLDER and FILE")
                                                                : QStringLiteral("missing FILE to join"));
    const QString folderText = line.operands.front();
    const QString folder = openablePath(folderText);
    if (!requireFolder(folderText, folder))
        return 1;

    if (!automation::ServerRegistry::instance().has(automation::kOutlookProgId))
        mailserver::registerDefaultServer();

    FileListModel list;
    QStringList inputs;
    for (const QString& file : line.operands.mid(1)) {
        inputs << openablePath(file);
        list.appendPath(inputs.back());
    }
    // The join's message boxes are not shown: the outcome and the failures are printed
    // from the engine's results instead.
    SilentDialogs dialogs;
    BusyFlag busy;
    JoinReporter reporter;
    JoinEngine engine(list, dialogs, busy, reporter, [] {});
    engine.setFailureSink(&reporter);
    engine.PushButton2_Click(folder);

    if (engine.lastOutputPath().isEmpty()) {
        // The folder went away between the test above and the join's own test.
        printError(folderName(folderText) + QStringLiteral(": no such folder"));
        return 1;
    }
    int joined = 0;
    if (engine.lastRunCreatedOutput()) {
        for (const QString& input : inputs)
            joined += reporter.failed(input) ? 0 : 1;
    }
    if (joined < inputs.size())
        printError(QStringLiteral("%1 of %2 inputs joined").arg(joined).arg(inputs.size()));
    if (engine.lastRunCreatedOutput()) {
        printLine(stdout, engine.lastOutputPath());
        if (std::fflush(stdout) != 0)
            return 1;
    }
    return engine.lastRunFailures() == 0 && engine.lastRunCreatedOutput() ? 0 : 1;
}

}  // namespace plicato::cli
