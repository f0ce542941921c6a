/*
 * Builds an mbox in an io::AtomicFile beside the target and lets it replace the target only in
 * commit(). When appending, the constructor first copies the old mbox into that file and pads its
 * end with line feeds, so that the next separator follows an empty line. add() writes each message
 * through a buffered FdSink: the separator line, the mboxrd-quoted LF lines, then an empty line. A
 * failed write sets broken_, after which add() and commit() refuse. commit() flushes, drops the
 * sink, and checks with lstat that the target is unchanged (or still absent) before it is
 * replaced.
 */
#include "mail/mailbox/mbox.h"

#include "mail/eml/internetmessage.h"
#include "mail/mailbox/locallines.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace plicato::mailbox {

namespace {

OutputError failure(const QString& path, const std::string& what)
{
    return OutputError(path.toStdString() + ": " + what);
}

std::string systemError(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

// Copies the whole of from (open for reading) to the end of to: through the kernel
// where the file systems allow it, else through a buffer.
bool copyAll(int from, int to)
{
    for (;;) {
        // Null offsets make the kernel use and advance each descriptor's own file offset, up to 1
        // GiB per call; a result of 0 means from is at its end.
        const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
        if (n == 0)
            return true;
        if (n > 0)
            continue;
        if (errno == EINTR)
            continue;
        // These four mean the kernel cannot copy between these files; any other error is a real
        // failure.
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            return false;
        break;  // nothing was copied by this call: go on through a buffer
    }
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // Loops over short writes; a write interrupted by a signal adds nothing and is retried.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(to, buffer.data() + done, std::size_t(n - done));
            if (w < 0 && errno != EINTR)
                return false;
            done += w > 0 ? w : 0;
        }
    }
}

// Identity alone is not enough: another program appending in place keeps the inode but changes the
// size or the nanosecond modification time.
bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
           && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

MboxWriter::MboxWriter(const QString& path, Existing existing) : path_(path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // lstat does not follow a symbolic link, so a link at path fails the regular-file test.
    const bool exists = ::lstat(native.constData(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode))
        throw failure(path, "not a regular file");
    if (exists && existing == Existing::Refuse)
        throw failure(path, "already exists");
    try {
        file_ = std::make_unique<io::AtomicFile>(native.toStdString());
    } catch (const std::exception& e) {
        throw failure(path, e.what());
    }
    const int fd = file_->fd();
    appending_ = exists;
    if (appending_) {
        // O_NOFOLLOW makes the open fail if path became a link after the lstat.
        const int old = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (old < 0)
            throw failure(path, systemError("cannot open the mbox"));
        // original_ comes from the descriptor being copied, so commit() compares against the very
        // file whose bytes were taken.
        const bool copied = ::fstat(old, &original_) == 0 && copyAll(old, fd);
        // Saved now because pread and close below may overwrite errno before it is reported.
        const int copyError = errno;
        // Each message ends with an empty line before the next separator line.
        char tail[2] = {'\n', '\n'};
        const off_t size = original_.st_size;
        // With size 0, tail stays "\n\n" and nothing is added. With size 1, the one byte goes into
        // tail[1]. Otherwise the last two bytes are read: an old mbox ending "x\n" gives tail
        // {'x','\n'}.
        if (copied && size > 0)
            (void)::pread(old, tail + (size == 1 ? 1 : 0), size == 1 ? 1 : 2, size - (size == 1 ? 1 : 2));
        ::close(old);
        if (!copied) {
            errno = copyError;
            throw failure(path, systemError("cannot copy the mbox to add to it"));
        }
        // A last byte that is not a line feed needs two; a single final line feed needs one more.
        // For {'x','\n'}, missing is 1.
        const int missing = tail[1] != '\n' ? 2 : tail[0] != '\n' ? 1 : 0;
        // The copy takes the old mbox's permission bits, since it will replace that file.
        if (::fchmod(fd, original_.st_mode & 07777) != 0
            || (missing > 0 && ::write(fd, "\n\n", std::size_t(missing)) != missing))
            throw failure(path, systemError("cannot write"));
    } else if (::fchmod(fd, 0600) != 0) {  // mail is private, as mail programs keep it
        throw failure(path, systemError("cannot write"));
    }
    sink_ = std::make_unique<io::FdSink>(fd, std::size_t(1) << 20);
    if (appending_)
        sink_->startWritebackAsYouGo();
}

MboxWriter::~MboxWriter() = default;

void MboxWriter::fail(const char* what, const std::exception& e)
{
    broken_ = true;
    throw failure(path_, std::string(what) + ": " + e.what());
}

void MboxWriter::add(const msg::Message& message)
{
    // sink_ is null after commit(), so a call after commit() is refused as well.
    if (broken_ || !sink_)
        throw failure(path_, "an earlier write failed");
    // Outside the try: an export failure propagates without setting broken_, and nothing of that
    // message has been written.
    const QByteArray bytes = eml::internetMessage(message);
    try {
        // The current UTC time is used only when the message has no usable Date field.
        const QByteArray separator = mboxFromLine(bytes, QDateTime::currentDateTimeUtc());
        sink_->write({reinterpret_cast<const std::uint8_t*>(separator.constData()), std::size_t(separator.size())});
        writeLocalLines(bytes, true, *sink_);
        static constexpr std::uint8_t kEmptyLine[] = {'\n'};
        // writeLocalLines already ends the last line, so this line feed makes the empty line
        // before the next separator.
        sink_->write(kEmptyLine);
    } catch (const std::exception& e) {
        fail("cannot write", e);
    }
    // Counted only once every write for the message has succeeded.
    ++messages_;
}

void MboxWriter::commit()
{
    if (broken_ || !sink_)
        throw failure(path_, "an earlier write failed");
    try {
        sink_->flush();
    } catch (const std::exception& e) {
        fail("cannot write", e);
    }
    // Dropping the sink here also makes any later add() or commit() refuse.
    sink_.reset();
    const QByteArray native = QFile::encodeName(path_);
    struct stat now {};
    const bool exists = ::lstat(native.constData(), &now) == 0;
    // An appended mbox must still be there and match original_; a new one must still be absent.
    if (appending_ ? !exists || !sameFile(now, original_) : exists) {
        // Resetting the AtomicFile discards the temporary file, leaving the target as the other
        // program left it.
        file_.reset();
        throw failure(path_, appending_ ? "changed while the messages were added; it is left as it was"
                                        : "was made by another program meanwhile; it is left as it was");
    }
    try {
        // An appended mbox holds messages that exist nowhere else: it is on disk before
        // it replaces the old one. A new one can be made again, like an exported file.
        if (appending_)
            file_->commit();
        else
            file_->commitWithoutFlush();
    } catch (const std::exception& e) {
        file_.reset();
        throw failure(path_, e.what());
    }
    file_.reset();
}

}  // namespace plicato::mailbox
