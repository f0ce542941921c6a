/*
 * Turns a Storage tree into a flat list of planned directory entries, with the root first.
 * planDirectory walks the storages depth-first using an explicit pending stack. For each storage
 * it collects the streams and then the substorages as Child records, and rejects bad names,
 * duplicates and too much nesting. It then sorts the children with compareNames, appends them as
 * one consecutive run and links that run into a balanced red-black tree whose top becomes the
 * parent's child id. The stream pointers in the result point into the caller's tree, which must
 * outlive it.
 */
#include "mail/cfb/dirbuilder.h"

#include "mail/cfb/faults.h"
#include "mail/cfb/names.h"

#include <algorithm>
#include <bit>
#include <string>

namespace plicato::cfb {

namespace {

// One child of a storage during planning: only one of stream and storage is set, and name points
// at that object's own name, so sorting moves only pointers.
struct Child {
    const std::u16string* name;
    const Stream* stream;
    const Storage* storage;
};

// nameLength counts bytes including the final NUL, so a 10-unit name gives 22. Storages hold no
// data, so startSector and size are 0; planDirectory overrides startSector for the root.
DirectoryEntry storageEntry(const Storage& s, EntryType type, std::u16string name)
{
    DirectoryEntry e;
    e.name = std::move(name);
    e.nameLength = static_cast<std::uint16_t>((e.name.size() + 1) * 2);
    e.type = static_cast<std::uint8_t>(type);
    e.clsid = s.clsid;
    e.stateBits = s.stateBits;
    e.creationTime = s.creationTime;
    e.modifiedTime = s.modifiedTime;
    e.startSector = 0;
    e.size = 0;
    return e;
}

// Links entries[base + lo, base + hi) (sorted) into a balanced tree and returns its top.
// In a tree built by halving, every level is full except perhaps the deepest; making
// exactly the nodes of an incomplete deepest level red (they are leaves) gives every
// path the same number of black nodes and no red node a red child.
std::uint32_t linkBalanced(std::vector<PlannedEntry>& entries, std::uint32_t base, std::uint32_t lo,
                           std::uint32_t hi, int depth, int fullLevels)
{
    // An empty range ends a branch with kNoStream, the null sibling id.
    if (lo >= hi) return kNoStream;
    // Example: count 5 gives fullLevels 2. Range [0,5) picks 2 at depth 0, then 1 and 4 at depth 1
    // (black), then 0 and 3 at depth 2 (red).
    const std::uint32_t mid = lo + (hi - lo) / 2;
    DirectoryEntry& e = entries[base + mid].entry;
    e.left = linkBalanced(entries, base, lo, mid, depth + 1, fullLevels);
    e.right = linkBalanced(entries, base, mid + 1, hi, depth + 1, fullLevels);
    // Depth counts from the top of this sibling tree, not from the root storage.
    e.color = static_cast<std::uint8_t>(depth >= fullLevels ? EntryColor::Red : EntryColor::Black);
    return base + mid;
}

}  // namespace

std::vector<PlannedEntry> planDirectory(const Storage& root)
{
    std::vector<PlannedEntry> entries;
    // Entry 0 is always the root, black, with no sectors until the layout sets them.
    entries.push_back({storageEntry(root, EntryType::Root, u"Root Entry"), nullptr});
    entries[0].entry.startSector = kEndOfChain;
    entries[0].entry.color = static_cast<std::uint8_t>(EntryColor::Black);

    struct Pending {
        const Storage* storage;
        std::uint32_t index;
        std::string path;
        int depth;
    };
    // Each pending storage carries its entry index, a slash-joined UTF-8 path used only in
    // messages, and its depth below the root.
    std::vector<Pending> pending{{&root, 0, "", 0}};
    while (!pending.empty()) {
        // The item is copied out before pop_back removes it.
        const Pending p = std::move(pending.back());
        pending.pop_back();
        std::vector<Child> children;
        children.reserve(p.storage->streams.size() + p.storage->storages.size());
        for (const Stream& s : p.storage->streams) children.push_back({&s.name, &s, nullptr});
        for (const Storage& s : p.storage->storages) children.push_back({&s.name, nullptr, &s});
        // A storage without children keeps child = kNoStream and appends nothing.
        if (children.empty()) continue;
        const std::string place = p.path.empty() ? "in the root storage" : "in storage \"" + p.path + "\"";
        for (const Child& c : children) {
            // Names are checked before sorting, so the first bad name in stream-then-storage input
            // order is the one reported.
            const std::string problem = nameProblem(*c.name);
            if (!problem.empty())
                throw CfbError("cannot write " + std::string(c.stream ? "stream " : "storage ") +
                               quotedName(*c.name) + " " + place + ": " + problem);
        }
        std::stable_sort(children.begin(), children.end(), [](const Child& a, const Child& b) {
            return compareNames(*a.name, *b.name) < 0;
        });
        // After sorting, names that compare equal are neighbours, so checking adjacent pairs finds
        // any duplicate.
        for (std::size_t i = 1; i < children.size(); ++i)
            if (compareNames(*children[i - 1].name, *children[i].name) == 0)
                throw CfbError("cannot write two entries named " + quotedName(*children[i - 1].name) +
                               " and " + quotedName(*children[i].name) + " " + place +
                               " (names compare equal)");
        // The limit applies only when some child is a storage; streams may sit at any level.
        // Children of the root are at depth 1.
        if (p.depth + 1 > kMaxStorageDepth &&
            std::any_of(children.begin(), children.end(), [](const Child& c) { return c.storage; }))
            throw CfbError("cannot write storages nested deeper than " +
                           std::to_string(kMaxStorageDepth) + " levels " + place);

        const auto base = static_cast<std::uint32_t>(entries.size());
        const auto count = static_cast<std::uint32_t>(children.size());
        // Written as base > max - count so that the test itself cannot overflow.
        if (base > kMaxRegularId - count) throw CfbError("cannot write more than 4294967290 entries");
        for (const Child& c : children) {
            PlannedEntry planned;
            if (c.stream) {
                // Stream entries set only name, type and size; startSector stays kEndOfChain until
                // the layout, and clsid and times stay zero.
                planned.entry.name = *c.name;
                planned.entry.nameLength = static_cast<std::uint16_t>((c.name->size() + 1) * 2);
                planned.entry.type = static_cast<std::uint8_t>(EntryType::Stream);
                planned.entry.size = c.stream->data.size();
                planned.stream = c.stream;
            } else {
                planned.entry = storageEntry(*c.storage, EntryType::Storage, *c.name);
            }
            entries.push_back(std::move(planned));
        }
        // Levels 0 .. fullLevels-1 of a halving-built tree of count nodes are full.
        const int fullLevels = std::bit_width(count + 1u) - 1;
        // linkBalanced returns an absolute index (base + mid), which is stored as the parent's
        // child id.
        entries[p.index].entry.child = linkBalanced(entries, base, 0, count, 0, fullLevels);

        // Children were appended in sorted order, so child i is entry base + i. Pushing in reverse
        // makes the first storage in name order the next one popped.
        for (std::uint32_t i = count; i-- > 0;) {
            const Child& c = children[i];
            if (!c.storage) continue;
            std::string childPath = p.path.empty() ? "" : p.path + "/";
            childPath += utf8Name(*c.name);
            pending.push_back({c.storage, base + i, std::move(childPath), p.depth + 1});
        }
    }
    return entries;
}

}  // namespace plicato::cfb
