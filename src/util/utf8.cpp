/*
 * Strict UTF-8 checking. Utf8SequenceLength decodes one sequence and returns 0 when it is invalid.
 * IsValidUtf8 walks the bytes using the returned lengths and fails at the first 0.
 */
#include "utf8.h"

namespace plicato {

int Utf8SequenceLength(const QByteArray& bytes, qsizetype i)
{
    const auto at = [&](qsizetype k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char c = at(i);
    if (c < 0x80)
        return 1;
    int length = 0;
    char32_t code = 0;
    char32_t least = 0;
    // The lead byte fixes the sequence length, its payload bits, and the smallest code point that
    // is allowed to need that length.
    if ((c & 0xE0) == 0xC0) {
        length = 2, code = c & 0x1F, least = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3, code = c & 0x0F, least = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4, code = c & 0x07, least = 0x10000;
    } else {
        // Continuation bytes, and lead bytes of 0xF8 and above, cannot start a sequence.
        return 0;
    }
    if (i + length > bytes.size())
        return 0;
    for (int k = 1; k < length; ++k) {
        if ((at(i + k) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (at(i + k) & 0x3F);
    }
    // Rejects overlong forms, such as C0 80, which decodes to 0 and so falls below the 0x80
    // minimum. It also rejects values past U+10FFFF and surrogates.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

bool IsValidUtf8(const QByteArray& bytes)
{
    for (qsizetype i = 0; i < bytes.size();) {
        const int length = Utf8SequenceLength(bytes, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

}  // namespace plicato
