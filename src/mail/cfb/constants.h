#pragma once

// Fixed numbers of the compound-file format.

#include <cstdint>

namespace plicato::cfb {

// Sector numbers at or above this are marks, not sectors.
inline constexpr std::uint32_t kMaxRegularSector = 0xFFFFFFFA;
inline constexpr std::uint32_t kDifatSector = 0xFFFFFFFC;   // sector holds DIFAT entries
inline constexpr std::uint32_t kFatSector = 0xFFFFFFFD;     // sector holds FAT entries
inline constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
inline constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;

// Directory entry ids.
inline constexpr std::uint32_t kMaxRegularId = 0xFFFFFFFA;
inline constexpr std::uint32_t kNoStream = 0xFFFFFFFF;

inline constexpr std::uint32_t kHeaderSize = 512;         // meaningful bytes of the header
inline constexpr std::uint32_t kHeaderDifatEntries = 109; // FAT sector numbers kept in the header
inline constexpr std::uint32_t kDirectoryEntrySize = 128;
inline constexpr std::uint32_t kMiniSectorSize = 64;
inline constexpr std::uint32_t kMiniStreamCutoff = 4096;  // streams smaller than this live in the mini stream
inline constexpr std::uint32_t kMaxNameChars = 31;        // UTF-16 code units, without the final NUL

inline constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

enum class EntryType : std::uint8_t { Unused = 0, Storage = 1, Stream = 2, Root = 5 };
enum class EntryColor : std::uint8_t { Red = 0, Black = 1 };

}  // namespace plicato::cfb
