#include "form1.h"

#include "filelist/filelistmodel.h"
#include "filelist/filelistview.h"
#include "intake/adders.h"
#include "join/isinstalled.h"
#include "join/outputfolder.h"
#include "mail/automation/automation.h"
#include "core/errorreport.h"
#include "core/settings.h"
#include "shell/cursorfile.h"
#include "shell/picturebutton.h"
#include "shell/samples.h"
#include "shell/textprogressbar.h"
#include "util/dialogs.h"
#include "util/paths.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

#include <cstdio>
#include <cstdlib>

// The window's pictures are compiled into this library; a static library has to ask for
// them to be registered.
static void registerWindowPictures()
{
    Q_INIT_RESOURCE(plicato);
}

namespace plicato {

namespace {

const QString kFormCaption = kProductName;
const QString kSkinFile = QStringLiteral("/x/o.cjs");
const QString kPointerFile = QStringLiteral("/HAND-M.CUR");

// Client area and control places in twips.
constexpr int kClientWidth = 8040;
constexpr int kClientHeight = 5700;

QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(Form1::toPixels(left), Form1::toPixels(top), Form1::toPixels(width), Form1::toPixels(height));
}

// Arial as designed; where it is not installed, its metric twin, then a condensed face
// so that the captions still fit their buttons.
QFont windowFont(qreal points)
{
    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                      QStringLiteral("DejaVu Sans Condensed")});
    font.setPointSizeF(points);
    font.setBold(true);
    return font;
}

QIcon programIcon()
{
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/plicato/icon-%1.png").arg(size), QSize(size, size));
    return icon;
}

}  // namespace

// The join's progress goes to ProgressBar1.
class Form1::BarProgress : public ProgressSink {
public:
    explicit BarProgress(TextProgressBar& bar) : bar_(bar) {}
    void setProgressValue(double value) override { bar_.setValue(qBound(0, qRound(value), 100)); }
    void setProgressText(const QString& text) override { bar_.setBarText(text); }

private:
    TextProgressBar& bar_;
};

Form1::Form1(Dialogs& dialogs, SettingsStore& settings, QString programFolder, const automation::ServerRegistry& registry,
             std::function<void()> abandon, ViewerLauncher::Starter startViewer, QWidget* parent)
    : QWidget(parent),
      dialogs_(dialogs),
      settings_(settings),
      programFolder_(std::move(programFolder)),
      registry_(registry),
      list_(std::make_unique<FileListModel>()),
      adders_(std::make_unique<FileAdders>(*list_, pointer_, dialogs_, settings_)),
      viewer_(programFolder_, dialogs_, std::move(startViewer)),
      abandon_(abandon ? std::move(abandon) : [] {
          std::fflush(nullptr);
          std::_Exit(0);
      })
{
    registerWindowPictures();
    setObjectName(QStringLiteral("Form1"));
    buildControls();

    progress_ = std::make_unique<BarProgress>(*progressBar_);
    join_ = std::make_unique<JoinEngine>(*list_, dialogs_, pointer_, *progress_);
    outputFolder_ = std::make_unique<OutputFolder>(settings_, dialogs_, [this](const QString& text) { setText2(text); });

    pointer_.setOnChange([this](int value) { applyPointer(value); });
    applyPointer(pointer_.value());
}

