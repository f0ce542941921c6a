#pragma once

#include "util/dialogs.h"

#include <QString>

#include <exception>
#include <utility>

namespace plicato {

// The mail address that error boxes ask the user to send a screenshot to.
inline const QString kSupportAddress = QStringLiteral("support@harrowick.example");

inline const QString kApplicationErrorTitle = QStringLiteral("Application Error");

// description, "\r\n", location, "at line ", line, "\r\r", the screenshot request. The
// location text names the trapped operation and ends with a blank; each operation
// declares its own (k...Location) beside its declaration.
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

    // The current-line value: the number of the step that runs, or ran last. A report
    // does not reset it.
    int currentLine() const { return currentLine_; }
    int failures() const { return failures_; }

private:
    // Shows the report for a failure at the current line.
    void report(const QString& description);

    QString location_;
    Dialogs& dialogs_;
    int currentLine_ = 0;
    int failures_ = 0;
};

}  // namespace plicato
