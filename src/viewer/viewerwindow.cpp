/*
 * Builds and runs the viewer window. ViewerSession creates windows that delete themselves on close
 * and gives each one its dialogs and attachment copies; ViewerWindow turns a MessageView into
 * widgets. showFile loads a file and hands it to showMessage, which always starts from clear() and
 * then fills the header rows, notes, body document and attachment list and enables the message
 * actions; failed() shows only a fault text instead. Attachments open through private copies and
 * embedded messages open in new windows. Printing and PDF export build a separate document holding
 * the header and the whole body.
 */
#include "viewerwindow.h"

#include "messagedocument.h"

#include "mail/eml/internetmessage.h"
#include "util/safename.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenuBar>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryFile>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

namespace plicato::viewer {

namespace {

// Focused header labels, the browser, the list and the find field get a blue border, so keyboard
// users can see where focus is on labels that otherwise look plain.
const char* const kFocusStyle =
    "QLabel:focus { border: 1px solid #1d4ed8; border-radius: 2px; }"
    "QTextBrowser:focus, QListWidget:focus, QLineEdit:focus { border: 2px solid #1d4ed8; }";

// The attachment list: dragging an attachment out hands the file manager a private
// copy of it, made when the drag starts.
class AttachmentList : public QListWidget {
public:
    // Set by the window. Returns the path of a private copy of the attachment at a row, or an
    // empty string when no copy can be made.
    std::function<QString(int)> copyForDrag;

protected:
    QStringList mimeTypes() const override { return {QStringLiteral("text/uri-list")}; }
    // Called when a drag starts: each dragged row is copied to a file first and rows without a
    // copy are left out. If no URLs remain, returning null refuses the drag.
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override
    {
        QList<QUrl> urls;
        for (QListWidgetItem* item : items)
            if (copyForDrag) {
                const QString path = copyForDrag(row(item));
                if (!path.isEmpty())
                    urls << QUrl::fromLocalFile(path);
            }
        if (urls.isEmpty())
            return nullptr;
        auto* data = new QMimeData;
        data->setUrls(urls);
        return data;
    }
};

QString sizeText(qint64 size)
{
    // One decimal in traditional units, in the current locale: 1536 bytes reads as "1.5 KB".
    return QLocale().formattedDataSize(size, 1, QLocale::DataSizeTraditionalFormat);
}

// Shared by every window in the process: the folder that the last Save As or Save All went to.
QString lastFolder;

// Returns the last folder used, else the Downloads folder, else the home folder when the platform
// reports no Downloads location.
QString startFolder()
{
    if (!lastFolder.isEmpty())
        return lastFolder;
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return downloads.isEmpty() ? QDir::homePath() : downloads;
}

}  // namespace

ViewerSession::ViewerSession(ViewerDialogs& dialogs)
    : dialogs_(dialogs)
{
}

ViewerWindow* ViewerSession::newWindow()
{
    auto* window = new ViewerWindow(*this);
    // A closed window frees itself. windowOpened, when set, sees every new window before it is
    // shown.
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (windowOpened)
        windowOpened(window);
    return window;
}

ViewerWindow* ViewerSession::openFile(const QString& path)
{
    // Each file gets a window of its own, even when the same file is already open in another one.
    ViewerWindow* window = newWindow();
    window->show();
    window->showFile(path);
    return window;
}

ViewerWindow* ViewerSession::openMessage(std::shared_ptr<const msg::Message> message, const QString& label)
{
    ViewerWindow* window = newWindow();
    window->show();
    // label is kept as the window's label_, and nested embedded messages build their "parent >
    // child" labels from it.
    window->showMessage(std::move(message), label);
    return window;
}

ViewerWindow::ViewerWindow(ViewerSession& session, QWidget* parent)
    : QMainWindow(parent)
    , session_(session)
{
    setAcceptDrops(true);
    setStyleSheet(QString::fromLatin1(kFocusStyle));
    resize(900, 700);

    auto* central = new QWidget;
    auto* outer = new QVBoxLayout(central);
    // Shown in place of page_ when a file cannot be read. It can take focus and be selected, so
    // the fault can be read and copied from the keyboard; the event filter watches it for the
    // first paint.
    faultLabel_ = new QLabel;
    faultLabel_->setWordWrap(true);
    faultLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    faultLabel_->setFocusPolicy(Qt::StrongFocus);
    faultLabel_->setAlignment(Qt::AlignCenter);
    faultLabel_->hide();
    faultLabel_->installEventFilter(this);
    outer->addWidget(faultLabel_);

    // page_ holds everything about a message: failed() hides it and clear() shows it again.
    page_ = new QWidget;
    auto* page = new QVBoxLayout(page_);
    page->setContentsMargins(0, 0, 0, 0);
    subject_ = new QLabel;
    subject_->setWordWrap(true);
    // Plain text, so a subject that contains tags is never rendered as HTML.
    subject_->setTextFormat(Qt::PlainText);
    subject_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    subject_->setFocusPolicy(Qt::StrongFocus);
    QFont big = subject_->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    subject_->setFont(big);
    page->addWidget(subject_);
    header_ = new QFormLayout;
    header_->setLabelAlignment(Qt::AlignRight | Qt::AlignTop);
    header_->setVerticalSpacing(2);
    page->addLayout(header_);
    notesLabel_ = new QLabel;
    notesLabel_->setWordWrap(true);
    notesLabel_->setTextFormat(Qt::PlainText);
    notesLabel_->setStyleSheet(QStringLiteral("QLabel { background: #fef3c7; color: #451a03; padding: 4px; }"));
    notesLabel_->hide();
    page->addWidget(notesLabel_);

    splitter_ = new QSplitter(Qt::Vertical);
    auto* bodyPane = new QWidget;
    auto* bodyLayout = new QVBoxLayout(bodyPane);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    body_ = new QTextBrowser;
    // The browser never follows links itself: anchorClicked goes to linkClicked, which passes only
    // permitted links to the desktop.
    body_->setOpenLinks(false);
    body_->setOpenExternalLinks(false);
    // Drops are refused here so that files dropped on the body reach the window's own drop
    // handling.
    body_->setAcceptDrops(false);
    body_->setTextInteractionFlags(Qt::TextBrowserInteraction | Qt::TextSelectableByKeyboard);
    // The viewport's first paint is what reports the window as shown.
    body_->viewport()->installEventFilter(this);
    connect(body_, &QTextBrowser::anchorClicked, this, &ViewerWindow::linkClicked);
    // Hovering a link puts its target in the status bar and tooltip, marked when linkClicked would
    // refuse it. An empty URL means the pointer left the link, and both are cleared.
    connect(body_, qOverload<const QUrl&>(&QTextBrowser::highlighted), this, [this](const QUrl& url) {
        if (url.isEmpty()) {
            statusBar()->clearMessage();
            body_->setToolTip(QString());
        } else {
            const QString target = url.toString();
            statusBar()->showMessage(mayFollowLink(url) ? target : target + QStringLiteral("  (not opened from a message)"));
            body_->setToolTip(target);
        }
    });
    bodyLayout->addWidget(body_);
    // Visible only while the body is cut at the first-part limit.
    wholeMessage_ = new QPushButton(QStringLiteral("Show the &whole message"));
    wholeMessage_->hide();
    connect(wholeMessage_, &QPushButton::clicked, this, &ViewerWindow::showWholeMessage);
    bodyLayout->addWidget(wholeMessage_, 0, Qt::AlignLeft);
    buildFindBar(bodyPane);
    bodyLayout->addWidget(findBar_);
    splitter_->addWidget(bodyPane);

    attachmentPanel_ = new QWidget;
    auto* panel = new QVBoxLayout(attachmentPanel_);
    panel->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QStringLiteral("&Attachments:"));
    panel->addWidget(title);
    auto* list = new AttachmentList;
    // Drag copies come from the session's copy store. A failure shows on the status bar and leaves
    // that row out of the drag.
    list->copyForDrag = [this](int row) -> QString {
        if (!view_)
            return QString();
        try {
            return session_.copies().copyOf(view_->message(), row);
        } catch (const std::exception& e) {
            statusBar()->showMessage(QString::fromUtf8(e.what()));
            return QString();
        }
    };
    attachments_ = list;
    title->setBuddy(attachments_);
    attachments_->setDragEnabled(true);
    // Attachments can be dragged out, but nothing can be dropped onto the list.
    attachments_->setDragDropMode(QAbstractItemView::DragOnly);
    attachments_->setSelectionMode(QAbstractItemView::SingleSelection);
    attachments_->setIconSize(QSize(24, 24));
    // Activating a row opens it the same way the Open button does.
    connect(attachments_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        openAttachment(attachments_->row(item));
    });
    // Each change of row re-checks which buttons apply; for example, Open is disabled on a program
    // or script.
    connect(attachments_, &QListWidget::currentRowChanged, this, &ViewerWindow::updateAttachmentButtons);
    panel->addWidget(attachments_);
    attachmentNote_ = new QLabel;
    attachmentNote_->setWordWrap(true);
    attachmentNote_->setTextFormat(Qt::PlainText);
    panel->addWidget(attachmentNote_);
    auto* buttons = new QHBoxLayout;
    openButton_ = new QPushButton(QStringLiteral("&Open"));
    saveButton_ = new QPushButton(QStringLiteral("&Save As..."));
    saveAllButton_ = new QPushButton(QStringLiteral("Save A&ll..."));
    connect(openButton_, &QPushButton::clicked, this, [this] { openAttachment(currentAttachment()); });
    connect(saveButton_, &QPushButton::clicked, this, [this] { saveAttachmentAs(currentAttachment()); });
    connect(saveAllButton_, &QPushButton::clicked, this, &ViewerWindow::saveAllAttachments);
    for (QPushButton* b : {openButton_, saveButton_, saveAllButton_}) {
        // Lets Enter press whichever of these buttons has focus.
        b->setAutoDefault(true);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    panel->addLayout(buttons);
    splitter_->addWidget(attachmentPanel_);
    // The body gets four parts of the height to every one part for the attachment panel.
    splitter_->setStretchFactor(0, 4);
    splitter_->setStretchFactor(1, 1);
    page->addWidget(splitter_, 1);
    outer->addWidget(page_, 1);
    setCentralWidget(central);
    buildMenus();
    // The window starts empty, with every message action disabled until a message is shown.
    clear();
}

