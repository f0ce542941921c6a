#pragma once

// Compound File Binary (MS-CFB) storage: a whole file as an in-memory tree of storages
// and streams, read with full validation and written as a valid version 3 or 4 file.

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace plicato::cfb {

// Every fault of reading or writing. what() names the file and the fault.
class CfbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Stream {
    std::u16string name;
    std::vector<std::uint8_t> data;
};

struct Storage {
    std::u16string name;  // the root storage is "Root Entry"
    std::array<std::uint8_t, 16> clsid{};
    std::uint32_t stateBits = 0;
    std::uint64_t creationTime = 0;
    std::uint64_t modifiedTime = 0;
    std::vector<Stream> streams;
    std::vector<Storage> storages;

    const Stream* findStream(std::u16string_view streamName) const;
    Stream* findStream(std::u16string_view streamName);
    const Storage* findStorage(std::u16string_view storageName) const;
    Storage* findStorage(std::u16string_view storageName);
};

// Reads a whole compound file. displayName (the path, for buffers any label) is named in
// every error. Throws CfbError on any fault; never crashes, hangs or allocates beyond a
// bound set by the input size.
Storage readFile(const std::string& path);
Storage readBuffer(std::span<const std::uint8_t> bytes, const std::string& displayName);

struct WriteOptions {
    // 0: version 3, or version 4 when the data needs it; 3 or 4: that version.
    int majorVersion = 0;
};

// Writes the tree as a compound file. writeFile streams to a temporary file in the
// target folder and renames it over path at the end, so a failure leaves no partial file
// (and no temporary one). Throws CfbError naming path and the fault.
std::vector<std::uint8_t> writeBuffer(const Storage& root, const WriteOptions& options = {});
void writeFile(const Storage& root, const std::string& path, const WriteOptions& options = {});

}  // namespace plicato::cfb
