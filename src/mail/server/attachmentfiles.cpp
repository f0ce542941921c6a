#include "attachmentfiles.h"

#include "mail/msg/mailerror.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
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
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        throw mail::MailError(str(path) + ": cannot write the attachment: " + std::strerror(errno));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            throw mail::MailError(str(path) + ": cannot write the attachment: " + std::strerror(err));
        }
        done += std::size_t(n);
    }
    if (::close(fd) != 0)
        throw mail::MailError(str(path) + ": cannot write the attachment: " + std::strerror(errno));
}

std::vector<std::uint8_t> readWholeFile(const QString& path)
{
    QFile file(path);
    if (QFileInfo(path).isDir())
        throw mail::MailError(str(path) + ": cannot attach a folder");
    if (!file.open(QIODevice::ReadOnly))
        throw mail::MailError(str(path) + ": cannot read the file to attach: " + str(file.errorString()));
    std::vector<std::uint8_t> data(std::size_t(std::max<qint64>(file.size(), 0)));
    std::size_t got = 0;
    while (got < data.size()) {
        const qint64 n = file.read(reinterpret_cast<char*>(data.data() + got), qint64(data.size() - got));
        if (n < 0)
            throw mail::MailError(str(path) + ": cannot read the file to attach: " + str(file.errorString()));
        if (n == 0)
            break;
        got += std::size_t(n);
    }
    data.resize(got);
    return data;
}

}  // namespace plicato::mailserver
