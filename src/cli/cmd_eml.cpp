#include "commands.h"
#include "filenames.h"
#include "newfiles.h"
#include "progressline.h"
#include "stderrdialogs.h"

#include "core/errorreport.h"
#include "intake/adders.h"
#include "intake/folderwalker.h"
#include "mail/io/ioerror.h"
#include "mail/eml/internetmessage.h"
#include "mail/mailbox/maildir.h"
#include "mail/mailbox/mbox.h"
#include "mail/msg/mailerror.h"
#include "mail/msg/message.h"
#include "util/paths.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace plicato::cli {

namespace {

const QString kFolderOption = QStringLiteral("-o");
const QString kMboxOption = QStringLiteral("--mbox");
const QString kMaildirOption = QStringLiteral("--maildir");
const QString kAppendOption = QStringLiteral("--append");
const QString kRecursiveOption = QStringLiteral("-r");

// plicato-msg eml FILE [OUTPUT]: one message, to OUTPUT (atomically) or to standard
// output when OUTPUT is missing or "-".
int convertOne(const CommandLine& line)
{
    if (line.operands.isEmpty() || line.operands.size() > 2)
        return usageError(line.command, line.operands.isEmpty() ? QStringLiteral("missing FILE")
                                                                : QStringLiteral("expected FILE and at most one OUTPUT"));
    const QString file = line.operands.front();
    const QString output = line.operands.size() == 2 ? line.operands[1] : QStringLiteral("-");
    try {
        const QString path = openablePath(file);
        msg::requireRegularFile(path);
        const msg::Message message = msg::readMessageFile(path);
        if (output == QLatin1String("-")) {
            try {
                eml::writeInternetMessage(message, STDOUT_FILENO);
            } catch (const io::IoError& e) {
                printError(QStringLiteral("standard output: ") + QString::fromUtf8(e.what()));
                return 1;
            }
            return 0;
        }
        eml::writeInternetMessageFile(message, output);
        return 0;
    } catch (const std::exception& e) {
        return reportFileFailure(file, e);
    }
}

// Where the messages of a batch go. add() writes one message and returns the path to
// print for it (none for an mbox); finish() completes the output and returns the path
// to print at the end. Both throw mailbox::OutputError when the output cannot be
// written, which ends the batch; other exceptions are the message's own failure.
class Destination {
public:
    virtual ~Destination() = default;
    virtual QString add(const msg::Message& message, const QString& input) = 0;
    virtual QString finish() { return {}; }
};

// OUTPUT_FOLDER/NAME.eml for input NAME.msg, a numbered name where it is taken.
class EmlFolder : public Destination {
public:
    explicit EmlFolder(const QString& folder) : folder_(folder) {}

    QString add(const msg::Message& message, const QString& input) override
    {
        // The input's name as the file system holds it; each byte that is not UTF-8
        // becomes "_" in the new name.
        QString name = QString::fromUtf8(nativeBytes(QFileInfo(displayText(input)).fileName()));
        name.replace(QChar(QChar::ReplacementCharacter), QLatin1Char('_'));
        if (name.endsWith(QLatin1String(".msg"), Qt::CaseInsensitive))
            name.chop(4);
        name = safeNameWithExtension(name, QStringLiteral(".eml"), QStringLiteral("message"));
        return saveNewFile(folder_, name, [&](mailbox::NewFile& file) { eml::writeInternetMessage(message, file.fd()); });
    }

private:
    QString folder_;
};

class MboxFile : public Destination {
public:
    MboxFile(const QString& path, bool append)
        : path_(path), writer_(path, append ? mailbox::MboxWriter::Existing::Append : mailbox::MboxWriter::Existing::Refuse)
    {
    }

    QString add(const msg::Message& message, const QString&) override
    {
        writer_.add(message);
        return {};
    }

