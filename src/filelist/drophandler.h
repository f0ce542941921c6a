#pragma once

#include <QList>
#include <QUrl>

class QMimeData;

namespace plicato {

// What the list widget does with data dropped on it from other windows. The list only
// answers the drag source and hands the URLs over; which drops are welcome and what they
// add is decided by whoever the window wires in.
class DropHandler {
public:
    virtual ~DropHandler() = default;

    // True when data may be dropped on the list (as a copy).
    virtual bool acceptsDrop(const QMimeData* data) const = 0;
    // The URLs of an accepted drop, handed over once the drag source has been answered.
    virtual void dropUrls(const QList<QUrl>& urls) = 0;
};

}  // namespace plicato
