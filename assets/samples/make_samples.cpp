// Writes the sample messages that ship in the "Samples" folder beside the program: a few
// small, realistic notes with different subjects, bodies, recipients and attachments (one
// of them a forwarded message kept as an embedded message), so that a new user can try
// a join at once. Usage: plicato_make_samples OUTPUT_FOLDER

#include "mail/msg/compose.h"
#include "mail/msg/message.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

using namespace plicato::msg;

namespace {

std::vector<std::uint8_t> bytesOf(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return std::vector<std::uint8_t>(utf8.begin(), utf8.end());
}

// 5 March 2024, 03:15 UTC, and the days after, as FILETIME values.
constexpr std::uint64_t kMarch5 = 133540821000000000ULL;
// One day in FILETIME's 100-nanosecond ticks: 86 400 s × 10 000 000 = 864 000 000 000. The samples
// add whole multiples of it, so each is sent one day after the one before, from the planning
// meeting on day 0 to the team lunch on day 4.
constexpr std::uint64_t kDay = 864000000000ULL;

// These constants are shared by all the samples, so each sender and recipient has the same name
// and address in every message that mentions them.
const Person kMarta{QStringLiteral("Marta Lindqvist"), QStringLiteral("marta.lindqvist@example.com")};
const Person kJonas{QStringLiteral("Jonas Berg"), QStringLiteral("jonas.berg@example.com")};
const Person kAisha{QStringLiteral("Aisha Rahman"), QStringLiteral("aisha.rahman@example.com")};
const Person kTomas{QStringLiteral("Tomás Ferreira"), QStringLiteral("tomas.ferreira@example.com")};
const Person kFacilities{QStringLiteral("Facilities Desk"), QStringLiteral("facilities@example.com")};

// Attachments go on the composed Message, not on the draft: composeMessage runs first, then
// appendAttachment adds to its result.
Message planningMeeting()
{
    NewMessage draft;
    draft.subject = QStringLiteral("Quarterly planning meeting");
    draft.body = QStringLiteral(
        "Hello all,\r\n\r\n"
        "the quarterly planning meeting is on Thursday at 10:00 in room 4.12.\r\n"
        "Please read the agenda beforehand and bring your team's figures.\r\n\r\n"
        "Best regards,\r\nMarta");
    draft.senderName = kMarta.name;
    draft.senderAddress = kMarta.address;
    draft.to = {kJonas, kAisha};
    draft.cc = {kTomas};
    draft.submitTime = kMarch5;
    Message m = composeMessage(draft);
    // The agenda uses CRLF line ends, like the bodies, and is given the text/plain type.
    appendAttachment(m, fileAttachment(QStringLiteral("Agenda.txt"),
                                       bytesOf(QStringLiteral("1. Review of the last quarter\r\n"
                                                              "2. Budget for the next quarter\r\n"
                                                              "3. Hiring plan\r\n"
                                                              "4. Any other business\r\n")),
                                       QStringLiteral("text/plain")));
    return m;
}

// This message is never written as a file of its own. It appears only inside officeMoveForward, so
// its day-1 time comes before the forward's day 2.
Message officeMoveOriginal()
{
    NewMessage draft;
    draft.subject = QStringLiteral("Office move schedule");
    draft.body = QStringLiteral(
        "Dear colleagues,\r\n\r\n"
        "the move to the third floor takes place on the weekend of 16 March.\r\n"
        "Please pack your desk by Friday noon; boxes are in the copy room.\r\n\r\n"
        "Facilities Desk");
    draft.senderName = kFacilities.name;
    draft.senderAddress = kFacilities.address;
    draft.to = {kMarta, kJonas, kAisha, kTomas};
    draft.submitTime = kMarch5 + kDay;
    return composeMessage(draft);
}

Message officeMoveForward()
{
    NewMessage draft;
    draft.subject = QStringLiteral("FW: Office move schedule");
    draft.body = QStringLiteral(
        "Jonas,\r\n\r\n"
        "forwarding the schedule from the facilities desk, with the seating list.\r\n"
        "Could you check that the printers are on it?\r\n\r\n"
        "Thanks,\r\nAisha");
    draft.senderName = kAisha.name;
    draft.senderAddress = kAisha.address;
    draft.to = {kJonas};
    draft.cc = {kMarta, kFacilities};
    draft.submitTime = kMarch5 + 2 * kDay;
    Message m = composeMessage(draft);
    // bytesOf stores the CSV as UTF-8, so the "á" in "Tomás" takes two bytes.
    appendAttachment(m, fileAttachment(QStringLiteral("Seating list.csv"),
                                       bytesOf(QStringLiteral("Name,Room,Desk\r\n"
                                                              "Marta Lindqvist,3.01,A\r\n"
                                                              "Jonas Berg,3.01,B\r\n"
                                                              "Aisha Rahman,3.02,A\r\n"
                                                              "Tomás Ferreira,3.02,B\r\n"
                                                              "Printer,3.03,-\r\n")),
                                       QStringLiteral("text/csv")));
    // The embedded message is appended after the CSV, so it is the second attachment. Its display
    // name is the original subject, without the "FW: " prefix.
    appendAttachment(m, embeddedAttachment(officeMoveOriginal(), QStringLiteral("Office move schedule")));
    return m;
}

// This is the plainest sample: one recipient, no CC and no attachments.
Message travelExpenses()
{
    NewMessage draft;
    draft.subject = QStringLiteral("RE: Travel expenses for March");
    draft.body = QStringLiteral(
        "Hi Tomás,\r\n\r\n"
        "thanks for the receipts. Two items are still missing: the train ticket of\r\n"
        "12 March and the hotel invoice. Could you send them by the end of the week?\r\n\r\n"
        "Kind regards,\r\nJonas");
    draft.senderName = kJonas.name;
    draft.senderAddress = kJonas.address;
    draft.to = {kTomas};
    draft.submitTime = kMarch5 + 3 * kDay;
    return composeMessage(draft);
}

// Like travelExpenses, this has no attachment, but it has three To recipients and no CC.
Message teamLunch()
{
    NewMessage draft;
    draft.subject = QStringLiteral("Team lunch on Friday");
    draft.body = QStringLiteral(
        "Hi everyone,\r\n\r\n"
        "shall we have lunch together on Friday at 12:30? The new place on the corner\r\n"
        "has a vegetarian menu. Reply by Thursday so I can book a table.\r\n\r\n"
        "Tomás");
    draft.senderName = kTomas.name;
    draft.senderAddress = kTomas.address;
    draft.to = {kMarta, kJonas, kAisha};
    draft.submitTime = kMarch5 + 4 * kDay;
    return composeMessage(draft);
}

}  // namespace

