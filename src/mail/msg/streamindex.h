#pragma once

// The child streams of one storage of a message file, found by name.

#include "mail/cfb/cfb.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace plicato::msg {

// A storage's child streams by name (compared in upper case, as the format does), and
// which of them the reader has consumed (the rest is kept as it is). Looking a name up
// makes no copy of it.
class StreamIndex {
public:
    struct Entry {
        std::u16string_view name;  // as stored; compared in upper case
        cfb::Stream* stream;
        bool taken = false;
    };
    // The reader moves the data of the streams it takes out of storage; their names stay
    // in place until leftoverStreams.
    explicit StreamIndex(cfb::Storage& storage);
    cfb::Stream* take(std::u16string_view name);
    const cfb::Stream* peek(std::u16string_view name) const;
    // Streams not taken, in their original order. The index is not used afterwards.
    std::vector<cfb::Stream> leftoverStreams() const;
    // Every stream once, in a fixed order of their upper-case names; of streams whose
    // names differ only in case the first one stands for all.
    const std::vector<Entry>& streams() const { return streams_; }

private:
    Entry* find(std::u16string_view name);
    const Entry* find(std::u16string_view name) const;

    cfb::Storage& storage_;
    std::vector<Entry> streams_;
    std::vector<std::size_t> entryOf_;  // by position in storage_.streams: its entry in streams_
};

}  // namespace plicato::msg
