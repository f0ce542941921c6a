#pragma once

// The message engine as the mail-automation server "Outlook.Application".

#include "recipientdirectory.h"

#include "mail/automation/automation.h"

#include <memory>

namespace plicato::mailserver {

class EngineApplication : public automation::MailApplication {
public:
    EngineApplication();

    // Reads the message file at path into a new, unsent, unsaved item. The file is
    // never changed. Throws mail::MailError naming the file and the fault.
    std::unique_ptr<automation::MailItem> createItemFromTemplate(const QString& path) override;

    // The recipients of every item this application opened.
    const RecipientDirectory& directory() const { return *directory_; }

private:
    std::shared_ptr<RecipientDirectory> directory_;
};

// Registers EngineApplication as "Outlook.Application" in ServerRegistry::instance().
void registerDefaultServer();

}  // namespace plicato::mailserver
