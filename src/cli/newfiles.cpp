/*
 * Saves converted output as new files without ever replacing one. The caller's write fills a
 * mailbox::NewFile made in the target folder. The file is then committed under the first free name
 * that util::uniquePathIn finds. safeNameWithExtension builds the name that is passed in.
 */
#include "newfiles.h"

#include "mail/cfb/cfb.h"
#include "mail/io/ioerror.h"
#include "util/safename.h"

namespace plicato::cli {

QString saveNewFile(const QString& folder, const QString& fileName, const std::function<void(mailbox::NewFile&)>& write)
{
    mailbox::NewFile file(folder);
    try {
        write(file);
    } catch (const io::IoError& e) {
        // A write failure is rethrown as OutputError, prefixed with the path the file would have
        // got, so the message names a file the user can recognise.
        throw mailbox::OutputError(util::uniquePathIn(folder, fileName).toStdString() + ": " + e.what());
    } catch (const cfb::CfbError& e) {
        throw mailbox::OutputError(util::uniquePathIn(folder, fileName).toStdString() + ": " + e.what());
    }
    // Another program may take the free name between the test and the rename: the next
    // free one is taken then.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString path = util::uniquePathIn(folder, fileName);
        if (file.commitAs(path))
            return path;
    }
    throw mailbox::OutputError(util::uniquePathIn(folder, fileName).toStdString() + ": every free name was taken meanwhile");
}

QString safeNameWithExtension(const QString& stem, const QString& extension, const QString& fallbackStem)
{
    const QString base = util::safeFileName(stem, fallbackStem);
    // The stem is cleaned first, so folder parts and leading dots go before the extension is
    // added; the whole name is then cleaned again. For example "../notes" becomes "notes", then
    // "notes.eml". A stem with nothing left gives fallbackStem plus the extension.
    return util::safeFileName(base + extension, fallbackStem + extension);
}

}  // namespace plicato::cli