ViewerWindow::~ViewerWindow() = default;

void ViewerWindow::buildFindBar(QWidget* parent)
{
    findBar_ = new QWidget(parent);
    auto* row = new QHBoxLayout(findBar_);
    row->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("F&ind:"));
    findText_ = new QLineEdit;
    label->setBuddy(findText_);
    auto* next = new QPushButton(QStringLiteral("&Next"));
    auto* previous = new QPushButton(QStringLiteral("&Previous"));
    auto* close = new QPushButton(QStringLiteral("Close"));
    connect(findText_, &QLineEdit::returnPressed, this, [this] {
        // Enter searches forward and Shift+Enter searches backwards.
        findNext(QApplication::keyboardModifiers() & Qt::ShiftModifier);
    });
    connect(next, &QPushButton::clicked, this, [this] { findNext(false); });
    connect(previous, &QPushButton::clicked, this, [this] { findNext(true); });
    connect(close, &QPushButton::clicked, this, [this] {
        findBar_->hide();
        body_->setFocus();
    });
    findText_->installEventFilter(this);
    row->addWidget(label);
    row->addWidget(findText_, 1);
    row->addWidget(next);
    row->addWidget(previous);
    row->addWidget(close);
    findBar_->hide();
}

void ViewerWindow::buildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&Open..."), QKeySequence::Open, this, &ViewerWindow::openFiles);
    // Actions pushed into messageActions_ need a message: clear() disables them and showMessage
    // enables them, so they stay off in an empty or failed window.
    messageActions_.push_back(file->addAction(QStringLiteral("&Export as .eml..."), this, &ViewerWindow::exportAsEml));
    file->addSeparator();
    messageActions_.push_back(file->addAction(QStringLiteral("&Print..."), QKeySequence::Print, this, &ViewerWindow::print));
    messageActions_.push_back(file->addAction(QStringLiteral("Save as P&DF..."), this, &ViewerWindow::saveAsPdf));
    file->addSeparator();
    file->addAction(QStringLiteral("&Close"), QKeySequence::Close, this, &QWidget::close);
    // Closes every window of the application, not only this one.
    file->addAction(QStringLiteral("&Quit"), QKeySequence::Quit, qApp, &QApplication::closeAllWindows);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    QAction* copy = edit->addAction(QStringLiteral("&Copy"), QKeySequence::Copy, this, &ViewerWindow::copySelection);
    // Window-wide, so Ctrl+C reaches copySelection from the header labels as well as from the
    // body.
    copy->setShortcutContext(Qt::WindowShortcut);
    edit->addAction(QStringLiteral("Select &All"), QKeySequence::SelectAll, this, [this] {
        body_->setFocus();
        body_->selectAll();
    });
    edit->addSeparator();
    messageActions_.push_back(edit->addAction(QStringLiteral("&Find..."), QKeySequence::Find, this, &ViewerWindow::findInMessage));
    messageActions_.push_back(edit->addAction(QStringLiteral("Find &Next"), QKeySequence::FindNext, this, [this] { findNext(false); }));
    messageActions_.push_back(
        edit->addAction(QStringLiteral("Find Pre&vious"), QKeySequence::FindPrevious, this, [this] { findNext(true); }));
}

