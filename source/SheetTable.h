#pragma once

#include "source/CellValue.h"
#include "source/MatchOptions.h"
#include "source/RawSheet.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <span>
#include <vector>

class WorkbookConnection;

enum class FieldKind : quint8
{
    Text,
    Number,
    DateTime,
    Boolean
};

// One worksheet opened as a table: the header row names the fields, every row below it down
// to the last used row is a record, and rows above it belong to no table. The header row is
// the first used row unless the sheet starts with a title (then the row under it that names
// the columns is proposed) or the caller chooses another; a header that groups columns under
// merged names takes two rows. Positions (fields, records) count from 0.
class SheetTable
{
public:
    SheetTable();
    explicit SheetTable(WorkbookConnection* connection);
    ~SheetTable();
    SheetTable(SheetTable&&) noexcept;
    SheetTable& operator=(SheetTable&&) noexcept;

    // What Open reads of a sheet: all of it, or what its field names and header rows need
    // (the records of such a table are not the sheet's).
    enum class Reading : quint8
    {
        Whole,
        FieldsOnly
    };
    // Opens the sheet by name on the connection; cursor on the first record.
    void Open(const QString& sheetName, Reading reading = Reading::Whole);
    // Builds the table straight from cells (used by Open, and by tests without a file).
    // The cells are taken by value: pass a temporary (or std::move) so they are not copied.
    // `headerRow` is the worksheet row (from 1) that names the fields, 0 to propose one;
    // a row past the sheet's last used row is an error.
    void OpenRaw(const QString& sheetName, RawSheet sheet, int headerRow = 0);
    void Close();
    // Another table over the same open sheet, sharing its data rather than copying it, with
    // its own cursor on the first record: for generations that read one sheet in turn.
    SheetTable Share() const;
    bool IsOpen() const { return m_data != nullptr; }
    QString SheetName() const;
    // Worksheet row, counting from 1, of the last row of the field names: record r stands in
    // row FirstSheetRow() + 1 + r, as the user sees it in the workbook.
    int FirstSheetRow() const;
    // Worksheet row (from 1) where the field names start, and how many rows they take (1, or
    // 2 for grouped columns).
    int HeaderRow() const;
    int HeaderRowCount() const;
    // Worksheet rows (from 1) of the first and the last used row of the sheet.
    int TableFirstRow() const;
    int LastSheetRow() const;
    // The used rows above the header (a title and what stands under it), for showing them:
    // row 0 is TableFirstRow(); one value per field.
    int RowsAboveHeader() const;
    CellValue ValueAbove(int row, int field) const;

    int FieldCount() const;
    QString FieldName(int field) const;
    FieldKind KindOf(int field) const;
    // Field position by name ignoring letter case, -1 when missing.
    int FieldIndex(const QString& name) const;
    // The same, failing with "Field '<name>' not found" when missing, as a read by name does.
    int RequireField(const QString& name) const;

    int RecordCount() const;
    void First();
    void Next();
    bool AtEnd() const;
    // The cursor's record position, RecordCount() at end.
    int CurrentRecord() const { return m_cursor; }

    // Value of any record, without moving the cursor. A text comes as a copy of its own; to read
    // many cells, TextOf or ViewOf cost less.
    CellValue ValueOf(int record, int field) const;
    // The text form of a record's value (as textForm gives it), without copying the value.
    QString TextOf(int record, int field) const;
    // The value read in place: for writing many cells. The view stays valid while the table
    // stays open.
    CellValueView ViewOf(int record, int field) const;
    // ViewOf of one record in each of `fields`, into `views` (as many): for writing whole
    // rows, where a call per cell would cost more than the reading.
    void ViewsOf(int record, std::span<const int> fields, CellValueView* views) const;
    // Asks for the values of a record in `fields` to be brought into the cache before they
    // are read, for reading records out of table order (where nearly every value would wait
    // for memory otherwise). Three steps, 0 to 2, each a little while after the one before;
    // a hint only, whatever the record and fields are.
    void Prefetch(int record, int step, const std::vector<int>& fields) const;
    // The text of a text or error value, empty for any other, read in place: for looking at
    // many cells. The view stays valid while the table stays open.
    QStringView StoredText(int record, int field) const;
    // A field's numbers as the table keeps them where every value is a number of whole
    // hundredths (most amounts and counts): element r is record r's value times 100, 0 for a
    // record without a value, and records past the end have none. Empty for any other field.
    // Valid while the table stays open.
    std::span<const qint32> Hundredths(int field) const;
    // The length of the longest text or error text of a field's records, 0 when it has none.
    qsizetype LongestText(int field) const;

    // Partial-key search on one field: the first record in ascending order of the field's
    // values that the key matches (a text that begins with the key; for other kinds an
    // equal value). Found: cursor moves there, true. Not found: cursor stays, false.
    bool LocateKey(const QString& fieldName, const QString& key, const MatchOptions& options = {});
    // The same search without moving the cursor: the record found, or -1.
    int FindKey(const QString& fieldName, const QString& key,
                const MatchOptions& options = {}) const;
    // The same by the field's position, for callers that looked the name up once.
    int FindKey(int field, const QString& key, const MatchOptions& options = {}) const;
    // Exact search on several fields at once (by position): the earliest record whose every
    // field equals its part. Each part compares as FindKey compares an exact key of its
    // field's kind; an empty part equals an absent value. -1 when none does.
    int FindKeyTuple(const std::vector<int>& fields, const QStringList& parts,
                     bool normalize) const;
    // Builds the index that FindKey (or FindKeyTuple) searches with these options, which the
    // first search would build otherwise. Searches may then run on several threads at once;
    // building an index may not, on this table or one that shares its data.
    // `threads`: how many threads the index's sort may take.
    void PrepareKeySearch(int field, const MatchOptions& options, int threads = 1) const;
    void PrepareKeyTupleSearch(const std::vector<int>& fields, bool normalize) const;
    // Whether the two tables read the same open sheet (one made by Share of the other).
    bool SharesDataWith(const SheetTable& other) const;
    // What tells the open sheet apart from every other one ever opened, without keeping it
    // open, and whether this table reads the sheet it names.
    using Identity = std::weak_ptr<const void>;
    Identity DataIdentity() const { return m_data; }
    bool HasDataIdentity(const Identity& identity) const;
    // The form under which FindKeyTuple compares a record's fields: equal forms, equal keys.
    QString KeyTupleOf(int record, const std::vector<int>& fields, bool normalize) const;

private:
    struct Data;
    // The field's position, after refusing a table that is not open and a field out of range:
    // call it before touching m_data.
    int checkedField(int field) const;

    WorkbookConnection* m_connection = nullptr;
    std::shared_ptr<Data> m_data; // shared by Share, never changed once open
    int m_cursor = 0;
};
