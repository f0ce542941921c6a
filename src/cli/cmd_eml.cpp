#include "commands.h"
#include "filenames.h"

#include "mail/io/ioerror.h"
#include "mail/eml/internetmessage.h"
#include "mail/msg/mailerror.h"
#include "mail/msg/message.h"

#include <unistd.h>

namespace plicato::cli {

// plicato-msg eml FILE [OUTPUT]: the message as an Internet message, written to OUTPUT
// (atomically) or to standard output when OUTPUT is missing or "-".
int runEml(const CommandLine& line)
{
    if (line.operands.isEmpty() || line.operands.size() > 2)
        return usageError(line.command, line.operands.isEmpty() ? QStringLiteral("missing FILE")
                                                                : QStringLiteral("expected FILE and at most one OUTPUT"));
    const QString file = line.operands.front();
    const QString output = line.operands.size() == 2 ? line.operands[1] : QStringLiteral("-");
    try {
        const QString path = openablePath(file);
        msg::requireRegularFile(path);
        const msg::Message message = msg::readMessageFile(path);
        if (output == QLatin1String("-")) {
            try {
                eml::writeInternetMessage(message, STDOUT_FILENO);
            } catch (const io::IoError& e) {
                printError(QStringLiteral("standard output: ") + QString::fromUtf8(e.what()));
                return 1;
            }
            return 0;
        }
        eml::writeInternetMessageFile(message, output);
        return 0;
    } catch (const std::exception& e) {
        return reportFileFailure(file, e);
    }
}

}  // namespace plicato::cli
