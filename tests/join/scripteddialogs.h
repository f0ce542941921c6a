/*
 * Implements Dialogs without any UI: each call is appended to a public list, and the answer comes
 * from a public field the test sets beforehand.
 */
#pragma once

#include "util/dialogs.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace plicato::test {

// Dialogs that record every question and answer from a script.
class ScriptedDialogs : public Dialogs {
public:
    struct Box {
        QString text;
        int style;
        QString title;
    };

    int messageBox(const QString& text, int style, const QString& title) override
    {
        boxes.push_back({text, style, title});
        // Runs after the box is recorded, so the callback already sees it in boxes and can act
        // while the box is up.
        if (onMessageBox)
            onMessageBox(boxes.back());
        // Only MbYesNo boxes return yesNoAnswer, which defaults to AnswerYes; every other style
        // returns AnswerOk.
        return style == MbYesNo ? yesNoAnswer : AnswerOk;
    }
    QString inputBox(const QString& prompt, const QString&, const QString&) override
    {
        prompts.append(prompt);
        return inputAnswer;
    }
    // Not recorded: this returns openAnswer as it stands.
    QStringList openFiles(const QString&, const QStringList&) override { return openAnswer; }
    QString browseForFolder(const QString& title, const QString& initialFolder) override
    {
        browseTitles.append(title);
        browseInitialFolders.append(initialFolder);
        return browseAnswer;
    }
    bool openFolder(const QString& folder) override
    {
        openedFolders.append(folder);
        // Reports success for every folder.
        return true;
    }

    QStringList texts() const
    {
        QStringList result;
        for (const Box& b : boxes)
            result.append(b.text);
        return result;
    }

    std::vector<Box> boxes;
    std::function<void(const Box&)> onMessageBox;
    int yesNoAnswer = AnswerYes;
    QString inputAnswer;
    QStringList prompts;
    QStringList openAnswer;
    QString browseAnswer;
    QStringList browseTitles;
    QStringList browseInitialFolders;
    QStringList openedFolders;
};

}  // namespace plicato::test
