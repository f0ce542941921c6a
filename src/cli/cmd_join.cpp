#include "commands.h"
#include "stderrdialogs.h"

#include "core/busysignal.h"
#include "filelist/filelistmodel.h"
#include "join/joinengine.h"
#include "mail/server/engineapplication.h"
#include "util/dialogs.h"

#include <QFileInfo>

#include <cstdio>
#include <unistd.h>

namespace plicato::cli {

namespace {

// One progress line on a terminal, rewritten in place; nothing when stderr is a file.
class StderrProgress : public ProgressSink {
public:
    StderrProgress() : terminal_(::isatty(STDERR_FILENO) == 1) {}
    ~StderrProgress() override { finish(); }

    void setProgressValue(double value) override { value_ = value; }
    void setProgressText(const QString& text) override
    {
        if (!terminal_)
            return;
        if (text == kProgressBarIdleText) {
            finish();
            return;
        }
        std::fprintf(stderr, "\r\033[K%3.0f%% %s", value_, terminalLines(text).constData());
        std::fflush(stderr);
        shown_ = true;
    }

private:
    void finish()
    {
        if (shown_)
            std::fputs("\n", stderr);
        shown_ = false;
    }

    bool terminal_;
    bool shown_ = false;
    double value_ = 0;
};

}  // namespace

// plicato-msg join OUTPUT_FOLDER FILE...: the window's "Start Joining" over these files.
int runJoin(const QStringList& args)
{
    if (args.size() < 2) {
        std::fputs("usage: plicato-msg join OUTPUT_FOLDER FILE...\n", stderr);
        return 2;
    }
    if (!automation::ServerRegistry::instance().has(automation::kOutlookProgId))
        mailserver::registerDefaultServer();

    FileListModel list;
    for (const QString& file : args.mid(1))
        list.appendPath(file);
    StderrDialogs dialogs;
    BusyFlag busy;
    StderrProgress progress;
    JoinEngine engine(list, dialogs, busy, progress, [] {});
    engine.PushButton2_Click(args.front());
    return engine.lastRunFailures() == 0 && engine.lastRunCreatedOutput() ? 0 : 1;
}

}  // namespace plicato::cli
