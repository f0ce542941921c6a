/*
 * Formats the error-report text and shows it from ErrorTrap::report, which run() calls once for
 * each failed action.
 */
#include "errorreport.h"

namespace plicato {

QString buildErrorReportText(const QString& description, const QString& location, int line)
{
    return description + QStringLiteral("\r\n") + location + QStringLiteral("at line ") + QString::number(line)
           + QStringLiteral("\r\r") + QStringLiteral("Please email screenshot of this message to ") + kSupportAddress;
}

void ErrorTrap::report(const QString& description)
{
    // One count per reported failure; the line shown is the one run() recorded for the failing
    // action.
    ++failures_;
    dialogs_.messageBox(buildErrorReportText(description, location_, currentLine_), MbOkExclamation,
                        kApplicationErrorTitle);
}

}  // namespace plicato
