#pragma once

#include "util/dialogs.h"

#include <QString>

#include <exception>
#include <utility>

namespace plicato {

// Location texts of the operations that have the common error trap.
namespace location {
inline const QString kFormLoad = QStringLiteral("in Tavelin2021/08/31.Form1.Form_Load ");
inline const QString kAddFiles = QStringLiteral("in Tavelin2021/08/31.Form1.PushButton1_Click ");
inline const QString kStartJoining = QStringLiteral("in Tavelin2021/08/31.Form1.PushButton2_Click ");
inline const QString kAddFolder = QStringLiteral("in Tavelin2021/08/31.Form1.PushButton3_Click ");
inline const QString kMoveUp = QStringLiteral("in Tavelin2021/08/31.Form1.PushButton4_Click ");
inline const QString kMoveDown = QStringLiteral("in Tavelin2021/08/31.Form1.PushButton5_Click ");
inline const QString kClearList = QStringLiteral("in Tavelin2021/08/31.Form1.PushButton6_Click ");
inline const QString kLoadSamples = QStringLiteral("in Tavelin2021/08/31.Form1.PushButton7_Click ");
inline const QString kBrowseOutput = QStringLiteral("in Tavelin2021/08/31.Form1.PushButton8_Click ");
inline const QString kFolderWalk = QStringLiteral("in Kestrelmoor2021/08/31.AddFolder.GetSubDirectories2016 ");
}  // namespace location

// The mail address that error boxes ask the user to send a screenshot to.
inline const QString kSupportAddress = QStringLiteral("support@harrowick.example");

inline const QString kApplicationErrorTitle = QStringLiteral("Application Error");

// description, "\r\n", location, "at line ", line, "\r\r", the screenshot request.
QString buildErrorReportText(const QString& description, const QString& location, int line);

// The error trap of one run of an operation. The operation hands each of its actions to
// run() with the number of the step it belongs to; a failing action is reported in the
// "Application Error" box at once, and the operation goes on with its next action. A
// routine called from an action that throws is abandoned at that point, which is how a
// failure inside an untrapped helper travels to the trapped operation that called it.
class ErrorTrap {
public:
    ErrorTrap(QString location, Dialogs& dialogs) : location_(std::move(location)), dialogs_(dialogs) {}

    // Runs one action of step `line`; returns true when it completed without failure.
    template <class Action>
    bool run(int line, Action&& action)
    {
        currentLine_ = line;
        try {
            std::forward<Action>(action)();
            return true;
        } catch (const std::exception& e) {
            report(QString::fromUtf8(e.what()));
        } catch (...) {
            report(QStringLiteral("Unknown failure"));
        }
        return false;
    }

    // Shows the report for a failure at the current line.
    void report(const QString& description);

    int currentLine() const { return currentLine_; }
    int failures() const { return failures_; }
    const QString& location() const { return location_; }

private:
    QString location_;
    Dialogs& dialogs_;
    int currentLine_ = 0;
    int failures_ = 0;
};

}  // namespace plicato
