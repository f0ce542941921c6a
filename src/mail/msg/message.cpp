// The message model itself: attachments own their embedded message, and an embedded
// message can stand on its own. Reading is in messagereader.cpp, writing in
// messagewriter.cpp.
#include "message.h"

namespace plicato::msg {

const std::array<std::uint8_t, 16> kMessageClsid = {0x0B, 0x0D, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                    0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

Attachment::Attachment() = default;
Attachment::~Attachment() = default;
Attachment::Attachment(Attachment&&) noexcept = default;
Attachment& Attachment::operator=(Attachment&&) noexcept = default;

Attachment::Attachment(const Attachment& other)
    : props(other.props),
      embedded(other.embedded ? std::make_unique<Message>(*other.embedded) : nullptr),
      embeddedClsid(other.embeddedClsid),
      rest(other.rest)
{
}

Attachment& Attachment::operator=(const Attachment& other)
{
    if (this != &other) {
        Attachment copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Message standaloneCopy(const Message& embedded, const Message& topLevel)
{
    Message copy = embedded;
    copy.namedMap = topLevel.namedMap;
    if (copy.clsid == std::array<std::uint8_t, 16>{})
        copy.clsid = kMessageClsid;
    return copy;
}

}  // namespace plicato::msg
