/*
 * Property tags are 32 bits, with the identifier in the high half and the type in the low half.
 * MV_FLAG is a bit OR'ed into the type for multi-valued properties. The helpers here build and
 * split tags and tell which types keep their value in a separate stream.
 */
#pragma once

// Property types and the property identifiers that the message layer reads or writes.

#include <cstdint>

namespace plicato::msg {

// Property types (the low 16 bits of a tag).
enum : std::uint16_t {
    PT_SHORT = 0x0002,
    PT_LONG = 0x0003,
    PT_FLOAT = 0x0004,
    PT_DOUBLE = 0x0005,
    PT_CURRENCY = 0x0006,
    PT_APPTIME = 0x0007,
    PT_ERROR = 0x000A,
    PT_BOOLEAN = 0x000B,
    PT_OBJECT = 0x000D,
    PT_I8 = 0x0014,
    PT_STRING8 = 0x001E,
    PT_UNICODE = 0x001F,
    PT_SYSTIME = 0x0040,
    PT_CLSID = 0x0048,
    PT_SVREID = 0x00FB,
    PT_SRESTRICT = 0x00FD,
    PT_ACTIONS = 0x00FE,
    PT_BINARY = 0x0102,
    // MV_FLAG is a bit combined with a type, not a type of its own: PT_UNICODE | MV_FLAG is
    // 0x101F.
    MV_FLAG = 0x1000,
};

// makeTag(PR_SUBJECT, PT_UNICODE) is 0x0037001F. tagId and tagType split it back into 0x0037 and
// 0x001F.
constexpr std::uint32_t makeTag(std::uint16_t id, std::uint16_t type)
{
    return (std::uint32_t(id) << 16) | type;
}
constexpr std::uint16_t tagId(std::uint32_t tag) { return std::uint16_t(tag >> 16); }
constexpr std::uint16_t tagType(std::uint32_t tag) { return std::uint16_t(tag & 0xFFFF); }

// Types whose value lives in a stream of its own rather than in the property entry.
constexpr bool isVariableType(std::uint16_t type)
{
    // The test is exact, so a multi-valued type such as 0x101F gives false and callers check
    // MV_FLAG on their own.
    return type == PT_STRING8 || type == PT_UNICODE || type == PT_BINARY || type == PT_OBJECT
           || type == PT_SVREID || type == PT_SRESTRICT || type == PT_ACTIONS;
}

// Property identifiers.
enum : std::uint16_t {
    PR_IMPORTANCE = 0x0017,
    PR_MESSAGE_CLASS = 0x001A,
    PR_SUBJECT = 0x0037,
    PR_CLIENT_SUBMIT_TIME = 0x0039,
    PR_SUBJECT_PREFIX = 0x003D,
    PR_SENT_REPRESENTING_ENTRYID = 0x0041,
    PR_SENT_REPRESENTING_NAME = 0x0042,
    PR_SENT_REPRESENTING_ADDRTYPE = 0x0064,
    PR_SENT_REPRESENTING_EMAIL_ADDRESS = 0x0065,
    PR_CONVERSATION_TOPIC = 0x0070,
    PR_TRANSPORT_MESSAGE_HEADERS = 0x007D,
    PR_RECIPIENT_TYPE = 0x0C15,
    PR_SENDER_ENTRYID = 0x0C19,
    PR_SENDER_NAME = 0x0C1A,
    PR_SENDER_ADDRTYPE = 0x0C1E,
    PR_SENDER_EMAIL_ADDRESS = 0x0C1F,
    PR_DISPLAY_BCC = 0x0E02,
    PR_DISPLAY_CC = 0x0E03,
    PR_DISPLAY_TO = 0x0E04,
    PR_MESSAGE_DELIVERY_TIME = 0x0E06,
    PR_MESSAGE_FLAGS = 0x0E07,
    PR_MESSAGE_SIZE = 0x0E08,
    PR_NORMALIZED_SUBJECT = 0x0E1D,
    PR_RTF_IN_SYNC = 0x0E1F,
    PR_ATTACH_SIZE = 0x0E20,
    PR_ATTACH_NUM = 0x0E21,
    PR_OBJECT_TYPE = 0x0FFE,
    PR_BODY = 0x1000,
    PR_RTF_COMPRESSED = 0x1009,
    PR_HTML = 0x1013,
    PR_NATIVE_BODY_INFO = 0x1016,
    PR_INTERNET_MESSAGE_ID = 0x1035,
    PR_INTERNET_REFERENCES = 0x1039,
    PR_IN_REPLY_TO_ID = 0x1042,
    PR_ROWID = 0x3000,
    PR_DISPLAY_NAME = 0x3001,
    PR_ADDRTYPE = 0x3002,
    PR_EMAIL_ADDRESS = 0x3003,
    PR_CREATION_TIME = 0x3007,
    PR_STORE_SUPPORT_MASK = 0x340D,
    PR_ATTACH_DATA = 0x3701,  // PT_BINARY data, or PT_OBJECT embedded message
    PR_ATTACH_EXTENSION = 0x3703,
    PR_ATTACH_FILENAME = 0x3704,
    PR_ATTACH_METHOD = 0x3705,
    PR_ATTACH_LONG_FILENAME = 0x3707,
    PR_ATTACH_PATHNAME = 0x3708,
    PR_RENDERING_POSITION = 0x370B,
    PR_ATTACH_LONG_PATHNAME = 0x370D,
    PR_ATTACH_MIME_TAG = 0x370E,
    PR_ATTACH_CONTENT_ID = 0x3712,
    PR_DISPLAY_TYPE = 0x3900,
    PR_SMTP_ADDRESS = 0x39FE,
    PR_INTERNET_CPID = 0x3FDE,
    PR_MESSAGE_CODEPAGE = 0x3FFD,
    PR_MSG_EDITOR_FORMAT = 0x5909,
    PR_SENDER_SMTP_ADDRESS = 0x5D01,
    PR_SENT_REPRESENTING_SMTP_ADDRESS = 0x5D02,
    PR_ATTACHMENT_HIDDEN = 0x7FFE,
};

// Values.
enum : std::uint32_t {
    // The MSGFLAG_ values and STORE_UNICODE_OK are powers of two, so they combine as a bit mask.
    MSGFLAG_READ = 0x0001,
    MSGFLAG_UNMODIFIED = 0x0002,
    MSGFLAG_SUBMIT = 0x0004,
    MSGFLAG_UNSENT = 0x0008,
    MSGFLAG_HASATTACH = 0x0010,
    MSGFLAG_RESEND = 0x0080,
    STORE_UNICODE_OK = 0x00040000,
    // Values of different groups share numbers (MAPI_TO, ATTACH_BY_VALUE, EDITOR_FORMAT_PLAINTEXT
    // and NATIVE_BODY_PLAINTEXT are all 1), so the name alone says which group a value belongs to.
    MAPI_TO = 1,
    MAPI_CC = 2,
    MAPI_BCC = 3,
    MAPI_MAILUSER = 6,
    MAPI_ATTACH = 7,
    ATTACH_BY_VALUE = 1,
    ATTACH_EMBEDDED_MSG = 5,
    EDITOR_FORMAT_PLAINTEXT = 1,
    EDITOR_FORMAT_HTML = 2,
    NATIVE_BODY_PLAINTEXT = 1,
    NATIVE_BODY_RTF = 2,
    NATIVE_BODY_HTML = 3,
};

// Property flags in the property stream: readable and writable.
inline constexpr std::uint32_t kDefaultPropertyFlags = 0x6;

}  // namespace plicato::msg
