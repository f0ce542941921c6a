/*
 * Turns 8-bit text labelled with a Windows code page number into a QString through iconv.
 * iconvName finds an iconv name for a number, first in the named table and then as "CP<number>"
 * for the listed ANSI and OEM pages, and keeps it only when iconv_open accepts it. decodeBytes
 * uses that name, or CP1252 when there is none. It takes Qt's direct paths for UTF-8, ISO-8859-1
 * and all-ASCII input, and otherwise runs convert with a converter cached per thread. decode8bit
 * first maps Internet code pages to ANSI ones. codePageForCharsetName turns charset labels into
 * the same numbers.
 */
#include "mail/text/codepage.h"

#include "mail/bytes/utf8.h"

#include <iconv.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>

namespace plicato::text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Windows code page numbers whose glibc name is not simply "CP<number>".
const std::map<int, const char*>& namedCodePages()
{
    // Several numbers share one name: 50220, 50221 and 50222 all open ISO-2022-JP, 20936 and 51936
    // both open GB2312, and 38598 (which codePageForCharsetName gives for "iso-8859-8-i") opens
    // ISO-8859-8.
    static const std::map<int, const char*> names = {
        {1200, "UTF-16LE"},     {1201, "UTF-16BE"},     {12000, "UTF-32LE"},
        {12001, "UTF-32BE"},    {65000, "UTF-7"},       {65001, "UTF-8"},
        {20127, "ASCII"},       {20866, "KOI8-R"},      {21866, "KOI8-U"},
        {10000, "MACINTOSH"},   {20932, "EUC-JP"},      {20936, "GB2312"},
        {50220, "ISO-2022-JP"}, {50221, "ISO-2022-JP"}, {50222, "ISO-2022-JP"},
        {50225, "ISO-2022-KR"}, {51932, "EUC-JP-MS"},   {51936, "GB2312"},
        {51949, "EUC-KR"},      {52936, "HZ"},          {54936, "GB18030"},
        {28591, "ISO-8859-1"},  {28592, "ISO-8859-2"},  {28593, "ISO-8859-3"},
        {28594, "ISO-8859-4"},  {28595, "ISO-8859-5"},  {28596, "ISO-8859-6"},
        {28597, "ISO-8859-7"},  {28598, "ISO-8859-8"},  {28599, "ISO-8859-9"},
        {28603, "ISO-8859-13"}, {28605, "ISO-8859-15"}, {38598, "ISO-8859-8"},
    };
    return names;
}

// Windows ANSI and OEM code pages that glibc knows as "CP<number>".
bool isNumberedCodePage(int codePage)
{
    // Only these numbers become "CP<number>"; any other number that is not in namedCodePages gets
    // no name at all (1259, for example).
    switch (codePage) {
    case 437: case 737: case 775: case 850: case 852: case 855: case 857: case 858:
    case 860: case 861: case 862: case 863: case 864: case 865: case 866: case 869:
    case 874: case 932: case 936: case 949: case 950: case 1250: case 1251: case 1252:
    case 1253: case 1254: case 1255: case 1256: case 1257: case 1258: case 1361:
        return true;
    default:
        return false;
    }
}

// Caches whether iconv can open a converter from name to UTF-8, for the whole process; the mutex
// guards the map because iconvName reaches it from any thread. A name that fails is cached as
// false too, so iconv_open is tried only once per name.
bool iconvAccepts(const std::string& name)
{
    static std::mutex mutex;
    static std::map<std::string, bool> known;
    std::lock_guard lock(mutex);
    auto it = known.find(name);
    if (it != known.end())
        return it->second;
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    const bool ok = cd != reinterpret_cast<iconv_t>(-1);
    if (ok)
        iconv_close(cd);
    known.emplace(name, ok);
    return ok;
}

std::string usableName(int codePage)
{
    std::string name = iconvName(codePage);
    return name.empty() ? std::string("CP1252") : name;
}

// Owns one iconv descriptor. A failed iconv_open leaves cd_ at (iconv_t)-1, which valid() reports
// and the destructor does not close.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter()
    {
        if (valid())
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t handle() const { return cd_; }
    // Back to the initial shift state, ready for new input.
    void reset() const
    {
        if (valid())
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }

private:
    iconv_t cd_;
};

