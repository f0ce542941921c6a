// Reading a message file into the model: the message's properties, its numbered
// recipient and attachment storages, embedded messages and the named-property map;
// whatever the model does not interpret is kept as read.
#include "message.h"

#include "proptags.h"
#include "streamnames.h"

#include "mail/bytes/reader.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace plicato::msg {

namespace {

// The child storages named prefix + a number, in numeric order, each recorded in used.
std::vector<cfb::Storage*> numbered(cfb::Storage& st, std::u16string_view prefix, std::vector<const cfb::Storage*>& used)
{
    // Every pointer returned is also appended to used, so that otherStorages later skips it. The
    // pointers point into st.storages, so that vector must not be resized while they are held.
    std::vector<cfb::Storage*> out = numberedChildren(st.storages, prefix);
    used.insert(used.end(), out.begin(), out.end());
    return out;
}

// Moves out every child storage of st whose address is not in used, keeping their order. The
// moved-from children stay in st, so this runs only after all claimed storages have been read.
std::vector<cfb::Storage> otherStorages(cfb::Storage& st, const std::vector<const cfb::Storage*>& used)
{
    std::vector<cfb::Storage> out;
    for (auto& child : st.storages)
        if (std::find(used.begin(), used.end(), &child) == used.end())
            out.push_back(std::move(child));
    return out;
}

// Turns one storage tree into a Message, recursing into embedded messages. A fault that stops the
// reading is thrown through fail with the file name; any other fault is appended to the shared
// warnings list.
class Reader {
public:
    Reader(QString file, Warnings& warnings) : file_(std::move(file)), warnings_(warnings) {}

    Message readMessage(cfb::Storage& st, bool topLevel, int codePageHint, const std::string& where,
                        int depth)
    {
        // depth is 0 for the top-level message and one more for each embedded level, so the
        // seventeenth nested embedded message is refused before the recursion can go deeper.
        if (depth > kMaxEmbeddingDepth)
            fail("embedded messages are nested deeper than " + std::to_string(kMaxEmbeddingDepth) + " levels");
        Message m;
        m.clsid = st.clsid;
        StreamIndex streams(st);
        std::vector<std::uint8_t> header;
        // The property stream header is 32 bytes in a top-level message and 24 in an embedded one.
        // The holding message's code page is only a hint; the message's own code page, read into
        // props, is what its recipients and attachments get.
        if (!readPropertyBag(streams, topLevel ? 32 : 24, codePageHint, where, m.props, &header, warnings_)) {
            if (topLevel)
                fail("not a message file (the compound file has no __properties_version1.0 stream)");
            fail(where + " has no __properties_version1.0 stream");
        }
        std::copy(header.begin(), header.begin() + 8, m.headerReserved.begin());
        const int codePage = m.props.codePage;

        std::vector<const cfb::Storage*> used;
        const auto recips = numbered(st, kRecipientStoragePrefix, used);
        for (std::size_t i = 0; i < recips.size(); ++i) {
            Recipient r;
            StreamIndex rs(*recips[i]);
            const std::string rwhere = "recipient " + std::to_string(i);
            // The return value is not checked, so a recipient without a property stream is kept
            // rather than refused.
            readPropertyBag(rs, 8, codePage, rwhere, r.props, nullptr, warnings_);
            r.rest.streams = rs.leftoverStreams();
            // A recipient's child storages are not interpreted and are all kept as read.
            r.rest.storages = std::move(recips[i]->storages);
            m.recipients.push_back(std::move(r));
        }
        const auto attachs = numbered(st, kAttachmentStoragePrefix, used);
        for (std::size_t i = 0; i < attachs.size(); ++i)
            m.attachments.push_back(readAttachment(*attachs[i], codePage, int(i), depth));

        // Bytes 16 to 23 of the header hold the recipient and attachment counts. When they
        // disagree with the storages found, the storages win and only a warning is given. For
        // example, a header counting 3 recipients over 2 recipient storages gives "header counts 3
        // recipients / 0 attachments, storages hold 2 / 0".
        if (header.size() >= 24) {
            bytes::Reader counts(header, "property stream header");
            counts.skip(16);  // reserved, next recipient id, next attachment id
            const std::uint32_t nRecip = counts.u32();
            const std::uint32_t nAttach = counts.u32();
            if (nRecip != recips.size() || nAttach != attachs.size())
                warnings_.push_back(where + ": header counts " + std::to_string(nRecip)
                                    + " recipients / " + std::to_string(nAttach) + " attachments, storages hold "
                                    + std::to_string(recips.size()) + " / " + std::to_string(attachs.size()));
        }
        // Only a top-level message owns the named-property map. The first storage with that name
        // is taken, and any later one stays among the leftovers.
        if (topLevel) {
            for (auto& child : st.storages)
                if (sameName(child.name, kNamedMapStorageName) && !m.namedMap) {
                    m.namedMap = std::move(child);
                    used.push_back(&child);
                }
            if (!m.namedMap)
                warnings_.push_back("message: no __nameid_version1.0 storage");
        }
        m.rest.streams = streams.leftoverStreams();
        // Must run last, because it moves the unclaimed child storages out of st.
        m.rest.storages = otherStorages(st, used);
        return m;
    }

private:
    // Only the first child storage with the embedded-message name is considered. It is read as a
    // message when it has a property stream or the attach method says embedded message; otherwise
    // it stays in rest as an uninterpreted storage.
    Attachment readAttachment(cfb::Storage& st, int codePage, int index, int depth)
    {
        Attachment a;
        StreamIndex streams(st);
        const std::string where = "attachment " + std::to_string(index);
        readPropertyBag(streams, 8, codePage, where, a.props, nullptr, warnings_);
        std::vector<const cfb::Storage*> used;
        for (auto& child : st.storages) {
            if (!sameName(child.name, kEmbeddedMessageStorageName) || a.embedded)
                continue;
            bool hasProps = false;
            for (const auto& s : child.streams)
                hasProps = hasProps || sameName(s.name, kPropertiesStreamName);
            const auto method = a.props.int32(PR_ATTACH_METHOD);
            if (hasProps || (method && *method == int(ATTACH_EMBEDDED_MSG))) {
                // depth + 1 carries the nesting level, so the limit in readMessage applies across
                // the whole chain.
                a.embedded = std::make_unique<Message>(
                    readMessage(child, false, codePage, "embedded message in " + where, depth + 1));
                a.embeddedClsid = child.clsid;
                used.push_back(&child);
            }
        }
        a.rest.streams = streams.leftoverStreams();
        a.rest.storages = otherStorages(st, used);
        return a;
    }

