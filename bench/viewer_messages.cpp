// Writes the messages the viewer benchmark shows:
//   plicato-viewer-messages FOLDER
// makes FOLDER/empty.msg (no body, no recipients, no attachments),
// FOLDER/large-attachments.msg (about 50 MB: five attachments of 10 MB of random bytes,
// a fixed start value so runs are alike) and FOLDER/html-5mb.msg (a 5 MB HTML body of
// paragraphs and tables, as UTF-8 bytes).
#include "mail/msg/compose.h"
#include "mail/msg/message.h"
#include "mail/msg/proptags.h"

#include <QDir>
#include <QString>

#include <cstdio>
#include <exception>
#include <random>
#include <vector>

using namespace plicato::msg;

namespace {

// Builds a small composed message with the given subject, one fixed sender and one To recipient,
// the base of the two larger messages.
Message note(const QString& subject)
{
    NewMessage draft;
    draft.subject = subject;
    draft.senderName = QStringLiteral("Bench Sender");
    draft.senderAddress = QStringLiteral("sender@example.org");
    draft.to = {{QStringLiteral("Bench Reader"), QStringLiteral("reader@example.org")}};
    return composeMessage(draft);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: plicato-viewer-messages FOLDER\n", stderr);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(folder.path())) {
        std::fputs("plicato-viewer-messages: cannot make the folder\n", stderr);
        return 2;
    }
    try {
        // A default draft is composed and its PR_BODY property erased, so the message carries no
        // plain-text body property at all.
        Message empty = composeMessage(NewMessage{});
        empty.props.eraseId(PR_BODY);
        writeMessageFile(empty, folder.filePath(QStringLiteral("empty.msg")));

        Message large = note(QStringLiteral("Large attachments"));
        // A fixed seed makes the attachment bytes the same on every run.
        std::mt19937_64 random(20261213);
        for (int i = 1; i <= 5; ++i) {
            // 10u << 20 is 10,485,760 bytes, a multiple of 8, so the loop below fills every byte.
            std::vector<std::uint8_t> data(10u << 20);
            for (std::size_t at = 0; at + 8 <= data.size(); at += 8) {
                const std::uint64_t r = random();
                for (int b = 0; b < 8; ++b)
                    data[at + b] = std::uint8_t(r >> (8 * b));
            }
            appendAttachment(large, fileAttachment(QStringLiteral("part-%1.bin").arg(i), std::move(data)));
        }
        writeMessageFileWithoutCopying(large, folder.filePath(QStringLiteral("large-attachments.msg")));

        Message html = note(QStringLiteral("A 5 MB HTML body"));
        // With the plain-text body erased, PR_HTML is left as the body the viewer reads.
        html.props.eraseId(PR_BODY);
        QByteArray body = "<html><head><meta charset=\"utf-8\"></head><body>\n";
        // The loop stops once the text reaches 5 << 20 = 5,242,880 bytes, so the last paragraph
        // may overshoot that slightly before the closing tags are added.
        for (int i = 0; body.size() < (5 << 20); ++i)
            body += "<p>Paragraph " + QByteArray::number(i)
                    + " of a long message, with <b>bold</b> and <i>italic</i> words.</p>"
                      "<table border=\"1\"><tr><td>cell</td><td>" + QByteArray::number(i) + "</td></tr></table>\n";
        body += "</body></html>\n";
        html.props.setBinary(PR_HTML, std::vector<std::uint8_t>(body.begin(), body.end()));
        // Code page 65001 is UTF-8, matching the meta charset in the HTML bytes.
        html.props.setInt32(PR_INTERNET_CPID, 65001);
        writeMessageFile(html, folder.filePath(QStringLiteral("html-5mb.msg")));
    } catch (const std::exception& e) {
        // Any std::exception from composing or writing ends with status 1; files already written
        // stay.
        std::fprintf(stderr, "plicato-viewer-messages: %s\n", e.what());
        return 1;
    }
    return 0;
}
