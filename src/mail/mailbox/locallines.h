#pragma once

// An exported Internet message (CRLF line ends) as local mailboxes on Linux hold it:
// line feeds alone, and for an mbox file the separator line before it and the quoting
// of lines that would read as one.

#include "mail/io/sink.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>

namespace plicato::mailbox {

// Writes message to sink with every CRLF made LF, ending in a line feed. With
// quoteFromLines (mboxrd), a line that is "From " after any number of ">" gains one
// more ">" at its start, so that no line of the message reads as a separator and a
// reader that takes one ">" off such lines gets the message back. Throws what the sink
// throws.
void writeLocalLines(QByteArrayView message, bool quoteFromLines, io::ByteSink& sink);

// The separator line that starts message in an mbox file, with its line feed:
// "From ADDRESS DATE", the address of the message's From field (MAILER-DAEMON when
// there is none that fits on the line) and the time of its Date field, or fallbackTime,
// in the customary asctime form in UTC ("Sat Jun 18 04:26:40 2022").
QByteArray mboxFromLine(QByteArrayView message, const QDateTime& fallbackTime);

}  // namespace plicato::mailbox
