#pragma once

// Building new messages and attachments: used by the server's attachment adding, the
// sample-message generator, tests and benchmarks.

#include "message.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace plicato::msg {

struct Person {
    QString name;
    QString address;  // SMTP address; empty for a display name only
};

struct NewMessage {
    QString subject;
    QString body;
    QString senderName;
    QString senderAddress;
    std::vector<Person> to;
    std::vector<Person> cc;
    std::vector<Person> bcc;
    std::uint64_t submitTime = 0;  // FILETIME; 0: none
};

// A Unicode note (IPM.Note) with those properties, recipient rows and an empty
// named-property map.
Message composeMessage(const NewMessage& draft);

// A recipient row of the given kind (MAPI_TO, MAPI_CC, MAPI_BCC).
Recipient makeRecipient(const Person& person, std::uint32_t kind);

// An attachment by value: data with long and short file name, extension, MIME type,
// size and rendering position. mimeType empty: found from the name and the data.
Attachment fileAttachment(const QString& fileName, std::vector<std::uint8_t> data, const QString& mimeType = QString());

// An attachment that holds message as an embedded message (its named properties must
// already refer to the map of the message it is attached to).
Attachment embeddedAttachment(Message message, const QString& displayName);

// Appends attachment as the message's last attachment (numbering it).
void appendAttachment(Message& message, Attachment attachment);

// An 8.3 file name for a long one ("Quarterly report.xlsx" -> "Quarte~1.xls").
QString shortFileNameOf(const QString& longName);

// The subject prefix ("RE: ", "FW: ", "AW: ") that a subject starts with, or "".
QString subjectPrefixOf(const QString& subject);

// Sets subject, subject prefix and normalized subject consistently.
void setSubjectOf(PropertyBag& props, const QString& subject);

}  // namespace plicato::msg
