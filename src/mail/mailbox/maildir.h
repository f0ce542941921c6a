#pragma once

// Messages exported one at a time into a Maildir, the folder of one file per message
// that mail programs (mutt, Thunderbird's Maildir store, Dovecot) read: each message is
// written in tmp/ under a name of the usual time.unique.host form and then renamed into
// cur/ with the flag "seen" (":2,S"), as archived mail is kept. The files have LF line
// ends, as local mail on Linux has.

#include "mail/mailbox/newfile.h"
#include "mail/msg/message.h"

#include <QString>

namespace plicato::mailbox {

class MaildirWriter {
public:
    // Uses the Maildir folder, making it (its parent must exist) and its tmp/, new/ and
    // cur/ where they are missing. Throws OutputError naming what could not be made.
    explicit MaildirWriter(const QString& folder);

    // Exports message and writes it; returns the path of its file in cur/. An export
    // failure propagates as it is; a write failure throws OutputError naming the file.
    QString add(const msg::Message& message);

private:
    QString uniqueName();

    QString folder_;
    QByteArray host_;
    unsigned long deliveries_ = 0;
};

}  // namespace plicato::mailbox
