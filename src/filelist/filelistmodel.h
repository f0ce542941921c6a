#pragma once

#include <QAbstractListModel>
#include <QString>

#include <cstdint>
#include <vector>

namespace plicato {

// The ordered list of input files. Each entry holds only the path text; the order is
// the order of joining; duplicates are allowed. Positions are 1-based as in the rest of
// the program (Qt rows are position - 1). The model also keeps the one selected entry,
// so that the list operations and their tests need no view; the list view mirrors it.
//
// Every entry has an identity that survives text changes but not removal: a reference
// held across events (the entry a drag carries) is an EntryId, and positionOf() tells
// whether that entry is still in the list.
class FileListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using EntryId = std::uint64_t;
    static constexpr EntryId kNoEntry = 0;

    explicit FileListModel(QObject* parent = nullptr);

    // AppendPathToList: a new last entry with exactly this text. It checks nothing and
    // changes neither the selection nor anything else.
    void appendPath(const QString& path);

    int count() const { return static_cast<int>(entries_.size()); }
    QString text(int position) const;               // throws std::out_of_range outside 1..count
    void setText(int position, const QString& text);  // throws std::out_of_range
    void insert(int position, const QString& text);   // 1..count+1; throws std::out_of_range
    void remove(int position);                        // throws std::out_of_range
    void removeAll();

    // The selected entry's position, or 0 when none is selected.
    int selectedPosition() const;
    void select(int position);  // 0 clears the selection; throws std::out_of_range

    EntryId idAt(int position) const;   // throws std::out_of_range
    int positionOf(EntryId id) const;   // 0 when that entry is no longer in the list

    // QAbstractListModel
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void selectionChanged(int position);

private:
    struct Entry {
        EntryId id;
        QString text;
    };
    void checkPosition(int position, int last) const;

    std::vector<Entry> entries_;
    EntryId nextId_ = 1;
    EntryId selectedId_ = kNoEntry;
};

// ListContainsPath: true when any entry's text equals path exactly (case-sensitive).
bool ListContainsPath(const FileListModel& list, const QString& path);

}  // namespace plicato
