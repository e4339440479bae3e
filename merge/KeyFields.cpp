#include "merge/KeyFields.h"

#include "merge/MatchReport.h"
#include "source/EngineError.h"
#include "source/SheetTable.h"

#include <QRegularExpression>
#include <algorithm>

namespace {
const QString kNameSeparator = QStringLiteral(" + ");
const QString kPartSeparator = QStringLiteral(" / ");
} // namespace

KeyFields KeyFields::Of(const QStringList& first, const QStringList& second)
{
    if (!second.isEmpty() && second.size() != first.size())
        throw EngineError(
            ErrorKind::Other,
            QStringLiteral("表二关联字段有 %1 个，表一关联字段有 %2 个：两者应一一对应。")
                .arg(second.size())
                .arg(first.size()));
    // After this both lists have the same length, so the same position can be used in both.
    return {first, second.isEmpty() ? first : second};
}

QList<QPair<QString, QString>> KeyFieldPairs(const KeyFields& key)
{
    QList<QPair<QString, QString>> pairs;
    // Stops at the shorter list, since a KeyFields can also be filled without Of.
    for (qsizetype i = 0; i < key.first.size() && i < key.second.size(); ++i)
        pairs.append({key.first[i], key.second[i]});
    return pairs;
}

QString JoinKeyFieldNames(const QStringList& names)
{
    return names.join(kNameSeparator);
}

QStringList SplitKeyFieldNames(const QString& text, const QStringList& known)
{
    // A clerk types "+" or the full-width "＋" as the input method gives it, with or without
    // blanks around it; the blanks beside a plus belong to the separator, not to a name.
    static const QRegularExpression separator(QStringLiteral("\\s*[+\\x{FF0B}]\\s*"),
                                              QRegularExpression::UseUnicodePropertiesOption);
    if (known.contains(text) || !text.contains(separator))
        return {text};
    return text.split(separator);
}

MatchOptions KeyMatchOptions(const KeyFields& key, const MatchOptions& options)
{
    MatchOptions effective = options;
    // Only exact is forced; normalize stays as the user chose it.
    if (key.IsComposite())
        effective.exact = true;
    return effective;
}

// Keeps a pointer to the table, which therefore has to outlive the key and stay where it is.
TableKey::TableKey(const SheetTable& table, const QStringList& fields) : m_table(&table)
{
    // An empty list must be refused: SingleField takes the front element, and IsEmpty would be
    // true for each record.
    if (fields.isEmpty())
        throw EngineError(ErrorKind::FieldMissing, QStringLiteral("没有指定关联字段。"));
    for (const QString& name : fields)
        m_fields.push_back(table.RequireField(name));
}

QStringList TableKey::Parts(int record) const
{
    QStringList parts;
    parts.reserve(qsizetype(m_fields.size()));
    for (int field : m_fields)
        parts << m_table->TextOf(record, field);
    return parts;
}

QString TableKey::Text(int record) const
{
    if (!IsComposite())
        return m_table->TextOf(record, SingleField());
    return Parts(record).join(kPartSeparator);
}

QString TableKey::partText(int record, int field) const
{
    // A text field holds texts (or error texts) alone, whose text form is the text itself: the
    // matching reads every key, and a copy of each would cost an allocation.
    if (m_table->KindOf(field) != FieldKind::Text)
        return m_table->TextOf(record, field);
    const QStringView text = m_table->StoredText(record, field);
    return QString::fromRawData(text.data(), text.size());
}

bool TableKey::IsEmpty(int record, const MatchOptions& options) const
{
    return std::all_of(m_fields.begin(), m_fields.end(),
                       [&](int field) { return IsEmptyKey(partText(record, field), options); });
}

void TableKey::PrepareSearch(const MatchOptions& options, int threads) const
{
    if (IsComposite())
        m_table->PrepareKeyTupleSearch(m_fields, options.normalize);
    else
        m_table->PrepareKeySearch(SingleField(), options, threads);
}

int TableKey::FindIn(const TableKey& other, int record, const MatchOptions& options) const
{
    if (!IsComposite()) {
        const QString key = partText(record, SingleField());
        // Blanks alone would otherwise pair with any other key of blanks alone.
        if (options.normalize && IsEmptyKey(key, options))
            return -1;
        return other.m_table->FindKey(other.SingleField(), key, options);
    }
    if (IsEmpty(record, options))
        return -1;
    return other.m_table->FindKeyTuple(other.m_fields, Parts(record), options.normalize);
}

QString TableKey::ComparedForm(int record, const MatchOptions& options) const
{
    if (IsComposite())
        return m_table->KeyTupleOf(record, m_fields, options.normalize);
    const QString key = m_table->TextOf(record, SingleField());
    // A key already in normal form is returned as it is, which saves the conversion.
    return options.normalize && !IsNormalizedKey(key) ? NormalizeKey(key) : key;
}
