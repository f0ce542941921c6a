#pragma once

// What the viewer tests share: scripted dialogs that record what was handed to the
// desktop, messages made for a test (written as files), and a compound file whose
// embedded messages are nested 2,000 levels deep, written byte by byte because the
// engine's writer refuses such a tree.

#include "viewer/viewerdialogs.h"

#include "mail/msg/compose.h"
#include "mail/msg/message.h"
#include "mail/msg/proptags.h"
#include "support/testpaths.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <deque>

namespace plicato::viewer::test {

using namespace plicato::test;

class ScriptedViewerDialogs : public ViewerDialogs {
public:
    std::deque<QString> answers;  // the paths the file and folder dialogs return, in order
    QList<QUrl> opened;           // what was handed to the desktop
    QStringList told;             // the texts of message boxes

    QStringList openMessageFiles(QWidget*) override { return next().isEmpty() ? QStringList() : QStringList{last_}; }
    QString saveFile(QWidget*, const QString&, const QString& proposed, const QString&) override
    {
        proposedPaths << proposed;
        return next();
    }
    QString chooseFolder(QWidget*, const QString&, const QString&) override { return next(); }
    void tell(QWidget*, const QString&, const QString& text) override { told << text; }
    bool openWithDesktop(const QUrl& url) override
    {
        opened << url;
        return true;
    }
    QStringList proposedPaths;

private:
    QString next()
    {
        last_ = answers.empty() ? QString() : answers.front();
        if (!answers.empty())
            answers.pop_front();
        return last_;
    }
    QString last_;
};

inline QString corpusMsg(const QString& name)
{
    return corpusDir() + QStringLiteral("/msg/") + name;
}

// A note with subject, sender and one recipient, and html as its HTML body.
inline msg::Message htmlMessage(const QString& html)
{
    msg::NewMessage draft;
    draft.subject = QStringLiteral("Hostile body");
    draft.senderName = QStringLiteral("Sender");
    draft.senderAddress = QStringLiteral("sender@example.org");
    draft.to = {{QStringLiteral("Reader"), QStringLiteral("reader@example.org")}};
    msg::Message m = msg::composeMessage(draft);
    m.props.eraseId(msg::PR_BODY);
    m.props.setString(msg::PR_HTML, html);
    return m;
}

// A compound file whose root holds attachment storages and embedded-message storages
// alternately, levels deep, each inside the one before.
inline QByteArray deeplyNestedFile(int levels)
{
    constexpr std::uint32_t kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFatSect = 0xFFFFFFFD, kNoStream = 0xFFFFFFFF;
    const int entries = 1 + 2 * levels;
    const int dirSectors = (entries + 3) / 4;
    int fatSectors = 1;
    while (fatSectors * 128 < fatSectors + dirSectors)
        ++fatSectors;
    QByteArray file(512 * (1 + fatSectors + dirSectors), '\0');
    auto put16 = [&](qsizetype at, std::uint16_t v) {
        file[at] = char(v & 0xFF);
        file[at + 1] = char(v >> 8);
    };
    auto put32 = [&](qsizetype at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    const unsigned char signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    for (int i = 0; i < 8; ++i)
        file[i] = char(signature[i]);
    put16(24, 0x003E);
    put16(26, 0x0003);
    put16(28, 0xFFFE);
    put16(30, 9);
    put16(32, 6);
    put32(44, std::uint32_t(fatSectors));
    put32(48, std::uint32_t(fatSectors));  // the directory follows the FAT
    put32(56, 0x1000);
    put32(60, kEnd);
    put32(68, kEnd);
    for (int i = 0; i < 109; ++i)
        put32(76 + 4 * i, i < fatSectors ? std::uint32_t(i) : kFree);
    const qsizetype fat = 512;
    for (int s = 0; s < fatSectors * 128; ++s) {
        std::uint32_t v = kFree;
        if (s < fatSectors)
            v = kFatSect;
        else if (s < fatSectors + dirSectors)
            v = s + 1 < fatSectors + dirSectors ? std::uint32_t(s + 1) : kEnd;
        put32(fat + 4 * s, v);
    }
    const qsizetype dir = 512 * (1 + fatSectors);
    for (int e = 0; e < dirSectors * 4; ++e) {
        const qsizetype at = dir + 128 * e;
        put32(at + 68, kNoStream);
        put32(at + 72, kNoStream);
        put32(at + 76, kNoStream);
        if (e >= entries)
            continue;
        const QString name = e == 0 ? QStringLiteral("Root Entry")
                             : (e % 2) ? QStringLiteral("__attach_version1.0_#00000000")
                                       : QStringLiteral("__substg1.0_3701000D");
        for (qsizetype i = 0; i < name.size(); ++i)
            put16(at + 2 * i, name[i].unicode());
        put16(at + 64, std::uint16_t(2 * (name.size() + 1)));
        file[at + 66] = char(e == 0 ? 5 : 1);
        file[at + 67] = 1;
        if (e + 1 < entries)
            put32(at + 76, std::uint32_t(e + 1));
        put32(at + 116, e == 0 ? kEnd : 0);
    }
    return file;
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace plicato::viewer::test
