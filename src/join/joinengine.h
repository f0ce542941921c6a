#pragma once

#include <QString>

#include <functional>

namespace plicato {

class BusySignal;
class Dialogs;
class FileListModel;

// Where the join shows its progress: the window's progress bar, or the command-line
// companion's output. Values run from 0 to 100.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void setProgressValue(double value) = 0;
    virtual void setProgressText(const QString& text) = 0;
};

// A sink that shows nothing (for callers that do not display progress).
class NullProgressSink : public ProgressSink {
public:
    void setProgressValue(double) override {}
    void setProgressText(const QString&) override {}
};

// One failing step of a join, for a caller that reports failures itself.
struct JoinFailure {
    QString file;         // the input file the step worked on, or the output file; empty when neither
    int step = 0;         // the step's number
    QString description;  // what went wrong, as the failing routine said it
    // True when the step failed only because an earlier step did (an input that could not
    // be opened, no joined message because the first input could not be opened); the
    // earlier failure has been passed on already.
    bool followsEarlierFailure = false;
};

// Receives a join's failures instead of the "Application Error" box.
class JoinFailureSink {
public:
    virtual ~JoinFailureSink() = default;
    virtual void joinFailure(const JoinFailure& failure) = 0;
};

inline const QString kJoinedFileName = QStringLiteral("joined.msg");
inline const QString kProgressBarIdleText = QStringLiteral("Progress Bar");
inline const QString kNoFilesAddedText = QStringLiteral("No files added.");
inline const QString kFolderDoesNotExistText = QStringLiteral("Folder does not exist. Please select another folder.");

// Location text of the error report of "Start Joining".
inline const QString kStartJoiningLocation = QStringLiteral("in Tavelin2021/08/31.Form1.PushButton2_Click ");

// The "Start Joining" operation. It opens every file of the list, in list order, as an
// item of the mail-automation server "Outlook.Application", keeps the first item as the
// joined message, appends the body, To, CC and subject of every later item to it, copies
// the later items' attachments over through a private temporary folder, and saves the
// result as "joined.msg" in the output folder. Every failing action is reported in the
// "Application Error" box with its line number, and the run goes on with the next one.
//
// The window and the command-line companion both run this class. The busy signal is
// raised while a run is under way (again after every yield, in case a handler lowered
// it). One run at a time: a click that arrives while a run is under way (during a yield)
// is ignored.
class JoinEngine {
public:
    using Yield = std::function<void()>;

    // yield: lets pending window events run, once per file and once before each file
    // removal (the earlier output, every attachment copy); when empty,
    // QCoreApplication::processEvents() is used (when an application object exists).
    JoinEngine(FileListModel& list, Dialogs& dialogs, BusySignal& busy, ProgressSink& progress,
               Yield yield = Yield());

    // Runs the join over the whole list into outputFolderText (the text of the output
    // folder box, with or without a trailing "/").
    void PushButton2_Click(const QString& outputFolderText);

    // From now on failing steps go to sink (when not null) instead of the error box;
    // the other message boxes still go through the dialogs.
    void setFailureSink(JoinFailureSink* sink) { failureSink_ = sink; }

    // True while a run is under way.
    bool joinBusy() const { return joinBusy_; }

    // Outcome of the last run that got past the busy test.
    int lastRunFailures() const { return lastRunFailures_; }
    // The output path of the last run that reached the join ("<folder>/joined.msg"),
    // empty when the run stopped at the list or folder test.
    QString lastOutputPath() const { return lastOutputPath_; }
    // True when the last run saved the joined message.
    bool lastRunCreatedOutput() const { return lastRunCreatedOutput_; }

private:
    void run(const QString& outputFolderText);

    FileListModel& list_;
    Dialogs& dialogs_;
    BusySignal& busy_;
    ProgressSink& progress_;
    Yield yield_;
    JoinFailureSink* failureSink_ = nullptr;

    bool joinBusy_ = false;
    int lastRunFailures_ = 0;
    QString lastOutputPath_;
    bool lastRunCreatedOutput_ = false;
};

}  // namespace plicato
