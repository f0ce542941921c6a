// plicato-msg: the command-line companion of Plicato. One command per run; the command
// table below gives each command's name, arguments, summary and options, from which the
// usage texts are made.
#include "commands.h"
#include "filenames.h"

#include "util/paths.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <vector>

namespace {

using plicato::cli::CommandLine;

const char* const kProgram = "plicato-msg";

struct Option {
    const char* name;
    const char* help;
};

struct Command {
    const char* name;
    const char* arguments;
    const char* summary;
    std::vector<Option> options;
    int (*run)(const CommandLine&);
};

const std::vector<Command>& commands()
{
    static const std::vector<Command> table = {
        {"dump", "[--no-body] FILE", "print the message file's description as JSON",
         {{"--no-body", "leave the body texts out"}}, plicato::cli::runDump},
        {"eml", "FILE [OUTPUT]",
         "write the message as an Internet message (.eml)", {},
         plicato::cli::runEml},
        {"join", "OUTPUT_FOLDER FILE...",
         "join the files into OUTPUT_FOLDER/joined.msg", {},
         plicato::cli::runJoin},
        {"list", "FOLDER [EXTENSION]",
         "list the tree's files with EXTENSION (default msg)",
         {}, plicato::cli::runList},
    };
    return table;
}

QString text(const char* s)
{
    return QString::fromUtf8(s);
}

void print(std::FILE* stream, const QString& s)
{
    const QByteArray bytes = s.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

void printUsage()
{
    QString out = QStringLiteral("Usage: %1 COMMAND [OPTION]... [ARGUMENT]...\n"
                                 "       %1 --help | --version\n"
                                 "Read, join, list and convert Outlook message files (.msg).\n\n"
                                 "Commands:\n")
                      .arg(text(kProgram));
    const auto row = [&](const QString& left, const char* right) {
        out += QStringLiteral("  ") + left.leftJustified(27) + QLatin1Char(' ') + text(right) + QLatin1Char('\n');
    };
    for (const Command& c : commands())
        row(text(c.name) + QLatin1Char(' ') + text(c.arguments), c.summary);
    row(QStringLiteral("help [COMMAND]"), "print this help, or the help of one command");
    out += QStringLiteral("\nOptions:\n");
    row(QStringLiteral("-h, --help"), "print this help, or after a command its help");
    row(QStringLiteral("--version"), "print the program's name and version and exit");
    row(QStringLiteral("--"), "end of options: later arguments are file names");
    for (const Command& c : commands())
        for (const Option& o : c.options)
            row(text(o.name) + QStringLiteral(" (") + text(c.name) + QLatin1Char(')'), o.help);
    out += QStringLiteral("\nExit status: 0 on success, 1 when something failed (reported on standard\n"
                          "error), 2 when the command line is wrong.\n");
    print(stdout, out);
}

void printCommandUsage(const Command& c)
{
    QString summary = text(c.summary);
    summary[0] = summary[0].toUpper();
    QString out = QStringLiteral("Usage: %1 %2 %3\n%4.\n").arg(text(kProgram), text(c.name), text(c.arguments), summary);
    if (!c.options.empty()) {
        out += QStringLiteral("\nOptions:\n");
        for (const Option& o : c.options)
            out += QStringLiteral("  ") + text(o.name).leftJustified(14) + QLatin1Char(' ') + text(o.help) + QLatin1Char('\n');
    }
    print(stdout, out);
}

const Command* findCommand(const QString& name)
{
    for (const Command& c : commands())
        if (name == text(c.name))
            return &c;
    return nullptr;
}

int unknownCommand(const QString& name)
{
    plicato::cli::printError(QStringLiteral("unknown command '%1'").arg(name));
    print(stderr, QStringLiteral("Try '%1 --help' for the list of commands.\n").arg(text(kProgram)));
    return 2;
}

}  // namespace

namespace plicato::cli {

int usageError(const QString& command, const QString& message)
{
    printError(command + QStringLiteral(": ") + message);
    print(stderr, QStringLiteral("Try '%1 %2 --help' for more information.\n").arg(text(kProgram), command));
    return 2;
}

void printError(const QString& message)
{
    printLine(stderr, text(kProgram) + QStringLiteral(": ") + message);
}

QString folderName(const QString& folderText)
{
    return folderText.endsWith(kSeparator) ? folderText : folderText + kSeparator;
}

bool requireFolder(const QString& folderText, const QString& folder)
{
    if (IsFolder(folder))
        return true;
    const bool named = FileExists(folder) || QFileInfo(folder).isSymLink();
    printError(folderName(folderText) + (named ? QStringLiteral(": not a folder") : QStringLiteral(": no such folder")));
    return false;
}

int reportFileFailure(const QString& file, const std::exception& failure)
{
    QString description = displayText(QString::fromUtf8(failure.what()));
    const QString prefix = file + QStringLiteral(": ");
    if (description.startsWith(prefix))
        description.remove(0, prefix.size());
    printError(prefix + description);
    return 1;
}

}  // namespace plicato::cli

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(text(kProgram));
    QCoreApplication::setApplicationVersion(text(PLICATO_VERSION));

    // The arguments as the system gave them (QCoreApplication::arguments() would change
    // names that are not valid UTF-8).
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << plicato::cli::argumentText(QByteArray(argv[i]));

    if (args.isEmpty()) {
        print(stderr, QStringLiteral("%1: no command given\nTry '%1 --help' for the list of commands.\n").arg(text(kProgram)));
        return 2;
    }
    const QString first = args.takeFirst();
    if (first == QLatin1String("--help") || first == QLatin1String("-h") || first == QLatin1String("help")) {
        if (first == QLatin1String("help") && !args.isEmpty()) {
            const Command* c = findCommand(args.first());
            if (!c)
                return unknownCommand(args.first());
            printCommandUsage(*c);
            return 0;
        }
        printUsage();
        return 0;
    }
    if (first == QLatin1String("--version")) {
        print(stdout, QStringLiteral("%1 %2\n").arg(text(kProgram), text(PLICATO_VERSION)));
        return 0;
    }
    if (first.startsWith(QLatin1Char('-')) && first.size() > 1) {
        plicato::cli::printError(QStringLiteral("unknown option '%1'").arg(first));
        print(stderr, QStringLiteral("Try '%1 --help' for more information.\n").arg(text(kProgram)));
        return 2;
    }
    const Command* command = findCommand(first);
    if (!command)
        return unknownCommand(first);

    CommandLine line;
    line.command = first;
    bool optionsEnded = false;
    for (const QString& a : args) {
        if (optionsEnded || !a.startsWith(QLatin1Char('-')) || a.size() == 1) {
            line.operands << a;
        } else if (a == QLatin1String("--")) {
            optionsEnded = true;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            printCommandUsage(*command);
            return 0;
        } else {
            bool known = false;
            for (const Option& o : command->options)
                known = known || a == text(o.name);
            if (!known)
                return plicato::cli::usageError(first, QStringLiteral("unknown option '%1'").arg(a));
            line.options << a;
        }
    }
    return command->run(line);
}
