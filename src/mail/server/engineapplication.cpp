/*
 * Opens message files as automation mail items. Every item gets the application's one
 * RecipientDirectory, so recipients learned from one opened file can be found when another item's
 * To or CC list is rewritten.
 */
#include "engineapplication.h"

#include "engineitem.h"

#include "mail/msg/mailerror.h"
#include "mail/msg/message.h"

#include <QFileInfo>

namespace plicato::mailserver {

EngineApplication::EngineApplication()
    : directory_(std::make_shared<RecipientDirectory>())
{
}

std::unique_ptr<automation::MailItem> EngineApplication::createItemFromTemplate(const QString& path)
{
    msg::Message message;
    try {
        message = msg::readMessageFile(path);
    } catch (const mail::MailError&) {
        // The file is looked at only when it could not be read, for the plainer message.
        const QFileInfo info(path);
        if (!info.exists())
            throw mail::MailError(path.toStdString() + ": the message file does not exist");
        if (info.isDir())
            throw mail::MailError(path.toStdString() + ": is a folder, not a message file");
        // A file that exists and is not a folder keeps the reader's own error.
        throw;
    }
    return std::make_unique<EngineItem>(std::move(message), path, directory_);
}

void registerDefaultServer()
{
    // The factory builds a new application, with its own directory, on each call.
    automation::ServerRegistry::instance().registerFactory(
        automation::kOutlookProgId, [] { return std::make_unique<EngineApplication>(); });
}

}  // namespace plicato::mailserver
