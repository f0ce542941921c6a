// Writes the message files for the load test:
//   plicato-loadgen FOLDER COUNT ATTACHMENTS BYTES
// makes FOLDER/msg-00001.msg ... with COUNT small notes, each with ATTACHMENTS
// attachments of BYTES random bytes (a fixed start value, so runs are alike).
#include "mail/msg/compose.h"
#include "mail/msg/message.h"

#include <QDir>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

int main(int argc, char** argv)
{
    // Exactly four arguments must follow the program name; status 2 marks a usage or argument
    // error, apart from status 1 for a failure while writing.
    if (argc != 5) {
        std::fputs("usage: plicato-loadgen FOLDER COUNT ATTACHMENTS BYTES\n", stderr);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // std::atol gives 0 for text that is no number, so a non-numeric COUNT fails the count < 1
    // check below, while non-numeric ATTACHMENTS or BYTES pass as zero.
    const long count = std::atol(argv[2]);
    const long attachments = std::atol(argv[3]);
    const long bytes = std::atol(argv[4]);
    if (count < 1 || attachments < 0 || bytes < 0 || !QDir().mkpath(folder)) {
        std::fputs("plicato-loadgen: bad arguments or folder\n", stderr);
        return 2;
    }
    // One generator with a fixed seed serves the whole run, so the same arguments give the same
    // bytes every time; its stream runs on from one attachment and message to the next.
    std::mt19937_64 random(20231213);
    try {
        for (long i = 1; i <= count; ++i) {
            plicato::msg::NewMessage draft;
            draft.subject = QStringLiteral("Load test message %1").arg(i);
            draft.body = QStringLiteral("Hello,\r\n\r\nthis is message %1 of the load test.\r\n\r\nRegards\r\n").arg(i);
            draft.senderName = QStringLiteral("Sender %1").arg(i);
            draft.senderAddress = QStringLiteral("sender%1@example.org").arg(i);
            draft.to = {{QStringLiteral("Reader %1").arg(i), QStringLiteral("reader%1@example.org").arg(i)}};
            draft.cc = {{QStringLiteral("Copy %1").arg(i), QStringLiteral("copy%1@example.org").arg(i)}};
            plicato::msg::Message m = plicato::msg::composeMessage(draft);
            for (long j = 1; j <= attachments; ++j) {
                std::vector<std::uint8_t> data(static_cast<std::size_t>(bytes));
                // Each 64-bit draw fills eight bytes, low byte first; when BYTES is not a multiple
                // of 8 the last bytes stay zero, e.g. BYTES 20 fills 16 and leaves 4 zero.
                for (std::size_t k = 0; k + 8 <= data.size(); k += 8) {
                    const std::uint64_t v = random();
                    for (int b = 0; b < 8; ++b)
                        data[k + std::size_t(b)] = std::uint8_t(v >> (8 * b));
                }
                plicato::msg::appendAttachment(
                    m, plicato::msg::fileAttachment(QStringLiteral("data-%1-%2.bin").arg(i).arg(j), std::move(data),
                                                    QStringLiteral("application/octet-stream")));
            }
            // The number is padded to five digits with zeros, so message 7 becomes msg-00007.msg
            // and the names sort in order up to 99999.
            plicato::msg::writeMessageFile(m, folder + QStringLiteral("/msg-%1.msg").arg(i, 5, 10, QLatin1Char('0')));
        }
    } catch (const std::exception& e) {
        // Any std::exception from composing or writing ends the run with status 1; files already
        // written stay in the folder.
        std::fprintf(stderr, "plicato-loadgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
