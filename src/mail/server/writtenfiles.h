#pragma once

// The bytes of the attachment copy this server wrote last, so that attaching that same
// file right after (as a join does: save a copy, add it to another item, delete it) needs
// no second read. The bytes are used only while the file at that path is still exactly
// the one written: its folder is watched, and any event for that name after the write
// (a write, a change of attributes, a move, a removal) counts as a change; and the file
// must still have the same device and inode, size, modification and status-change time.
// Anything else (another file put there, a change, no way to watch) reads the file as
// usual.
//
// One record serves the whole process (processWide): closing a watch instance waits for
// the kernel to retire its watches, which would add a pause to the end of every join.
// Items of several servers, on several threads, may share it; the last file written
// by any of them is the one remembered.

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace plicato::mailserver {

class WrittenFiles {
public:
    WrittenFiles() = default;
    WrittenFiles(const WrittenFiles&) = delete;
    WrittenFiles& operator=(const WrittenFiles&) = delete;
    ~WrittenFiles();

    static std::shared_ptr<WrittenFiles> processWide();

    // fd: the file just written, still open; path: where it was written (absolute; a
    // relative path is not remembered).
    void remember(const QString& path, int fd, std::vector<std::uint8_t> bytes);
    // The remembered bytes when path is still that file (they are handed over once).
    std::optional<std::vector<std::uint8_t>> take(const QString& path);
    // Drops what is remembered (after a write that failed at the end).
    void forget();

private:
    // Reads every queued event; true if one may concern name in the watched folder.
    bool eventsConcern(const QByteArray& name);
    bool watchFolder(const QByteArray& folder);

    struct Entry {
        QByteArray path;
        QByteArray name;
        struct stat status;
        std::vector<std::uint8_t> bytes;
    };
    std::mutex mutex_;
    std::optional<Entry> last_;
    int inotify_ = -1;  // opened at the first remember; -1 when it cannot be
    bool inotifyTried_ = false;
    int folderWatch_ = -1;
    QByteArray watchedFolder_;
};

}  // namespace plicato::mailserver