Form1::~Form1()
{
    // The controls refer to the list, the pointer and the operations held here: they go
    // first, while all of those still exist.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

QAbstractButton* Form1::addButton(int number, const QString& caption, int left, int top, int width, int height,
                                  QWidget* parent)
{
    QPushButton* button = nullptr;
    if (number == 4 || number == 5) {
        // The move buttons carry a picture above their caption.
        button = new PictureButton(QIcon(number == 4 ? QStringLiteral(":/plicato/move-up.png")
                                                     : QStringLiteral(":/plicato/move-down.png")),
                                   parent);
    } else {
        button = new QPushButton(parent);
    }
    // Return and Enter press the focused button, as Space does.
    button->setAutoDefault(true);
    button->setObjectName(QStringLiteral("PushButton%1").arg(number));
    button->setText(caption);
    button->setAccessibleName(caption);
    button->setGeometry(twipsRect(left, top, width, height));
    button->setFont(windowFont(11.25));
    button->setMouseTracking(true);
    button->installEventFilter(this);
    buttons_[number] = button;
    hoverRules_[button] = HoverRule::Button;
    return button;
}

void Form1::buildControls()
{
    setFixedSize(toPixels(kClientWidth), toPixels(kClientHeight));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(windowFont(9));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setMouseTracking(true);

    // In tab order.
    listView_ = new FileListView(*list_, pointer_, dialogs_, programFolder_, this);
    listView_->setDropHandler(adders_.get());
    listView_->setObjectName(QStringLiteral("ListView1"));
    listView_->setAccessibleName(QStringLiteral("MSG File(s)"));
    listView_->setGeometry(twipsRect(120, 120, 6840, 2535));
    listView_->setToolTip(FileListView::kToolTip);
    // A long path loses its middle, so that its file name stays visible.
    listView_->setTextElideMode(Qt::ElideMiddle);
    listView_->setMouseTracking(true);
    listView_->viewport()->setMouseTracking(true);
    listView_->installEventFilter(this);
    listView_->viewport()->installEventFilter(this);
    listView_->setHoverCallback([this] { hoverOver(listView_); });
    hoverRules_[listView_] = HoverRule::Surface;
    // The list's context menu, and Space (see eventFilter), open the selected entry in
    // the message viewer.
    openInViewer_ = new QAction(ViewerLauncher::kMenuCaption + QStringLiteral("\tSpace"), listView_);
    openInViewer_->setObjectName(QStringLiteral("OpenInViewer"));
    openInViewer_->setEnabled(list_->selectedPosition() > 0);
    connect(list_.get(), &FileListModel::selectionChanged, openInViewer_,
            [this](int position) { openInViewer_->setEnabled(position > 0); });
    connect(openInViewer_, &QAction::triggered, this, [this] { openSelectedInViewer(); });
    listView_->addAction(openInViewer_);
    listView_->setContextMenuPolicy(Qt::ActionsContextMenu);

    addButton(4, QStringLiteral("Move Up"), 7080, 120, 840, 1200, this);
    addButton(5, QStringLiteral("Move Down"), 7080, 1440, 840, 1200, this);

    progressBar_ = new TextProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("ProgressBar1"));
    progressBar_->setGeometry(twipsRect(120, 5170, 7800, 405));
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(true);
    progressBar_->setAlignment(Qt::AlignCenter);
    progressBar_->setBarText(kProgressBarIdleText);
    progressBar_->setMouseTracking(true);
    progressBar_->installEventFilter(this);

    addButton(1, QStringLiteral("Add MSG Files"), 120, 2750, 3840, 405, this);
    addButton(3, QStringLiteral("Add All MSG Files In Folder"), 4080, 2750, 3840, 405, this);
    addButton(2, QStringLiteral("Start Joining"), 120, 4650, 7800, 405, this);
    addButton(6, QStringLiteral("Clear List"), 120, 3260, 3840, 405, this);
    addButton(7, QStringLiteral("Load Sample/Example Files"), 4080, 3260, 3840, 405, this);

    frame3_ = new QGroupBox(QStringLiteral("Save Results To This Folder"), this);
    frame3_->setObjectName(QStringLiteral("Frame3"));
    frame3_->setGeometry(twipsRect(120, 3720, 7800, 810));
    frame3_->setAutoFillBackground(true);
    frame3_->setPalette(white);
    frame3_->setMouseTracking(true);
    frame3_->installEventFilter(this);
    hoverRules_[frame3_] = HoverRule::Surface;

    text2_ = new QLineEdit(frame3_);
    text2_->setObjectName(QStringLiteral("Text2"));
    text2_->setAccessibleName(QStringLiteral("Save Results To This Folder"));
    text2_->setGeometry(twipsRect(240, 300, 6630, 345));
    text2_->setMouseTracking(true);
    text2_->installEventFilter(this);
    hoverRules_[text2_] = HoverRule::Surface;
    connect(text2_, &QLineEdit::textChanged, this, &Form1::Text2_Change);

    addButton(8, QStringLiteral("..."), 6960, 300, 600, 345, frame3_);

    // Every button runs as one operation of the window; the list's editing lives in the
    // list, adding files in the adders.
    auto wire = [this](int number, auto slot) {
        connect(buttons_.at(number), &QAbstractButton::clicked, this, [this, slot] { runOperation(slot); });
    };
    wire(1, [this] { adders_->PushButton1_Click(); });
    wire(2, [this] { PushButton2_Click(); });
    wire(3, [this] { adders_->PushButton3_Click(); });
    wire(4, [this] { listView_->PushButton4_Click(); });
    wire(5, [this] { listView_->PushButton5_Click(); });
    wire(6, [this] { listView_->PushButton6_Click(); });
    wire(7, [this] { PushButton7_Click(); });
    wire(8, [this] { PushButton8_Click(); });
}