// Resets the window to its empty state; both showMessage and failed call it first.
void ViewerWindow::clear()
{
    view_.reset();
    rows_.clear();
    fault_.clear();
    notes_.clear();
    firstPartOnly_ = false;
    // removeRow also deletes the row's label and value widgets.
    while (header_->rowCount() > 0)
        header_->removeRow(0);
    notesLabel_->hide();
    wholeMessage_->hide();
    attachments_->clear();
    attachmentPanel_->hide();
    faultLabel_->hide();
    page_->show();
    if (document_) {
        // The document is detached from the browser before it is deleted, so the browser never
        // points at a deleted document.
        body_->setDocument(nullptr);
        delete document_;
        document_ = nullptr;
    }
    for (QAction* a : messageActions_)
        a->setEnabled(false);
}

void ViewerWindow::failed(const QString& what, const QString& fault)
{
    clear();
    fault_ = fault;
    page_->hide();
    faultLabel_->setText(QStringLiteral("%1\n\n%2").arg(what, fault));
    faultLabel_->show();
    faultLabel_->setFocus();
    // The title uses the file name from label_, which showFile has already set.
    setWindowTitle(QStringLiteral("%1 - Plicato Viewer").arg(QFileInfo(label_).fileName()));
}

void ViewerWindow::showFile(const QString& path)
{
    // path_ is the absolute file that export names are proposed from, while label_ keeps the path
    // as given for titles.
    path_ = QFileInfo(path).absoluteFilePath();
    label_ = path;
    LoadedMessage loaded = loadMessage(path);
    if (!loaded.message) {
        failed(QStringLiteral("This message cannot be shown."), loaded.fault);
        return;
    }
    showMessage(std::move(loaded.message), path);
    // showMessage clears path_ because it also serves embedded messages that have no file, so the
    // path is set again here.
    path_ = QFileInfo(path).absoluteFilePath();
    // Faults in the file's structure that did not stop the reading are for the curious:
    // the status bar, not the notes above the body.
    if (!loaded.warnings.isEmpty())
        statusBar()->showMessage(QStringLiteral("Read with %1 structure warning(s): %2")
                                     .arg(loaded.warnings.size())
                                     .arg(loaded.warnings.join(QStringLiteral("; "))));
}

