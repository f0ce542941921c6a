#pragma once

#include "filelist/filelistmodel.h"

#include <QStringList>

namespace plicato::test {

// The paths of the list in display order.
inline QStringList pathsOf(const FileListModel& list)
{
    QStringList paths;
    for (int position = 1; position <= list.count(); ++position)
        paths.append(list.text(position));
    return paths;
}

}  // namespace plicato::test
