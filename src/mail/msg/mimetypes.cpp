#include "mimetypes.h"

#include <QMimeDatabase>

namespace plicato::msg {

QString mimeTypeForFileName(const QString& fileName)
{
    static const QMimeDatabase database;
    return database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name();
}

}  // namespace plicato::msg
