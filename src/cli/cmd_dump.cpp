#include "commands.h"

#include "mail/msg/describe.h"
#include "mail/msg/mailerror.h"

#include <QJsonDocument>

#include <cstdio>

namespace plicato::cli {

// plicato-msg dump FILE: the JSON description of one message file on stdout.
int runDump(const QStringList& args)
{
    QStringList files;
    bool withBody = true;
    for (const QString& a : args) {
        if (a == QLatin1String("--no-body"))
            withBody = false;
        else
            files.push_back(a);
    }
    if (files.size() != 1) {
        std::fputs("usage: plicato-msg dump [--no-body] FILE\n", stderr);
        return 2;
    }
    try {
        const QByteArray json = QJsonDocument(msg::describeMessageFile(files.front(), withBody)).toJson(QJsonDocument::Indented);
        std::fwrite(json.constData(), 1, std::size_t(json.size()), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "plicato-msg: %s\n", e.what());
        return 1;
    }
}

}  // namespace plicato::cli
