/*
 * Lookups of a storage's children by name: each scans its list in order and returns the first
 * match, or null when none matches. The non-const overloads reuse the const ones and cast the
 * result back.
 */
#include "mail/cfb/cfb.h"
#include "mail/cfb/names.h"

#include <algorithm>
#include <utility>

namespace plicato::cfb {

// Names match as the format compares them: case-insensitively, as Windows opens them.

const Stream* Storage::findStream(std::u16string_view streamName) const
{
    // compareNames returns 0 only for names of equal length that match after upper-casing.
    auto it = std::find_if(streams.begin(), streams.end(),
                           [&](const Stream& s) { return compareNames(s.name, streamName) == 0; });
    return it == streams.end() ? nullptr : &*it;
}

Stream* Storage::findStream(std::u16string_view streamName)
{
    return const_cast<Stream*>(std::as_const(*this).findStream(streamName));
}

const Storage* Storage::findStorage(std::u16string_view storageName) const
{
    auto it = std::find_if(storages.begin(), storages.end(),
                           [&](const Storage& s) { return compareNames(s.name, storageName) == 0; });
    return it == storages.end() ? nullptr : &*it;
}

Storage* Storage::findStorage(std::u16string_view storageName)
{
    return const_cast<Storage*>(std::as_const(*this).findStorage(storageName));
}

}  // namespace plicato::cfb
