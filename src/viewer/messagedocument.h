#pragma once

// The document a message body is shown in. Message content is hostile, so the document
// loads nothing by itself: an image whose address is "cid:ID" (or exactly an
// attachment's content id) comes from the message's attachment with that content id,
// and every other address (web, file, relative, data
// of any other kind, style sheets) is refused. Refused web addresses are counted so that
// the window can say that remote content was not shown.

#include "mail/msg/message.h"

#include <QSet>
#include <QTextDocument>
#include <QUrl>

#include <memory>

namespace plicato::viewer {

// Links that clicking may open through the desktop: http, https and mailto.
bool mayFollowLink(const QUrl& url);

class MessageDocument : public QTextDocument {
    Q_OBJECT
public:
    MessageDocument(std::shared_ptr<const msg::Message> message, QObject* parent = nullptr);

    int remoteRefused() const { return remoteRefused_; }
    int otherRefused() const { return otherRefused_; }
    int inlineLoaded() const { return int(inlineLoaded_.size()); }  // distinct images

signals:
    void remoteContentRefused();

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    std::shared_ptr<const msg::Message> message_;
    int remoteRefused_ = 0;
    int otherRefused_ = 0;
    QSet<QString> inlineLoaded_;
};

}  // namespace plicato::viewer
