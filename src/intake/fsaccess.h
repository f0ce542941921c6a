#pragma once

#include <QByteArray>

#include <sys/types.h>

#include <vector>

namespace plicato {

// What the folder walk and the file listing need to know about one path.
struct FsStatus {
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;  // type and permission bits as stat() gives them
};

// One name of a folder listing with the type that the listing reports (DT_DIR, DT_REG,
// DT_LNK, ... or DT_UNKNOWN when the file system does not say).
struct FolderEntry {
    QByteArray name;
    unsigned char type = 0;
};

// The few POSIX calls the enumeration makes, in one place, so that tests can put a
// failure (a folder that cannot be read, a folder that vanishes) in front of a real tree.
// Paths are in the file system's own bytes. Every call returns 0 or an errno value.
class FileSystemAccess {
public:
    virtual ~FileSystemAccess() = default;

    // stat() when followLinks is true, lstat() otherwise.
    virtual int status(const QByteArray& path, bool followLinks, FsStatus& out) = 0;

    // Every name of the folder except "." and "..", in the order the file system gives
    // them. On a failure part-way, the names read so far are kept in entries.
    virtual int readFolder(const QByteArray& path, std::vector<FolderEntry>& entries) = 0;

    // The process-wide instance that makes the real calls.
    static FileSystemAccess& real();
};

// The real calls.
class PosixFileSystem : public FileSystemAccess {
public:
    int status(const QByteArray& path, bool followLinks, FsStatus& out) override;
    int readFolder(const QByteArray& path, std::vector<FolderEntry>& entries) override;
};

}  // namespace plicato
