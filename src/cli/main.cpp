// plicato-msg: the command-line companion of Plicato. One command per run; the command
// table below gives each command's name, arguments, summary and options, from which the
// usage texts are made.
#include "commands.h"
#include "filenames.h"

#include "util/paths.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using plicato::cli::CommandLine;

// The program name, used as the prefix of every error line and in the usage, hint and version
// texts.
const char* const kProgram = "plicato-msg";

// One option of a command; its name is matched against a whole argument word, or the part before
// '=' of a long option.
struct Option {
    const char* name;
    const char* help;
    const char* value = nullptr;  // the name of the option's argument, for one that takes one
};

// One row of the command table. Only the first form gets the summary in the general usage; later
// forms are listed alone.
struct Command {
    const char* name;
    // The command's forms, each its arguments after the name.
    std::vector<const char*> forms;
    const char* summary;
    std::vector<Option> options;
    // The command's handler, given the parsed line; its return value becomes the exit status.
    int (*run)(const CommandLine&);
};

// Built once, on the first call, as a function-local static, so findCommand can hand out pointers
// into it that stay valid until main returns.
const std::vector<Command>& commands()
{
    static const std::vector<Command> table = {
        {"dump", {"[--no-body] FILE"}, "print the message file's description as JSON",
         {{"--no-body", "leave the body texts out"}}, plicato::cli::runDump},
        {"eml",
         {"FILE [OUTPUT]", "[-r] -o OUTPUT_FOLDER INPUT...", "[-r] --mbox FILE [--append] INPUT...",
          "[-r] --maildir FOLDER INPUT..."},
         "write messages as Internet messages (.eml)",
         {{"-r", "take every .msg file below the INPUT folders"},
          {"-o", "write each message as OUTPUT_FOLDER/NAME.eml", "OUTPUT_FOLDER"},
          {"--mbox", "write the messages into the mbox file FILE", "FILE"},
          {"--append", "add them to the end of FILE when it exists"},
          {"--maildir", "write the messages into the Maildir FOLDER", "FOLDER"}},
         plicato::cli::runEml},
        {"extract", {"[--eml] [--inline] FILE [OUTPUT_FOLDER]"},
         "save the attachments in OUTPUT_FOLDER (default .)",
         {{"--eml", "save embedded messages as .eml files, not .msg"},
          {"--inline", "also save inline pictures and hidden attachments"}},
         plicato::cli::runExtract},
        {"join", {"OUTPUT_FOLDER FILE..."},
         "join the files into OUTPUT_FOLDER/joined.msg", {},
         plicato::cli::runJoin},
        {"list", {"FOLDER [EXTENSION]"},
         "list the tree's files with EXTENSION (default msg)",
         {}, plicato::cli::runList},
    };
    return table;
}

// Turns the table's UTF-8 literals into texts.
QString text(const char* s)
{
    return QString::fromUtf8(s);
}

