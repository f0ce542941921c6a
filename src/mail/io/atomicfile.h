#pragma once

// A new file that replaces its target only when it is complete: the data goes to a
// temporary file in the target's folder, which commit() flushes to disk and renames over
// the target. Until then the target is untouched, and if commit() is never reached (an
// exception, a full disk) the destructor removes the temporary file.

#include <string>

namespace plicato::io {

class AtomicFile {
public:
    explicit AtomicFile(const std::string& target);  // throws IoError (without the path)
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    int fd() const { return fd_; }
    const std::string& temporaryPath() const { return temporary_; }
    void commit();  // fsync, close, rename; throws IoError (without the path)
    // Close and rename without forcing anything to disk, for a file that can be made
    // again: readers still see the old file or the whole new one.
    void commitWithoutFlush();

private:
    void finish(bool durable);

    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    bool committed_ = false;
};

}  // namespace plicato::io
