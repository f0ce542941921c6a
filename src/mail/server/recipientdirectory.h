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

    // Adds every recipient row of message; the first person seen under a name or an
    // address keeps it.
    void learn(const msg::Message& message, const std::shared_ptr<const msg::NamedPropertyMap>& map);

    // The person whose display name, e-mail address or SMTP address equals key (letter
    // case and surrounding blanks ignored), or null.
    const Person* find(const QString& key) const;

    std::size_t size() const { return people_.size(); }

private:
    static QString normalized(const QString& key);

    std::vector<Person> people_;
    QHash<QString, std::size_t> index_;
};

}  // namespace plicato::mailserver
