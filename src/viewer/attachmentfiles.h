#pragma once

// Attachments written out as files: saved where the user says (one, or all into a
// folder), and copied into a private temporary folder for opening or dragging out. The
// bytes are copied only when one of these is asked for. Names are the attachment's base
// name made safe (no folders, no leading dot, no control characters); an embedded
// message is written as a message file of its own.

#include "mail/msg/message.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace plicato::viewer {

// The file name proposed for attachment index of message (message is a top-level message).
QString proposedFileName(const msg::Message& message, int index);

// Writes attachment index to path, atomically. Throws mail::MailError naming the file.
void saveAttachment(const msg::Message& message, int index, const QString& path);

// Saves every attachment into folder under its proposed name ("name (2).ext" when the
// name is taken). Returns the paths written; faults are added to *faults.
QStringList saveAllAttachments(const msg::Message& message, const QString& folder, QStringList* faults);

// Private copies of attachments, in a temporary folder that only this user can read and
// that is removed with this object (when the viewer ends).
class TemporaryCopies {
public:
    TemporaryCopies();
    // The copy of attachment index, made on first use. Throws mail::MailError.
    QString copyOf(const msg::Message& message, int index);
    QString folder() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    int made_ = 0;
};

}  // namespace plicato::viewer
