#include "commands.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

void printUsage()
{
    std::fputs("usage: plicato-msg dump FILE\n"
               "       plicato-msg eml FILE [OUTPUT]\n"
               "       plicato-msg join OUTPUT_FOLDER FILE...\n"
               "       plicato-msg list FOLDER [EXTENSION]\n",
               stderr);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        printUsage();
        return 2;
    }
    const QString command = args.takeFirst();
    if (command == QLatin1String("dump"))
        return plicato::cli::runDump(args);
    if (command == QLatin1String("eml"))
        return plicato::cli::runEml(args);
    if (command == QLatin1String("join"))
        return plicato::cli::runJoin(args);
    if (command == QLatin1String("list"))
        return plicato::cli::runList(args);
    printUsage();
    return 2;
}