void ViewerWindow::showMessage(std::shared_ptr<const msg::Message> message, const QString& label)
{
    clear();
    path_.clear();
    label_ = label;
    // view_ is rebuilt from the shared message, and its title, rows, notes, body and attachments
    // feed the rest of this method.
    view_.emplace(std::move(message));
    setWindowTitle(QStringLiteral("%1 - Plicato Viewer").arg(view_->title()));
    subject_->setText(view_->title());

    // Tab goes from the subject through the header values to the body, then to the
    // attachments and their buttons.
    QList<QWidget*> order{subject_};
    for (const HeaderRow& row : view_->headerRows()) {
        auto* value = new QLabel(row.value);
        value->setTextFormat(Qt::PlainText);
        value->setWordWrap(true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        value->setFocusPolicy(Qt::StrongFocus);
        order << value;
        // The row label is stored as the value widget's object name, which is how headerText finds
        // it again.
        value->setObjectName(row.label);
        value->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // The label text is escaped before it goes into bold markup; the value label itself is
        // plain text.
        auto* name = new QLabel(QStringLiteral("<b>%1:</b>").arg(row.label.toHtmlEscaped()));
        header_->addRow(name, value);
    }
    // Every widget in the list gets a tab stop after the one before it, starting from the subject.
    order << body_ << wholeMessage_ << findText_ << attachments_ << openButton_ << saveButton_ << saveAllButton_;
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
    for (const QString& note : view_->notes())
        addNote(note);

    // A fresh document for each message, parented to the window; clear() deletes the previous one.
    document_ = new MessageDocument(view_->shared(), this);
    connect(document_, &MessageDocument::remoteContentRefused, this,
            [this] { addNote(QStringLiteral("Remote content not shown.")); }, Qt::QueuedConnection);
    // With the default limit of 100,000 characters, a 250,000-character body comes back truncated:
    // the button shows and a note says so.
    const BodyDocument doc = view_->bodyDocument();
    firstPartOnly_ = doc.truncated;
    wholeMessage_->setVisible(doc.truncated);
    if (doc.truncated)
        addNote(QStringLiteral("The message is long: its first part is shown."));
    // Filled before the browser shows it, so that it is laid out once, at the browser's width.
    setBody(doc.html);
    body_->setDocument(document_);

    // One entry per attachment, in the same order as message().attachments; later code indexes it
    // by list row.
    rows_ = view_->attachments();
    const std::vector<AttachmentRow>& rows = rows_;
    for (const AttachmentRow& row : rows) {
        QString text = row.name;
        // Label suffixes: a link or OLE object says it has no data, a file shows its type and
        // size, and an embedded message says "(message)".
        if (!row.embedded && !row.hasData)
            text += QStringLiteral("  (not in the message: a link or an embedded object)");
        else if (!row.embedded)
            text += QStringLiteral("  (%1, %2)").arg(row.mimeType, sizeText(row.size));
        else
            text += QStringLiteral("  (message)");
        if (row.inlined)
            text += QStringLiteral(", shown in the message");
        auto* item = new QListWidgetItem(text, attachments_);
        // The MIME type is stored on the item so setAttachmentIcons can look up its icon later.
        item->setData(Qt::UserRole, row.mimeType);
        item->setToolTip(row.runnable ? QStringLiteral("A program or script: it can be saved, not opened.") : row.name);
    }
    // Looking up the icon theme takes longer than showing the message: the type icons
    // come once the window is up.
    QMetaObject::invokeMethod(this, &ViewerWindow::setAttachmentIcons, Qt::QueuedConnection);
    attachmentPanel_->setVisible(!rows.empty());
    if (!rows.empty())
        attachments_->setCurrentRow(0);
    updateAttachmentButtons();
    for (QAction* a : messageActions_)
        a->setEnabled(true);
    body_->setFocus();
}

// Uses the theme icon for the MIME type, else the type's generic icon, else the platform's plain
// file icon.
void ViewerWindow::setAttachmentIcons()
{
    QMimeDatabase mimes;
    QFileIconProvider icons;
    for (int i = 0; i < attachments_->count(); ++i) {
        QListWidgetItem* item = attachments_->item(i);
        const QMimeType type = mimes.mimeTypeForName(item->data(Qt::UserRole).toString());
        const QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
        item->setIcon(icon.isNull() ? icons.icon(QFileIconProvider::File) : icon);
    }
}

void ViewerWindow::setBody(const QString& html)
{
    // Replacing the HTML lays the whole document out again. Used for both the first part and the
    // whole message.
    document_->setHtml(html);
}

void ViewerWindow::addNote(const QString& note)
{
    // Each note appears once, and notes are shown one per line.
    if (notes_.contains(note))
        return;
    notes_ << note;
    notesLabel_->setText(notes_.join(QLatin1Char('\n')));
    notesLabel_->show();
}

QString ViewerWindow::fault() const
{
    return fault_;
}

QString ViewerWindow::notesText() const
{
    return notes_.join(QLatin1Char('\n'));
}

// Returns the value of the header row with that label, for example headerText("From"), or an empty
// string when there is no such row.
QString ViewerWindow::headerText(const QString& label) const
{
    for (int i = 0; i < header_->rowCount(); ++i) {
        auto* value = qobject_cast<QLabel*>(header_->itemAt(i, QFormLayout::FieldRole)->widget());
        if (value && value->objectName() == label)
            return value->text();
    }
    return QString();
}

bool ViewerWindow::showsFirstPartOnly() const
{
    return firstPartOnly_;
}

void ViewerWindow::showWholeMessage()
{
    // Does nothing unless the body was cut.
    if (!view_ || !firstPartOnly_)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The body is rebuilt with no practical limit (the largest qsizetype) while a wait cursor
    // shows.
    setBody(view_->bodyDocument(std::numeric_limits<qsizetype>::max()).html);
    QApplication::restoreOverrideCursor();
    firstPartOnly_ = false;
    wholeMessage_->hide();
    // Only the truncation note is removed, so this text must match the one added in showMessage
    // exactly; the note strip hides if no other note remains.
    notes_.removeAll(QStringLiteral("The message is long: its first part is shown."));
    notesLabel_->setText(notes_.join(QLatin1Char('\n')));
    notesLabel_->setVisible(!notes_.isEmpty());
    body_->setFocus();
}

void ViewerWindow::linkClicked(const QUrl& url)
{
    // Refused links are only named on the status bar and nothing is handed to the desktop.
    if (mayFollowLink(url))
        session_.dialogs().openWithDesktop(url);
    else
        statusBar()->showMessage(QStringLiteral("Not opened: %1 (only web and mail links are opened)").arg(url.toString()));
}

void ViewerWindow::copySelection()
{
    // A header label with selected text is copied from first, because the body keeps its own
    // selection. Otherwise the body's selection is copied.
    if (auto* label = qobject_cast<QLabel*>(QApplication::focusWidget()); label && label->hasSelectedText()) {
        QApplication::clipboard()->setText(label->selectedText());
        return;
    }
    body_->copy();
}

void ViewerWindow::findInMessage()
{
    findBar_->show();
    findText_->setFocus();
    findText_->selectAll();
}

// Searches from the cursor. When nothing more is found, it moves to the start (or to the end when
// going backwards) and tries once more, so a miss is reported only when the text is nowhere in the
// body. An empty search text opens the find bar instead.
void ViewerWindow::findNext(bool backwards)
{
    const QString text = findText_->text();
    if (text.isEmpty()) {
        findInMessage();
        return;
    }
    const QTextDocument::FindFlags flags = backwards ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    if (!body_->find(text, flags)) {
        QTextCursor start(body_->document());
        if (backwards)
            start.movePosition(QTextCursor::End);
        body_->setTextCursor(start);
        if (!body_->find(text, flags))
            statusBar()->showMessage(QStringLiteral("\"%1\" is not in the message.").arg(text));
    }
}

int ViewerWindow::currentAttachment() const
{
    return attachments_->currentRow();
}

void ViewerWindow::updateAttachmentButtons()
{
    const int row = currentAttachment();
    // True only when a message is shown and the row lies within its attachments, which also keeps
    // the rows_ index in range.
    const bool any = view_ && row >= 0 && row < int(view_->message().attachments.size());
    bool runnable = false;
    if (any)
        runnable = rows_[std::size_t(row)].runnable;
    // Programs and scripts can be saved but not opened.
    openButton_->setEnabled(any && !runnable);
    saveButton_->setEnabled(any);
    saveAllButton_->setEnabled(view_ && !view_->message().attachments.empty());
    attachmentNote_->setText(runnable ? QStringLiteral("This attachment is a program or script. Plicato Viewer does not "
                                                       "open it, so that nothing in a message runs by itself; save it "
                                                       "if you trust it.")
                                      : QString());
    attachmentNote_->setVisible(runnable);
}

void ViewerWindow::openAttachment(int row)
{
    if (!view_ || row < 0 || row >= int(view_->message().attachments.size()))
        return;
    const msg::Attachment& a = view_->message().attachments[std::size_t(row)];
    const AttachmentRow info = rows_[std::size_t(row)];
    if (a.embedded) {
        // The embedded message opens in a new window as a message of its own, labelled from this
        // window, for example "mail.msg > Reply".
        session_.openMessage(std::make_shared<const msg::Message>(msg::standaloneCopy(*a.embedded, view_->message())),
                             QStringLiteral("%1 > %2").arg(QFileInfo(label_).fileName(), info.name));
        return;
    }
    if (info.runnable) {
        // Selecting the row shows the note that explains why it is not opened.
        attachments_->setCurrentRow(row);
        updateAttachmentButtons();
        statusBar()->showMessage(QStringLiteral("%1 is a program or script: save it to use it.").arg(info.name));
        return;
    }
    try {
        // The attachment is written to a private copy and that file is handed to the desktop. A
        // false result means no program took it.
        const QString copy = session_.copies().copyOf(view_->message(), row);
        if (!session_.dialogs().openWithDesktop(QUrl::fromLocalFile(copy)))
            statusBar()->showMessage(QStringLiteral("No program opens %1.").arg(info.name));
    } catch (const std::exception& e) {
        session_.dialogs().tell(this, QStringLiteral("Open Attachment"), QString::fromUtf8(e.what()));
    }
}

void ViewerWindow::saveAttachmentAs(int row)
{
    if (!view_ || row < 0 || row >= int(view_->message().attachments.size()))
        return;
    // Proposes the attachment's file name inside the last folder used, or inside Downloads or
    // home.
    const QString proposed = QDir(startFolder()).filePath(proposedFileName(view_->message(), row));
    const QString path = session_.dialogs().saveFile(this, QStringLiteral("Save Attachment"), proposed, QString());
    if (path.isEmpty())
        return;
    // The folder chosen here becomes the start folder for every window's next save.
    lastFolder = QFileInfo(path).absolutePath();
    try {
        saveAttachment(view_->message(), row, path);
        statusBar()->showMessage(QStringLiteral("Saved %1").arg(path));
    } catch (const std::exception& e) {
        session_.dialogs().tell(this, QStringLiteral("Save Attachment"), QString::fromUtf8(e.what()));
    }
}

void ViewerWindow::saveAllAttachments()
{
    if (!view_ || view_->message().attachments.empty())
        return;
    const QString folder = session_.dialogs().chooseFolder(this, QStringLiteral("Save All Attachments"), startFolder());
    if (folder.isEmpty())
        return;
    lastFolder = folder;
    QStringList faults;
    // A failed attachment does not stop the others: all faults are shown together, and then the
    // count of saved files.
    const QStringList saved = viewer::saveAllAttachments(view_->message(), folder, &faults);
    if (!faults.isEmpty())
        session_.dialogs().tell(this, QStringLiteral("Save All Attachments"), faults.join(QLatin1Char('\n')));
    statusBar()->showMessage(QStringLiteral("Saved %1 attachment(s) in %2").arg(saved.size()).arg(folder));
}

QString ViewerWindow::askForOutput(const QString& title, const QString& suffix, const QString& filter)
{
    // Proposed: the message file's name with the new suffix beside it, or for an embedded
    // message its subject, made safe, in the last folder used.
    const QString base = path_.isEmpty() ? util::safeFileName(view_->title(), QStringLiteral("message"))
                                         : QFileInfo(path_).completeBaseName();
    const QString folder = path_.isEmpty() ? startFolder() : QFileInfo(path_).absolutePath();
    return session_.dialogs().saveFile(this, title, QDir(folder).filePath(base + suffix), filter);
}

void ViewerWindow::exportAsEml()
{
    if (!view_)
        return;
    const QString path = askForOutput(QStringLiteral("Export as .eml"), QStringLiteral(".eml"),
                                      QStringLiteral("Internet message (*.eml)"));
    if (path.isEmpty())
        return;
    try {
        eml::writeInternetMessageFile(view_->message(), path);
        statusBar()->showMessage(QStringLiteral("Exported %1").arg(path));
    } catch (const std::exception& e) {
        session_.dialogs().tell(this, QStringLiteral("Export as .eml"), QString::fromUtf8(e.what()));
    }
}

// Needs a shown message; print and saveAsPdf check view_ before calling it.
void ViewerWindow::printTo(QPrinter& printer)
{
    // A document of its own, with the header above the whole body, under the same rules
    // as the one shown.
    MessageDocument doc(view_->shared());
    // Uses the browser's default font so the printout looks like the screen.
    doc.setDefaultFont(body_->document()->defaultFont());
    // Always the whole body, even when the window shows only the first part.
    const BodyDocument body = view_->bodyDocument(std::numeric_limits<qsizetype>::max());
    doc.setHtml(view_->headerHtml() + body.html);
    doc.print(&printer);
}

void ViewerWindow::print()
{
    if (!view_)
        return;
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    printTo(printer);
}

void ViewerWindow::saveAsPdf()
{
    if (!view_)
        return;
    const QString path = askForOutput(QStringLiteral("Save as PDF"), QStringLiteral(".pdf"), QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    // Written beside the target and renamed, so that a failed save leaves no half file.
    QTemporaryFile part(QFileInfo(path).absolutePath() + QStringLiteral("/.plicato-view-XXXXXX.pdf"));
    if (!part.open()) {
        session_.dialogs().tell(this, QStringLiteral("Save as PDF"), path + QStringLiteral(": cannot be written"));
        return;
    }
    // Closed at once: only its name is needed, because the printer writes the file itself.
    part.close();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(part.fileName());
    printTo(printer);
    // Any existing target is removed first, because QFile::rename does not overwrite.
    QFile::remove(path);
    if (!QFile::rename(part.fileName(), path)) {
        session_.dialogs().tell(this, QStringLiteral("Save as PDF"), path + QStringLiteral(": cannot be written"));
        return;
    }
    // The renamed file must survive when part goes out of scope. On the failure paths above,
    // auto-removal deletes the temporary file.
    part.setAutoRemove(false);
    statusBar()->showMessage(QStringLiteral("Saved %1").arg(path));
}

void ViewerWindow::openFiles()
{
    const QStringList files = session_.dialogs().openMessageFiles(this);
    for (int i = 0; i < files.size(); ++i) {
        // The first file fills this window only when it is empty. Every other file opens in a new
        // window.
        if (i == 0 && !view_)
            showFile(files[i]);
        else
            session_.openFile(files[i]);
    }
}

void ViewerWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // The drag is accepted if at least one URL is a local file.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            return;
        }
}

void ViewerWindow::dropEvent(QDropEvent* event)
{
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    for (int i = 0; i < files.size(); ++i) {
        // Unlike openFiles, the first dropped file replaces this window's message even when one is
        // shown.
        if (i == 0)
            showFile(files[i]);
        else
            session_.openFile(files[i]);
    }
    event->acceptProposedAction();
}

bool ViewerWindow::eventFilter(QObject* watched, QEvent* event)
{
    // shown() is emitted once, on the first paint of either the body viewport or the fault label,
    // whichever the window is showing.
    if (event->type() == QEvent::Paint && !reportedShown_ && (watched == body_->viewport() || watched == faultLabel_)) {
        reportedShown_ = true;
        emit shown();
    }
    // Escape in the find field closes the find bar, returns focus to the body and is consumed.
    if (watched == findText_ && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        findBar_->hide();
        body_->setFocus();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace plicato::viewer
