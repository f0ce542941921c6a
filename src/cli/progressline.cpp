/*
 * Draws a one-line progress indicator on stderr, only when stderr was a terminal at construction.
 * show rewrites the line and clear erases it before other output. end, which the destructor also
 * runs, moves past the line. shown_ tracks whether anything is on screen, so clear and end write
 * nothing otherwise.
 */
#include "progressline.h"

#include "filenames.h"

#include <cstdio>

#include <unistd.h>

namespace plicato::cli {

ProgressLine::ProgressLine() : terminal_(::isatty(STDERR_FILENO) == 1) {}

void ProgressLine::show(double percent, const QString& text)
{
    if (!terminal_)
        return;
    // "\r" returns to the line start and "\033[K" erases the rest of the old line; a percent of
    // 42.4 prints as " 42% ".
    std::fprintf(stderr, "\r\033[K%3.0f%% ", percent);
    // Carriage returns and line feeds in the text become spaces, so the text cannot break the
    // single rewritten line.
    const QByteArray line = nativeBytes(displayText(text)).replace('\r', ' ').replace('\n', ' ');
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    std::fflush(stderr);
    shown_ = true;
}

void ProgressLine::clear()
{
    if (shown_)
        std::fputs("\r\033[K", stderr);
    shown_ = false;
}

void ProgressLine::end()
{
    if (shown_)
        std::fputs("\n", stderr);
    shown_ = false;
}

}  // namespace plicato::cli
