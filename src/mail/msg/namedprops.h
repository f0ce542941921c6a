#pragma once

// The named-property map of a message file ("__nameid_version1.0"): which property set
// and name or number each property id from 0x8000 up stands for. The map of a message
// that was read is written back unchanged unless names were added to it (when an
// embedded message from another file brings names of its own).

#include "message.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace plicato::msg {

using Guid = std::array<std::uint8_t, 16>;

extern const Guid PS_MAPI;
extern const Guid PS_PUBLIC_STRINGS;
extern const Guid PSETID_Common;

// Named properties of PSETID_Common that can make Outlook fetch a reminder sound file
// from a path of the sender's choice.
inline constexpr std::uint32_t PidLidReminderOverride = 0x851C;
inline constexpr std::uint32_t PidLidReminderFileParameter = 0x851F;

struct PropertyName {
    Guid guid{};
    bool isString = false;
    std::uint32_t lid = 0;  // numeric names
    QString name;           // string names

    bool operator==(const PropertyName& other) const
    {
        return guid == other.guid && isString == other.isString
               && (isString ? name == other.name : lid == other.lid);
    }
};

class NamedPropertyMap {
public:
    // An empty map when storage is null. Entries that point outside the map's streams
    // are skipped.
    explicit NamedPropertyMap(const cfb::Storage* storage);

    std::optional<PropertyName> nameOf(std::uint16_t propertyId) const;
    std::optional<std::uint16_t> idOf(const PropertyName& name) const;
    // The id of name, added to the map when it is not there yet. Throws mail::MailError
    // when the map is full.
    std::uint16_t idFor(const PropertyName& name);

    bool modified() const { return modified_; }
    std::size_t size() const { return entries_.size(); }
    // The map as a storage: the original one when nothing was added.
    cfb::Storage storage() const;

private:
    struct Entry {
        PropertyName name;
        std::uint16_t propertyIndex = 0;
    };
    std::uint16_t guidIndexFor(const Guid& guid);
    int guidIndexOf(const Guid& guid) const;

    std::optional<cfb::Storage> original_;
    std::vector<Guid> guids_;
    std::vector<Entry> entries_;
    bool modified_ = false;
};

// Moves every named property of message (recipients, attachments and embedded messages
// included) from the ids of `from` to the ids of `to`, adding names to `to` as needed.
// Properties whose id `from` does not name are dropped (their meaning is unknown).
void remapNamedProperties(Message& message, const NamedPropertyMap& from, NamedPropertyMap& to);
// The same for the properties of one object.
void remapNamedProperties(PropertyBag& bag, const NamedPropertyMap& from, NamedPropertyMap& to);

// Removes the reminder-sound properties (PidLidReminderFileParameter and
// PidLidReminderOverride) from message and every message embedded in it.
void dropReminderSoundProperties(Message& message, const NamedPropertyMap& map);

}  // namespace plicato::msg
