#include "messagedocument.h"

#include "mail/msg/bodies.h"
#include "mail/msg/proptags.h"

#include <QImage>

namespace plicato::viewer {

bool mayFollowLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")
                             || scheme == QLatin1String("mailto"));
}

MessageDocument::MessageDocument(std::shared_ptr<const msg::Message> message, QObject* parent)
    : QTextDocument(parent)
    , message_(std::move(message))
{
    // Relative addresses stay relative (and are refused) instead of naming a folder.
    setBaseUrl(QUrl());
}

namespace {

// The content id that an image address names: "cid:ID", or a bare "ID" that is exactly
// the content id of one of the message's attachments (Outlook writes some inline images
// so). Empty for every other address.
QString contentIdNamedBy(const QUrl& name, const msg::Message& message)
{
    if (name.scheme().compare(QLatin1String("cid"), Qt::CaseInsensitive) == 0)
        return QUrl::fromPercentEncoding(name.path().toUtf8()).trimmed();
    if (!name.scheme().isEmpty() || !name.host().isEmpty() || name.path().startsWith(QLatin1Char('/')))
        return QString();
    const QString id = name.path();
    for (const msg::Attachment& a : message.attachments)
        if (!a.embedded && !id.isEmpty() && msg::attachmentContentId(a).compare(id, Qt::CaseInsensitive) == 0)
            return id;
    return QString();
}

}  // namespace

QVariant MessageDocument::loadResource(int type, const QUrl& name)
{
    const QString id = type == QTextDocument::ImageResource ? contentIdNamedBy(name, *message_) : QString();
    if (!id.isEmpty()) {
        for (const msg::Attachment& a : message_->attachments) {
            if (a.embedded || msg::attachmentContentId(a).compare(id, Qt::CaseInsensitive) != 0)
                continue;
            const auto* data = a.props.binary(msg::PR_ATTACH_DATA);
            if (!data)
                break;
            // The image is decoded from the attachment only now that the layout asks for it.
            QImage image = QImage::fromData(data->data(), int(qMin<std::size_t>(data->size(), INT_MAX)));
            if (image.isNull())
                break;
            inlineLoaded_.insert(id.toLower());
            return image;
        }
        ++otherRefused_;
        return QVariant();
    }
    const QString scheme = name.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp")
        || (name.scheme().isEmpty() && name.toString().startsWith(QLatin1String("//")))) {
        if (remoteRefused_++ == 0)
            emit remoteContentRefused();
        return QVariant();
    }
    ++otherRefused_;
    return QVariant();
}

}  // namespace plicato::viewer
