#include "mimeentity.h"

#include "mail/bytes/hex.h"
#include "mail/bytes/utf8.h"

#include <algorithm>
#include <cstring>

namespace plicato::eml {

namespace {

// An encoded word is at most 75 characters: "=?utf-8?b?" + 60 base64 characters + "?=",
// that is 45 bytes of text; "=?utf-8?q?" + 63 characters, at most 21 escaped bytes.
constexpr qsizetype kEncodedChunk = 45;
constexpr qsizetype kQuotedChunk = 21;
// Longer words than this are never left for a reader to fold (lines end at 998 octets).
constexpr qsizetype kLongestWord = 900;
constexpr qsizetype kBase64LineBytes = 57;  // 76 characters
constexpr qsizetype kQuotedPrintableLine = 76;
constexpr qsizetype kLongestLine = 998;  // without its CRLF

qsizetype utf8Length(char lead)
{
    return qsizetype(bytes::utf8Length(lead));
}

// Appends the byte as the escape character and two upper-case hex digits ("%C3", "=3D").
void appendEscaped(QByteArray& out, char escape, unsigned char c)
{
    char digits[2];
    bytes::putHexDigits(digits, c, 2);
    out += escape;
    out.append(digits, 2);
}

bool plainHeaderByte(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 32 && u < 127;
}

bool isToken(const QByteArray& value)
{
    if (value.isEmpty())
        return false;
    for (char c : value)
        if (!plainHeaderByte(c) || c == ' ' || std::strchr("()<>@,;:\\\"/[]?=", c))
            return false;
    return true;
}

// Text that can go into a header as it is, folded at its spaces: no run of spaces with
// the word after it is too long for a line.
bool plainText(const QByteArray& value, bool encodedWordsAllowed)
{
    if (!encodedWordsAllowed && value.contains("=?"))
        return false;
    qsizetype piece = 0;
    char previous = 0;
    for (char c : value) {
        if (!plainHeaderByte(c))
            return false;
        piece = c == ' ' && previous != ' ' ? 1 : piece + 1;
        previous = c;
        if (piece > kLongestWord)
            return false;
    }
    return true;
}

// "Name:" and the value's runs of spaces with the word after each, a line broken before
// such a run when the word would take the line past 78 characters.
QByteArray foldedAtSpaces(const char* name, const QByteArray& value)
{
    QByteArray out = QByteArray(name) + ':';
    const QByteArray v = ' ' + value;
    qsizetype line = out.size();
    bool first = true;  // a line is never left without a word
    for (qsizetype i = 0; i < v.size();) {
        qsizetype word = i;
        while (word < v.size() && v[word] == ' ')
            ++word;
        qsizetype end = word;
        while (end < v.size() && v[end] != ' ')
            ++end;
        if (!first && end > word && line + (end - i) > kFoldAt) {
            out += "\r\n";
            line = 0;
        }
        out.append(v.constData() + i, end - i);
        line += end - i;
        first = false;
        i = end;
    }
    return out + "\r\n";
}

// "=?utf-8?q?...?=" with every byte but letters and digits escaped, which reads the
// same in any place an encoded word may stand.
QByteArray quotedWord(QByteArrayView utf8Bytes)
{
    QByteArray out = "=?utf-8?q?";
    for (char c : utf8Bytes) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            out += c;
        else
            appendEscaped(out, '=', static_cast<unsigned char>(c));
    }
    return out + "?=";
}

// "Name:" and the value as encoded words, each on its own line after the first; the
// first is shorter, so that it fits beside the name.
QByteArray encodedField(const char* name, const QByteArray& value)
{
    const qsizetype room = (kFoldAt - qsizetype(std::strlen(name)) - 2 - 12) / 4 * 3;
    const std::vector<QByteArray> words = encodedWords(value, std::clamp<qsizetype>(room, 3, kEncodedChunk));
    QByteArray out = QByteArray(name) + ':';
    for (std::size_t i = 0; i < words.size(); ++i)
        out += (i == 0 ? " " : "\r\n\t") + words[i];
    return out + "\r\n";
}

// A parameter in RFC 2231 form: UTF-8, percent-encoded, in sections of at most about 60
// characters (";\r\n\tname*0*=utf-8''..."), each ending at a character boundary, since
// some readers decode each section on its own.
QByteArray extendedParameter(const QByteArray& name, const QByteArray& value)
{
    std::vector<QByteArray> sections(1, QByteArray("utf-8''"));
    for (qsizetype i = 0; i < value.size();) {
        const qsizetype length = std::min(utf8Length(value[i]), value.size() - i);
        QByteArray piece;
        for (qsizetype k = i; k < i + length; ++k) {
            const auto c = static_cast<unsigned char>(value[k]);
            if (c > 32 && c < 127 && !std::strchr("*'%()<>@,;:\\\"/[]?=", c))
                piece += char(c);
            else
                appendEscaped(piece, '%', c);
        }
        if (sections.back().size() + piece.size() > 60 && sections.back() != "utf-8''")
            sections.emplace_back();
        sections.back() += piece;
        i += length;
    }
    QByteArray out;
    for (std::size_t n = 0; n < sections.size(); ++n) {
        out += ";\r\n\t";
        out += name;
        if (sections.size() > 1)
            out += '*' + QByteArray::number(qulonglong(n));
        out += "*=" + sections[n];
    }
    return out;
}


// Whether text[i] is the CR of a CRLF.
bool lineBreakAt(QByteArrayView text, qsizetype i)
{
    return text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
}

void appendEntity(MessageOutput& output, const Entity& e)
{
    QByteArray& out = output.buffer();
    out += e.contentType;
    if (e.parts.empty() && e.encoding == Encoding::Base64)
        out += "Content-Transfer-Encoding: base64\r\n";
    else if (e.parts.empty() && e.encoding == Encoding::QuotedPrintable)
        out += "Content-Transfer-Encoding: quoted-printable\r\n";
    out += e.fields;
    out += "\r\n";
    if (!e.parts.empty()) {
        for (const Entity& part : e.parts) {
            out += "--" + e.boundary + "\r\n";
            appendEntity(output, part);
            out += "\r\n";
        }
        out += "--" + e.boundary + "--\r\n";
        return;
    }
    switch (e.encoding) {
    case Encoding::SevenBit:
    case Encoding::Verbatim:
        out += e.content;
        break;
    case Encoding::QuotedPrintable:
        appendQuotedPrintable(out, e.content, e.softEnd);
        break;
    case Encoding::Base64: {
        const QByteArrayView bytes = e.content;
        // In pieces of whole lines, each handed on before the next is encoded.
        constexpr qsizetype kPiece = kBase64LineBytes * 8192;
        for (qsizetype at = 0; at < bytes.size(); at += kPiece) {
            if (at > 0)
                out += "\r\n";
            appendBase64(out, bytes.sliced(at, std::min(kPiece, bytes.size() - at)));
            output.spill();
        }
        break;
    }
    }
    output.spill();
}

}  // namespace

