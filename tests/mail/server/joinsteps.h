#pragma once

// The steps of "Start Joining" driven directly through a mail server's automation
// interface, without the join engine: for tests and benchmarks of the server itself.

#include "mail/automation/automation.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace plicato::test {

// Opens the first file as the joined item (body format HTML) and, for every later file,
// appends its body, To, CC and subject and copies its attachments over through a file
// in tempFolder (named as the attachment, "attachment" when it has no name), removed
// again after it is added. The joined item is returned unsaved.
std::unique_ptr<automation::MailItem> joinedItem(automation::MailApplication& app, const QStringList& files,
                                                 const QString& tempFolder);

}  // namespace plicato::test
