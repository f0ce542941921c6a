/*
 * Indexes recipient rows by normalized display name, e-mail address and SMTP address. learn
 * appends each row as a Person and adds its slot under each of its distinct keys; find returns the
 * n-th slot under a key, so repeated names resolve in learning order.
 */
#include "recipientdirectory.h"

#include "mail/msg/proptags.h"

#include <QStringList>

#include <algorithm>

namespace plicato::mailserver {

QString RecipientDirectory::normalized(const QString& key)
{
    // Blanks trimmed and case folded: " ANN " and "ann" give the same key.
    return key.trimmed().toCaseFolded();
}

void RecipientDirectory::learn(const msg::Message& message, const std::shared_ptr<const msg::NamedPropertyMap>& map)
{
    for (const auto& r : message.recipients) {
        const std::size_t slot = people_.size();
        QStringList keys;
        for (std::uint16_t id : {msg::PR_DISPLAY_NAME, msg::PR_EMAIL_ADDRESS, msg::PR_SMTP_ADDRESS}) {
            const auto value = r.props.string(id);
            const QString key = value ? normalized(*value) : QString();
            // A row whose name equals its address is added once under that key, not twice.
            if (!key.isEmpty() && !keys.contains(key))
                keys.push_back(key);
        }
        // A row with no name and no address is not stored.
        if (keys.isEmpty())
            continue;
        for (const QString& key : keys)
            index_[key].push_back(slot);
        people_.push_back(Person{r, map});
    }
}

const RecipientDirectory::Person* RecipientDirectory::find(const QString& key, int occurrence) const
{
    const auto it = index_.constFind(normalized(key));
    if (it == index_.constEnd() || it->empty())
        return nullptr;
    // A negative occurrence gives the first match and one past the end gives the last: with two
    // matches, occurrence 5 gives the second.
    const std::size_t n = std::min<std::size_t>(std::size_t(std::max(occurrence, 0)), it->size() - 1);
    return &people_[(*it)[n]];
}

}  // namespace plicato::mailserver
