// Fuzz target for the compound-file reader: arbitrary bytes must read or give CfbError.
// What reads is written back, and the copy must read back to the same tree: a file that
// passed every check may not make the writer produce something the reader refuses.
#include "mail/cfb/cfb.h"

#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

using plicato::cfb::Storage;

bool sameTree(const Storage& a, const Storage& b)
{
    if (a.streams.size() != b.streams.size() || a.storages.size() != b.storages.size()) return false;
    for (const auto& stream : a.streams) {
        const auto* other = b.findStream(stream.name);
        if (!other || other->data != stream.data) return false;
    }
    for (const auto& storage : a.storages) {
        const auto* other = b.findStorage(storage.name);
        if (!other || !sameTree(storage, *other)) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Storage tree;
    try {
        tree = plicato::cfb::readBuffer(std::span<const uint8_t>(data, size), "fuzz input");
    } catch (const plicato::cfb::CfbError&) {
        return 0;
    }
    std::vector<uint8_t> copy;
    try {
        copy = plicato::cfb::writeBuffer(tree);
    } catch (const plicato::cfb::CfbError&) {
        return 0;  // names the writer may not write (too long, duplicates, reserved characters)
    }
    if (!sameTree(tree, plicato::cfb::readBuffer(copy, "rewritten fuzz input"))) std::abort();
    return 0;
}
