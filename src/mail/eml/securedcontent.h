#pragma once

// Signed and encrypted messages. Outlook keeps such a message's Internet content in its
// one attachment: a signed message (class IPM.Note.SMIME.MultipartSigned) the signed
// multipart/signed entity, an encrypted one (IPM.Note.SMIME) the encrypted data. The
// export carries that content as the message's own, so that mail programs show the
// message and can check its signature or decrypt it.

#include "mimeentity.h"

#include "mail/msg/message.h"

#include <optional>

namespace plicato::eml {

// The message's stored content as its top entity: the signed entity byte for byte under
// its own Content- fields (its type with boundary, protocol and micalg exactly as
// stored; re-encoding it would break the signature), or the encrypted data as base64
// application/pkcs7-mime. Nothing when the message is of another class, or when its
// content cannot be carried as it is (not 7-bit, a line over 998 octets, no
// multipart/signed type with a boundary); the message is then exported as any other.
std::optional<Entity> securedContent(const msg::Message& message);

}  // namespace plicato::eml
