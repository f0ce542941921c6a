#pragma once

// A new file that appears under its name only when it is complete and never replaces
// a file that is there. The data goes to a temporary file in the target's folder;
// commitAs() gives it its name only when no file has that name (checked and renamed in
// one step, so a file that appears meanwhile is not lost either), and otherwise leaves
// the temporary file for another name. If no name is ever given, the destructor removes
// the temporary file.

#include "mail/msg/mailerror.h"

#include <QString>

namespace plicato::mailbox {

// A failure to write the output (full disk, no permission, a vanished folder), as
// opposed to a failure to read or convert an input: what() names the output file.
class OutputError : public mail::MailError {
public:
    using mail::MailError::MailError;
};

class NewFile {
public:
    // A temporary file with a hidden name of its own in folder. Throws OutputError naming
    // the folder. mode: the permissions asked for (the umask applies).
    explicit NewFile(const QString& folder, unsigned mode = 0666);
    // The temporary file at exactly temporaryPath (as a Maildir wants it), which must not
    // exist. Throws OutputError naming it.
    static NewFile at(const QString& temporaryPath, unsigned mode = 0666);
    ~NewFile();
    NewFile(NewFile&& other) noexcept;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    NewFile& operator=(NewFile&&) = delete;

    // The descriptor to write to (-1 once closed).
    int fd() const { return fd_; }
    const QString& temporaryPath() const { return temporary_; }

    // Closes the file (when still open) and gives it the name path, in the temporary
    // file's folder. Returns false, and keeps the temporary file, when path exists.
    // Throws OutputError naming path for any other failure.
    bool commitAs(const QString& path);

private:
    NewFile() = default;
    void close();

    QString temporary_;
    int fd_ = -1;
    bool committed_ = false;
};

}  // namespace plicato::mailbox
