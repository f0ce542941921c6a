// readFile and readBuffer: open, check and read a whole compound file, and name the file
// in every error.

#include "mail/bytes/reader.h"
#include "mail/cfb/cfb.h"
#include "mail/cfb/compoundfile.h"
#include "mail/cfb/source.h"

#include <new>
#include <stdexcept>

namespace plicato::cfb {

namespace {

// Runs one read and rethrows whatever it lets through as a CfbError that starts with the display
// name; a RangeError from the byte reader becomes a damaged-file message, and allocation or length
// failures become a memory one.
template <typename Read>
Storage readNamed(const std::string& displayName, Read read)
{
    try {
        return read();
    } catch (const CfbError& e) {
        throw CfbError(displayName + ": " + e.what());
    } catch (const bytes::RangeError& e) {
        throw CfbError(displayName + ": damaged compound file: " + e.what());
    } catch (const std::bad_alloc&) {
        throw CfbError(displayName + ": not enough memory to read the file");
    } catch (const std::length_error&) {
        throw CfbError(displayName + ": not enough memory to read the file");
    }
}

}  // namespace

Storage readFile(const std::string& path)
{
    return readNamed(path, [&] {
        // The source is declared first so it outlives the CompoundFile reading from it; the tree
        // leaves the lambda as a value before both are destroyed.
        FileSource source(path);
        CompoundFile file(source);
        return file.tree();
    });
}

Storage readBuffer(std::span<const std::uint8_t> bytes, const std::string& displayName)
{
    return readNamed(displayName, [&] {
        MemorySource source(bytes);
        CompoundFile file(source);
        return file.tree();
    });
}

}  // namespace plicato::cfb
