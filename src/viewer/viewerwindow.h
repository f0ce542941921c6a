#pragma once

// The viewer's window: the subject as its title, the header rows, notes about the
// message, the body in a text browser that loads nothing by itself, and the list of
// attachments with Open, Save As and Save All. A file that cannot be read shows its
// fault in the window instead.

#include "attachmentfiles.h"
#include "messageview.h"
#include "viewerdialogs.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>

class QFormLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPrinter;
class QPushButton;
class QSplitter;
class QTextBrowser;
class QWidget;

namespace plicato::viewer {

class MessageDocument;
class ViewerWindow;

// What the windows of one viewer process share: the dialogs, the private copies of
// opened attachments, and the opening of more windows.
class ViewerSession {
public:
    explicit ViewerSession(ViewerDialogs& dialogs);
    ViewerDialogs& dialogs() { return dialogs_; }
    TemporaryCopies& copies() { return copies_; }

    ViewerWindow* openFile(const QString& path);
    ViewerWindow* openMessage(std::shared_ptr<const msg::Message> message, const QString& label);
    // Called with every window opened (the test hook and tests use it).
    std::function<void(ViewerWindow*)> windowOpened;

private:
    ViewerWindow* newWindow();
    ViewerDialogs& dialogs_;
    TemporaryCopies copies_;
};

class ViewerWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit ViewerWindow(ViewerSession& session, QWidget* parent = nullptr);
    ~ViewerWindow() override;

    void showFile(const QString& path);
    void showMessage(std::shared_ptr<const msg::Message> message, const QString& label);

    // What the window shows, for tests.
    QString fault() const;
    QString notesText() const;
    QString headerText(const QString& label) const;
    QTextBrowser* body() const { return body_; }
    QListWidget* attachmentList() const { return attachments_; }
    MessageDocument* document() const { return document_; }
    bool showsFirstPartOnly() const;
    const MessageView* view() const { return view_ ? &*view_ : nullptr; }

public slots:
    void openAttachment(int row);
    void saveAttachmentAs(int row);
    void saveAllAttachments();
    void exportAsEml();
    void print();
    void saveAsPdf();
    void showWholeMessage();
    void openFiles();
    void findInMessage();

signals:
    // The window's body or fault was painted for the first time.
    void shown();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void buildFindBar(QWidget* parent);
    void clear();
    void setBody(const QString& html);
    void setAttachmentIcons();
    void addNote(const QString& note);
    void linkClicked(const QUrl& url);
    void copySelection();
    void findNext(bool backwards);
    void printTo(QPrinter& printer);
    QString askForOutput(const QString& title, const QString& suffix, const QString& filter);
    int currentAttachment() const;
    void updateAttachmentButtons();
    void failed(const QString& what, const QString& fault);

    ViewerSession& session_;
    std::optional<MessageView> view_;
    std::vector<AttachmentRow> rows_;  // view_'s attachments, as listed
    QString label_;  // the file, or "file › attachment" for an embedded message
    QString path_;   // the file shown (empty for an embedded message)
    QString fault_;
    QStringList notes_;
    bool firstPartOnly_ = false;
    bool reportedShown_ = false;

    QWidget* page_ = nullptr;
    QLabel* faultLabel_ = nullptr;
    QLabel* subject_ = nullptr;
    QFormLayout* header_ = nullptr;
    QLabel* notesLabel_ = nullptr;
    QTextBrowser* body_ = nullptr;
    MessageDocument* document_ = nullptr;
    QPushButton* wholeMessage_ = nullptr;
    QWidget* findBar_ = nullptr;
    QLineEdit* findText_ = nullptr;
    QWidget* attachmentPanel_ = nullptr;
    QListWidget* attachments_ = nullptr;
    QPushButton* openButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* saveAllButton_ = nullptr;
    QLabel* attachmentNote_ = nullptr;
    QSplitter* splitter_ = nullptr;
    std::vector<QAction*> messageActions_;
};

}  // namespace plicato::viewer
