#include "mail/cfb/directory.h"

#include "mail/cfb/bytereader.h"
#include "mail/cfb/faults.h"

#include <algorithm>
#include <utility>

namespace plicato::cfb {

namespace {

std::uint16_t getU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t getU32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint64_t getU64(const std::uint8_t* p) { return getU32(p) | (static_cast<std::uint64_t>(getU32(p + 4)) << 32); }

}  // namespace

std::vector<DirectoryEntry> parseDirectory(std::span<const std::uint8_t> bytes)
{
    // Only whole 128-byte entries are read, so every field below lies inside the bytes.
    std::vector<DirectoryEntry> entries(bytes.size() / kDirectoryEntrySize);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::uint8_t* in = bytes.data() + i * kDirectoryEntrySize;
        DirectoryEntry& e = entries[i];
        e.nameLength = getU16(in + 64);
        const std::size_t chars = std::min<std::size_t>(e.nameLength / 2, 32);
        std::size_t length = 0;
        while (length < chars && getU16(in + 2 * length) != 0)
            ++length;
        e.name.resize(length);
        for (std::size_t c = 0; c < length; ++c)
            e.name[c] = static_cast<char16_t>(getU16(in + 2 * c));
        e.type = in[66];
        e.color = in[67];
        e.left = getU32(in + 68);
        e.right = getU32(in + 72);
        e.child = getU32(in + 76);
        std::copy(in + 80, in + 96, e.clsid.begin());
        e.stateBits = getU32(in + 96);
        e.creationTime = getU64(in + 100);
        e.modifiedTime = getU64(in + 108);
        e.startSector = getU32(in + 116);
        e.size = getU64(in + 120);
    }
    return entries;
}

void serializeDirectoryEntry(const DirectoryEntry& e, std::uint8_t* out)
{
    std::fill(out, out + kDirectoryEntrySize, std::uint8_t{0});
    for (std::size_t i = 0; i < e.name.size() && i < kMaxNameChars; ++i) putU16(out + 2 * i, e.name[i]);
    putU16(out + 64, e.nameLength);
    out[66] = e.type;
    out[67] = e.color;
    putU32(out + 68, e.left);
    putU32(out + 72, e.right);
    putU32(out + 76, e.child);
    std::copy(e.clsid.begin(), e.clsid.end(), out + 80);
    putU32(out + 96, e.stateBits);
    putU64(out + 100, e.creationTime);
    putU64(out + 108, e.modifiedTime);
    putU32(out + 116, e.startSector);
    putU64(out + 120, e.size);
}

namespace {

std::string entryLabel(const std::vector<DirectoryEntry>& entries, std::uint32_t index)
{
    return "directory entry " + std::to_string(index) + " " + quotedName(entries[index].name);
}

class TreeBuilder {
public:
    explicit TreeBuilder(const std::vector<DirectoryEntry>& entries)
        : entries_(entries), reached_(entries.size(), false)
    {
    }

    Storage build(std::vector<std::pair<Stream*, std::uint32_t>>& streams)
    {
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
        std::vector<Pending> pending{{&root, rootEntry.child, 0, 0}};
        while (!pending.empty()) {
            const Pending p = pending.back();
            pending.pop_back();
            std::vector<std::uint32_t>& streamIds = streamIds_;
            std::vector<std::uint32_t>& storageIds = storageIds_;
            streamIds.clear();
            storageIds.clear();
            const std::vector<std::uint32_t>& children = siblings(p.childTree, p.index);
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
            if (!storageIds.empty() && p.depth + 1 > kMaxStorageDepth)
                throw CfbError(entryLabel(entries_, storageIds.front()) + ": storages nest deeper than " +
                               std::to_string(kMaxStorageDepth) + " levels");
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
        if (id >= entries_.size())
            throw CfbError(entryLabel(entries_, parent) + " links to directory entry " +
                           std::to_string(id) + ", beyond the " + std::to_string(entries_.size()) +
                           " entries of the directory");
        if (reached_[id])
            throw CfbError(entryLabel(entries_, id) +
                           " is reached twice in the directory tree (a cycle or a shared subtree)");
        reached_[id] = true;
        const DirectoryEntry& e = entries_[id];
        if (e.type != static_cast<std::uint8_t>(EntryType::Stream) &&
            e.type != static_cast<std::uint8_t>(EntryType::Storage))
            throw CfbError(entryLabel(entries_, id) + " in the directory tree has the type " +
                           std::to_string(e.type) + " (not a stream or storage)");
        if (e.nameLength < 2 || e.nameLength > 64 || e.nameLength % 2 != 0)
            throw CfbError("directory entry " + std::to_string(id) + " has the invalid name length " +
                           std::to_string(e.nameLength));
    }

    // The ids of one sibling tree in order (left subtree, entry, right subtree), walked
    // with an explicit stack so that a degenerate tree cannot exhaust the call stack.
    const std::vector<std::uint32_t>& siblings(std::uint32_t top, std::uint32_t parent)
    {
        std::vector<std::uint32_t>& order = order_;
        std::vector<std::uint32_t>& stack = stack_;
        order.clear();
        stack.clear();
        std::uint32_t current = top;
        std::uint32_t from = parent;
        while (current != kNoStream || !stack.empty()) {
            while (current != kNoStream) {
                reach(current, from);
                stack.push_back(current);
                from = current;
                current = entries_[current].left;
            }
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
    // Reused from one storage to the next.
    std::vector<std::uint32_t> order_, stack_, streamIds_, storageIds_;
};

}  // namespace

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
