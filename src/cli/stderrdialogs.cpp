#include "stderrdialogs.h"

#include <cstdio>

namespace plicato::cli {

QByteArray terminalLines(const QString& text)
{
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out.toLocal8Bit();
}

int StderrDialogs::messageBox(const QString& text, int style, const QString& title)
{
    const QByteArray head = title.isEmpty() ? QByteArray() : terminalLines(title) + ": ";
    std::fprintf(stderr, "%s%s\n", head.constData(), terminalLines(text).constData());
    return style == MbYesNo ? AnswerNo : AnswerOk;
}

}  // namespace plicato::cli
