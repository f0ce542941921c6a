#pragma once

#include "util/dialogs.h"

#include <QPointer>
#include <QWidget>

namespace plicato {

// The dialogs the user sees: QMessageBox, QInputDialog and QFileDialog, owned by the
// main window once it exists. Texts are kept exactly as the program builds them; only
// what is put on the screen has its "\r\n" and bare "\r" turned into line breaks.
class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget* owner = nullptr);

    void setOwner(QWidget* owner) { owner_ = owner; }

    int messageBox(const QString& text, int style, const QString& title = QString()) override;
    QString inputBox(const QString& prompt, const QString& title, const QString& defaultAnswer) override;
    QStringList openFiles(const QString& title, const QStringList& filters) override;
    QString browseForFolder(const QString& title, const QString& initialFolder) override;
    bool openFolder(const QString& folder) override;

    // "\r\n" and a lone "\r" each become one "\n"; everything else stays.
    static QString displayText(const QString& text);
    // The given title, or the application title when it is empty.
    static QString titleOrDefault(const QString& title);

private:
    QPointer<QWidget> owner_;
};

}  // namespace plicato
