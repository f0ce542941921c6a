/*
 * Puts the dialog interface on screen with Qt's message box, input dialog and file dialogs, each
 * parented to the current owner and titled with the application title when no title is given.
 * Shown texts go through displayText first, so the program's carriage returns appear as line
 * breaks.
 */
#include "qtdialogs.h"

#include "util/paths.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QUrl>

namespace plicato {

QtDialogs::QtDialogs(QWidget* owner) : owner_(owner) {}

QString QtDialogs::displayText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // Example: "a\r\r\nb" gives "a\n\nb": the first "\r" stands alone, and the second one swallows
    // the "\n" after it.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\r')) {
            out += QLatin1Char('\n');
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

QString QtDialogs::titleOrDefault(const QString& title)
{
    return title.isEmpty() ? ApplicationTitle() : title;
}

int QtDialogs::messageBox(const QString& text, int style, const QString& title)
{
    QMessageBox box(owner_);
    box.setWindowTitle(titleOrDefault(title));
    // Paths and failure texts may hold "<" or "&": never let them be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(displayText(text));
    if (style == MbYesNo) {
        box.setIcon(QMessageBox::NoIcon);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        // Escape is set to No, so leaving the question without choosing answers No.
        return box.exec() == QMessageBox::Yes ? AnswerYes : AnswerNo;
    }
    // Any style other than Yes/No, including MbOk and unknown values, gets one OK button; only
    // MbOkExclamation adds the warning icon.
    box.setIcon(style == MbOkExclamation ? QMessageBox::Warning : QMessageBox::NoIcon);
    box.setStandardButtons(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
    return AnswerOk;
}

QString QtDialogs::inputBox(const QString& prompt, const QString& title, const QString& defaultAnswer)
{
    bool ok = false;
    const QString answer = QInputDialog::getText(owner_, titleOrDefault(title), displayText(prompt),
                                                 QLineEdit::Normal, defaultAnswer, &ok);
    // A cancelled prompt returns an empty text even when the user had typed something.
    return ok ? answer : QString();
}

QStringList QtDialogs::openFiles(const QString& title, const QStringList& filters)
{
    // The first filter is preselected; an empty filter list leaves the dialog's own default.
    QString selected = filters.isEmpty() ? QString() : filters.first();
    return QFileDialog::getOpenFileNames(owner_, titleOrDefault(title), QString(),
                                         filters.join(QStringLiteral(";;")), &selected);
}

QString QtDialogs::browseForFolder(const QString& title, const QString& initialFolder)
{
    return QFileDialog::getExistingDirectory(owner_, titleOrDefault(title), initialFolder,
                                             QFileDialog::ShowDirsOnly);
}

bool QtDialogs::openFolder(const QString& folder)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

}  // namespace plicato
