#pragma once

// An Outlook message file (.msg) as a tree of objects: the message with its properties,
// its recipient rows, its attachments (an embedded message is a Message of its own),
// and the named-property map. Everything that is not understood is kept as it was read
// and written back unchanged.

#include "mailerror.h"
#include "propertybag.h"
#include "propertystream.h"

#include "mail/cfb/cfb.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace plicato::msg {

struct Message;

// Streams and storages of an object that the model does not interpret.
struct Leftovers {
    std::vector<cfb::Stream> streams;
    std::vector<cfb::Storage> storages;
};

struct Recipient {
    PropertyBag props;
    Leftovers rest;
};

struct Attachment {
    PropertyBag props;
    std::unique_ptr<Message> embedded;  // attach method 5: the message inside
    std::array<std::uint8_t, 16> embeddedClsid{};
    Leftovers rest;  // includes an object storage that is not a message

    Attachment();
    ~Attachment();
    Attachment(const Attachment& other);
    Attachment& operator=(const Attachment& other);
    Attachment(Attachment&&) noexcept;
    Attachment& operator=(Attachment&&) noexcept;
};

struct Message {
    PropertyBag props;
    // The first 8 (reserved) bytes of the property stream header; the ids and counts
    // after them are computed when the message is written.
    std::array<std::uint8_t, 8> headerReserved{};
    std::vector<Recipient> recipients;
    std::vector<Attachment> attachments;
    // The named-property map "__nameid_version1.0" of a top-level message (embedded
    // messages use their top-level message's map).
    std::optional<cfb::Storage> namedMap;
    std::array<std::uint8_t, 16> clsid{};
    Leftovers rest;
};

// The class id Outlook gives to message storages.
extern const std::array<std::uint8_t, 16> kMessageClsid;

inline constexpr int kMaxEmbeddingDepth = 16;

// Throws mail::MailError naming the file when path is a folder ("is a folder, not a
// file") or names nothing ("no such file"), the two faults worth a plainer word than the
// compound-file reader's before a file is read for the command line.
void requireRegularFile(const QString& path);

// Reads a message file. Throws mail::MailError naming the file and the fault (not a
// compound file, broken storage, not a message). Faults that do not stop the reading
// are added to *warnings when given.
Message readMessageFile(const QString& path, Warnings* warnings = nullptr);
// The same for a compound file already in memory; displayName is named in errors. The
// rvalue form moves the stream data into the message instead of copying it.
Message readMessageStorage(cfb::Storage&& root, const QString& displayName, Warnings* warnings = nullptr);
Message readMessageStorage(const cfb::Storage& root, const QString& displayName, Warnings* warnings = nullptr);

// Writes a message as a compound-file tree (all strings Unicode; the property stream
// headers and the store support mask kept consistent).
cfb::Storage buildMessageStorage(const Message& message);
// Writes a message file atomically (temporary file + rename); throws mail::MailError.
void writeMessageFile(const Message& message, const QString& path);
std::vector<std::uint8_t> writeMessageBuffer(const Message& message);
// The same as writeMessageFile, but the values of recipients, attachments and embedded
// messages are moved into the file being written and back afterwards instead of being
// copied, so that saving a large message does not hold it in memory twice. message is
// unchanged when the call returns (or throws).
void writeMessageFileWithoutCopying(Message& message, const QString& path);

// An embedded message as a standalone message: a copy that carries the named-property
// map of the message that holds it.
Message standaloneCopy(const Message& embedded, const Message& topLevel);

}  // namespace plicato::msg
