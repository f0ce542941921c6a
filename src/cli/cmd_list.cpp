#include "commands.h"
#include "filenames.h"
#include "stderrdialogs.h"

#include "core/errorreport.h"
#include "intake/adders.h"
#include "intake/folderwalker.h"
#include "util/dialogs.h"
#include "util/paths.h"

#include <cstdio>

namespace plicato::cli {

// list FOLDER [EXTENSION]: the paths "Add All MSG Files In Folder" appends for that
// folder and extension (default msg; ".msg" means the same), one per line, in the same
// order. Exit status 1 when a failure was reported on the way, 2 for wrong arguments.
int runList(const CommandLine& line)
{
    const QStringList& args = line.operands;
    if (args.isEmpty())
        return usageError(line.command, QStringLiteral("missing FOLDER"));
    if (args.size() > 2)
        return usageError(line.command, QStringLiteral("too many arguments"));
    if (args.first().isEmpty())
        return usageError(line.command, QStringLiteral("the FOLDER is empty"));
    QString extension = args.size() == 2 ? args[1] : intake::kDefaultExtension;
    if (extension.startsWith(QLatin1Char('.')))
        extension.remove(0, 1);
    if (extension.isEmpty())
        return usageError(line.command, QStringLiteral("the EXTENSION is empty"));

    // The picker hands over a folder without a trailing separator (a root excepted).
    QString folderText = args.first();
    while (folderText.size() > 1 && folderText.endsWith(kSeparator))
        folderText.chop(1);
    const QString folder = openablePath(folderText);
    if (!requireFolder(folderText, folder))
        return 1;

    StderrDialogs dialogs;
    ErrorTrap trap(kAddFolderLocation, dialogs);
    FolderWalker walker(dialogs);
    walker.setYield(nullptr);  // no window whose events would need to run
    const QStringList paths = CollectFolderFiles(walker, trap, folder, extension);

    QByteArray out;
    for (const QString& path : paths) {
        out += nativeBytes(displayText(path));
        out += '\n';
        if (out.size() > (1 << 16)) {
            std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
            out.clear();
        }
    }
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
    std::fflush(stdout);
    return trap.failures() == 0 && walker.failuresReported() == 0 ? 0 : 1;
}

}  // namespace plicato::cli
