#pragma once

// Directory entries (128 bytes each) and the tree they form: each storage's children are
// a binary search tree through their left and right sibling ids, reached from the
// storage's child id.

#include "mail/cfb/cfb.h"
#include "mail/cfb/constants.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace plicato::bytes {
class Writer;
}

namespace plicato::cfb {

struct DirectoryEntry {
    std::u16string name;
    std::uint16_t nameLength = 0;  // bytes as stored, with the final NUL
    std::uint8_t type = 0;         // an EntryType, unchecked until the entry is used
    std::uint8_t color = static_cast<std::uint8_t>(EntryColor::Black);
    std::uint32_t left = kNoStream;
    std::uint32_t right = kNoStream;
    std::uint32_t child = kNoStream;
    std::array<std::uint8_t, 16> clsid{};
    std::uint32_t stateBits = 0;
    std::uint64_t creationTime = 0;
    std::uint64_t modifiedTime = 0;
    std::uint32_t startSector = kEndOfChain;
    std::uint64_t size = 0;  // as stored; version 3 readers use the low 32 bits only
};

// Reads the entries of the directory's bytes (a whole number of 128-byte entries). Names
// are taken as stored (up to the length field, cut at a NUL); nothing else is checked
// here, because unused entries may hold anything.
std::vector<DirectoryEntry> parseDirectory(std::span<const std::uint8_t> bytes);

// Appends one entry (128 bytes) to out. name must already be a valid name.
void serializeDirectoryEntry(const DirectoryEntry& entry, bytes::Writer& out);

// Builds the storage tree from the directory, starting at entry 0 (the root). Checks every
// reached entry: ids in range, no entry reached twice (a cycle or a shared subtree),
// stream and storage types only, valid name lengths, nesting depth. Streams get their data
// from loadStream(entry index), called in directory-tree order after the whole tree has
// been checked.
Storage buildTree(const std::vector<DirectoryEntry>& entries,
                  const std::function<std::vector<std::uint8_t>(std::uint32_t)>& loadStream);

// Storages may nest this deep below the root (embedded messages nest a few levels).
inline constexpr int kMaxStorageDepth = 256;

}  // namespace plicato::cfb