QByteArray crlfLines(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size() + text.size() / 32);
    const char* p = text.constData();
    const char* const end = p + text.size();
    const char* run = p;
    for (; p < end; ++p) {
        if (*p != '\r' && *p != '\n')
            continue;
        out.append(run, p - run);
        out.append("\r\n", 2);
        if (*p == '\r' && p + 1 < end && p[1] == '\n')
            ++p;
        run = p + 1;
    }
    out.append(run, end - run);
    return out;
}

QByteArray encodedWord(const QByteArray& utf8Bytes)
{
    return "=?utf-8?b?" + utf8Bytes.toBase64() + "?=";
}

std::vector<QByteArray> encodedWords(const QByteArray& utf8Bytes, qsizetype firstRoom)
{
    return encodedWords(utf8Bytes, std::clamp<qsizetype>(firstRoom, 3, kEncodedChunk), kEncodedChunk);
}

std::vector<QByteArray> encodedWords(const QByteArray& utf8Bytes, qsizetype firstRoom, qsizetype wordRoom)
{
    std::vector<QByteArray> words;
    qsizetype room = std::max<qsizetype>(firstRoom, 3);
    for (qsizetype at = 0; at < utf8Bytes.size() || words.empty();) {
        // The longest run of whole characters that fits, and the longest of those whose
        // length is a multiple of 3 (base64 without padding).
        qsizetype whole = 0;
        qsizetype padless = 0;
        for (qsizetype end = at; end < utf8Bytes.size();) {
            end = std::min(end + utf8Length(utf8Bytes[end]), utf8Bytes.size());
            if (end - at > room)
                break;
            whole = end - at;
            if (whole % 3 == 0)
                padless = whole;
        }
        if (at + whole == utf8Bytes.size()) {  // the last word
            words.push_back(encodedWord(utf8Bytes.mid(at, whole)));
            at += whole;
        } else if (padless > 0) {
            words.push_back(encodedWord(utf8Bytes.mid(at, padless)));
            at += padless;
        } else {
            // No run of whole characters ends on a multiple of 3 here (lengths such as
            // 1, 1, 2, 1, 2...): the word goes quoted, which has no padding.
            qsizetype quoted = 0;
            for (qsizetype end = at; end < utf8Bytes.size();) {
                end = std::min(end + utf8Length(utf8Bytes[end]), utf8Bytes.size());
                if (end - at > kQuotedChunk && quoted > 0)
                    break;
                quoted = end - at;
            }
            words.push_back(quotedWord(QByteArrayView(utf8Bytes).sliced(at, quoted)));
            at += quoted;
        }
        room = std::max<qsizetype>(wordRoom, 3);
    }
    return words;
}

QByteArray unstructuredField(const char* name, const QByteArray& value, bool encodedWordsAllowed)
{
    return plainText(value, encodedWordsAllowed) ? foldedAtSpaces(name, value) : encodedField(name, value);
}

