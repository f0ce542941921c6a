#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <exception>

namespace plicato::cli {

// What the command line gave a command: the options it accepts that were given (before
// "--"), and the other arguments in order. File names are texts made by argumentText()
// (filenames.h): open them through openablePath(), print them with printLine(). An
// option's argument follows it as the next word, or after "=" in the same word
// ("--mbox=FILE").
struct CommandLine {
    QString command;
    QStringList options;
    QStringList operands;
    // The arguments of the options that take one, by option name.
    QMap<QString, QString> values;

    bool has(const QString& option) const { return options.contains(option); }
    QString value(const QString& option) const { return values.value(option); }
};

// Prints "plicato-msg: COMMAND: text" and the hint to the command's help on stderr;
// returns the exit status of wrong usage (2).
int usageError(const QString& command, const QString& text);

// Prints "plicato-msg: text" on stderr.
void printError(const QString& text);

// The folder text with a trailing separator, as a folder is named in messages.
QString folderName(const QString& folderText);

// Whether folder (the path openablePath() gave for folderText) is a folder; when it is
// not, reports "FOLDER/: not a folder" (something else, or a link to nothing, has the
// name) or "FOLDER/: no such folder".
bool requireFolder(const QString& folderText, const QString& folder);

// Reports a file that could not be read as "plicato-msg: FILE: what is wrong" on stderr
// and returns the exit status of a failure (1). The readers name the file at the start
// of their description; it is not repeated.
int reportFileFailure(const QString& file, const std::exception& failure);

// Each command takes its command line and returns the exit status: 0 success, 1 a
// failure (reported on stderr), 2 wrong usage. Each lives in a file of its own
// (cmd_<name>.cpp); main.cpp lists them in its command table.
int runDump(const CommandLine& line);
int runEml(const CommandLine& line);
int runExtract(const CommandLine& line);
int runJoin(const CommandLine& line);
int runList(const CommandLine& line);

}  // namespace plicato::cli
