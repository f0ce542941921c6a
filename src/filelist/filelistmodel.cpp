/*
 * Holds the file entries behind the list view as a QAbstractListModel. Callers use 1-based
 * positions, while Qt sees 0-based rows. Each entry gets a serial id when inserted, and the
 * selection is kept as an id, so it follows its entry when others are inserted or removed. Each
 * method that takes a position, except select(0), validates it through checkPosition first.
 */
#include "filelistmodel.h"

#include <stdexcept>

namespace plicato {

FileListModel::FileListModel(QObject* parent) : QAbstractListModel(parent) {}

void FileListModel::checkPosition(int position, int last) const
{
    // Valid positions are 1 to last; anything else throws std::out_of_range, so position 0 always
    // throws here.
    if (position < 1 || position > last)
        throw std::out_of_range("Index out of bounds: list entry " + std::to_string(position) + " does not exist");
}

void FileListModel::appendPath(const QString& path)
{
    // count()+1 is the one position past the end that insert accepts, so this appends.
    insert(count() + 1, path);
}

QString FileListModel::text(int position) const
{
    checkPosition(position, count());
    return entries_[position - 1].text;
}

void FileListModel::setText(int position, const QString& text)
{
    checkPosition(position, count());
    entries_[position - 1].text = text;
    const QModelIndex changed = index(position - 1);
    // Views are told that only the display and edit roles of that row changed.
    emit dataChanged(changed, changed, {Qt::DisplayRole, Qt::EditRole});
}

void FileListModel::insert(int position, const QString& text)
{
    // last is count()+1 here, so insertion just after the final entry is allowed.
    checkPosition(position, count() + 1);
    beginInsertRows(QModelIndex(), position - 1, position - 1);
    // Ids only ever increase and are never reused, so an id of a removed entry matches nothing.
    entries_.insert(entries_.begin() + (position - 1), Entry{nextId_++, text});
    endInsertRows();
}

void FileListModel::remove(int position)
{
    checkPosition(position, count());
    const bool wasSelected = entries_[position - 1].id == selectedId_;
    beginRemoveRows(QModelIndex(), position - 1, position - 1);
    entries_.erase(entries_.begin() + (position - 1));
    endRemoveRows();
    // Removing the selected entry clears the selection and emits selectionChanged(0); removing
    // another entry shifts positions without a signal.
    if (wasSelected) {
        selectedId_ = kNoEntry;
        emit selectionChanged(0);
    }
}

void FileListModel::removeAll()
{
    // An empty list returns early, so no reset is announced to views.
    if (entries_.empty())
        return;
    beginResetModel();
    entries_.clear();
    endResetModel();
    if (selectedId_ != kNoEntry) {
        selectedId_ = kNoEntry;
        emit selectionChanged(0);
    }
}

int FileListModel::selectedPosition() const
{
    return positionOf(selectedId_);
}

void FileListModel::select(int position)
{
    // Position 0 means no selection and skips the check; any other position must exist.
    if (position != 0)
        checkPosition(position, count());
    const EntryId id = position == 0 ? kNoEntry : entries_[position - 1].id;
    // Selecting the entry that is already selected emits nothing.
    if (id == selectedId_)
        return;
    selectedId_ = id;
    emit selectionChanged(position);
}

FileListModel::EntryId FileListModel::idAt(int position) const
{
    checkPosition(position, count());
    return entries_[position - 1].id;
}

int FileListModel::positionOf(EntryId id) const
{
    if (id == kNoEntry)
        return 0;
    // Linear scan; returns 0 when the entry with that id has gone.
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].id == id)
            return static_cast<int>(i) + 1;
    return 0;
}

int FileListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : count();
}

QVariant FileListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return entries_[index.row()].text;
    return {};
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return QStringLiteral("MSG File(s)");
    return {};
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractListModel::flags(index);
    // Only the root, the view's empty space, accepts drops; a single entry does not.
    if (!index.isValid())
        f |= Qt::ItemIsDropEnabled;
    return f;
}

bool ListContainsPath(const FileListModel& list, const QString& path)
{
    bool found = false;
    const int n = list.count();
    // Exact text comparison over every entry through text(), which checks each position as it
    // reads it.
    for (int i = 1; i <= n; ++i)
        if (list.text(i) == path)
            found = true;
    return found;
}

}  // namespace plicato