// Writes the text as UTF-8 with no line feed added, unlike printLine; the texts printed here carry
// their own "\n".
void print(std::FILE* stream, const QString& s)
{
    const QByteArray bytes = s.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

// "-o OUTPUT_FOLDER": the option with the name of its argument.
QString optionText(const Option& o)
{
    // {"-o", ..., "OUTPUT_FOLDER"} gives "-o OUTPUT_FOLDER"; a flag is just its name.
    return o.value ? text(o.name) + QLatin1Char(' ') + text(o.value) : text(o.name);
}

void printUsage()
{
    QString out = QStringLiteral("Usage: %1 COMMAND [OPTION]... [ARGUMENT]...\n"
                                 "       %1 --help | --version\n"
                                 "Read, join, list and convert Outlook message files (.msg).\n\n"
                                 "Commands:\n")
                      .arg(text(kProgram));
    // Prints the left side after two spaces, padded to 28 columns, so the help text starts at
    // column 30. For example "dump [--no-body] FILE" (21 characters) gets 7 spaces. A left side
    // over 27 characters, like the mbox form of eml, puts its text on the next line, indented 30.
    // An empty right side leaves the left side alone.
    const auto row = [&](const QString& left, const char* right) {
        // A long left side gets the text on a line of its own.
        const QString indent = QStringLiteral("  ") + QString(27, QLatin1Char(' ')) + QLatin1Char(' ');
        out += QStringLiteral("  ") + left;
        if (*right)
            out += left.size() > 27 ? QLatin1Char('\n') + indent + text(right) : QString(28 - left.size(), QLatin1Char(' ')) + text(right);
        out += QLatin1Char('\n');
    };
    // Every form of every command, in table order.
    for (const Command& c : commands())
        for (std::size_t i = 0; i < c.forms.size(); ++i)
            row(text(c.name) + QLatin1Char(' ') + text(c.forms[i]), i == 0 ? c.summary : "");
    row(QStringLiteral("help [COMMAND]"), "print this help, or the help of one command");
    out += QStringLiteral("\nOptions:\n");
    row(QStringLiteral("-h, --help"), "print this help, or after a command its help");
    row(QStringLiteral("--version"), "print the program's name and version and exit");
    row(QStringLiteral("--"), "end of options: later arguments are file names");
    // Options are listed per command and tagged with its name, e.g. "--no-body (dump)".
    for (const Command& c : commands())
        for (const Option& o : c.options)
            row(optionText(o) + QStringLiteral(" (") + text(c.name) + QLatin1Char(')'), o.help);
    out += QStringLiteral("\nExit status: 0 on success, 1 when something failed (reported on standard\n"
                          "error), 2 when the command line is wrong.\n");
    print(stdout, out);
}

void printCommandUsage(const Command& c)
{
    // Capitalised to start a sentence; every summary in the table is non-empty, so summary[0]
    // exists.
    QString summary = text(c.summary);
    summary[0] = summary[0].toUpper();
    QString out;
    // The first form follows "Usage:"; later ones are indented six spaces to line up under it.
    for (std::size_t i = 0; i < c.forms.size(); ++i)
        out += QStringLiteral("%1 %2 %3 %4\n")
                   .arg(i == 0 ? QStringLiteral("Usage:") : QStringLiteral("      "), text(kProgram), text(c.name),
                        text(c.forms[i]));
    out += summary + QStringLiteral(".\n");
    if (!c.options.empty()) {
        // The option column is at least 14 wide, else one more than the longest option text: for
        // eml, "-o OUTPUT_FOLDER" (16 characters) gives 17.
        qsizetype width = 14;
        for (const Option& o : c.options)
            width = std::max(width, optionText(o).size() + 1);
        out += QStringLiteral("\nOptions:\n");
        for (const Option& o : c.options)
            out += QStringLiteral("  ") + optionText(o).leftJustified(width) + QLatin1Char(' ') + text(o.help) + QLatin1Char('\n');
    }
    print(stdout, out);
}

// Exact, case-sensitive match on the table's names.
const Command* findCommand(const QString& name)
{
    for (const Command& c : commands())
        if (name == text(c.name))
            return &c;
    return nullptr;
}

// Returns 2, the wrong-command-line status named in the usage text.
int unknownCommand(const QString& name)
{
    plicato::cli::printError(QStringLiteral("unknown command '%1'").arg(name));
    print(stderr, QStringLiteral("Try '%1 --help' for the list of commands.\n").arg(text(kProgram)));
    return 2;
}

}  // namespace

