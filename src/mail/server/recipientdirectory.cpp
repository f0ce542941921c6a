#include "recipientdirectory.h"

#include "mail/msg/proptags.h"

namespace plicato::mailserver {

QString RecipientDirectory::normalized(const QString& key)
{
    return key.trimmed().toCaseFolded();
}

void RecipientDirectory::learn(const msg::Message& message, const std::shared_ptr<const msg::NamedPropertyMap>& map)
{
    for (const auto& r : message.recipients) {
        const std::size_t slot = people_.size();
        bool known = false;
        for (std::uint16_t id : {msg::PR_DISPLAY_NAME, msg::PR_EMAIL_ADDRESS, msg::PR_SMTP_ADDRESS}) {
            const auto value = r.props.string(id);
            if (!value)
                continue;
            const QString key = normalized(*value);
            if (key.isEmpty() || index_.contains(key))
                continue;
            index_.insert(key, slot);
            known = true;
        }
        if (known)
            people_.push_back(Person{r, map});
    }
}

const RecipientDirectory::Person* RecipientDirectory::find(const QString& key) const
{
    const auto it = index_.constFind(normalized(key));
    return it == index_.constEnd() ? nullptr : &people_[*it];
}

}  // namespace plicato::mailserver
