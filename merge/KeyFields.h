#pragma once

#include "source/MatchOptions.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <vector>

class SheetTable;

// The key of a generation: one field or an ordered list of fields of the first sheet, and for
// each of them the field of the second sheet that it is compared with.
struct KeyFields
{
    QStringList first;
    QStringList second; // one per entry of `first`, in the same order

    // `second` empty: the second sheet has the same names. Counts that differ are an error.
    static KeyFields Of(const QStringList& first, const QStringList& second = {});
    bool IsComposite() const { return first.size() > 1; }
    // Whether the second sheet names some key field differently.
    bool HasOwnSecondNames() const { return first != second; }
    bool operator==(const KeyFields&) const = default;
};

// Each first-sheet key field with its second-sheet counterpart, in key order.
QList<QPair<QString, QString>> KeyFieldPairs(const KeyFields& key);

// Several key field names as one text, as the key box shows them: "姓名 + 工号".
QString JoinKeyFieldNames(const QStringList& names);
// The names in such a text, split at each "+" or "＋" and the blanks around it; a text without
// one is one name, as typed (even empty). A text that `known` lists as one name stays whole.
QStringList SplitKeyFieldNames(const QString& text, const QStringList& known = {});

// The options a key is compared under: a key of several fields is compared exactly, since a
// prefix over a list of fields would surprise everyone.
MatchOptions KeyMatchOptions(const KeyFields& key, const MatchOptions& options);

// One table's key, read through its key fields. The fields are looked up when it is made:
// one that the table lacks fails there with "Field '%s' not found".
class TableKey
{
public:
    TableKey(const SheetTable& table, const QStringList& fields);

    const SheetTable& table() const { return *m_table; }
    bool IsComposite() const { return m_fields.size() > 1; }
    // The field of a single-field key.
    int SingleField() const { return m_fields.front(); }

    // The text forms of one record's key fields, in key order.
    QStringList Parts(int record) const;
    // The key as reports show it: the parts joined by " / " ("张三 / 00123").
    QString Text(int record) const;
    // A key that takes no part in matching: every part empty (IsEmptyKey).
    bool IsEmpty(int record, const MatchOptions& options) const;
    // The record of `other` that this table's record finds under `options`, or -1. An empty
    // key finds nothing, but without normalizing a single empty text still finds an empty
    // text, as a search on one field does.
    int FindIn(const TableKey& other, int record, const MatchOptions& options) const;
    // Builds what FindIn searches this table with under `options`; FindIn may then run on
    // several threads at once.
    void PrepareSearch(const MatchOptions& options, int threads = 1) const;
    // Equal for two records of this table whose keys are equal under `options`.
    QString ComparedForm(int record, const MatchOptions& options) const;

private:
    // The text form of a key field's value; a text read in place, not copied.
    QString partText(int record, int field) const;

    const SheetTable* m_table;
    std::vector<int> m_fields;
};
