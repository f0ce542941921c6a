#pragma once

#include "join/joinengine.h"
#include "shell/pointer.h"
#include "shell/textprogressbar.h"
#include "shell/viewerlauncher.h"

#include <QCursor>
#include <QList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

class QAbstractButton;
class QAction;
class QGroupBox;
class QLineEdit;

namespace plicato {

class Dialogs;
class FileAdders;
class FileListModel;
class FileListView;
class OutputFolder;
class SettingsStore;

namespace automation {
class ServerRegistry;
}

// Location texts of the error reports of the start-up (Form_Load) and of "Load
// Sample/Example Files".
inline const QString kFormLoadLocation = QStringLiteral("in Tavelin2021/08/31.Form1.Form_Load ");
inline const QString kLoadSamplesLocation = QStringLiteral("in Tavelin2021/08/31.Form1.PushButton7_Click ");

// Form1: the main window. Its controls sit at fixed places (the layout is in twips, 15
// per pixel), it runs the start-up sequence before it is shown, keeps the window pointer
// (also the busy signal) and turns it into the cursor, and hands every button to the
// operation behind it. Everything it needs from outside (dialogs, settings, the program
// folder, the mail-server registry, how the message viewer is started) is given to it, so
// tests drive it offscreen. Space on the list's selected entry, and "Open in Viewer" in
// the list's context menu, open that entry in the message viewer.
class Form1 : public QWidget {
    Q_OBJECT
public:
    // Sizes and places in twips, as the window is designed.
    static constexpr int kTwipsPerPixel = 15;
    static constexpr int toPixels(int twips) { return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel; }

    // abandon: what closing the window while an operation runs does to that operation;
    // when empty, the process ends at once. startViewer: how the message viewer is
    // started; when empty, as a process of its own.
    Form1(Dialogs& dialogs, SettingsStore& settings, QString programFolder,
          const automation::ServerRegistry& registry, std::function<void()> abandon = {},
          ViewerLauncher::Starter startViewer = {}, QWidget* parent = nullptr);
    ~Form1() override;

    // Form_Load: the start-up sequence. Returns false when the program must end without
    // showing the window (the mail-automation server cannot be created).
    bool Form_Load();
    // Shows the window centred on its screen.
    void showCentred();
    // Adds files and folders (local file URLs) to the list exactly as a drop of them on
    // the list adds them: files as they come, folders with the files of their tree.
    void addDroppedPaths(const QList<QUrl>& urls);

    // The controls, named as the window names them.
    FileListView* ListView1() const { return listView_; }
    QAbstractButton* PushButton(int number) const;  // 1..8
    QGroupBox* Frame3() const { return frame3_; }
    QLineEdit* Text2() const { return text2_; }
    TextProgressBar* ProgressBar1() const { return progressBar_; }
    // The list's context-menu item that opens the selected entry in the viewer.
    QAction* OpenInViewer() const { return openInViewer_; }

    // The window's file list, and its pointer (MousePointer, also the busy signal).
    FileListModel& fileList() const { return *list_; }
    WindowPointer& pointer() { return pointer_; }

    // What start-up found beside the program.
    bool skinLoaded() const { return skinLoaded_; }
    bool customPointerLoaded() const { return customPointerLoaded_; }
    const QCursor& customPointer() const { return customPointer_; }
    // The cursor the window shows for the current pointer value.
    QCursor cursorForPointer() const;

public slots:
    void PushButton2_Click();  // Start Joining
    void PushButton7_Click();  // Load Sample/Example Files
    void PushButton8_Click();  // the output folder's "..."

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    enum class HoverRule { Button, Surface };

    void buildControls();
    QAbstractButton* addButton(int number, const QString& caption, int left, int top, int width, int height,
                               QWidget* parent);
    void LoadSkin();
    void applyPointer(int value);
    void hoverOver(QWidget* under);
    void setText2(const QString& text);
    void Text2_Change(const QString& text);
    void openSelectedInViewer();
    template <class Operation>
    void runOperation(Operation&& operation);

    Dialogs& dialogs_;
    SettingsStore& settings_;
    QString programFolder_;
    const automation::ServerRegistry& registry_;

    WindowPointer pointer_;
    std::unique_ptr<FileListModel> list_;
    std::unique_ptr<FileAdders> adders_;
    FileListView* listView_ = nullptr;
    std::map<int, QAbstractButton*> buttons_;
    QGroupBox* frame3_ = nullptr;
    QLineEdit* text2_ = nullptr;
    TextProgressBar* progressBar_ = nullptr;
    QAction* openInViewer_ = nullptr;
    std::map<const QWidget*, HoverRule> hoverRules_;

    class BarProgress;
    std::unique_ptr<BarProgress> progress_;
    std::unique_ptr<JoinEngine> join_;
    std::unique_ptr<OutputFolder> outputFolder_;
    ViewerLauncher viewer_;

    bool skinLoaded_ = false;
    bool customPointerLoaded_ = false;
    QCursor customPointer_;
    bool text2StoreFailing_ = false;
    int operationsRunning_ = 0;
    std::function<void()> abandon_;
};

}  // namespace plicato
