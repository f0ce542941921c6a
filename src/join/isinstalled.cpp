#include "isinstalled.h"

#include "core/errorreport.h"
#include "util/dialogs.h"

namespace plicato {

QString OutlookUnavailableText()
{
    const QString blankLine = QStringLiteral("\r\n\r\n");
    return QStringLiteral("Error 6631. A normal instance of Outlook could not be created.") + blankLine
           + QStringLiteral("1. Please make sure Outlook is installed on this computer.") + blankLine
           + QStringLiteral("2. Please make sure that you have properly configured Outlook such that the "
                            "'Getting Started' wizard does not show.")
           + blankLine
           + QStringLiteral("3. Please open Outlook normally and make sure a clean inbox opens immediately without "
                            "any interrupting window (popups, messages).")
           + blankLine + QStringLiteral("Please email a screenshot of this message to ") + kSupportAddress
           + QStringLiteral(" if you have done all of above and are still having problems.");
}

bool CheckOutlookAvailable(Dialogs& dialogs, const automation::ServerRegistry& registry)
{
    bool available = false;
    try {
        // Only a probe: the server is released at once, never told to quit.
        available = registry.create(automation::kOutlookProgId) != nullptr;
    } catch (...) {
        available = false;
    }
    if (available)
        return true;
    try {
        dialogs.messageBox(OutlookUnavailableText(), MbOk);
    } catch (...) {
        // Nothing more can be told to the user; the caller ends the program anyway.
    }
    return false;
}

}  // namespace plicato