// Exits with 2 on a wrong argument count, with 1 when the folder cannot be made or a write throws,
// and with 0 once all four files are written.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // arguments() includes the program name, so a size of 2 means exactly one folder was given.
    if (args.size() != 2) {
        std::fputs("usage: plicato_make_samples OUTPUT_FOLDER\n", stderr);
        return 2;
    }
    const QDir out(args[1]);
    // mkpath also creates any missing parent folders. It succeeds when the folder already exists,
    // so running the program again simply rewrites the samples.
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "plicato_make_samples: cannot create the folder %s\n", qPrintable(out.path()));
        return 1;
    }
    // All four messages are built before any file is written. The file names leave out the colons
    // of the "FW:" and "RE:" subjects.
    const std::pair<const char*, Message> samples[] = {
        {"Quarterly planning meeting.msg", planningMeeting()},
        {"FW Office move schedule.msg", officeMoveForward()},
        {"RE Travel expenses for March.msg", travelExpenses()},
        {"Team lunch on Friday.msg", teamLunch()},
    };
    // writeMessageFile reports failure by throwing. The loop does no cleanup, so files written
    // before the failing one stay in the folder.
    try {
        for (const auto& [name, message] : samples)
            writeMessageFile(message, out.filePath(QString::fromUtf8(name)));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "plicato_make_samples: %s\n", e.what());
        return 1;
    }
    return 0;
}
