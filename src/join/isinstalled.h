#pragma once

#include "mail/automation/automation.h"

#include <QString>

namespace plicato {

class Dialogs;

// The text shown when the mail-automation server cannot be created.
QString OutlookUnavailableText();

// Probes whether "Outlook.Application" can be created: creates the server and releases
// it at once, ignoring every failure. When it cannot be created, shows
// OutlookUnavailableText() in a box with a single OK button and returns false; the
// caller then ends the program. Returns true otherwise. Never throws.
bool CheckOutlookAvailable(Dialogs& dialogs,
                           const automation::ServerRegistry& registry = automation::ServerRegistry::instance());

}  // namespace plicato
