#pragma once

// The pieces of an Internet message that do not depend on what the message says: header
// fields folded to 78 characters (text beyond ASCII as RFC 2047 encoded words,
// parameters beyond ASCII or too long for a line as RFC 2231 sections), the transfer
// encodings (7bit, quoted-printable, base64), and a tree of MIME entities written out
// with CRLF line ends. Every line written is 7-bit and at most 998 octets long.

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <utility>
#include <vector>

namespace plicato::eml {

// Header lines are folded before a word that would take them past this many characters.
inline constexpr qsizetype kFoldAt = 78;

// Text with every line break (CR, LF or CRLF) as CRLF.
QByteArray crlfLines(const QByteArray& text);

// "=?utf-8?b?...?=" for UTF-8 bytes.
QByteArray encodedWord(const QByteArray& utf8Bytes);

// UTF-8 text as encoded words of at most 75 characters, the first holding at most
// firstRoom bytes. Words end between characters, and every word but the last holds a
// multiple of 3 bytes, so that no base64 word but the last ends in padding (some readers
// stop at such a word); where no run of whole characters allows that, the word is
// quoted-printable ("=?utf-8?q?...?="). Readers join adjacent encoded words without the
// white space between them.
std::vector<QByteArray> encodedWords(const QByteArray& utf8Bytes, qsizetype firstRoom);
// The same with words of up to room bytes, longer than 75 characters when room is over
// 45 (for display names, see phraseTokens).
std::vector<QByteArray> encodedWords(const QByteArray& utf8Bytes, qsizetype firstRoom, qsizetype room);

// "Name: value\r\n" for unstructured text (UTF-8 on one line): folded at spaces; written
// as encoded words when it holds bytes beyond ASCII or control characters, has a word
// too long for any line, or (unless encodedWordsAllowed) a "=?" that readers would
// decode. Encoded words are split between characters and kept within 75 characters.
QByteArray unstructuredField(const char* name, const QByteArray& value, bool encodedWordsAllowed = false);

// "Name: value; param=x; ...\r\n": each parameter as a token, a quoted string, or in
// RFC 2231 form (UTF-8, percent-encoded, in sections) when it is not ASCII or would not
// fit on a line.
using Parameters = std::vector<std::pair<QByteArray, QByteArray>>;
QByteArray parameterField(const char* name, const QByteArray& value, const Parameters& parameters);

enum class Encoding {
    SevenBit,
    QuotedPrintable,
    Base64,
    Verbatim,  // content that is a MIME entity already (an embedded message)
};

// The encoding that keeps text (CRLF line breaks) 7-bit with short lines: as it is when
// it is both already and no line starts with "--", else quoted-printable when few bytes
// need encoding, else base64. (Boundaries start with "=_", which neither quoted-printable
// nor base64 can hold, so no text part can hold a delimiter line.)
Encoding encodingForText(QByteArrayView text);

// Appends bytes as base64 in lines of 76 characters joined by CRLF (no CRLF at the end).
void appendBase64(QByteArray& out, QByteArrayView bytes);

// Appends text (CRLF line breaks) as quoted-printable, lines of at most 76 characters;
// with softEnd, a soft line break ("=", without its CRLF) ends it, for text that does not
// end with a line break.
void appendQuotedPrintable(QByteArray& out, QByteArrayView text, bool softEnd = false);

// One MIME entity: a leaf with its content, or a multipart holding parts.
struct Entity {
    QByteArray contentType;  // the "Content-Type" field, folded, CRLF-ended
    QByteArray fields;       // other fields (disposition, id, description), CRLF-ended
    QByteArray content;      // a leaf's bytes, not yet encoded (text with CRLF line breaks)
    Encoding encoding = Encoding::Base64;
    bool softEnd = false;    // quoted-printable text that ends without a line break
    std::vector<Entity> parts;
    QByteArray boundary;     // a multipart's
};

// A leaf of text in the encoding it needs; its line breaks (CR, LF or CRLF) are sent as
// CRLF, as Internet messages carry text.
Entity textEntity(const QByteArray& contentType, const Parameters& parameters, const QByteArray& text);

// A multipart of the given subtype; one part alone is returned as it is.
Entity multipartEntity(const char* subtype, std::vector<Entity> parts, const QByteArray& boundary);

// Where a message is written: bytes gather in a buffer that is handed to the drain
// (when there is one) each time it holds a block, so that a message with large
// attachments is never in memory twice over.
class MessageOutput {
public:
    using Drain = std::function<void(QByteArrayView)>;
    explicit MessageOutput(Drain drain = {}) : drain_(std::move(drain)) {}

    QByteArray& buffer() { return buffer_; }
    // Hands the buffer to the drain once it holds a block.
    void spill()
    {
        if (drain_ && buffer_.size() >= kBlock)
            drainAll();
    }
    // Hands what is left to the drain; without one, the buffer holds the whole message.
    void finish()
    {
        if (drain_)
            drainAll();
    }

    static constexpr qsizetype kBlock = 1 << 20;

private:
    void drainAll()
    {
        drain_(buffer_);
        buffer_.resize(0);  // keeps its room for the next block
    }

    Drain drain_;
    QByteArray buffer_;
};

// Writes the whole message: its own header fields (CRLF-ended), "MIME-Version", the top
// entity's fields and its content.
void writeMessage(const QByteArray& messageFields, Entity top, MessageOutput& out);

}  // namespace plicato::eml
