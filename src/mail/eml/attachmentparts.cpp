/*
 * Builds the MIME part of one attachment. attachmentEntity takes its content from the first thing
 * the attachment has: an embedded message (written by the caller's writer), the binary data
 * property, an object storage rewritten as a compound file by writeBuffer, or else no bytes and a
 * description naming the path. Every part but the message one ends in fileEntity, which names the
 * file in Content-Type and Content-Disposition and marks the content for base64.
 */
#include "attachmentparts.h"

#include "headerfields.h"

#include "mail/msg/bodies.h"
#include "mail/msg/proptags.h"
#include "mail/msg/streamnames.h"

namespace plicato::eml {

using namespace plicato::msg;

namespace {

// An attachment that is an OLE object (or any other storage that is not a message).
struct ObjectBytes {
    QByteArray bytes;  // the storage as a compound file of its own
    QString fault;     // why it cannot be one (a name no compound file may hold, say)
};

std::optional<ObjectBytes> objectBytesOf(const Attachment& a)
{
    for (const cfb::Storage& storage : a.rest.storages) {
        // Only a storage named for the object data property counts; the first such one is used.
        if (!sameName(storage.name, SubstgName(makeTag(PR_ATTACH_DATA, PT_OBJECT)).view()))
            continue;
        cfb::Storage root = storage;
        // The copy is renamed because it becomes the root of a compound file of its own.
        root.name = u"Root Entry";
        try {
            const std::vector<std::uint8_t> bytes = cfb::writeBuffer(root);
            return ObjectBytes{QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())), {}};
        } catch (const cfb::CfbError& e) {
            return ObjectBytes{{}, QString::fromUtf8(e.what())};
        }
    }
    return std::nullopt;
}

QString nonEmptyString(const PropertyBag& props, std::uint16_t id)
{
    const QString s = props.string(id).value_or(QString());
    // White space alone counts as missing, so the caller falls back to the next path property.
    return s.trimmed().isEmpty() ? QString() : s;
}

}  // namespace

QByteArray dispositionField(const char* disposition, const QByteArray& name, std::optional<std::size_t> size)
{
    Parameters parameters;
    if (!name.isEmpty())
        parameters.emplace_back("filename", name);
    if (size)
        parameters.emplace_back("size", QByteArray::number(qulonglong(*size)));
    return parameterField("Content-Disposition", disposition, parameters);
}

Entity fileEntity(const QByteArray& type, const QByteArray& bytes, const char* disposition, const QString& fileName,
                  const QByteArray& moreFields)
{
    const QByteArray name = headerText(fileName);
    Entity e;
    e.contentType = parameterField("Content-Type", type, name.isEmpty() ? Parameters() : Parameters{{"name", name}});
    // The size is the byte count before base64; embedded messages pass none.
    e.fields = moreFields + dispositionField(disposition, name, std::size_t(bytes.size()));
    e.content = bytes;
    e.encoding = Encoding::Base64;
    return e;
}

Entity attachmentEntity(const Attachment& a, bool inlined, const EmbeddedMessageWriter& writeEmbedded)
{
    const QString fileName = attachmentFileName(a);
    if (a.embedded) {
        Entity e;
        e.contentType = "Content-Type: message/rfc822\r\n";
        e.fields = dispositionField("attachment", headerText(fileName), std::nullopt);
        e.content = writeEmbedded(*a.embedded);
        // Verbatim: the written message goes into the part without base64.
        e.encoding = Encoding::Verbatim;
        return e;
    }
    QByteArray bytes;
    QByteArray type;
    QString description;
    if (const auto* data = a.props.binary(PR_ATTACH_DATA)) {
        // A view of the attachment's bytes, which outlive the export.
        bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data->data()), qsizetype(data->size()));
        type = attachmentMimeType(a).toLatin1();
    } else if (auto object = objectBytesOf(a)) {
        bytes = object->bytes;
        type = "application/octet-stream";
        description = object->fault.isEmpty() ? QStringLiteral("OLE object")
                                               : QStringLiteral("OLE object that cannot be carried: ") + object->fault;
    } else {
        // Attached by reference, or without data: the part is empty, and says where the
        // file was.
        type = "application/octet-stream";
        // The long path is preferred; the short one is used only when the long one is missing or
        // blank.
        QString path = nonEmptyString(a.props, PR_ATTACH_LONG_PATHNAME);
        if (path.isEmpty())
            path = nonEmptyString(a.props, PR_ATTACH_PATHNAME);
        description = path.isEmpty() ? QStringLiteral("attachment without data") : QStringLiteral("link to ") + path;
    }
    QByteArray fields;
    const QString cid = attachmentContentId(a);
    if (!cid.isEmpty())
        fields += unstructuredField("Content-ID", '<' + headerText(cid) + '>', true);
    if (!description.isEmpty())
        fields += unstructuredField("Content-Description", headerText(description));
    return fileEntity(type, bytes, inlined ? "inline" : "attachment", fileName, fields);
}

}  // namespace plicato::eml
