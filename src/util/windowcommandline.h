#pragma once

// The command line of a program with a window (plicato, plicato-view): --help and
// --version are answered without a window, and so without a display; every other
// command line is read once the application exists.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QString>
#include <QStringList>

namespace plicato::util {

struct WindowProgram {
    QString name;         // "plicato"
    QString version;      // "1.0.0"
    QString description;  // the first lines of --help
    QString arguments;    // the positional arguments' name ("paths"), help and syntax
    QString argumentsHelp;
    QString argumentsSyntax;
};

// When the command line asks only for the help or the version, prints it and ends the
// program (status 0); otherwise returns.
void answerHelpOrVersion(int argc, char** argv, const WindowProgram& program);

// Names the application and reads its command line; a wrong command line ends the
// program with a message. Returns the positional arguments, empty ones left out.
QStringList readCommandLine(QCoreApplication& app, const WindowProgram& program);

}  // namespace plicato::util
