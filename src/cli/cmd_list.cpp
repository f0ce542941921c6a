#include "commands.h"
#include "stderrdialogs.h"

#include "core/errorreport.h"
#include "intake/adders.h"
#include "intake/folderwalker.h"
#include "util/dialogs.h"
#include "util/paths.h"

#include <cstdio>

namespace plicato::cli {

// list FOLDER [EXTENSION]: the paths "Add All MSG Files In Folder" appends for that
// folder and extension (default msg), one per line, in the same order. Exit status 1
// when a failure was reported on the way, 2 for wrong arguments.
int runList(const QStringList& args)
{
    if (args.isEmpty() || args.size() > 2 || args.first().isEmpty() || (args.size() == 2 && args[1].isEmpty())) {
        std::fputs("usage: plicato-msg list FOLDER [EXTENSION]\n", stderr);
        return 2;
    }
    const QString folder = args.first();
    const QString extension = args.size() == 2 ? args[1] : intake::kDefaultExtension;
    if (!IsFolder(folder)) {
        const QByteArray msg = (QStringLiteral("plicato-msg list: \"") + folder + QStringLiteral("\" is not a folder\n")).toUtf8();
        std::fwrite(msg.constData(), 1, static_cast<size_t>(msg.size()), stderr);
        return 1;
    }

    StderrDialogs dialogs;
    ErrorTrap trap(kAddFolderLocation, dialogs);
    FolderWalker walker(dialogs);
    walker.setYield(nullptr);  // no window whose events would need to run
    // The picker hands over a folder without a trailing separator (a root excepted).
    QString picked = folder;
    while (picked.size() > 1 && picked.endsWith(kSeparator))
        picked.chop(1);
    const QStringList paths = CollectFolderFiles(walker, trap, picked, extension);

    QByteArray out;
    for (const QString& path : paths) {
        out += path.toUtf8();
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
