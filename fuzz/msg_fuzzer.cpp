// Fuzz target for the message layer and the engine item the join drives: arbitrary bytes
// are read as a compound file and then as a message (property streams, named-property
// map, recipients, attachments, embedded messages to any depth). Each message found is
// then read the way the join reads an item: body by every route (plain text, HTML, RTF),
// To, CC, subject, attachment names, a few attachments saved to files; finally the item
// is built up as the join builds one and written back. Every fault must end in one of
// the layers' own exceptions; anything else (a crash, a sanitizer report, another
// exception) is a finding.
#include "fuzzmessage.h"

#include "mail/cfb/cfb.h"
#include "mail/msg/bodies.h"
#include "mail/msg/mailerror.h"
#include "mail/msg/message.h"
#include "mail/msg/proptags.h"
#include "mail/rtf/rtf.h"
#include "mail/server/engineitem.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

namespace {

using namespace plicato;

// In memory where there is a memory file system: every input saves an item there.
QTemporaryDir& scratch()
{
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/plicato-fuzz-XXXXXX")
                                                                      : QDir::tempPath() + QStringLiteral("/plicato-fuzz-XXXXXX"));
    return dir;
}

template <typename F>
void tolerate(F&& action)
{
    try {
        action();
    } catch (const mail::MailError&) {
    } catch (const cfb::CfbError&) {
    } catch (const rtf::RtfError&) {
    }
}

// The body of message by each route: as it is, without the plain-text body (HTML route)
// and without both (RTF route).
void readBodies(const msg::Message& message)
{
    tolerate([&] { (void)msg::bodyTextOf(message, QStringLiteral("fuzz")); });
    msg::Message noText = message;
    noText.props.eraseId(msg::PR_BODY);
    tolerate([&] { (void)msg::bodyTextOf(noText, QStringLiteral("fuzz")); });
    noText.props.eraseId(msg::PR_HTML);
    tolerate([&] { (void)msg::bodyTextOf(noText, QStringLiteral("fuzz")); });
}

// Reads an item as the join does and writes it back; `depth` limits the embedded
// messages visited (the reader already limits their nesting).
void exerciseItem(msg::Message message, int depth)
{
    readBodies(message);
    std::vector<msg::Message> embedded;
    for (const auto& a : message.attachments)
        if (a.embedded && depth < 4)
            tolerate([&] { embedded.push_back(msg::standaloneCopy(*a.embedded, message)); });

    auto directory = std::make_shared<mailserver::RecipientDirectory>();
    mailserver::EngineItem item(std::move(message), QStringLiteral("fuzz.msg"), directory);
    tolerate([&] { (void)item.body(); });
    tolerate([&] { (void)item.to(); });
    tolerate([&] { (void)item.cc(); });
    tolerate([&] { (void)item.subject(); });
    tolerate([&] {
        auto& attachments = item.attachments();
        const int count = attachments.count();
        for (int i = 1; i <= count; ++i) {
            tolerate([&] {
                auto attachment = attachments.item(i);
                const QString name = attachment->fileName();
                if (i <= 3) {
                    const QString path = scratch().filePath(QStringLiteral("attachment-%1").arg(i));
                    attachment->saveAsFile(path);
                    QFile::remove(path);
                }
                (void)name;
            });
        }
    });
    // The join's own changes: appended text, the body format, then writing.
    tolerate([&] {
        item.appendBody(QStringLiteral("\r\n-- joined --\r\n"));
        item.appendTo(QStringLiteral("; someone@example.org"));
        item.appendCc(QStringLiteral("; other@example.org"));
        item.appendSubject(QStringLiteral(" | more"));
        item.setBodyFormat(2);
        const QString saved = scratch().filePath(QStringLiteral("saved.msg"));
        item.saveAs(saved);
        // What we write must read back as a message.
        try {
            (void)msg::readMessageFile(saved);
        } catch (...) {
            std::abort();
        }
        QFile::remove(saved);
    });

    for (auto& e : embedded)
        exerciseItem(std::move(e), depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto message = fuzzMessage(data, size);
    if (!message)
        return 0;
    exerciseItem(std::move(*message), 0);
    return 0;
}