// Opening a converter costs far more than most strings take to convert, so each thread
// keeps the ones it has used.
const Converter& converter(const std::string& to, const std::string& from)
{
    // Keyed by the (to, from) pair and kept for the thread's lifetime; no other thread sees this
    // map, so no lock is needed. A converter whose open failed stays cached as invalid, so that
    // open is not retried.
    thread_local std::map<std::pair<std::string, std::string>, std::unique_ptr<Converter>> open;
    auto& slot = open[{to, from}];
    if (!slot)
        slot = std::make_unique<Converter>(to.c_str(), from.c_str());
    // iconv keeps shift state between calls (ISO-2022-JP has such state), so the cached descriptor
    // is reset on every fetch; without this, a string could begin in the state the previous string
    // left.
    slot->reset();
    return *slot;
}

bool isAscii(std::span<const uint8_t> bytes)
{
    for (uint8_t b : bytes)
        if (b >= 0x80)
            return false;
    return true;
}

// Code pages in which bytes below 0x80 are plain ASCII in every context.
bool isAsciiCompatible(const std::string& name)
{
    // In UTF-16 and UTF-32, bytes below 0x80 are parts of wider units. UTF-7, HZ and ISO-2022 use
    // ASCII bytes such as '+', '~' and ESC to switch modes. For these names, even all-ASCII input
    // must go through iconv.
    return name != "UTF-16LE" && name != "UTF-16BE" && name != "UTF-32LE" && name != "UTF-32BE"
        && name != "UTF-7" && name != "HZ" && name.rfind("ISO-2022", 0) != 0;
}

// Converts with iconv, replacing each byte that starts an invalid sequence with U+FFFD
// and an incomplete sequence at the end with one U+FFFD.
QString convert(std::span<const uint8_t> bytes, const std::string& name)
{
    const Converter& cv = converter("UTF-8", name);
    // When no converter can be opened for the name, including the CP1252 fallback, each byte
    // becomes the code point with the same value.
    if (!cv.valid())
        return QString::fromLatin1(reinterpret_cast<const char*>(bytes.data()),
                                   static_cast<qsizetype>(bytes.size()));
    std::string out;
    out.reserve(bytes.size() * 2 + 16);
    char buffer[4096];
    char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
    size_t inLeft = bytes.size();
    // Converts in 4 KiB chunks: each iconv call fills buffer as far as it can, its output is
    // appended, and the loop goes on while input remains. E2BIG only means the buffer was full, so
    // the next pass simply continues.
    while (inLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        const size_t rc = iconv(cv.handle(), &in, &inLeft, &dst, &dstLeft);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        if (rc != static_cast<size_t>(-1))
            continue;
        if (errno == E2BIG)
            continue;
        // EILSEQ and EINVAL both reach this line. An undefined byte in mid-string gives one U+FFFD
        // and conversion resumes one byte later; CP932 input that ends on a lone lead byte gives
        // one U+FFFD and stops.
        bytes::appendUtf8(out, kReplacement);
        if (errno == EINVAL) {  // the input ends inside a sequence
            break;
        }
        // EILSEQ (or anything else): skip one byte and start afresh.
        ++in;
        --inLeft;
    }
    return QString::fromUtf8(out);
}

}  // namespace

// For example, 1252 gives "CP1252" and 65001 gives "UTF-8". A number such as 1259, or a table
// entry that this iconv cannot open, gives an empty string.
std::string iconvName(int codePage)
{
    std::string name;
    const auto& named = namedCodePages();
    if (auto it = named.find(codePage); it != named.end())
        name = it->second;
    else if (isNumberedCodePage(codePage))
        name = "CP" + std::to_string(codePage);
    if (name.empty() || !iconvAccepts(name))
        return {};
    return name;
}

int ansiCodePageFor(int internetCodePage)
{
    switch (internetCodePage) {
    case 50220: case 50221: case 50222: case 51932: case 20932:
        return 932;
    case 51949: case 50225:
        return 949;
    case 52936: case 20936: case 51936:
        return 936;
    case 28591: case 20127:
        return 1252;
    default:
        return internetCodePage;
    }
}

QString decodeBytes(std::span<const uint8_t> bytes, int codePage)
{
    if (bytes.empty())
        return {};
    // Bytes above 0x7F in "US-ASCII" text are nearly always Windows-1252 (the encoding
    // HTML maps the label to); decoding them so keeps them instead of replacing them.
    const std::string name = usableName(codePage == 20127 ? 1252 : codePage);
    // Qt decodes UTF-8 itself and replaces invalid sequences. Latin-1 maps each byte to the code
    // point of the same value. Neither case needs iconv.
    if (name == "UTF-8")
        return QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()),
                                 static_cast<qsizetype>(bytes.size()));
    if (name == "ISO-8859-1")
        return QString::fromLatin1(reinterpret_cast<const char*>(bytes.data()),
                                   static_cast<qsizetype>(bytes.size()));
    if (isAsciiCompatible(name) && isAscii(bytes))
        return QString::fromLatin1(reinterpret_cast<const char*>(bytes.data()),
                                   static_cast<qsizetype>(bytes.size()));
    return convert(bytes, name);
}

