#pragma once

// Dialogs for window tests: every call is recorded, and the answers come from queues
// that the test fills (a message box answers OK, or No to a Yes/No question, when its
// queue is empty).
#include "util/dialogs.h"

#include <QStringList>

#include <deque>
#include <vector>

namespace plicato::test {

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
        if (!answers.empty()) {
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        }
        return style == MbYesNo ? AnswerNo : AnswerOk;
    }
    QString inputBox(const QString& prompt, const QString&, const QString& defaultAnswer) override
    {
        prompts << prompt;
        return defaultAnswer;
    }
    QStringList openFiles(const QString&, const QStringList&) override { return pickedFiles; }
    QString browseForFolder(const QString& title, const QString& initialFolder) override
    {
        browseCalls.push_back({title, initialFolder});
        if (pickedFolders.empty())
            return QString();
        const QString folder = pickedFolders.front();
        pickedFolders.pop_front();
        return folder;
    }
    bool openFolder(const QString& folder) override
    {
        openedFolders << folder;
        return true;
    }

    std::vector<Box> boxes;
    std::deque<int> answers;
    QStringList prompts;
    QStringList pickedFiles;
    std::deque<QString> pickedFolders;
    std::vector<std::pair<QString, QString>> browseCalls;
    QStringList openedFolders;
};

}  // namespace plicato::test
