#pragma once

// Turning a storage tree into directory entries for writing: entry 0 is the root, and
// each storage's children form a balanced binary search tree in the format's name order,
// coloured as a valid red-black tree.

#include "mail/cfb/cfb.h"
#include "mail/cfb/directory.h"

#include <vector>

namespace plicato::cfb {

struct PlannedEntry {
    DirectoryEntry entry;            // startSector and size of streams are set by the layout
    const Stream* stream = nullptr;  // the data of a stream entry
};

// Throws CfbError for a name that cannot be written, two siblings whose names compare
// equal, or storages nested deeper than kMaxStorageDepth.
std::vector<PlannedEntry> planDirectory(const Storage& root);

}  // namespace plicato::cfb
