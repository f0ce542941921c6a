#pragma once

#include <QString>
#include <QStringList>

namespace plicato {

// Button-and-icon values of a message box.
enum MessageBoxStyle : int {
    MbOk = 0,             // single OK button, no icon
    MbYesNo = 4,          // Yes and No buttons, no icon
    MbOkExclamation = 48  // single OK button with the warning icon
};

// What the user answered.
enum MessageBoxAnswer : int { AnswerOk = 1, AnswerYes = 6, AnswerNo = 7 };

// Every modal question the program asks goes through this interface, so that the
// window shows real Qt dialogs while tests and the command-line companion script the
// answers. Texts arrive exactly as the program builds them (with "\r\n" and bare "\r");
// only an implementation that displays them turns those into line breaks.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Modal message box. An empty title means the application title.
    virtual int messageBox(const QString& text, int style, const QString& title = QString()) = 0;

    // Modal one-line text prompt preset with defaultAnswer. Returns the text when OK is
    // pressed, an empty text on cancel. An empty title means the application title.
    virtual QString inputBox(const QString& prompt, const QString& title, const QString& defaultAnswer) = 0;

    // Open-file dialog with multi-selection. filters are display texts with their
    // pattern ("MSG Files (*.msg)"); the first is selected. Returns the chosen paths in
    // the dialog's order, or an empty list on cancel.
    virtual QStringList openFiles(const QString& title, const QStringList& filters) = 0;

    // Modal folder chooser that starts at initialFolder (empty: no particular folder).
    // Returns the chosen folder's path, or an empty text on cancel.
    virtual QString browseForFolder(const QString& title, const QString& initialFolder) = 0;

    // Asks the desktop to show a folder in the file manager. Returns false when no
    // program could be started for it.
    virtual bool openFolder(const QString& folder) = 0;
};

// Dialogs for code that runs without a window (the command-line companion, listings
// that never ask): nothing is shown and nothing is asked. A message box answers OK, a
// Yes/No question No; prompts and pickers are cancelled; no folder is shown.
class SilentDialogs : public Dialogs {
public:
    int messageBox(const QString&, int style, const QString&) override
    {
        return style == MbYesNo ? AnswerNo : AnswerOk;
    }
    QString inputBox(const QString&, const QString&, const QString&) override { return QString(); }
    QStringList openFiles(const QString&, const QStringList&) override { return {}; }
    QString browseForFolder(const QString&, const QString&) override { return QString(); }
    bool openFolder(const QString&) override { return false; }
};

}  // namespace plicato
