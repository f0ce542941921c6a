#pragma once

// Messages exported one at a time into one mbox file (RFC 4155, mboxrd): each message
// after its "From " separator line, with LF line ends, its "From " lines quoted, and an
// empty line after it. Only one message is in memory at a time.
//
// The mbox file is replaced only when it is complete: the messages go to a temporary
// file beside it, which commit() renames over it. Appending works the same way, on a
// copy of the existing mbox: readers and a failure in the middle see the old mbox or
// the whole new one, never an mbox with half a message at its end (which an append
// through O_APPEND would leave after a full disk or a crash, with no way back to the
// old end short of truncating a file another program may be reading). The copy costs
// the time to copy the old mbox; an mbox that changes meanwhile (another program added
// to it) is not replaced, so nothing it added is lost.

#include "mail/io/atomicfile.h"
#include "mail/io/sink.h"
#include "mail/mailbox/newfile.h"
#include "mail/msg/message.h"

#include <QString>

#include <memory>

#include <sys/stat.h>

namespace plicato::mailbox {

class MboxWriter {
public:
    enum class Existing {
        Refuse,  // an mbox that exists is an error: it is left as it is
        Append,  // the messages are added after those of an mbox that exists
    };

    // Starts the mbox at path. Throws OutputError naming path when it cannot be begun
    // (its folder is missing or not writable, it exists and existing is Refuse, it is
    // not a regular file, the old mbox cannot be copied).
    MboxWriter(const QString& path, Existing existing);
    ~MboxWriter();
    MboxWriter(const MboxWriter&) = delete;
    MboxWriter& operator=(const MboxWriter&) = delete;

    // Exports message and writes it. An export failure propagates as it is and leaves
    // the mbox as it was; a write failure throws OutputError naming the mbox, after which
    // nothing more can be added.
    void add(const msg::Message& message);

    // Renames the complete mbox to its name. Throws OutputError naming the mbox; the
    // temporary file is gone then, and the old mbox (if any) is untouched.
    void commit();

    int messages() const { return messages_; }

private:
    [[noreturn]] void fail(const char* what, const std::exception& e);

    QString path_;
    std::unique_ptr<io::AtomicFile> file_;
    std::unique_ptr<io::FdSink> sink_;
    bool appending_ = false;
    bool broken_ = false;
    // The appended mbox as it was copied, to notice a change before replacing it.
    struct stat original_ {};
    int messages_ = 0;
};

}  // namespace plicato::mailbox
