/*
 * Implements the dump command. It checks for a single file operand, describes that message file as
 * JSON, and writes the indented document to standard output. Usage errors return 2 and read
 * failures return 1.
 */
#include "commands.h"
#include "filenames.h"

#include "mail/msg/describe.h"
#include "mail/msg/mailerror.h"

#include <QJsonDocument>

#include <cstdio>

namespace plicato::cli {

// plicato-msg dump [--no-body] FILE: the JSON description of one message file on stdout.
int runDump(const CommandLine& line)
{
    if (line.operands.size() != 1)
        return usageError(line.command, line.operands.isEmpty() ? QStringLiteral("missing FILE")
                                                                : QStringLiteral("expected one FILE"));
    const bool withBody = !line.has(QStringLiteral("--no-body"));
    const QString file = line.operands.front();
    try {
        const QByteArray json =
            QJsonDocument(msg::describeMessageFile(openablePath(file), withBody)).toJson(QJsonDocument::Indented);
        std::fwrite(json.constData(), 1, std::size_t(json.size()), stdout);
        // Status 1 when the JSON cannot be flushed, for example to a closed pipe.
        return std::fflush(stdout) == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        // The failure names the file as the user gave it, not any path that was opened in its
        // place.
        return reportFileFailure(file, e);
    }
}

}  // namespace plicato::cli
