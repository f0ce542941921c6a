// The real dialogs, driven offscreen: each test answers the modal box from a timer.
#include "shell/qtdialogs.h"
#include "util/paths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gmock/gmock.h>

#include <functional>

namespace plicato {
namespace {

// Runs inspect on the first modal dialog that opens; inspect answers it.
void whenModalOpens(std::function<void(QWidget*)> inspect)
{
    // The timer has no parent and deletes itself through deleteLater once it has answered a
    // dialog. It must be started before the blocking dialog call, because only the modal's own
    // event loop runs it.
    auto* poll = new QTimer;
    poll->setInterval(10);
    // Every 10 ms the timer checks activeModalWidget. It stops before calling inspect, so later
    // ticks never hand the same closing dialog, or a second modal, to inspect again.
    QObject::connect(poll, &QTimer::timeout, [poll, inspect] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            poll->stop();
            poll->deleteLater();
            inspect(w);
        }
    });
    poll->start();
}

// Each "\r\n" pair collapses to one line break and a lone "\r" becomes one, while an existing "\n"
// is left alone. So "a\r\n\r\nb" yields exactly two breaks, not four.
TEST(QtDialogsDisplayText, TurnsCarriageReturnsIntoLineBreaks)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("a\r\nb"), QStringLiteral("a\nb")},
        {QStringLiteral("a\r\rb"), QStringLiteral("a\n\nb")},
        {QStringLiteral("a\r\n\r\nb"), QStringLiteral("a\n\nb")},
        {QStringLiteral("end\r"), QStringLiteral("end\n")},
        {QStringLiteral("\n"), QStringLiteral("\n")},
        {QStringLiteral("plain"), QStringLiteral("plain")},
    };
    // Streaming the input string makes a failure report which case broke.
    for (const auto& [in, out] : cases)
        EXPECT_EQ(QtDialogs::displayText(in), out) << in.toStdString();
}

// The callback only copies the box's state into locals. The EXPECTs run after messageBox returns,
// once the modal loop has ended.
TEST(QtDialogs, WarningBoxShowsTitleTextAndIcon)
{
    QtDialogs dialogs;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    whenModalOpens([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = static_cast<int>(box->buttons().size());
        box->button(QMessageBox::Ok)->click();
    });
    // The text carries markup and mixed carriage returns. The expected result keeps "<b>" verbatim
    // and turns "\r\r" into a blank line, while MbOkExclamation must give the Warning icon and a
    // single button.
    const int answer = dialogs.messageBox(QStringLiteral("Broken <b>\r\nin X at line 100\r\rPlease"), MbOkExclamation,
                                          QStringLiteral("Application Error"));
    EXPECT_EQ(answer, AnswerOk);
    EXPECT_EQ(title, QStringLiteral("Application Error"));
    EXPECT_EQ(text, QStringLiteral("Broken <b>\nin X at line 100\n\nPlease"));
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(buttons, 1);
}

