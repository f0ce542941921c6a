#pragma once

// The message that a fuzz input holds, read as the engine reads a .msg file. Nothing when
// the bytes are no message: the readers then said so with their own exceptions, as they
// must; anything else they throw reaches libFuzzer as a finding.

#include "mail/cfb/cfb.h"
#include "mail/msg/mailerror.h"
#include "mail/msg/message.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

inline std::optional<plicato::msg::Message> fuzzMessage(const uint8_t* data, size_t size)
{
    using namespace plicato;
    try {
        return msg::readMessageStorage(cfb::readBuffer(std::span<const uint8_t>(data, size), "fuzz input"),
                                       QStringLiteral("fuzz input"));
    } catch (const mail::MailError&) {
    } catch (const cfb::CfbError&) {
    }
    return std::nullopt;
}
