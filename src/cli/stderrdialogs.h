#pragma once

#include "util/dialogs.h"

#include <QByteArray>
#include <QString>

namespace plicato::cli {

// A text with its "\r\n" and bare "\r" turned into line feeds, for a terminal.
QByteArray terminalLines(const QString& text);

// The message boxes of the command-line companion: printed on stderr ("Title: text");
// nothing is asked (a Yes/No question is answered No, prompts and pickers cancel).
class StderrDialogs : public Dialogs {
public:
    int messageBox(const QString& text, int style, const QString& title) override;
    QString inputBox(const QString&, const QString&, const QString&) override { return QString(); }
    QStringList openFiles(const QString&, const QStringList&) override { return {}; }
    QString browseForFolder(const QString&, const QString&) override { return QString(); }
    bool openFolder(const QString&) override { return false; }
};

}  // namespace plicato::cli
