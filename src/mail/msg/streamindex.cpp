/*
 * Indexes a storage's streams by name, compared with compareUpper so lookups ignore letter case,
 * and tracks which streams have been read. Streams whose names compare equal share one entry
 * pointing at the first of them. entryOf_ maps each storage stream to its entry, so
 * leftoverStreams can hand back every unread stream, duplicates included.
 */
#include "streamindex.h"

#include "streamnames.h"

#include <algorithm>
#include <utility>

namespace plicato::msg {

StreamIndex::StreamIndex(cfb::Storage& storage) : storage_(storage), entryOf_(storage.streams.size())
{
    std::vector<std::size_t> order(storage.streams.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // stable_sort keeps storage order among equal names, so the first such stream becomes the one
    // its entry points to.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return compareUpper(storage.streams[a].name, storage.streams[b].name) < 0;
    });
    streams_.reserve(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        cfb::Stream& s = storage.streams[order[k]];
        // A name equal to the previous one adds no entry, and that stream maps to the existing
        // entry.
        if (streams_.empty() || compareUpper(streams_.back().name, s.name) != 0)
            streams_.push_back({s.name, &s, false});
        entryOf_[order[k]] = streams_.size() - 1;
    }
}

const StreamIndex::Entry* StreamIndex::find(std::u16string_view name) const
{
    const auto it = std::lower_bound(streams_.begin(), streams_.end(), name, [](const Entry& e, std::u16string_view n) {
        return compareUpper(e.name, n) < 0;
    });
    return it != streams_.end() && compareUpper(it->name, name) == 0 ? &*it : nullptr;
}

StreamIndex::Entry* StreamIndex::find(std::u16string_view name)
{
    return const_cast<Entry*>(std::as_const(*this).find(name));
}

cfb::Stream* StreamIndex::take(std::u16string_view name)
{
    Entry* e = find(name);
    if (!e)
        return nullptr;
    // Every stream of that name counts as read, as the first one stands for them all.
    e->taken = true;
    return e->stream;
}

const cfb::Stream* StreamIndex::peek(std::u16string_view name) const
{
    const Entry* e = find(name);
    return e ? e->stream : nullptr;
}

std::vector<cfb::Stream> StreamIndex::leftoverStreams() const
{
    std::vector<cfb::Stream> out;
    for (std::size_t i = 0; i < storage_.streams.size(); ++i)
        if (!streams_[entryOf_[i]].taken)
            out.push_back(std::move(storage_.streams[i]));
    return out;
}

}  // namespace plicato::msg
