#pragma once

#include <QByteArray>

#include <sys/types.h>

namespace plicato {

class FileSystemAccess;

// File attribute values as the rest of the program compares them. On this platform:
// a folder is Directory, a regular file Archive, a symbolic link ReparsePoint (plus the
// bits of what it points to), a name beginning with "." Hidden, and ReadOnly means that
// the owner may not write. System is never set here.
namespace attr {
inline constexpr int kReadOnly = 1;
inline constexpr int kHidden = 2;
inline constexpr int kSystem = 4;
inline constexpr int kDirectory = 16;
inline constexpr int kArchive = 32;
inline constexpr int kReparsePoint = 1024;
// Whole values the walk leaves out: a hidden system folder, and the same as a link.
inline constexpr int kHiddenSystemFolder = kDirectory | kSystem | kHidden;          // 22
inline constexpr int kHiddenSystemLink = kHiddenSystemFolder | kReparsePoint;       // 1046
}  // namespace attr

// The attributes of one path, from the status of the path itself and, for a link, of
// what it leads to.
struct PathAttributes {
    int error = 0;          // errno of the status read of the path itself, 0 when it was read
    int value = -1;         // the attribute value (see attr); -1 when error is set
    mode_t targetMode = 0;  // type and permission bits of what the path leads to; 0 for a
                            // dangling link or when error is set
};

// Reads the attributes of nativePath (the file system's own bytes; trailing separators
// do not count) through fs.
PathAttributes ReadAttributes(FileSystemAccess& fs, const QByteArray& nativePath);

}  // namespace plicato
