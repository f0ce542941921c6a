/*
 * Tests FileListModel, a list of path strings exposed as a single-column Qt item model. Positions
 * are one-based, the selected position is 0 when nothing is selected, and each entry has an id
 * that stays with it. The tests cover the editing calls (append, insert, setText, remove,
 * removeAll), the range checks, and how the selection and ids follow entries as others shift.
 * QAbstractItemModelTester watches the model signals on each change. ListContainsPath is tested as
 * an exact string match over the list.
 */
#include "filelist/filelistmodel.h"
#include "support/listpaths.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gmock/gmock.h>

#include <stdexcept>

namespace plicato::test {
namespace {

using ::testing::ElementsAre;

class FileListModelTest : public ::testing::Test {
protected:
    FileListModel list;
    // Checks the model's consistency (row counts, indexes, signals) on every change.
    QAbstractItemModelTester tester{&list, QAbstractItemModelTester::FailureReportingMode::Warning};

    // pathsOf reads every entry's text in position order.
    QStringList texts() const { return test::pathsOf(list); }
};

TEST_F(FileListModelTest, AppendAddsAtTheEndAndAllowsDuplicates)
{
    list.appendPath(QStringLiteral("/m/a.msg"));
    list.appendPath(QStringLiteral("/m/b.msg"));
    list.select(1);
    // The spy is created after select(1), so it counts only selection changes caused by the later
    // append.
    QSignalSpy selection(&list, &FileListModel::selectionChanged);

    // Appending an existing path still adds a row. The selection stays on position 1 and no
    // selectionChanged is emitted.
    list.appendPath(QStringLiteral("/m/a.msg"));

    EXPECT_EQ(list.count(), 3);
    EXPECT_THAT(texts(), ElementsAre(QStringLiteral("/m/a.msg"), QStringLiteral("/m/b.msg"), QStringLiteral("/m/a.msg")));
    EXPECT_EQ(list.selectedPosition(), 1);
    EXPECT_EQ(selection.count(), 0);
}

TEST_F(FileListModelTest, AppendKeepsTheTextExactly)
{
    // Empty, padded, relative and nonexistent paths are stored as given; appending neither trims,
    // normalises nor checks the file.
    for (const QString& p : {QString(), QStringLiteral(" /a b//c.MSG "), QStringLiteral("relative"),
                             QStringLiteral("/no/such/file.txt")})
        list.appendPath(p);
    EXPECT_THAT(texts(), ElementsAre(QString(), QStringLiteral(" /a b//c.MSG "), QStringLiteral("relative"),
                                     QStringLiteral("/no/such/file.txt")));
}

// One probe string and whether ListContainsPath must report it as present in the two-entry list.
struct ContainsCase {
    const char* probe;
    bool found;
};

class ListContainsPathTest : public ::testing::TestWithParam<ContainsCase> {};

TEST_P(ListContainsPathTest, ComparesExactlyAndCaseSensitively)
{
    FileListModel list;
    list.appendPath(QStringLiteral("/m/x.msg"));
    list.appendPath(QStringLiteral("/m/a.msg"));
    // The probe is converted from UTF-8 so the table can hold plain C strings.
    EXPECT_EQ(ListContainsPath(list, QString::fromUtf8(GetParam().probe)), GetParam().found);
}

// Only the two stored texts match. A change of case in any part, a leading or trailing space, a
// doubled slash or the empty string gives false.
INSTANTIATE_TEST_SUITE_P(Table, ListContainsPathTest,
                         ::testing::Values(ContainsCase{"/m/a.msg", true}, ContainsCase{"/m/x.msg", true},
                                           ContainsCase{"/M/a.msg", false}, ContainsCase{"/m/A.msg", false},
                                           ContainsCase{"/m/a.msg ", false}, ContainsCase{" /m/a.msg", false},
                                           ContainsCase{"/m//a.msg", false}, ContainsCase{"", false}));

TEST(ListContainsPath, EmptyListAndDuplicates)
{
    FileListModel list;
    // An empty list contains no path, not even the empty one.
    EXPECT_FALSE(ListContainsPath(list, QString()));
    EXPECT_FALSE(ListContainsPath(list, QStringLiteral("/a.msg")));
    list.appendPath(QStringLiteral("/a.msg"));
    list.appendPath(QStringLiteral("/a.msg"));
    // A path stored twice is still reported once as present.
    EXPECT_TRUE(ListContainsPath(list, QStringLiteral("/a.msg")));
}

TEST_F(FileListModelTest, InsertAndRemoveShiftTheFollowingEntries)
{
    list.appendPath(QStringLiteral("a"));
    list.appendPath(QStringLiteral("c"));
    // Trace: [a,c] becomes [a,b,c]; insert(4) then appends d as position count+1; insert(1) puts
    // "0" first, giving [0,a,b,c,d].
    list.insert(2, QStringLiteral("b"));
    list.insert(4, QStringLiteral("d"));  // count + 1 appends
    list.insert(1, QStringLiteral("0"));
    EXPECT_THAT(texts(), ElementsAre(QStringLiteral("0"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                     QStringLiteral("d")));
    // remove(1) drops "0", leaving [a,b,c,d]; remove(2) then drops b, giving [a,c,d].
    list.remove(1);
    list.remove(2);
    EXPECT_THAT(texts(), ElementsAre(QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("d")));
    // setText replaces the text in place without changing the count.
    list.setText(3, QStringLiteral("z"));
    EXPECT_EQ(list.text(3), QStringLiteral("z"));
    list.removeAll();
    EXPECT_EQ(list.count(), 0);
    list.removeAll();  // on an empty list
    EXPECT_EQ(list.count(), 0);
}

TEST_F(FileListModelTest, PositionsOutsideTheListThrow)
{
    // On an empty list the only valid insert position is count+1 = 1, so positions 0 and 2 throw,
    // as does reading position 1.
    EXPECT_THROW(list.text(1), std::out_of_range);
    EXPECT_THROW(list.insert(0, QStringLiteral("x")), std::out_of_range);
    EXPECT_THROW(list.insert(2, QStringLiteral("x")), std::out_of_range);
    list.appendPath(QStringLiteral("a"));
    // With one entry, only position 1 is valid for text, setText, remove and idAt; 0, -1 and 2 all
    // throw std::out_of_range.
    for (int bad : {0, -1, 2}) {
        EXPECT_THROW(list.text(bad), std::out_of_range) << bad;
        EXPECT_THROW(list.setText(bad, QStringLiteral("x")), std::out_of_range) << bad;
        EXPECT_THROW(list.remove(bad), std::out_of_range) << bad;
        EXPECT_THROW(list.idAt(bad), std::out_of_range) << bad;
    }
    // select rejects 2 and -1 here; select(0), used further down, is accepted and clears the
    // selection.
    EXPECT_THROW(list.select(2), std::out_of_range);
    EXPECT_THROW(list.select(-1), std::out_of_range);
    // The calls that threw left the list unchanged.
    EXPECT_THAT(texts(), ElementsAre(QStringLiteral("a")));
}

TEST_F(FileListModelTest, SelectionFollowsItsEntryAndEndsWithIt)
{
    list.appendPath(QStringLiteral("a"));
    list.appendPath(QStringLiteral("b"));
    list.appendPath(QStringLiteral("c"));
    QSignalSpy selection(&list, &FileListModel::selectionChanged);
    // Appending selects nothing, so the selection is 0 even with three entries.
    EXPECT_EQ(list.selectedPosition(), 0);

    list.select(2);
    list.select(2);  // no change, no signal
    // Inserting ahead of the selected entry moves the selection from 2 to 3. The signal list below
    // shows that this shift emits no selectionChanged.
    list.insert(1, QStringLiteral("0"));
    EXPECT_EQ(list.selectedPosition(), 3);
    list.setText(3, QStringLiteral("B"));
    EXPECT_EQ(list.selectedPosition(), 3);
    // Removing the selected entry leaves no selection, and that change is signalled with 0.
    list.remove(3);
    EXPECT_EQ(list.selectedPosition(), 0);
    list.select(1);
    list.select(0);
    list.select(1);
    list.removeAll();
    EXPECT_EQ(list.selectedPosition(), 0);

    QList<int> signalled;
    for (const QList<QVariant>& args : selection)
        signalled.append(args.at(0).toInt());
    // Trace: select(2) gives 2, removing the selected entry gives 0, then select(1), select(0),
    // select(1), and removeAll gives 0. The repeated select(2), the insert and setText add
    // nothing.
    EXPECT_THAT(signalled, ElementsAre(2, 0, 1, 0, 1, 0));
}

TEST_F(FileListModelTest, EntryIdsSurviveTextChangesButNotRemoval)
{
    list.appendPath(QStringLiteral("a"));
    list.appendPath(QStringLiteral("b"));
    // idAt(2) is entry b's id; the next calls move b and change its text.
    const FileListModel::EntryId b = list.idAt(2);
    EXPECT_NE(b, FileListModel::kNoEntry);
    EXPECT_NE(list.idAt(1), b);
    list.setText(2, QStringLiteral("B"));
    list.insert(1, QStringLiteral("0"));
    // The id still finds b after its text changed and an entry was inserted ahead of it.
    EXPECT_EQ(list.positionOf(b), 3);
    list.remove(3);
    // Once its entry is removed, an id maps to position 0.
    EXPECT_EQ(list.positionOf(b), 0);
    // A new entry with the same text is another entry.
    list.appendPath(QStringLiteral("B"));
    EXPECT_EQ(list.positionOf(b), 0);
    // The appended "B" gets a new id, so the old id stays at 0.
    EXPECT_NE(list.idAt(3), b);
    // kNoEntry also maps to position 0.
    EXPECT_EQ(list.positionOf(FileListModel::kNoEntry), 0);
}

TEST_F(FileListModelTest, ModelShowsOneColumnWithTheTexts)
{
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    list.appendPath(QStringLiteral("/m/a.msg"));
    ASSERT_EQ(inserted.count(), 1);
    // Argument 1 of rowsInserted is the first new row; position 1 is model row 0.
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 0);
    EXPECT_EQ(list.rowCount(), 1);
    // Entries have no children, so the list is flat.
    EXPECT_EQ(list.rowCount(list.index(0)), 0);
    EXPECT_EQ(list.data(list.index(0), Qt::DisplayRole).toString(), QStringLiteral("/m/a.msg"));
    // Row 1 is past the only entry, so no display data is returned.
    EXPECT_FALSE(list.data(list.index(1), Qt::DisplayRole).isValid());
    EXPECT_EQ(list.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("MSG File(s)"));
    // The root index accepts drops, so drops on the empty area below the entries reach the model.
    EXPECT_TRUE(list.flags(QModelIndex()).testFlag(Qt::ItemIsDropEnabled));

    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    // setText(1) emits exactly one dataChanged, and the change shows at row 0.
    list.setText(1, QStringLiteral("/m/b.msg"));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(list.data(list.index(0), Qt::DisplayRole).toString(), QStringLiteral("/m/b.msg"));
}

}  // namespace
}  // namespace plicato::test
