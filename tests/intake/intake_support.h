#pragma once

// Helpers shared by the intake and list tests: a scripted dialog double and a builder
// of real folder trees in a temporary folder.

#include "intake/fsaccess.h"
#include "util/dialogs.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <functional>
#include <map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plicato::test {

struct ShownBox {
    QString text;
    int style = 0;
    QString title;
};

struct AskedPrompt {
    QString prompt;
    QString title;
    QString defaultAnswer;
};

// Answers every modal question from a script and records what was asked.
class ScriptedDialogs : public Dialogs {
public:
    int messageBox(const QString& text, int style, const QString& title) override
    {
        boxes.push_back({text, style, title});
        return AnswerOk;
    }
    QString inputBox(const QString& prompt, const QString& title, const QString& defaultAnswer) override
    {
        prompts.push_back({prompt, title, defaultAnswer});
        if (inputAnswers.empty())
            return {};
        QString a = inputAnswers.front();
        inputAnswers.pop_front();
        return a;
    }
    QStringList openFiles(const QString& title, const QStringList& filters) override
    {
        openTitles.append(title);
        openFilters = filters;
        return openAnswer;
    }
    QString browseForFolder(const QString& title, const QString& initialFolder) override
    {
        browseTitles.append(title);
        browseInitial.append(initialFolder);
        if (browseAnswers.empty())
            return {};
        QString a = browseAnswers.front();
        browseAnswers.pop_front();
        return a;
    }
    bool openFolder(const QString&) override { return false; }

    std::vector<ShownBox> boxes;
    std::vector<AskedPrompt> prompts;
    std::deque<QString> inputAnswers;
    QStringList openTitles;
    QStringList openFilters;
    QStringList openAnswer;
    QStringList browseTitles;
    QStringList browseInitial;
    std::deque<QString> browseAnswers;
};

// A temporary folder filled from a short description: entries ending in "/" are
// folders, others empty files. Paths are relative to the root and may hold raw bytes.
class TempTree {
public:
    TempTree() { EXPECT_TRUE(dir_.isValid()); }

    QString root() const { return dir_.path(); }
    QByteArray nativeRoot() const { return QFile::encodeName(dir_.path()); }
    QString path(const QString& relative) const { return root() + QLatin1Char('/') + relative; }

    void add(const QStringList& entries)
    {
        for (const QString& e : entries)
            addRaw(e.toUtf8());
    }

    void addRaw(const QByteArray& relative)
    {
        const QByteArray full = nativeRoot() + '/' + relative;
        if (relative.endsWith('/')) {
            makeFolders(full);
        } else {
            makeFolders(full.left(full.lastIndexOf('/')));
            const int fd = ::open(full.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
            ASSERT_GE(fd, 0) << full.constData();
            ::close(fd);
        }
    }

    void link(const QString& relative, const QString& target)
    {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path(relative)).constData()), 0);
    }

private:
    static void makeFolders(const QByteArray& full)
    {
        QByteArray partial;
        for (const QByteArray& part : full.split('/')) {
            partial += part;
            if (!partial.isEmpty())
                ::mkdir(partial.constData(), 0755);
            partial += '/';
        }
    }

    QTemporaryDir dir_;
};

// The real file system with failures put in front of chosen folders.
class FaultyFileSystem : public PosixFileSystem {
public:
    int status(const QByteArray& path, bool followLinks, FsStatus& out) override
    {
        return PosixFileSystem::status(path, followLinks, out);
    }
    int readFolder(const QByteArray& path, std::vector<FolderEntry>& entries) override
    {
        auto it = listingFailures.find(QFile::decodeName(path));
        if (it != listingFailures.end())
            return it->second;
        return PosixFileSystem::readFolder(path, entries);
    }

    std::map<QString, int> listingFailures;  // folder path as the walk gives it -> errno
};

// The real file system seen from a folder as if that folder were "/".
class RootedFileSystem : public PosixFileSystem {
public:
    explicit RootedFileSystem(QByteArray base) : base_(std::move(base)) {}
    int status(const QByteArray& path, bool followLinks, FsStatus& out) override
    {
        return PosixFileSystem::status(base_ + path, followLinks, out);
    }
    int readFolder(const QByteArray& path, std::vector<FolderEntry>& entries) override
    {
        seen.append(QFile::decodeName(path));
        return PosixFileSystem::readFolder(base_ + path, entries);
    }
    QStringList seen;

private:
    QByteArray base_;
};

inline bool runningAsRoot()
{
    return ::geteuid() == 0;
}

}  // namespace plicato::test
