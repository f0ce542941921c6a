#include "mail/mailbox/maildir.h"

#include "mail/io/sink.h"
#include "mail/eml/internetmessage.h"
#include "mail/mailbox/locallines.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace plicato::mailbox {

namespace {

void makeFolder(const QString& path)
{
    if (::mkdir(QFile::encodeName(path).constData(), 0700) == 0)
        return;
    const int err = errno;
    struct stat st {};
    if (err == EEXIST && ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return;
    throw OutputError(path.toStdString() + ": cannot make the folder: "
                      + (err == EEXIST ? std::string("something else has the name") : std::strerror(err)));
}

// The host name as it may stand in a Maildir file name: "/" and ":" (the separator of
// the flags) written as octal escapes.
QByteArray maildirHost()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "localhost";
    QByteArray host;
    for (const char* c = name; *c; ++c) {
        if (*c == '/')
            host += "\\057";
        else if (*c == ':')
            host += "\\072";
        else
            host += *c;
    }
    return host;
}

}  // namespace

MaildirWriter::MaildirWriter(const QString& folder) : folder_(folder), host_(maildirHost())
{
    while (folder_.size() > 1 && folder_.endsWith(QLatin1Char('/')))
        folder_.chop(1);
    makeFolder(folder_);
    for (const char* sub : {"tmp", "new", "cur"})
        makeFolder(folder_ + QLatin1Char('/') + QLatin1String(sub));
}

// SECONDS.MmicrosecondsPpidQdelivery.HOST: unique for this process by its delivery
// count, and among processes by the process id and the time.
QString MaildirWriter::uniqueName()
{
    struct timeval now {};
    ::gettimeofday(&now, nullptr);
    return QStringLiteral("%1.M%2P%3Q%4.")
               .arg(qint64(now.tv_sec))
               .arg(qint64(now.tv_usec))
               .arg(qint64(::getpid()))
               .arg(++deliveries_)
           + QString::fromUtf8(host_);
}

QString MaildirWriter::add(const msg::Message& message)
{
    const QByteArray bytes = eml::internetMessage(message);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = uniqueName();
        NewFile file = NewFile::at(folder_ + QStringLiteral("/tmp/") + name, 0600);
        try {
            io::FdSink sink(file.fd(), 64 * 1024);
            writeLocalLines(bytes, false, sink);
            sink.flush();
        } catch (const std::exception& e) {
            throw OutputError(file.temporaryPath().toStdString() + ": cannot write: " + e.what());
        }
        // Not forced to disk: the message can be made again from its .msg file.
        const QString target = folder_ + QStringLiteral("/cur/") + name + QStringLiteral(":2,S");
        if (file.commitAs(target))
            return target;
    }
    throw OutputError(folder_.toStdString() + "/cur: cannot find a free name");
}

}  // namespace plicato::mailbox
