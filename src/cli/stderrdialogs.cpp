/*
 * Prints the message boxes of the shared code on stderr for the command-line companion.
 * terminalLines normalises line breaks. messageBox shrinks the error-report box to its description
 * and answers it with AnswerOk itself. Every other box is printed and then answered by
 * SilentDialogs.
 */
#include "stderrdialogs.h"
#include "commands.h"
#include "filenames.h"

#include "core/errorreport.h"

#include <cstdio>

namespace plicato::cli {

QByteArray terminalLines(const QString& text)
{
    QString out = text;
    // CRLF must be replaced before bare CR; in the other order each CRLF would give two line
    // feeds.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out.toLocal8Bit();
}

int StderrDialogs::messageBox(const QString& text, int style, const QString& title)
{
    if (title == kApplicationErrorTitle) {
        // The description stands before the location line.
        printError(displayText(text.section(QStringLiteral("\r\n"), 0, 0)));
        return AnswerOk;
    }
    // An empty title prints the text with no "Title: " prefix.
    const QByteArray head = title.isEmpty() ? QByteArray() : terminalLines(title) + ": ";
    std::fprintf(stderr, "%s%s\n", head.constData(), terminalLines(text).constData());
    return SilentDialogs::messageBox(text, style, title);
}

}  // namespace plicato::cli
