#include "commands.h"

#include "mail/eml/internetmessage.h"
#include "mail/msg/mailerror.h"
#include "mail/msg/message.h"

#include <QFileInfo>

#include <cstdio>

namespace plicato::cli {

namespace {

// The faults that dump names before reading (the same words, so both commands report a
// file that is not a message alike).
void checkReadable(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        throw mail::MailError(path.toStdString() + ": is a folder, not a file");
    if (!info.isFile())
        throw mail::MailError(path.toStdString() + ": no such file");
    if (info.size() < 0x22)
        throw mail::MailError(path.toStdString() + ": not a compound file (too short)");
}

}  // namespace

// plicato-msg eml FILE [OUTPUT]: the message as an Internet message, written to OUTPUT
// (atomically) or to standard output when OUTPUT is missing or "-".
int runEml(const QStringList& args)
{
    if (args.isEmpty() || args.size() > 2 || args.front().isEmpty() || (args.size() == 2 && args[1].isEmpty())) {
        std::fputs("usage: plicato-msg eml FILE [OUTPUT]\n", stderr);
        return 2;
    }
    const QString output = args.size() == 2 ? args[1] : QStringLiteral("-");
    try {
        checkReadable(args.front());
        const msg::Message message = msg::readMessageFile(args.front());
        if (output == QLatin1String("-")) {
            const QByteArray bytes = eml::internetMessage(message);
            std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        eml::writeInternetMessageFile(message, output);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "plicato-msg: %s\n", e.what());
        return 1;
    }
}

}  // namespace plicato::cli
