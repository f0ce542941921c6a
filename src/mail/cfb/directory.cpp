/*
 * Reads and writes the 128-byte directory entry and rebuilds the storage tree from parsed entries.
 * parseDirectory and serializeDirectoryEntry handle the fields in the same order. buildTree runs
 * TreeBuilder, which walks the storages depth-first from entry 0. For each storage it collects the
 * sibling tree in order through siblings() and checks each reached entry in reach(), using one
 * reached_ flag table for the whole tree. It returns Stream pointers paired with entry ids, and
 * buildTree calls loadStream for these only after every check has passed.
 */
#include "mail/cfb/directory.h"

#include "mail/bytes/reader.h"
#include "mail/bytes/writer.h"
#include "mail/cfb/faults.h"

#include <algorithm>
#include <utility>

namespace plicato::cfb {

namespace {

// The name field of an entry: 32 UTF-16 code units, the last one for the final NUL.
constexpr std::size_t kNameFieldSize = 64;

}  // namespace

std::vector<DirectoryEntry> parseDirectory(std::span<const std::uint8_t> bytes)
{
    // Only whole 128-byte entries are read.
    bytes::Reader directory(bytes, "the directory");
    // A trailing partial entry is dropped: 300 bytes give 2 entries.
    std::vector<DirectoryEntry> entries(bytes.size() / kDirectoryEntrySize);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        bytes::Reader in = directory.split(kDirectoryEntrySize, "directory entry", i);
        DirectoryEntry& e = entries[i];
        bytes::Reader name = in.split(kNameFieldSize, "the name of directory entry", i);
        e.nameLength = in.u16();
        // Up to the length field (cut at a NUL), and never beyond the name field.
        const std::size_t chars = std::min<std::size_t>(e.nameLength / 2, kNameFieldSize / 2);
        e.name.reserve(chars);
        // Example: a length field of 200 is capped at 32 units; a length of 10 reads at most 5
        // units, the last being the NUL where the loop stops.
        for (std::size_t c = 0; c < chars; ++c) {
            const char16_t ch = static_cast<char16_t>(name.u16());
            if (ch == 0) break;
            e.name.push_back(ch);
        }
        // type and color are kept raw; reach() checks the type only for entries that the tree
        // reaches.
        e.type = in.u8();
        e.color = in.u8();
        e.left = in.u32();
        e.right = in.u32();
        e.child = in.u32();
        const auto clsid = in.bytes(e.clsid.size());
        std::copy(clsid.begin(), clsid.end(), e.clsid.begin());
        e.stateBits = in.u32();
        e.creationTime = in.u64();
        e.modifiedTime = in.u64();
        e.startSector = in.u32();
        e.size = in.u64();
    }
    return entries;
}

void serializeDirectoryEntry(const DirectoryEntry& e, bytes::Writer& out)
{
    // Names longer than 31 units are cut, which leaves the NUL slot zero. A 5-unit name writes 10
    // bytes and 54 zero bytes. nameLength is written as given and not recomputed.
    const std::size_t chars = std::min<std::size_t>(e.name.size(), kMaxNameChars);
    for (std::size_t i = 0; i < chars; ++i) out.u16(e.name[i]);
    out.zeros(kNameFieldSize - 2 * chars);
    out.u16(e.nameLength);
    out.u8(e.type);
    out.u8(e.color);
    out.u32(e.left);
    out.u32(e.right);
    out.u32(e.child);
    out.bytes(e.clsid);
    out.u32(e.stateBits);
    out.u64(e.creationTime);
    out.u64(e.modifiedTime);
    out.u32(e.startSector);
    out.u64(e.size);
}

namespace {

// index must be in range; callers pass ids already checked, or the parent's id.
std::string entryLabel(const std::vector<DirectoryEntry>& entries, std::uint32_t index)
{
    return "directory entry " + std::to_string(index) + " " + quotedName(entries[index].name);
}

// Keeps a reference to the entries, so it must not outlive them. reached_ has one flag per entry
// across all sibling walks, so an entry can appear at most once in the whole tree.
class TreeBuilder {
public:
    explicit TreeBuilder(const std::vector<DirectoryEntry>& entries)
        : entries_(entries), reached_(entries.size(), false)
    {
    }

