#pragma once

#include <QString>
#include <QStringView>

// What a cell holds. Dates are kept as serial day numbers of the 1900 date system (the
// reader converts 1904-system workbooks), so every consumer sees one convention.
enum class ValueKind : quint8
{
    Absent,
    Text,
    Number,
    DateTime,
    Boolean,
    Error,
    Duration // a length of time in days, shown as its format shows it ("36:30"), never as a date
};

// Texts and error values both carry their display text; every other kind a number.
inline bool holdsText(ValueKind kind)
{
    return kind == ValueKind::Text || kind == ValueKind::Error;
}

struct CellValue
{
    ValueKind kind = ValueKind::Absent;
    double number = 0; // Number, DateTime (serial), Duration (days), Boolean (0 or 1)
    QString text;      // Text, Error (its display text such as "#N/A")
    quint8 shape = 0;  // Duration: its format's shape (ElapsedShape), 0 for the default form

    static CellValue fromText(const QString& t) { return {ValueKind::Text, 0, t}; }
    static CellValue fromNumber(double v) { return {ValueKind::Number, v, {}}; }
    static CellValue fromDateTime(double serial) { return {ValueKind::DateTime, serial, {}}; }
    static CellValue fromDuration(double days, quint8 shape = 0)
    {
        return {ValueKind::Duration, days, {}, shape};
    }
    static CellValue fromBoolean(bool b) { return {ValueKind::Boolean, b ? 1.0 : 0.0, {}}; }
    static CellValue fromError(const QString& t) { return {ValueKind::Error, 0, t}; }

    bool isAbsent() const { return kind == ValueKind::Absent; }
    bool boolean() const { return number != 0; }
    bool operator==(const CellValue& o) const
    {
        return kind == o.kind && number == o.number && text == o.text && shape == o.shape;
    }
};

// A value read in place, for reading many cells without a string each: its text (of a Text or
// Error value) is a view into where the value is kept.
struct CellValueView
{
    ValueKind kind = ValueKind::Absent;
    double number = 0;
    QStringView text;
    quint8 shape = 0; // as CellValue's
};
