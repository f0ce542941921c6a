// Decoding 8-bit text given a Windows code page number (PR_MESSAGE_CODEPAGE,
// PR_INTERNET_CPID, RTF \ansicpg).
#pragma once

#include <QString>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace plicato::text {

inline constexpr int kDefaultCodePage = 1252;

// The glibc iconv name of a Windows code page ("CP1252", "CP932", "UTF-8",
// "ISO-2022-JP", ...), or an empty string when the number is not one we know.
std::string iconvName(int codePage);

// The Windows ANSI code page in which 8-bit MAPI strings are stored when the message
// names only an Internet code page: 50220/50221/50222/51932 -> 932, 51949/50225 -> 949,
// 52936/20936 -> 936, 28591/20127 -> 1252; any other number is returned unchanged.
int ansiCodePageFor(int internetCodePage);

// Decodes `bytes` in `codePage` as numbered (an HTML body in ISO-2022-JP stays
// ISO-2022-JP), except that US-ASCII (20127) is read as its superset CP1252 so that stray
// 8-bit characters survive. Unknown code pages fall back to CP1252. Invalid byte sequences
// become U+FFFD; never throws.
QString decodeBytes(std::span<const uint8_t> bytes, int codePage);

// Decodes an 8-bit MAPI string (PT_STRING8) whose code page is `codePage`. Internet code
// pages are first mapped to their ANSI code page (ansiCodePageFor), except that text
// that really holds ISO-2022-JP escape sequences is decoded as such; UTF-16 and UTF-32
// code pages, which no 8-bit string can be in, mean CP1252. Never throws.
QString decode8bit(std::span<const uint8_t> bytes, int codePage);

// The Windows code page of an Internet character set name ("utf-8", "iso-2022-jp",
// "windows-1251", "shift_jis", "ks_c_5601-1987", ...; case does not matter), or 0 when
// the name is not known.
int codePageForCharsetName(std::string_view name);

}  // namespace plicato::text