namespace plicato::cli {

// Reports a mistake in the arguments of a command and returns 2 for main to return; the hint
// offers that command's own help.
int usageError(const QString& command, const QString& message)
{
    printError(command + QStringLiteral(": ") + message);
    print(stderr, QStringLiteral("Try '%1 %2 --help' for more information.\n").arg(text(kProgram), command));
    return 2;
}

// Every error line goes through printLine, so file names in the message reach stderr as the file
// system's bytes.
void printError(const QString& message)
{
    printLine(stderr, text(kProgram) + QStringLiteral(": ") + message);
}

// The folder as shown in messages, with a trailing separator added when it is missing.
QString folderName(const QString& folderText)
{
    return folderText.endsWith(kSeparator) ? folderText : folderText + kSeparator;
}

// folderText is what the user typed, used in the message; folder is the path tested. Anything that
// exists but is not a folder, or a symbolic link even if dangling, is "not a folder"; otherwise it
// is "no such folder".
bool requireFolder(const QString& folderText, const QString& folder)
{
    if (IsFolder(folder))
        return true;
    const bool named = FileExists(folder) || QFileInfo(folder).isSymLink();
    printError(folderName(folderText) + (named ? QStringLiteral(": not a folder") : QStringLiteral(": no such folder")));
    return false;
}

// displayText first maps handed-out descriptor paths back to the user's names. A leading "file: "
// already in the text is then dropped so it is not doubled. For example what() "a.msg: truncated"
// for file "a.msg" prints "plicato-msg: a.msg: truncated". Returns 1, the failure status.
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
    // The application object exists before any Qt text or file work; its name and version are set
    // for Qt's use.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(text(kProgram));
    QCoreApplication::setApplicationVersion(text(PLICATO_VERSION));

    // The arguments as the system gave them (QCoreApplication::arguments() would change
    // names that are not valid UTF-8).
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << plicato::cli::argumentText(QByteArray(argv[i]));

    // No arguments at all is a command-line error, status 2.
    if (args.isEmpty()) {
        print(stderr, QStringLiteral("%1: no command given\nTry '%1 --help' for the list of commands.\n").arg(text(kProgram)));
        return 2;
    }
    // The first word picks the command; args then holds only the words after it.
    const QString first = args.takeFirst();
    if (first == QLatin1String("--help") || first == QLatin1String("-h") || first == QLatin1String("help")) {
        // Only "help COMMAND" shows one command's help; "--help X" ignores X and prints the
        // general usage.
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
    // A lone "-" is not an option; it falls through to the command lookup and is reported as an
    // unknown command.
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
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // After "--", every word is an operand; before it, so is any word not starting with '-'
        // and the lone "-". Options and operands may be mixed in any order.
        if (optionsEnded || !a.startsWith(QLatin1Char('-')) || a.size() == 1) {
            line.operands << a;
        } else if (a == QLatin1String("--")) {
            optionsEnded = true;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            printCommandUsage(*command);
            return 0;
        } else {
            // "--name=VALUE" gives a long option its argument in the same word.
            const qsizetype equals = a.startsWith(QLatin1String("--")) ? a.indexOf(QLatin1Char('=')) : -1;
            // "--mbox=out.mbox" gives name "--mbox" and value "out.mbox". A short option never
            // splits at '=', so "-o=x" is looked up whole and rejected.
            const QString name = equals < 0 ? a : a.left(equals);
            const Option* option = nullptr;
            for (const Option& o : command->options)
                if (name == text(o.name))
                    option = &o;
            // A flag given a value, such as "--append=yes", is reported as unknown, quoting the
            // whole word.
            if (!option || (equals >= 0 && !option->value))
                return plicato::cli::usageError(first, QStringLiteral("unknown option '%1'").arg(a));
            // A flag may be repeated; an option with an argument says one thing once.
            if (option->value && line.has(name))
                return plicato::cli::usageError(first, QStringLiteral("option '%1' given twice").arg(name));
            // A flag is recorded again each time it occurs.
            line.options << name;
            if (option->value) {
                // The value is the next word, whatever it looks like: "-o -r" gives -o the value
                // "-r". When no word is left, it is a command-line error.
                if (equals < 0 && i + 1 == args.size())
                    return plicato::cli::usageError(
                        first, QStringLiteral("option '%1' needs %2").arg(name, text(option->value)));
                line.values.insert(name, equals < 0 ? args[++i] : a.mid(equals + 1));
            }
        }
    }
    // The handler's result is the program's exit status.
    return command->run(line);
}
