#pragma once

#include "util/dialogs.h"

#include <QByteArray>
#include <QString>

namespace plicato::cli {

// A text with its "\r\n" and bare "\r" turned into line feeds, for a terminal.
QByteArray terminalLines(const QString& text);

// The message boxes of the command-line companion, printed on stderr; nothing is asked
// (a Yes/No question is answered No, prompts and pickers cancel). The error report's box
// becomes one line, "plicato-msg: description": the routine, the line number and the
// support address are for the window's users. Other boxes print "Title: text".
class StderrDialogs : public SilentDialogs {
public:
    int messageBox(const QString& text, int style, const QString& title) override;
};

}  // namespace plicato::cli
