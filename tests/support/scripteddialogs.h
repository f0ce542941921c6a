#pragma once

// The dialogs double of every test: each question is recorded, and the answers come
// from what the test sets beforehand.

#include "util/dialogs.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

namespace plicato::test {

class ScriptedDialogs : public Dialogs {
public:
    struct Box {
        QString text;
        int style = 0;
        QString title;
    };
    struct Prompt {
        QString prompt;
        QString title;
        QString defaultAnswer;
    };
    struct Browse {
        QString title;
        QString initialFolder;
    };

    // Answers. Message boxes take boxAnswers in order; with none left a box answers OK,
    // and a Yes/No question No.
    std::deque<int> boxAnswers;
    // Called with every box as it is shown (it may throw, like a box that cannot show).
    std::function<void(const Box&)> onMessageBox;
    // Prompts take inputAnswers in order; with none left a prompt is cancelled (empty).
    std::deque<QString> inputAnswers;
    // Every open-file dialog picks these files.
    QStringList openAnswer;
    // Folder pickers take browseAnswers in order; with none left they pick browseAnswer
    // (empty: cancelled).
    std::deque<QString> browseAnswers;
    QString browseAnswer;
    // Whether a program could be started to show a folder.
    bool openFolderAnswer = true;

    // What was asked, in order.
    std::vector<Box> boxes;
    std::vector<Prompt> prompts;
    QStringList openTitles;
    QStringList openFilters;  // of the last open-file dialog
    std::vector<Browse> browses;
    QStringList openedFolders;

    int messageBox(const QString& text, int style, const QString& title) override
    {
        boxes.push_back({text, style, title});
        if (onMessageBox)
            onMessageBox(boxes.back());
        if (!boxAnswers.empty()) {
            const int answer = boxAnswers.front();
            boxAnswers.pop_front();
            return answer;
        }
        return style == MbYesNo ? AnswerNo : AnswerOk;
    }
    QString inputBox(const QString& prompt, const QString& title, const QString& defaultAnswer) override
    {
        prompts.push_back({prompt, title, defaultAnswer});
        if (!inputAnswers.empty()) {
            const QString answer = inputAnswers.front();
            inputAnswers.pop_front();
            return answer;
        }
        return QString();
    }
    QStringList openFiles(const QString& title, const QStringList& filters) override
    {
        openTitles.append(title);
        openFilters = filters;
        return openAnswer;
    }
    QString browseForFolder(const QString& title, const QString& initialFolder) override
    {
        browses.push_back({title, initialFolder});
        if (!browseAnswers.empty()) {
            const QString answer = browseAnswers.front();
            browseAnswers.pop_front();
            return answer;
        }
        return browseAnswer;
    }
    bool openFolder(const QString& folder) override
    {
        openedFolders.append(folder);
        return openFolderAnswer;
    }

    // The texts of the boxes shown, in order.
    QStringList texts() const
    {
        QStringList result;
        for (const Box& b : boxes)
            result.append(b.text);
        return result;
    }
    QStringList browseTitles() const
    {
        QStringList result;
        for (const Browse& b : browses)
            result.append(b.title);
        return result;
    }
    QStringList browseInitialFolders() const
    {
        QStringList result;
        for (const Browse& b : browses)
            result.append(b.initialFolder);
        return result;
    }
};

}  // namespace plicato::test
