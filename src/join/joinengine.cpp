#include "joinengine.h"

#include "core/busysignal.h"
#include "core/errorreport.h"
#include "filelist/filelistmodel.h"
#include "join/attachmentname.h"
#include "mail/automation/automation.h"
#include "util/backgroundrelease.h"
#include "util/dialogs.h"
#include "util/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <stdexcept>

#include <sys/stat.h>

namespace plicato {

namespace {

using automation::MailApplication;
using automation::MailItem;

constexpr int kHtmlBodyFormat = 2;
const QString kRecipientSeparator = QStringLiteral(" ; ");
const QString kBodySeparator = QStringLiteral("\r\n\r\n");

[[noreturn]] void fail(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

// A step that cannot act because an earlier step failed (its failure is reported).
class FollowingFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void failFollowing(const QString& text)
{
    throw FollowingFailure(text.toStdString());
}

// The trap of one run: the common error trap (the "Application Error" box), or, when
// the caller gave a failure sink, each failure handed to the sink with the file its
// step worked on.
class StepTrap {
public:
    StepTrap(Dialogs& dialogs, JoinFailureSink* sink) : boxes_(kStartJoiningLocation, dialogs), sink_(sink) {}

    // The file the following steps work on.
    void setFile(const QString& file) { file_ = file; }

    template <class Action>
    bool run(int line, Action&& action)
    {
        if (!sink_)
            return boxes_.run(line, std::forward<Action>(action));
        try {
            std::forward<Action>(action)();
            return true;
        } catch (const FollowingFailure& e) {
            pass(line, QString::fromUtf8(e.what()), true);
        } catch (const std::exception& e) {
            pass(line, QString::fromUtf8(e.what()), false);
        } catch (...) {
            pass(line, QStringLiteral("Unknown failure"), false);
        }
        return false;
    }

    int failures() const { return sink_ ? failures_ : boxes_.failures(); }

private:
    void pass(int line, const QString& description, bool following)
    {
        ++failures_;
        sink_->joinFailure(JoinFailure{file_, line, description, following});
    }

    ErrorTrap boxes_;
    JoinFailureSink* sink_;
    QString file_;
    int failures_ = 0;
};

MailApplication& requireServer(const std::unique_ptr<MailApplication>& app)
{
    if (!app)
        fail(QStringLiteral("The mail-automation server \"%1\" could not be created.").arg(automation::kOutlookProgId));
    return *app;
}

MailItem& requireJoined(const std::unique_ptr<MailItem>& joined)
{
    if (!joined)
        failFollowing(QStringLiteral("The joined message does not exist: the first file could not be opened."));
    return *joined;
}

MailItem& requireCurrent(const std::unique_ptr<MailItem>& current, const QString& path)
{
    if (!current)
        failFollowing(QStringLiteral("The message file %1 could not be opened.").arg(path));
    return *current;
}

// The folder under which a run makes its private folder for attachment copies.
QString temporaryBase()
{
    const QString temp = qEnvironmentVariable("TEMP");
    return temp.isEmpty() ? QDir::tempPath() : temp;
}

// True when some list entry names the same file as path (an earlier joined.msg dropped
// back into the list, by any name or link), comparing the files' device and inode.
bool listNamesFile(const FileListModel& list, const QString& path)
{
    struct stat target {};
    if (::stat(QFile::encodeName(path).constData(), &target) != 0)
        return false;
    const int n = list.count();
    for (int i = 1; i <= n; ++i) {
        struct stat entry {};
        if (::stat(QFile::encodeName(list.text(i)).constData(), &entry) == 0 && entry.st_dev == target.st_dev
            && entry.st_ino == target.st_ino)
            return true;
    }
    return false;
}

}  // namespace

JoinEngine::JoinEngine(FileListModel& list, Dialogs& dialogs, BusySignal& busy, ProgressSink& progress,
                       Yield yield)
    : list_(list), dialogs_(dialogs), busy_(busy), progress_(progress), yield_(std::move(yield))
{
    if (!yield_) {
        yield_ = [] {
            if (QCoreApplication::instance())
                QCoreApplication::processEvents();
        };
    }
}

void JoinEngine::PushButton2_Click(const QString& outputFolderText)
{
    // [100] A click that arrives while a run is under way does nothing.
    if (joinBusy_)
        return;
    // [102]
    joinBusy_ = true;
    struct BusyReset {
        bool& flag;
        ~BusyReset() { flag = false; }  // [180]
    } busyReset{joinBusy_};
    run(outputFolderText);
}

void JoinEngine::run(const QString& outputFolderText)
{
    StepTrap trap(dialogs_, failureSink_);
    lastRunFailures_ = 0;
    lastOutputPath_.clear();
    lastRunCreatedOutput_ = false;

    const auto show = [&](int line, const QString& text) {
        trap.run(line, [&] { dialogs_.messageBox(text, MbOk); });
    };
    // The removals let pending events run first, as every file's step does; the busy
    // signal goes up again after it, in case a handler lowered it.
    const std::function<void()> yieldBeforeRemoval = [&] {
        yield_();
        busy_.setBusy(true);
    };

    // [104] A failing test goes on with the step it guards.
    bool hasFiles = true;
    trap.run(104, [&] { hasFiles = list_.count() > 0; });
    if (!hasFiles) {
        show(178, kNoFilesAddedText);
        lastRunFailures_ = trap.failures();
        return;
    }

    // [106] The text is tested as it stands; an existing file is no folder.
    bool isFolder = true;
    trap.run(106, [&] { isFolder = IsFolder(outputFolderText); });
    if (!isFolder) {
        show(176, kFolderDoesNotExistText);
        lastRunFailures_ = trap.failures();
        return;
    }

    trap.run(108, [&] { busy_.setBusy(true); });

    std::unique_ptr<MailApplication> app;
    trap.run(110, [&] { app = automation::ServerRegistry::instance().create(automation::kOutlookProgId); });

    QString outputPath;
    trap.run(112, [&] { outputPath = outputFolderText + kSeparator + kJoinedFileName; });
    trap.run(114, [&] { outputPath = NormalizeSeparators(outputPath); });
    lastOutputPath_ = outputPath;
    trap.setFile(outputPath);

    // An earlier output has its content freed on a worker thread while the join goes on
    // (the run ends when that is done). The attachment copies are small: handing each to
    // the worker costs more than freeing it here.
    BackgroundRelease release;

    // [116] An earlier joined.msg is removed before the join begins, unless the list
    // itself holds it: then it has to be read first, and the save replaces it.
    trap.run(116, [&] {
        if (!listNamesFile(list_, outputPath))
            DeleteFileQuietly(outputPath, yieldBeforeRemoval, &release);
    });

    // Attachment copies go to a private folder made on first use and removed with it.
    std::optional<QTemporaryDir> tempDir;
    const auto temporaryFolder = [&]() -> QString {
        if (!tempDir) {
            const QString base = temporaryBase();
            tempDir.emplace(base + QStringLiteral("/plicato-join-XXXXXX"));
            if (!tempDir->isValid()) {
                const QString why = tempDir->errorString();
                tempDir.reset();
                fail(QStringLiteral("Cannot create a temporary folder in %1: %2").arg(base, why));
            }
        }
        return tempDir->path();
    };

    std::unique_ptr<MailItem> joined;

    // [118] A bound that cannot be read leaves the loop unrun.
    int n = 0;
    trap.run(118, [&] { n = list_.count(); });
    for (int i = 1; i <= n; ++i) {
        QString currentPath;
        bool pathRead = false;
        trap.run(120, [&] {
            currentPath = list_.text(i);
            pathRead = true;
        });
        trap.setFile(currentPath);
        const auto itemPath = [&]() -> QString {
            if (!pathRead)
                fail(QStringLiteral("List entry %1 could not be read.").arg(i));
            return currentPath;
        };

        trap.run(122, [&] {
            const int count = list_.count();
            if (count == 0)
                fail(QStringLiteral("Division by zero"));
            progress_.setProgressValue(static_cast<double>(i) / count * 100.0);
        });
        trap.run(124, [&] { progress_.setProgressText(QStringLiteral("Processing: ") + FileNameOfPath(currentPath)); });
        trap.run(126, [&] { yield_(); });
        trap.run(128, [&] { busy_.setBusy(true); });

        if (i == 1) {
            trap.run(132, [&] {
                joined.reset();
                joined = requireServer(app).createItemFromTemplate(itemPath());
            });
            trap.run(134, [&] { requireJoined(joined).setBodyFormat(kHtmlBodyFormat); });
            continue;
        }

        std::unique_ptr<MailItem> current;
        trap.run(136, [&] { current = requireServer(app).createItemFromTemplate(itemPath()); });
        trap.run(138, [&] {
            MailItem& target = requireJoined(joined);
            target.appendBody(kBodySeparator + requireCurrent(current, currentPath).body());
        });
        trap.run(140, [&] {
            MailItem& target = requireJoined(joined);
            target.appendTo(kRecipientSeparator + requireCurrent(current, currentPath).to());
        });
        trap.run(142, [&] {
            MailItem& target = requireJoined(joined);
            target.appendCc(kRecipientSeparator + requireCurrent(current, currentPath).cc());
        });
        trap.run(144, [&] {
            MailItem& target = requireJoined(joined);
            target.appendSubject(kRecipientSeparator + requireCurrent(current, currentPath).subject());
        });

        // [146] A failing test goes on with the loop it guards; [148] a bound that cannot
        // be read leaves the attachment loop unrun.
        bool hasAttachments = true;
        trap.run(146, [&] { hasAttachments = requireCurrent(current, currentPath).attachments().count() > 0; });
        if (hasAttachments) {
            int attachmentCount = 0;
            trap.run(148, [&] { attachmentCount = requireCurrent(current, currentPath).attachments().count(); });
            for (int j = 1; j <= attachmentCount; ++j) {
                const auto temporaryPath = [&]() -> QString {
                    const QString name = requireCurrent(current, currentPath).attachments().item(j)->fileName();
                    return temporaryFolder() + kSeparator + SafeAttachmentFileName(name);
                };
                // Only a copy written completely in this round is attached: a failed
                // save may leave a partial file behind.
                bool saved = false;
                trap.run(150, [&] {
                    // The copy replaces any file of that name (the saving truncates it).
                    const QString path = temporaryPath();
                    requireCurrent(current, currentPath).attachments().item(j)->saveAsFile(path);
                    saved = true;
                });
                trap.run(152, [&] {
                    const QString path = temporaryPath();
                    if (!saved)
                        fail(QStringLiteral("Attachment %1 of %2 was not saved to %3, so it is not attached.")
                                 .arg(j)
                                 .arg(currentPath, path));
                    requireJoined(joined).attachments().add(path);
                });
                trap.run(154, [&] { DeleteFileQuietly(temporaryPath(), yieldBeforeRemoval); });
            }
        }
        trap.run(158, [&] { current.reset(); });
    }

    trap.setFile(outputPath);
    trap.run(162, [&] {
        requireJoined(joined).saveAs(outputPath);
        lastRunCreatedOutput_ = true;
    });
    trap.run(164, [&] { joined.reset(); });
    trap.run(166, [&] { app.reset(); });
    tempDir.reset();

    trap.run(168, [&] { busy_.setBusy(false); });
    trap.run(170, [&] { progress_.setProgressValue(0.0); });
    trap.run(172, [&] { progress_.setProgressText(kProgressBarIdleText); });
    // [174] A save that failed is not announced as a success.
    const QString outcome = lastRunCreatedOutput_ ? QStringLiteral("was created.")
                                                  : QStringLiteral("was not created because of the errors reported.");
    show(174, QStringLiteral("Done.\r\r") + outputPath + QStringLiteral("\r\n\r\n") + outcome);
    lastRunFailures_ = trap.failures();
}

}  // namespace plicato