QString decode8bit(std::span<const uint8_t> bytes, int codePage)
{
    // An 8-bit string cannot be UTF-16 or UTF-32, whatever the message says.
    if (codePage == 1200 || codePage == 1201 || codePage == 12000 || codePage == 12001)
        codePage = kDefaultCodePage;
    const int ansi = ansiCodePageFor(codePage);
    // Only 50220–50222 get this content check. The first byte at or above 0x80 settles the string
    // as CP932 at once, even if an ESC came before it. 7-bit text with an ESC is decoded as
    // ISO-2022-JP. 7-bit text without one falls through to 932, which reads ASCII the same way.
    if (ansi != codePage && (codePage == 50220 || codePage == 50221 || codePage == 50222)) {
        // Mail from these systems sometimes stores the real ISO-2022-JP form, which is
        // 7-bit and switches character sets with ESC sequences.
        bool escaped = false;
        for (uint8_t b : bytes) {
            if (b >= 0x80)
                return decodeBytes(bytes, ansi);
            if (b == 0x1B)
                escaped = true;
        }
        if (escaped)
            return decodeBytes(bytes, codePage);
    }
    return decodeBytes(bytes, ansi);
}

int codePageForCharsetName(std::string_view name)
{
    std::string n;
    // Only ASCII letters are lowered, without regard to locale; every other byte must match the
    // table exactly.
    for (char c : name)
        n += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    static const std::map<std::string, int, std::less<>> names = {
        {"utf-8", 65001}, {"utf8", 65001}, {"unicode-1-1-utf-8", 65001},
        {"utf-16", 1200}, {"utf-16le", 1200}, {"utf-16be", 1201},
        {"us-ascii", 20127}, {"ascii", 20127}, {"iso-8859-1", 28591}, {"latin1", 28591},
        {"iso8859-1", 28591}, {"iso-8859-2", 28592}, {"iso-8859-3", 28593},
        {"iso-8859-4", 28594}, {"iso-8859-5", 28595}, {"iso-8859-6", 28596},
        {"iso-8859-7", 28597}, {"iso-8859-8", 28598}, {"iso-8859-8-i", 38598},
        {"iso-8859-9", 28599}, {"iso-8859-13", 28603}, {"iso-8859-15", 28605},
        {"shift_jis", 932}, {"shift-jis", 932}, {"x-sjis", 932}, {"sjis", 932},
        {"ms_kanji", 932}, {"windows-31j", 932}, {"csshiftjis", 932},
        {"euc-jp", 51932}, {"x-euc-jp", 51932}, {"iso-2022-jp", 50220}, {"csiso2022jp", 50220},
        {"gb2312", 936}, {"gbk", 936}, {"x-gbk", 936}, {"euc-cn", 936}, {"cn-gb", 936},
        {"gb18030", 54936}, {"hz-gb-2312", 52936}, {"big5", 950}, {"cn-big5", 950},
        {"x-x-big5", 950}, {"big5-hkscs", 950}, {"ks_c_5601-1987", 949}, {"euc-kr", 949},
        {"korean", 949}, {"ks_c_5601", 949}, {"iso-2022-kr", 50225}, {"koi8-r", 20866},
        {"koi8-u", 21866}, {"tis-620", 874}, {"macintosh", 10000}, {"x-mac-roman", 10000},
    };
    if (auto it = names.find(n); it != names.end())
        return it->second;
    // Names not in the table are tried as a prefix followed only by decimal digits, and the first
    // prefix that matches decides. For example, "windows-1251" gives 1251 and "ibm866" gives 866
    // when iconvName accepts them, while "cp-1252" or "windows-1252x" gives 0.
    for (std::string_view prefix : {"windows-", "cp", "x-cp", "ibm"}) {
        if (n.rfind(prefix, 0) != 0 || n.size() == prefix.size())
            continue;
        int number = 0;
        for (std::size_t i = prefix.size(); i < n.size(); ++i) {
            // The check comes before each multiply and stops at a seventh digit, so number stays
            // at or below 999999 and cannot overflow int.
            if (n[i] < '0' || n[i] > '9' || number > 99999)
                return 0;
            number = number * 10 + (n[i] - '0');
        }
        return iconvName(number).empty() ? 0 : number;
    }
    return 0;
}

}  // namespace plicato::text