QAbstractButton* Form1::PushButton(int number) const
{
    const auto it = buttons_.find(number);
    return it == buttons_.end() ? nullptr : it->second;
}

bool Form1::Form_Load()
{
    ErrorTrap trap(kFormLoadLocation, dialogs_);

    trap.run(100, [&] { LoadSkin(); });

    trap.run(104, [&] { setWindowTitle(kFormCaption); });
    trap.run(104, [&] { setWindowIcon(programIcon()); });
    trap.run(104, [&] { SetApplicationTitle(); });

    bool pointerFileExists = false;
    trap.run(106, [&] { pointerFileExists = FileExists(programFolder_ + kPointerFile); });
    if (pointerFileExists) {
        trap.run(108, [&] {
            customPointer_ = loadCursorFile(programFolder_ + kPointerFile);
            customPointerLoaded_ = true;
            applyPointer(pointer_.value());
        });
    }

    trap.run(110, [&] {
        if (settings_.get(settingkey::kSnapshot).isEmpty())
            RecordSampleFiles(programFolder_, settings_);
    });

    // The column's heading comes from the list model ("MSG File(s)").
    trap.run(128, [&] { listView_->setHeaderHidden(false); });
    trap.run(130, [&] { listView_->setColumnWidth(0, toPixels(6000)); });

    trap.run(146, [&] { outputFolder_->LoadAtStartup(); });

    bool available = false;
    trap.run(148, [&] { available = CheckOutlookAvailable(dialogs_, registry_); });
    return available;
}

void Form1::showCentred()
{
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    show();
}

void Form1::addDroppedPaths(const QList<QUrl>& urls)
{
    // The drop's own failures are reported in its error box; nothing else may escape.
    runOperation([&] {
        try {
            adders_->dropUrls(urls);
        } catch (...) {
        }
    });
}

void Form1::LoadSkin()
{
    const QString skinPath = programFolder_ + kSkinFile;
    const QFileInfo skin(skinPath);
    if (!skin.exists() || skin.isDir())
        return;

    // The window and its frame take the system's button-face colour; list, buttons,
    // progress bar and text box keep theirs.
    const QColor buttonFace = QApplication::palette().color(QPalette::Button);
    for (QWidget* widget : {static_cast<QWidget*>(this), static_cast<QWidget*>(frame3_)}) {
        QPalette pal = widget->palette();
        pal.setColor(QPalette::Window, buttonFace);
        widget->setPalette(pal);
    }

    QFile file(skinPath);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Cannot read the skin file " + skinPath.toStdString() + ": "
                                 + file.errorString().toStdString());
    setStyleSheet(QString::fromUtf8(file.readAll()));
    skinLoaded_ = true;
}

