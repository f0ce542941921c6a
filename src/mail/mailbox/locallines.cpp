#include "mail/mailbox/locallines.h"


#include <cstdio>
#include <cstring>
#include <optional>

namespace plicato::mailbox {

namespace {

std::span<const std::uint8_t> bytesOf(QByteArrayView v)
{
    return {reinterpret_cast<const std::uint8_t*>(v.data()), std::size_t(v.size())};
}

bool isFromLine(QByteArrayView line)
{
    qsizetype i = 0;
    while (i < line.size() && line[i] == '>')
        ++i;
    return line.sliced(i).startsWith("From ");
}

// The unfolded value of the first header field called name (with its colon, as
// "From:"), compared without regard to case; nothing when the header has none.
std::optional<QByteArray> headerField(QByteArrayView message, QByteArrayView name)
{
    qsizetype pos = 0;
    while (pos < message.size()) {
        qsizetype end = message.indexOf('\n', pos);
        if (end < 0)
            end = message.size();
        const QByteArrayView line = message.sliced(pos, end - pos);
        if (line.isEmpty() || line == "\r")
            return std::nullopt;  // the end of the header
        if (line.size() >= name.size() && line.first(name.size()).compare(name, Qt::CaseInsensitive) == 0) {
            QByteArray value = line.sliced(name.size()).toByteArray();
            // Continuation lines begin with a space or a tab.
            qsizetype next = end + 1;
            while (next < message.size() && (message[next] == ' ' || message[next] == '\t')) {
                qsizetype e = message.indexOf('\n', next);
                if (e < 0)
                    e = message.size();
                value += message.sliced(next, e - next).toByteArray();
                next = e + 1;
            }
            return value.replace('\r', "").trimmed();
        }
        pos = end + 1;
    }
    return std::nullopt;
}

// The address of a From field's value: inside the last angle brackets, else the value
// itself when it is one bare address (a name alone, or a group, has none).
QByteArray addressOf(const QByteArray& value)
{
    QByteArray address;
    const qsizetype open = value.lastIndexOf('<');
    if (open >= 0) {
        const qsizetype close = value.indexOf('>', open);
        address = value.mid(open + 1, close < 0 ? -1 : close - open - 1).trimmed();
    } else if (value.contains('@')) {
        address = value.trimmed();
    }
    // The separator line is split at spaces; an address that cannot stand in it is not used.
    for (char c : address)
        if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x7F || c == '"' || c == ','
            || c == ';' || c == '<' || c == '>')
            return {};
    return address;
}

}  // namespace

void writeLocalLines(QByteArrayView message, bool quoteFromLines, io::ByteSink& sink)
{
    static constexpr char kQuote = '>';
    static constexpr char kLineFeed = '\n';
    qsizetype pos = 0;
    const qsizetype n = message.size();
    while (pos < n) {
        const char* nl = static_cast<const char*>(std::memchr(message.data() + pos, '\n', std::size_t(n - pos)));
        const qsizetype end = nl ? nl - message.data() : n;
        qsizetype lineEnd = end;
        if (nl && lineEnd > pos && message[lineEnd - 1] == '\r')
            --lineEnd;
        const QByteArrayView line = message.sliced(pos, lineEnd - pos);
        if (quoteFromLines && !line.isEmpty() && (line[0] == '>' || line[0] == 'F') && isFromLine(line))
            sink.write(bytesOf(QByteArrayView(&kQuote, 1)));
        sink.write(bytesOf(line));
        sink.write(bytesOf(QByteArrayView(&kLineFeed, 1)));
        pos = end + 1;
    }
}

QByteArray mboxFromLine(QByteArrayView message, const QDateTime& fallbackTime)
{
    QByteArray address;
    if (const auto from = headerField(message, "From:"))
        address = addressOf(*from);
    if (address.isEmpty())
        address = "MAILER-DAEMON";

    QDateTime time;
    if (const auto date = headerField(message, "Date:"))
        time = QDateTime::fromString(QString::fromLatin1(*date), Qt::RFC2822Date);
    if (!time.isValid() || time.date().year() < 1 || time.date().year() > 9999)
        time = fallbackTime;
    time = time.toUTC();

    static constexpr const char* kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = time.date();
    const QTime t = time.time();
    char text[48];
    std::snprintf(text, sizeof text, " %s %s %2d %02d:%02d:%02d %04d\n", kDays[d.dayOfWeek() - 1], kMonths[d.month() - 1],
                  d.day(), t.hour(), t.minute(), t.second(), d.year());
    return "From " + address + text;
}

}  // namespace plicato::mailbox
