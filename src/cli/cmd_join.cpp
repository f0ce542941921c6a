#include "commands.h"

#include "filelist/filelistmodel.h"
#include "join/joinengine.h"
#include "mail/server/engineapplication.h"
#include "shell/pointer.h"
#include "util/dialogs.h"

#include <QFileInfo>

#include <cstdio>
#include <unistd.h>

namespace plicato::cli {

namespace {

QByteArray lines(const QString& text)
{
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out.toLocal8Bit();
}

// The join's message boxes, printed on stderr; nothing is asked.
class StderrDialogs : public Dialogs {
public:
    int messageBox(const QString& text, int style, const QString& title) override
    {
        const QByteArray head = title.isEmpty() ? QByteArray() : lines(title) + ": ";
        std::fprintf(stderr, "%s%s\n", head.constData(), lines(text).constData());
        return style == 4 ? 7 : 1;  // a Yes/No question is answered No
    }
    QString inputBox(const QString&, const QString&, const QString&) override { return QString(); }
    QStringList openFiles(const QString&, const QStringList&) override { return {}; }
    QString browseForFolder(const QString&, const QString&) override { return QString(); }
    void openFolder(const QString&) override {}
};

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
        std::fprintf(stderr, "\r\033[K%3.0f%% %s", value_, lines(text).constData());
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
    WindowPointer pointer;
    StderrProgress progress;
    JoinEngine engine(list, dialogs, pointer, progress, [] {});
    engine.PushButton2_Click(args.front());
    return engine.lastRunFailures() == 0 && engine.lastRunCreatedOutput() ? 0 : 1;
}

}  // namespace plicato::cli
