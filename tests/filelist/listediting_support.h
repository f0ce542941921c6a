/*
 * RecordingHooks stands in for the list widget in drag tests, storing each scroll, focus, pointer
 * change and image path asked of it. fill appends texts to a FileListModel in order.
 */
#pragma once

#include "filelist/filelistmodel.h"
#include "filelist/listviewhooks.h"

#include <QStringList>

#include <vector>

namespace plicato::test {

// Records what the list logic asks of the widget.
class RecordingHooks : public ListViewHooks {
public:
    void scrollToEntry(int position) override { scrolled.push_back(position); }
    void focusList() override { ++focused; }
    int pointerScreenY() const override { return screenY; }
    bool showDragPointer(const QString& imagePath) override
    {
        dragImages.append(imagePath);
        // Reports that the pointer image was not shown; the drag tests expect dragging to go on
        // regardless.
        return false;
    }
    void showArrowPointer() override { ++arrows; }

    std::vector<int> scrolled;
    int focused = 0;
    int screenY = 330;  // between the scroll rows
    QStringList dragImages;
    int arrows = 0;
};

inline void fill(FileListModel& list, const QStringList& texts)
{
    for (const QString& t : texts)
        list.appendPath(t);
}

}  // namespace plicato::test