void Form1::setText2(const QString& text)
{
    if (text2_->text() == text)
        return;
    // The change handling runs here, so that a failing store reaches the caller.
    {
        const QSignalBlocker quiet(text2_);
        text2_->setText(text);
    }
    outputFolder_->Text2_Change(text);
}

void Form1::Text2_Change(const QString& text)
{
    // Typing has no error trap of its own; a store that cannot be written is said once
    // (not at every keystroke) and again only after it has worked in between.
    try {
        outputFolder_->Text2_Change(text);
        text2StoreFailing_ = false;
    } catch (const std::exception& e) {
        if (!text2StoreFailing_) {
            text2StoreFailing_ = true;
            dialogs_.messageBox(QString::fromUtf8(e.what()), MbOkExclamation);
        }
    }
}

void Form1::openSelectedInViewer()
{
    // A key press or a menu item has no error box of its own; the launcher says what
    // fails, and nothing may escape.
    try {
        viewer_.openSelected(*list_);
    } catch (...) {
    }
}

template <class Operation>
void Form1::runOperation(Operation&& operation)
{
    ++operationsRunning_;
    operation();
    --operationsRunning_;
}

void Form1::PushButton2_Click()
{
    join_->PushButton2_Click(text2_->text());
}

void Form1::PushButton7_Click()
{
    ErrorTrap trap(kLoadSamplesLocation, dialogs_);
    trap.run(100, [&] { LoadSampleFiles(*list_, programFolder_, settings_, dialogs_); });
}

void Form1::PushButton8_Click()
{
    outputFolder_->PushButton8_Click();
}

QCursor Form1::cursorForPointer() const
{
    switch (pointer_.value()) {
    case WindowPointer::Hourglass:
        return QCursor(Qt::WaitCursor);
    case WindowPointer::Custom:
        // Without a pointer file the custom shape has no image: the plain arrow shows.
        return customPointerLoaded_ ? customPointer_ : QCursor(Qt::ArrowCursor);
    default:
        return QCursor(Qt::ArrowCursor);
    }
}

void Form1::applyPointer(int value)
{
    setCursor(cursorForPointer());
    // The text box has its own text cursor; only the hourglass replaces it.
    text2_->setCursor(value == WindowPointer::Hourglass ? QCursor(Qt::WaitCursor) : QCursor(Qt::IBeamCursor));
}

void Form1::hoverOver(QWidget* under)
{
    for (QWidget* w = under; w; w = w->parentWidget()) {
        if (w == this) {
            pointer_.hoverSurface();  // the window's own background
            return;
        }
        if (w == progressBar_)
            return;  // the progress bar has no rule: the pointer stays as it is
        const auto rule = hoverRules_.find(w);
        if (rule == hoverRules_.end())
            continue;
        if (rule->second == HoverRule::Button)
            pointer_.hoverButton();
        else
            pointer_.hoverSurface();
        return;
    }
}

bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    // Space on the list opens its selected entry in the viewer, as a file manager's
    // preview does; the list still gets the key afterwards.
    if (watched == listView_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier && !key->isAutoRepeat())
            openSelectedInViewer();
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter)) {
        QWidget* under = widget;
        if (event->type() == QEvent::MouseMove) {
            if (QWidget* child = widget->childAt(static_cast<QMouseEvent*>(event)->position().toPoint()))
                under = child;
        }
        hoverOver(under);
    }
    return QWidget::eventFilter(watched, event);
}

void Form1::mouseMoveEvent(QMouseEvent* event)
{
    QWidget* child = childAt(event->position().toPoint());
    hoverOver(child ? child : this);
    QWidget::mouseMoveEvent(event);
}

void Form1::closeEvent(QCloseEvent* event)
{
    event->accept();
    // An operation that lets window events run is still on the stack: it is abandoned
    // where it stands rather than finished behind a closed window.
    if (operationsRunning_ > 0 && abandon_)
        abandon_();
}

}  // namespace plicato