    // An mbox without a message is not written (nor an appended one changed).
    QString finish() override
    {
        if (writer_.messages() == 0)
            return {};
        writer_.commit();
        return path_;
    }

private:
    QString path_;
    mailbox::MboxWriter writer_;
};

class Maildir : public Destination {
public:
    explicit Maildir(const QString& folder) : writer_(folder) {}
    QString add(const msg::Message& message, const QString&) override { return writer_.add(message); }

private:
    mailbox::MaildirWriter writer_;
};

bool exists(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// The destination the options name, or nothing after reporting why there is none.
std::unique_ptr<Destination> destinationOf(const CommandLine& line)
{
    try {
        if (line.has(kFolderOption)) {
            QString folderText = line.value(kFolderOption);
            const QString folder = openablePath(folderText);
            if (!requireFolder(folderText, folder))
                return nullptr;
            return std::make_unique<EmlFolder>(folder);
        }
        if (line.has(kMboxOption)) {
            const QString path = line.value(kMboxOption);
            if (!line.has(kAppendOption) && exists(path)) {
                printError(path + QStringLiteral(": already exists; --append adds the messages to it"));
                return nullptr;
            }
            return std::make_unique<MboxFile>(path, line.has(kAppendOption));
        }
        return std::make_unique<Maildir>(line.value(kMaildirOption));
    } catch (const std::exception& e) {
        printError(displayText(QString::fromUtf8(e.what())));
        return nullptr;
    }
}

// The files to convert, in order: each INPUT, and with -r the .msg files of each INPUT
// folder's tree as `plicato-msg list` gives them. Failures of the walk are reported
// and counted in failures.
QStringList inputsOf(const CommandLine& line, int& failures)
{
    QStringList inputs;
    StderrDialogs dialogs;
    for (const QString& operand : line.operands) {
        QString folderText = operand;
        while (folderText.size() > 1 && folderText.endsWith(kSeparator))
            folderText.chop(1);
        const QString folder = openablePath(folderText);
        if (!line.has(kRecursiveOption) || !IsFolder(folder)) {
            inputs << operand;
            continue;
        }
        ErrorTrap trap(kAddFolderLocation, dialogs);
        FolderWalker walker(dialogs);
        walker.setYield(nullptr);  // no window whose events would need to run
        inputs << CollectFolderFiles(walker, trap, folder, intake::kDefaultExtension);
        failures += trap.failures() + walker.failuresReported();
    }
    return inputs;
}

// plicato-msg eml [-r] (-o OUTPUT_FOLDER | --mbox FILE [--append] | --maildir FOLDER)
// INPUT...: every input converted in this one process and written where the option
// says, one message at a time. One line per written file on stdout; one line per
// input that fails on stderr, and the rest goes on; a count at the end when anything
// failed. A failure to write the output ends the batch.
int convertMany(const CommandLine& line)
{
    int destinations = 0;
    for (const QString& option : {kFolderOption, kMboxOption, kMaildirOption}) {
        destinations += line.has(option) ? 1 : 0;
        if (line.has(option) && line.value(option).isEmpty())
            return usageError(line.command, QStringLiteral("the argument of '%1' is empty").arg(option));
    }
    if (destinations > 1)
        return usageError(line.command, QStringLiteral("give only one of -o, --mbox and --maildir"));
    if (line.has(kAppendOption) && !line.has(kMboxOption))
        return usageError(line.command, QStringLiteral("--append goes with --mbox"));
    if (line.operands.isEmpty())
        return usageError(line.command, QStringLiteral("missing INPUT"));

    const std::unique_ptr<Destination> destination = destinationOf(line);
    if (!destination)
        return 1;
    int failures = 0;
    const QStringList inputs = inputsOf(line, failures);

    ProgressLine progress;
    int converted = 0;
    bool outputFailed = false;
    for (qsizetype i = 0; i < inputs.size() && !outputFailed; ++i) {
        const QString& input = inputs[i];
        progress.show(100.0 * double(i) / double(inputs.size()), input);
        try {
            const QString path = openablePath(input);
            msg::requireRegularFile(path);
            const QString written = destination->add(msg::readMessageFile(path), input);
            if (!written.isEmpty()) {
                progress.clear();
                printLine(stdout, written);
            }
            ++converted;
        } catch (const mailbox::OutputError& e) {
            progress.clear();
            printError(displayText(QString::fromUtf8(e.what())));
            outputFailed = true;
        } catch (const std::exception& e) {
            progress.clear();
            reportFileFailure(input, e);
            ++failures;
        }
    }
    progress.clear();
    if (!outputFailed) {
        try {
            const QString written = destination->finish();
            if (!written.isEmpty())
                printLine(stdout, written);
        } catch (const std::exception& e) {
            printError(displayText(QString::fromUtf8(e.what())));
            outputFailed = true;
        }
    }
    const bool flushed = std::fflush(stdout) == 0;
    if (outputFailed && line.has(kMboxOption))
        converted = 0;  // the mbox was not written
    if (failures > 0 || outputFailed)
        printError(QStringLiteral("%1 of %2 inputs converted").arg(converted).arg(inputs.size()));
    return failures == 0 && !outputFailed && flushed ? 0 : 1;
}

}  // namespace

int runEml(const CommandLine& line)
{
    if (line.has(kFolderOption) || line.has(kMboxOption) || line.has(kMaildirOption))
        return convertMany(line);
    if (line.has(kRecursiveOption) || line.has(kAppendOption))
        return usageError(line.command, QStringLiteral("%1 goes with -o, --mbox or --maildir")
                                            .arg(line.has(kRecursiveOption) ? kRecursiveOption : kAppendOption));
    return convertOne(line);
}

}  // namespace plicato::cli
