// A message file can carry a reminder whose sound file is a path of the sender's choice
// (PidLidReminderFileParameter with PidLidReminderOverride set): an item opened from a
// file drops both, so a joined message never carries them, whether they sat in the first
// file, a later one, or a message embedded in either.

#include "hardeningsupport.h"

#include "../mail/msg/msgtestsupport.h"

#include "mail/msg/namedprops.h"

#include <gmock/gmock.h>

namespace plicato::test {
namespace {

msg::PropertyName commonName(std::uint32_t lid)
{
    msg::PropertyName n;
    n.guid = msg::PSETID_Common;
    n.lid = lid;
    return n;
}

// Sets the two reminder-sound properties (and an unrelated named one that must stay) on
// message and on an embedded message it holds, all named in message's map.
msg::Message dangerousMessage(const QString& subject)
{
    msg::Message m = smallMessage(subject, {{QStringLiteral("note.txt"), "note"}});
    msg::NamedPropertyMap map(m.namedMap ? &*m.namedMap : nullptr);
    const std::uint16_t file = map.idFor(commonName(msg::PidLidReminderFileParameter));
    const std::uint16_t override = map.idFor(commonName(msg::PidLidReminderOverride));
    const std::uint16_t set = map.idFor(commonName(0x8503));  // PidLidReminderSet
    auto arm = [&](msg::Message& target) {
        target.props.setString(file, QStringLiteral("\\\\attacker.example\\share\\sound.wav"));
        target.props.setBoolean(override, true);
        target.props.setBoolean(set, true);
    };
    msg::Message inner = smallMessage(subject + QStringLiteral(" inner"));
    arm(inner);
    arm(m);
    msg::appendAttachment(m, msg::embeddedAttachment(std::move(inner), subject + QStringLiteral(" inner")));
    m.namedMap = map.storage();
    return m;
}

// Every property of message and its embedded messages whose name in map is lid.
int countNamed(const msg::Message& message, const msg::NamedPropertyMap& map, std::uint32_t lid)
{
    int n = 0;
    if (auto id = map.idOf(commonName(lid)))
        for (const auto& [tag, p] : message.props.all())
            n += p.id() == *id;
    for (const auto& a : message.attachments)
        if (a.embedded)
            n += countNamed(*a.embedded, map, lid);
    return n;
}

class ReminderJoin : public HardeningJoin, public ::testing::WithParamInterface<int> {};

TEST_P(ReminderJoin, JoinedMessageCarriesNoReminderSound)
{
    // The dangerous file first (it becomes the joined item) or second (its embedded
    // message is copied over).
    const int dangerousAt = GetParam();
    for (int i = 0; i < 2; ++i) {
        const QString name = QStringLiteral("%1.msg").arg(QChar(u'a' + i));
        addMessage(name, i == dangerousAt ? dangerousMessage(QStringLiteral("Danger")) : smallMessage(QStringLiteral("Plain")));
    }
    // The fixture itself is what it claims to be.
    {
        const msg::Message input = msg::readMessageFile(inputPath(dangerousAt == 0 ? "a.msg" : "b.msg"));
        const msg::NamedPropertyMap map(input.namedMap ? &*input.namedMap : nullptr);
        ASSERT_EQ(countNamed(input, map, msg::PidLidReminderFileParameter), 2);
        ASSERT_EQ(countNamed(input, map, msg::PidLidReminderOverride), 2);
    }

    joinAndCheck(true);
    EXPECT_THAT(errorLines(), ::testing::ElementsAre());

    const msg::Message joined = msg::readMessageFile(outputPath());
    const msg::NamedPropertyMap map(joined.namedMap ? &*joined.namedMap : nullptr);
    EXPECT_EQ(countNamed(joined, map, msg::PidLidReminderFileParameter), 0);
    EXPECT_EQ(countNamed(joined, map, msg::PidLidReminderOverride), 0);
    EXPECT_GE(countNamed(joined, map, 0x8503), 1) << "other named properties are kept";
    // And nothing else in the file spells out the sound path.
    QFile f(outputPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_FALSE(bytes.contains(QStringLiteral("attacker.example").toUtf8()));
    EXPECT_FALSE(bytes.contains(QByteArray::fromRawData(reinterpret_cast<const char*>(u"attacker"), 16)));
    EXPECT_EQ(runMsgcheck(outputPath()).exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Position, ReminderJoin, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? "First" : "Second"; });

}  // namespace
}  // namespace plicato::test
