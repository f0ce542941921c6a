/*
 * Merges several template files into one unsaved mail item using only the automation interface.
 * The item opened from the first file is kept and given body format 2. Each later file is opened
 * in turn, and its body, To, CC, subject and attachments are added onto that item. Attachments
 * travel through a temporary file in tempFolder.
 */
#include "joinsteps.h"

#include <QFile>

namespace plicato::test {

std::unique_ptr<automation::MailItem> joinedItem(automation::MailApplication& app, const QStringList& files,
                                                 const QString& tempFolder)
{
    auto joined = app.createItemFromTemplate(files.front());
    joined->setBodyFormat(2);
    // Starts at 1 because files.front() already became the joined item, so files must hold at
    // least one path.
    for (qsizetype i = 1; i < files.size(); ++i) {
        auto current = app.createItemFromTemplate(files[i]);
        joined->appendBody(QStringLiteral("\r\n\r\n") + current->body());
        joined->appendTo(QStringLiteral(" ; ") + current->to());
        joined->appendCc(QStringLiteral(" ; ") + current->cc());
        joined->appendSubject(QStringLiteral(" ; ") + current->subject());
        const int count = current->attachments().count();
        // Attachment items are numbered from 1 to count inclusive.
        for (int j = 1; j <= count; ++j) {
            QString name = current->attachments().item(j)->fileName();
            if (name.isEmpty())
                name = QStringLiteral("attachment");
            const QString temp = tempFolder + QLatin1Char('/') + name;
            current->attachments().item(j)->saveAsFile(temp);
            joined->attachments().add(temp);
            QFile::remove(temp);
        }
    }
    return joined;
}

}  // namespace plicato::test