    [[noreturn]] void fail(const std::string& fault)
    {
        throw mail::MailError(file_.toStdString() + ": " + fault);
    }

    QString file_;
    Warnings& warnings_;
};

}  // namespace

// When no warnings list is given, warnings go to a local list and are dropped.
Message readMessageStorage(cfb::Storage&& root, const QString& displayName, Warnings* warnings)
{
    Warnings local;
    Reader reader(displayName, warnings ? *warnings : local);
    try {
        // The top-level message gets no code page hint (0) and is named "message" in warnings.
        return reader.readMessage(root, true, 0, "message", 0);
    } catch (const bytes::RangeError& e) {
        // Every read is checked before it is made; should one still run past its bytes,
        // the file is refused like any other damaged file.
        throw mail::MailError(displayName.toStdString() + ": damaged message: " + e.what());
    }
}

Message readMessageStorage(const cfb::Storage& root, const QString& displayName, Warnings* warnings)
{
    // Copies the whole tree once and reads the copy, because reading moves data out of the storage
    // it is given.
    return readMessageStorage(cfb::Storage(root), displayName, warnings);
}

void requireRegularFile(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        throw mail::MailError(path.toStdString() + ": is a folder, not a file");
    if (!info.isFile())
        throw mail::MailError(path.toStdString() + ": no such file");
}

// Compound-file faults are passed on in the reader's own wording. Running out of memory while
// loading becomes a MailError naming the file.
Message readMessageFile(const QString& path, Warnings* warnings)
{
    cfb::Storage root;
    try {
        root = cfb::readFile(QFile::encodeName(path).toStdString());
    } catch (const cfb::CfbError& e) {
        throw mail::MailError(e.what());
    } catch (const std::bad_alloc&) {
        throw mail::MailError(path.toStdString() + ": not enough memory to read the file");
    }
    return readMessageStorage(std::move(root), path, warnings);
}

}  // namespace plicato::msg
