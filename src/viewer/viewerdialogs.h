#pragma once

// Every question the viewer asks and everything it hands to the desktop goes through
// this interface, so that the window shows real dialogs while tests script the answers.

#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;

namespace plicato::viewer {

class ViewerDialogs {
public:
    virtual ~ViewerDialogs() = default;
    // Message files to open; empty on cancel.
    virtual QStringList openMessageFiles(QWidget* parent) = 0;
    // A file to write, starting at proposedPath; filter like "Internet message (*.eml)". Empty on cancel.
    virtual QString saveFile(QWidget* parent, const QString& title, const QString& proposedPath, const QString& filter) = 0;
    // A folder to write into, starting at start; empty on cancel.
    virtual QString chooseFolder(QWidget* parent, const QString& title, const QString& start) = 0;
    // A message box with an OK button.
    virtual void tell(QWidget* parent, const QString& title, const QString& text) = 0;
    // Hands a web or mail link, or a private copy of an attachment, to the desktop.
    virtual bool openWithDesktop(const QUrl& url) = 0;
};

// The real dialogs and the desktop.
class QtViewerDialogs : public ViewerDialogs {
public:
    QStringList openMessageFiles(QWidget* parent) override;
    QString saveFile(QWidget* parent, const QString& title, const QString& proposedPath, const QString& filter) override;
    QString chooseFolder(QWidget* parent, const QString& title, const QString& start) override;
    void tell(QWidget* parent, const QString& title, const QString& text) override;
    bool openWithDesktop(const QUrl& url) override;
};

}  // namespace plicato::viewer