TEST(QtDialogs, PlainBoxHasNoIconAndTheApplicationTitle)
{
    // The caption argument is omitted here, so the box title depends on the application title
    // being set first; the test expects "Plicato".
    SetApplicationTitle();
    QtDialogs dialogs;
    QString title;
    QMessageBox::Icon icon = QMessageBox::Warning;
    whenModalOpens([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        icon = box->icon();
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(dialogs.messageBox(QStringLiteral("No files added."), MbOk), AnswerOk);
    EXPECT_EQ(title, QStringLiteral("Plicato"));
    EXPECT_EQ(icon, QMessageBox::NoIcon);
}

TEST(QtDialogs, YesNoBoxReturnsTheAnswer)
{
    QtDialogs dialogs;
    // Each pass clicks a different button and expects the matching answer code. The message has
    // two buttons in both passes.
    for (const auto& [button, expected] : {std::pair{QMessageBox::Yes, AnswerYes}, std::pair{QMessageBox::No, AnswerNo}}) {
        int buttons = 0;
        // The init-capture copies the structured binding into the lambda, since a structured
        // binding cannot be captured directly in C++17.
        whenModalOpens([&, button = button](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            buttons = static_cast<int>(box->buttons().size());
            box->button(button)->click();
        });
        EXPECT_EQ(dialogs.messageBox(QStringLiteral("Open?"), MbYesNo), expected);
        EXPECT_EQ(buttons, 2);
    }
}

// A fresh watcher is armed before each inputBox call because the previous one deleted itself after
// answering.
TEST(QtDialogs, InputBoxReturnsTheTextOnOkAndEmptyOnCancel)
{
    QtDialogs dialogs;
    whenModalOpens([](QWidget* w) {
        auto* input = qobject_cast<QInputDialog*>(w);
        ASSERT_NE(input, nullptr);
        // The third inputBox argument is the text the field starts with.
        EXPECT_EQ(input->textValue(), QStringLiteral("msg"));
        input->setTextValue(QStringLiteral("eml"));
        input->accept();
    });
    EXPECT_EQ(dialogs.inputBox(QStringLiteral("Extension?"), QString(), QStringLiteral("msg")), QStringLiteral("eml"));

    whenModalOpens([](QWidget* w) {
        auto* input = qobject_cast<QInputDialog*>(w);
        ASSERT_NE(input, nullptr);
        input->reject();
    });
    // Cancelling returns a null QString rather than the default text.
    EXPECT_EQ(dialogs.inputBox(QStringLiteral("Extension?"), QString(), QStringLiteral("msg")), QString());
}

TEST(QtDialogs, FolderPickerStartsAtTheGivenFolderAndReturnsThePick)
{
    QTemporaryDir temp;
    ASSERT_TRUE(QDir(temp.path()).mkpath(QStringLiteral("Data")));
    QtDialogs dialogs;
    whenModalOpens([&](QWidget* w) {
        auto* picker = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->windowTitle(), QStringLiteral("Please select folder:"));
        // The picker must open at exactly the folder passed in, with directory-only mode and the
        // ShowDirsOnly option set.
        EXPECT_EQ(picker->directory().absolutePath(), temp.path());
        EXPECT_EQ(picker->fileMode(), QFileDialog::Directory);
        EXPECT_TRUE(picker->testOption(QFileDialog::ShowDirsOnly));
        // The subfolder is selected by its absolute path, and browseForFolder must return that
        // same path.
        picker->selectFile(temp.path() + QStringLiteral("/Data"));
        static_cast<QDialog*>(picker)->accept();  // QFileDialog::accept checks the pick
    });
    EXPECT_EQ(dialogs.browseForFolder(QStringLiteral("Please select folder:"), temp.path()),
              temp.path() + QStringLiteral("/Data"));

    whenModalOpens([](QWidget* w) {
        auto* picker = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(picker, nullptr);
        picker->reject();
    });
    // Rejecting the picker yields an empty string.
    EXPECT_EQ(dialogs.browseForFolder(QStringLiteral("Please select folder:"), temp.path()), QString());
}

TEST(QtDialogs, OpenFilesOffersTheFiltersAndReturnsEveryPick)
{
    QTemporaryDir temp;
    // Empty files are created so that ExistingFiles mode accepts them. Each QFile closes when it
    // goes out of scope at the end of its iteration.
    for (const char* name : {"a.msg", "b.msg"}) {
        QFile f(temp.path() + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QStringList filters = {QStringLiteral("MSG Files (*.msg)"), QStringLiteral("All Files (*.*)")};
    QtDialogs dialogs;
    whenModalOpens([&](QWidget* w) {
        auto* picker = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->nameFilters(), filters);
        // The first filter in the list must be the one preselected.
        EXPECT_EQ(picker->selectedNameFilter(), filters.first());
        EXPECT_EQ(picker->fileMode(), QFileDialog::ExistingFiles);
        picker->setDirectory(temp.path());
        // Quoted, space-separated names select several files in one entry. openFiles must return
        // them as absolute paths, in the order given.
        picker->selectFile(QStringLiteral("\"a.msg\" \"b.msg\""));
        static_cast<QDialog*>(picker)->accept();  // QFileDialog::accept checks the pick
    });
    const QStringList picked = dialogs.openFiles(QStringLiteral("Add File(s)"), filters);
    EXPECT_EQ(picked, QStringList({temp.path() + QStringLiteral("/a.msg"), temp.path() + QStringLiteral("/b.msg")}));

    whenModalOpens([](QWidget* w) {
        auto* picker = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(picker, nullptr);
        picker->reject();
    });
    // Cancelling returns an empty list.
    EXPECT_TRUE(dialogs.openFiles(QStringLiteral("Add File(s)"), filters).isEmpty());
}

}  // namespace
}  // namespace plicato
