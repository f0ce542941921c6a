// MIME types by file name: whatever is kept from one name to the next, every answer is
// the one the MIME database gives for that very name.

#include "mail/msg/mimetypes.h"

#include <QMimeDatabase>

#include <gtest/gtest.h>

namespace plicato::msg {
namespace {

TEST(MimeTypes, AgreeWithTheDatabaseForEveryNameAskedTwice)
{
    // Names that share a suffix with one whose other patterns decide (README, Makefile,
    // core, backup and numbered manual pages), case-sensitive extensions, several dots,
    // no dot, non-ASCII letters.
    const char* names[] = {"report.pdf",      "README.txt",     "notes.txt",    "Makefile.am",  "other.am",
                           "x.tar.gz",        "y.gz",           "program.C",    "program.c",    "core",
                           "core.txt",        "letter.doc~",    "letter.doc",   "page.1",       "page.1.gz",
                           "libz.so.1",       "libz.so",        "noextension",  "ÜBERSICHT.PDF", "übersicht.pdf",
                           "Photo.JPG",       "photo.jpg",      "a.b.c.d",      ".hidden",      "trailing.",
                           "meson.build",     "other.build",    "CMakeLists.txt", "winmail.dat", "data.dat"};
    const QMimeDatabase database;
    // Forwards, then backwards: each name comes once before and once after the others.
    const int count = int(std::size(names));
    for (int k = 0; k < 2 * count; ++k) {
        const int round = k / count;
        const char* name = names[round == 0 ? k : 2 * count - 1 - k];
        const QString fileName = QString::fromUtf8(name);
        EXPECT_EQ(mimeTypeForFileName(fileName), database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name())
            << name << " (round " << round + 1 << ")";
    }
}

}  // namespace
}  // namespace plicato::msg