    // The Stream pointers put into streams point into the returned tree; moving the root keeps the
    // child vectors' buffers, so they stay valid.
    Storage build(std::vector<std::pair<Stream*, std::uint32_t>>& streams)
    {
        // Entry 0 must exist and be of type Root. It is marked reached, so any sibling link back
        // to it fails as reached twice.
        if (entries_.empty()) throw CfbError("the directory is empty (no root entry)");
        const DirectoryEntry& rootEntry = entries_[0];
        if (rootEntry.type != static_cast<std::uint8_t>(EntryType::Root))
            throw CfbError("directory entry 0 is not the root entry (type " +
                           std::to_string(rootEntry.type) + ")");
        reached_[0] = true;
        Storage root = makeStorage(rootEntry);

        struct Pending {
            Storage* storage;
            std::uint32_t childTree;
            std::uint32_t index;
            int depth;
        };
        // The storage pointers in pending point into a parent's storages vector, which is complete
        // and does not grow again.
        std::vector<Pending> pending{{&root, rootEntry.child, 0, 0}};
        while (!pending.empty()) {
            const Pending p = pending.back();
            pending.pop_back();
            std::vector<std::uint32_t> streamIds, storageIds;
            // All siblings are collected and checked first, so the counts below size each vector
            // exactly before any pointer into it is taken.
            const std::vector<std::uint32_t> children = siblings(p.childTree, p.index);
            const auto streamCount = static_cast<std::size_t>(std::count_if(
                children.begin(), children.end(), [&](std::uint32_t id) {
                    return entries_[id].type == static_cast<std::uint8_t>(EntryType::Stream);
                }));
            p.storage->streams.reserve(streamCount);
            p.storage->storages.reserve(children.size() - streamCount);
            streamIds.reserve(streamCount);
            storageIds.reserve(children.size() - streamCount);
            for (std::uint32_t id : children) {
                const DirectoryEntry& e = entries_[id];
                if (e.type == static_cast<std::uint8_t>(EntryType::Stream)) {
                    p.storage->streams.push_back(Stream{e.name, {}});
                    streamIds.push_back(id);
                } else {
                    p.storage->storages.push_back(makeStorage(e));
                    storageIds.push_back(id);
                }
            }
            // Both vectors are complete now, so pointers into them stay valid.
            for (std::size_t i = 0; i < streamIds.size(); ++i)
                streams.emplace_back(&p.storage->streams[i], streamIds[i]);
            // Checked after this storage's streams are recorded and before descending. Because
            // root children are at depth 1, kMaxStorageDepth levels of storages are allowed.
            if (!storageIds.empty() && p.depth + 1 > kMaxStorageDepth)
                throw CfbError(entryLabel(entries_, storageIds.front()) + ": storages nest deeper than " +
                               std::to_string(kMaxStorageDepth) + " levels");
            // Pushed in reverse so the first child storage is processed next, keeping a
            // depth-first walk in sibling order.
            for (std::size_t i = storageIds.size(); i-- > 0;)
                pending.push_back({&p.storage->storages[i], entries_[storageIds[i]].child,
                                   storageIds[i], p.depth + 1});
        }
        return root;
    }

private:
    Storage makeStorage(const DirectoryEntry& e)
    {
        Storage s;
        s.name = e.name;
        s.clsid = e.clsid;
        s.stateBits = e.stateBits;
        s.creationTime = e.creationTime;
        s.modifiedTime = e.modifiedTime;
        return s;
    }

    // Checks an id reached from parent and marks it reached.
    void reach(std::uint32_t id, std::uint32_t parent)
    {
        // Any id beyond the table fails, including mark values other than kNoStream (siblings
        // never passes kNoStream).
        if (id >= entries_.size())
            throw CfbError(entryLabel(entries_, parent) + " links to directory entry " +
                           std::to_string(id) + ", beyond the " + std::to_string(entries_.size()) +
                           " entries of the directory");
        // Checked before the type, so a link back to the root or an ancestor is reported as
        // reached twice.
        if (reached_[id])
            throw CfbError(entryLabel(entries_, id) +
                           " is reached twice in the directory tree (a cycle or a shared subtree)");
        reached_[id] = true;
        const DirectoryEntry& e = entries_[id];
        if (e.type != static_cast<std::uint8_t>(EntryType::Stream) &&
            e.type != static_cast<std::uint8_t>(EntryType::Storage))
            throw CfbError(entryLabel(entries_, id) + " in the directory tree has the type " +
                           std::to_string(e.type) + " (not a stream or storage)");
        // The length counts bytes including the final NUL: 2 is an empty name, 64 fills the
        // 32-unit field, and an odd count cannot be UTF-16.
        if (e.nameLength < 2 || e.nameLength > 64 || e.nameLength % 2 != 0)
            throw CfbError("directory entry " + std::to_string(id) + " has the invalid name length " +
                           std::to_string(e.nameLength));
    }

    // The ids of one sibling tree in order (left subtree, entry, right subtree), walked
    // with an explicit stack so that a degenerate tree cannot exhaust the call stack.
    std::vector<std::uint32_t> siblings(std::uint32_t top, std::uint32_t parent)
    {
        // from is the entry whose link led to current, used only in error messages: the parent
        // storage for the top, otherwise the node whose left or right pointed there.
        std::vector<std::uint32_t> order, stack;
        std::uint32_t current = top;
        std::uint32_t from = parent;
        while (current != kNoStream || !stack.empty()) {
            while (current != kNoStream) {
                reach(current, from);
                stack.push_back(current);
                from = current;
                current = entries_[current].left;
            }
            // When no left child is left, the entry on top of the stack is next in order, and the
            // walk continues into its right subtree.
            const std::uint32_t id = stack.back();
            stack.pop_back();
            order.push_back(id);
            from = id;
            current = entries_[id].right;
        }
        return order;
    }

    const std::vector<DirectoryEntry>& entries_;
    std::vector<bool> reached_;
};

}  // namespace

// Loading is a second pass, so no stream data is read for a directory that fails validation.
Storage buildTree(const std::vector<DirectoryEntry>& entries,
                  const std::function<std::vector<std::uint8_t>(std::uint32_t)>& loadStream)
{
    TreeBuilder builder(entries);
    std::vector<std::pair<Stream*, std::uint32_t>> streams;
    Storage root = builder.build(streams);
    for (auto& [stream, id] : streams) stream->data = loadStream(id);
    return root;
}

}  // namespace plicato::cfb
