// Writing the model as a compound-file tree: the property streams with consistent
// headers, the numbered recipient and attachment storages, embedded messages, the
// named-property map and what was kept as read.
#include "message.h"

#include "proptags.h"
#include "streamnames.h"

#include "mail/bytes/writer.h"

#include <QFile>

namespace plicato::msg {

namespace {

void appendLeftovers(const Leftovers& rest, cfb::Storage& out)
{
    out.streams.insert(out.streams.end(), rest.streams.begin(), rest.streams.end());
    out.storages.insert(out.storages.end(), rest.storages.begin(), rest.storages.end());
}

// A const bag's values are copied into the streams written, those of a bag that may
// change are moved there and recorded in *moved.
void writeBag(const PropertyBag& bag, const std::vector<std::uint8_t>& header, cfb::Storage& out, MovedValues*,
              std::size_t, const Property* replacing = nullptr)
{
    writePropertyBag(bag, header, out, replacing);
}

void writeBag(PropertyBag& bag, const std::vector<std::uint8_t>& header, cfb::Storage& out, MovedValues* moved,
              std::size_t extraStreams, const Property* replacing = nullptr)
{
    writePropertyBag(std::move(bag), header, out, *moved, extraStreams, replacing);
}

// Writes m into out; M is Message (its values moved into out and recorded in *moved) or
// const Message (copied).
template <typename M>
void writeMessageInto(M& m, bool topLevel, cfb::Storage& out, int depth, MovedValues* moved)
{
    if (depth > kMaxEmbeddingDepth)
        throw mail::MailError("embedded messages are nested too deeply to be written");
    // Everything written is Unicode: say so in the store support mask.
    Property mask;
    mask.tag = makeTag(PR_STORE_SUPPORT_MASK, PT_LONG);
    const Property* had = m.props.find(mask.tag);
    mask.flags = had ? had->flags : kDefaultPropertyFlags;
    mask.value = fixedValue(std::uint32_t(m.props.int32(PR_STORE_SUPPORT_MASK).value_or(0)) | STORE_UNICODE_OK);

    std::vector<std::uint8_t> header(m.headerReserved.begin(), m.headerReserved.end());
    bytes::Writer counts(header);
    counts.u32(std::uint32_t(m.recipients.size()));   // next recipient id
    counts.u32(std::uint32_t(m.attachments.size()));  // next attachment id
    counts.u32(std::uint32_t(m.recipients.size()));
    counts.u32(std::uint32_t(m.attachments.size()));
    if (topLevel)
        header.resize(32, 0);
    writeBag(m.props, header, out, moved, m.rest.streams.size(), &mask);

    const std::vector<std::uint8_t> objectHeader(8, 0);
    for (std::size_t i = 0; i < m.recipients.size(); ++i) {
        auto& r = m.recipients[i];
        cfb::Storage rs;
        rs.name = numberedName(kRecipientStoragePrefix, std::uint32_t(i));
        writeBag(r.props, objectHeader, rs, moved, r.rest.streams.size());
        appendLeftovers(r.rest, rs);
        out.storages.push_back(std::move(rs));
    }
    for (std::size_t i = 0; i < m.attachments.size(); ++i) {
        auto& a = m.attachments[i];
        cfb::Storage as;
        as.name = numberedName(kAttachmentStoragePrefix, std::uint32_t(i));
        writeBag(a.props, objectHeader, as, moved, a.rest.streams.size());
        if (a.embedded) {
            cfb::Storage es;
            es.name = kEmbeddedMessageStorageName;
            es.clsid = a.embeddedClsid;
            writeMessageInto<M>(*a.embedded, false, es, depth + 1, moved);
            as.storages.push_back(std::move(es));
        }
        appendLeftovers(a.rest, as);
        out.storages.push_back(std::move(as));
    }
    if (topLevel && m.namedMap)
        out.storages.push_back(*m.namedMap);
    appendLeftovers(m.rest, out);
}

}  // namespace

cfb::Storage buildMessageStorage(const Message& message)
{
    cfb::Storage root;
    root.name = u"Root Entry";
    root.clsid = message.clsid;
    writeMessageInto(message, true, root, 0, nullptr);
    return root;
}

void writeMessageFileWithoutCopying(Message& message, const QString& path)
{
    cfb::Storage root;
    root.name = u"Root Entry";
    root.clsid = message.clsid;
    MovedValues moved;
    struct Restore {
        MovedValues& moved;
        ~Restore() { moved.restore(); }
    } restore{moved};
    writeMessageInto(message, true, root, 0, &moved);
    try {
        cfb::writeFile(root, QFile::encodeName(path).toStdString());
    } catch (const cfb::CfbError& e) {
        throw mail::MailError(e.what());
    }
}

void writeMessageFile(const Message& message, const QString& path)
{
    const cfb::Storage root = buildMessageStorage(message);
    try {
        cfb::writeFile(root, QFile::encodeName(path).toStdString());
    } catch (const cfb::CfbError& e) {
        throw mail::MailError(e.what());
    }
}

std::vector<std::uint8_t> writeMessageBuffer(const Message& message)
{
    try {
        return cfb::writeBuffer(buildMessageStorage(message));
    } catch (const cfb::CfbError& e) {
        throw mail::MailError(e.what());
    }
}

}  // namespace plicato::msg
