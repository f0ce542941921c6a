#pragma once

// The people this server has seen: the recipient rows of every item that one
// application opened. When a To or CC list is written, each name in it is looked up
// here (by display name or address) so that known people keep their addresses.

#include "mail/msg/message.h"
#include "mail/msg/namedprops.h"

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

namespace plicato::mailserver {

class RecipientDirectory {
public:
    struct Person {
        msg::Recipient recipient;
        // The named-property map the recipient's named properties refer to.
        std::shared_ptr<const msg::NamedPropertyMap> map;
    };

    // Adds every recipient row of message, in order.
    void learn(const msg::Message& message, const std::shared_ptr<const msg::NamedPropertyMap>& map);

    // A person whose display name, e-mail address or SMTP address equals key (letter case
    // and surrounding blanks ignored), or null. Several rows can share a name (two people
    // called "J. Smith" in two files): occurrence n (0-based) gives the n-th of them in
    // the order they were learned, the last one when there are fewer. A joined list
    // names people in the order of the files, so each keeps the address of its own file.
    const Person* find(const QString& key, int occurrence = 0) const;

    static QString normalized(const QString& key);

    std::size_t size() const { return people_.size(); }

private:
    std::vector<Person> people_;
    QHash<QString, std::vector<std::size_t>> index_;
};

}  // namespace plicato::mailserver