QByteArray parameterField(const char* name, const QByteArray& value, const Parameters& parameters)
{
    QByteArray out = QByteArray(name) + ": " + value;
    qsizetype line = out.size();
    for (const auto& [key, raw] : parameters) {
        bool ascii = true;
        for (char c : raw)
            ascii = ascii && plainHeaderByte(c);
        QByteArray plain;
        if (ascii) {
            if (isToken(raw)) {
                plain = key + '=' + raw;
            } else {
                QByteArray quoted = raw;
                quoted.replace('\\', "\\\\").replace('"', "\\\"");
                plain = key + "=\"" + quoted + '"';
            }
        }
        if (!ascii || 1 + plain.size() + 1 > kFoldAt) {
            const QByteArray extended = extendedParameter(key, raw);
            out += extended;
            line = extended.size() - extended.lastIndexOf('\n') - 1;
        } else if (line + 2 + plain.size() + 1 > kFoldAt) {
            out += ";\r\n\t" + plain;
            line = 1 + plain.size();
        } else {
            out += "; " + plain;
            line += 2 + plain.size();
        }
    }
    return out + "\r\n";
}

Encoding encodingForText(QByteArrayView text)
{
    qsizetype encoded = 0;
    qsizetype line = 0;
    bool longLine = false;
    bool dashes = false;  // a line that starts with "--"
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (lineBreakAt(text, i)) {
            ++i;
            line = 0;
            continue;
        }
        dashes = dashes || (line == 0 && text[i] == '-' && i + 1 < text.size() && text[i + 1] == '-');
        longLine = longLine || ++line > kLongestLine;
        const auto u = static_cast<unsigned char>(text[i]);
        if (u >= 0x80 || u == 0 || u == '\r' || u == '\n')  // a CR or LF alone, too
            ++encoded;
    }
    if (encoded == 0 && !longLine && !dashes)
        return Encoding::SevenBit;
    // Quoted-printable writes each such byte as three characters, base64 every three
    // bytes as four.
    return encoded * 6 > text.size() ? Encoding::Base64 : Encoding::QuotedPrintable;
}

void appendBase64(QByteArray& out, QByteArrayView bytes)
{
    const QByteArray encoded = QByteArray::fromRawData(bytes.data(), bytes.size()).toBase64();
    constexpr qsizetype kLine = kBase64LineBytes / 3 * 4;
    out.reserve(out.size() + encoded.size() + encoded.size() / kLine * 2 + 2);
    for (qsizetype at = 0; at < encoded.size(); at += kLine) {
        if (at > 0)
            out += "\r\n";
        out.append(encoded.constData() + at, std::min(kLine, encoded.size() - at));
    }
}

void appendQuotedPrintable(QByteArray& out, QByteArrayView text, bool softEnd)
{
    const qsizetype n = text.size();
    qsizetype line = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (lineBreakAt(text, i)) {
            out += "\r\n";
            ++i;
            line = 0;
            continue;
        }
        const char c = text[i];
        const bool lineEnd = (i + 1 == n && !softEnd) || (i + 1 < n && lineBreakAt(text, i + 1));
        const auto u = static_cast<unsigned char>(c);
        // Spaces and tabs are written as they are, except at the end of a line, where
        // transports may drop them.
        const bool literal = (u > 32 && u < 127 && c != '=') || ((c == ' ' || c == '\t') && !lineEnd);
        const qsizetype width = literal ? 1 : 3;
        // A line holds at most 76 characters, the "=" of a soft line break included.
        if (line + width > kQuotedPrintableLine - (lineEnd ? 0 : 1)) {
            out += "=\r\n";
            line = 0;
        }
        if (literal)
            out += c;
        else
            appendEscaped(out, '=', u);
        line += width;
    }
    if (softEnd)
        out += '=';
}

Entity textEntity(const QByteArray& contentType, const Parameters& parameters, const QByteArray& text)
{
    Entity e;
    e.contentType = parameterField("Content-Type", contentType, parameters);
    e.content = crlfLines(text);
    e.encoding = encodingForText(e.content);
    return e;
}

Entity multipartEntity(const char* subtype, std::vector<Entity> parts, const QByteArray& boundary)
{
    if (parts.size() == 1)
        return std::move(parts.front());
    Entity e;
    e.contentType = parameterField("Content-Type", QByteArray("multipart/") + subtype, {{"boundary", boundary}});
    e.parts = std::move(parts);
    e.boundary = boundary;
    return e;
}

void writeMessage(const QByteArray& messageFields, Entity top, MessageOutput& out)
{
    // A message that is one text not ending with a line break: the line break that ends
    // the message would read as part of the text, so the text goes quoted-printable and
    // ends in a soft line break, which keeps it exact and readable.
    const bool leaf = top.parts.empty() && top.encoding != Encoding::Verbatim;
    if (leaf && top.encoding != Encoding::Base64 && !top.content.isEmpty() && !top.content.endsWith('\n')) {
        top.encoding = Encoding::QuotedPrintable;
        top.softEnd = true;
    }
    out.buffer() += messageFields;
    out.buffer() += "MIME-Version: 1.0\r\n";
    appendEntity(out, top);
    if (leaf && (top.encoding == Encoding::Base64 || top.softEnd))
        out.buffer() += "\r\n";
    out.finish();
}

}  // namespace plicato::eml
