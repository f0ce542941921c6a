/*
 * Moves attachment bytes between memory and files with raw POSIX calls. writeExactly opens the
 * target path itself, truncating it, and loops until every byte is written; readWholeFile sizes a
 * buffer from fstat and reads until the buffer is full or the file ends. Each failure becomes a
 * mail::MailError carrying the path and the errno text.
 */
#include "attachmentfiles.h"

#include "mail/msg/mailerror.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plicato::mailserver {

namespace {

std::string str(const QString& s)
{
    return s.toStdString();
}

}  // namespace

void writeExactly(const QString& path, const std::vector<std::uint8_t>& bytes)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW makes open fail when the final component is a symbolic link; O_TRUNC drops any
    // longer old content, so the file ends holding exactly bytes.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        throw mail::MailError(str(path) + ": cannot write the attachment: " + std::strerror(errno));
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may accept fewer bytes than asked, so the loop resumes at done; an empty vector
        // leaves an empty file.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // errno is saved first because close may overwrite it.
            const int err = errno;
            ::close(fd);
            throw mail::MailError(str(path) + ": cannot write the attachment: " + std::strerror(err));
        }
        done += std::size_t(n);
    }
    // close can report a deferred write error, so its result is checked too.
    if (::close(fd) != 0)
        throw mail::MailError(str(path) + ": cannot write the attachment: " + std::strerror(errno));
}

std::vector<std::uint8_t> readWholeFile(const QString& path)
{
    const auto failure = [&](int err) {
        return mail::MailError(str(path) + ": cannot read the file to attach: " + std::strerror(err));
    };
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw failure(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw failure(errno);
    if (S_ISDIR(st.st_mode))
        throw mail::MailError(str(path) + ": cannot attach a folder");
    // st_size only sizes the buffer: a file that shrinks stops at n == 0 and is trimmed by the
    // resize, and a negative size clamps to 0.
    std::vector<std::uint8_t> data(std::size_t(std::max<off_t>(st.st_size, 0)));
    std::size_t got = 0;
    while (got < data.size()) {
        const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw failure(errno);
        }
        if (n == 0)
            break;
        got += std::size_t(n);
    }
    data.resize(got);
    return data;
}

}  // namespace plicato::mailserver
