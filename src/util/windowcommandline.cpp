/*
 * Handles the command line in two phases for programs with a window. answerHelpOrVersion scans the
 * raw argv and, only when a help or version flag appears, builds a temporary QCoreApplication so
 * that QCommandLineParser can answer before any GUI application exists. readCommandLine then
 * applies the same describe setup to the caller's own application, so it has to come after
 * answerHelpOrVersion has returned.
 */
#include "windowcommandline.h"

#include <cstdlib>
#include <cstring>

namespace plicato::util {

namespace {

void describe(QCommandLineParser& parser, const WindowProgram& program)
{
    QCoreApplication::setApplicationName(program.name);
    QCoreApplication::setApplicationVersion(program.version);
    parser.setApplicationDescription(program.description);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(program.arguments, program.argumentsHelp, program.argumentsSyntax);
}

bool asksForHelpOrVersion(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // Anything after "--" is positional, so a file named "--help" placed there is not taken as
        // an option.
        if (std::strcmp(a, "--") == 0)
            return false;
        for (const char* option : {"-h", "--help", "-?", "--help-all", "-v", "--version"})
            if (std::strcmp(a, option) == 0)
                return true;
    }
    return false;
}

}  // namespace

void answerHelpOrVersion(int argc, char** argv, const WindowProgram& program)
{
    if (!asksForHelpOrVersion(argc, argv))
        return;
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    describe(parser, program);
    // Any of the listed flags reaches the parser's help or version handling, which exits; the exit
    // below is reached only if process returns.
    parser.process(app);  // prints the help or the version and ends the program
    std::exit(0);
}

QStringList readCommandLine(QCoreApplication& app, const WindowProgram& program)
{
    QCommandLineParser parser;
    describe(parser, program);
    parser.process(app);  // a wrong command line ends here, with a message
    QStringList arguments = parser.positionalArguments();
    // Empty arguments, such as a "" typed on the command line, are dropped so that they never
    // reach file opening.
    arguments.removeAll(QString());
    return arguments;
}

}  // namespace plicato::util
