/*
 * Lays out a workbook from the inside out, with functions that return byte arrays and share no
 * state. The little-endian packers feed rec(), which frames a body as a record; the cell, format
 * and string helpers build on it, and their output is joined into the globals or into the body of
 * a Sheet. workbook() strings these together and fills in the sheet offsets once they are known.
 * Its result goes to compoundFile(), which cuts it into sectors and adds the allocation tables,
 * directory and header that a reader needs to find it.
 */
#pragma once

// Builds small .xls files in memory for the reader tests: BIFF records and a compound file
// around a workbook stream, with hooks to damage the container in chosen ways.

#include <QByteArray>
#include <QString>
#include <QtEndian>
#include <array>
#include <cstring>
#include <functional>
#include <vector>

namespace xls {

inline QByteArray u8(quint8 v)
{
    return QByteArray(1, char(v));
}
inline QByteArray u16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
inline QByteArray u32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
inline QByteArray f64(double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    QByteArray b(8, '\0');
    qToLittleEndian(bits, b.data());
    return b;
}
// The length field has 16 bits and the body is not split, so it must stay below 65536 bytes.
inline QByteArray rec(quint16 type, const QByteArray& body)
{
    return u16(type) + u16(quint16(body.size())) + body;
}

// Characters of a BIFF8 string, 8-bit when every character fits, else UTF-16.
inline QByteArray chars(const QString& s, bool wide)
{
    QByteArray b;
    for (QChar c : s)
        b += wide ? u16(c.unicode()) : u8(quint8(c.unicode()));
    return b;
}
inline bool needsWide(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() > 0xFF)
            return true;
    return false;
}
// BIFF8 string with a 1- or 2-byte character count.
inline QByteArray xstr(const QString& s, int countBytes = 2)
{
    // One wide character makes the whole string two bytes per character, as a single flag byte
    // covers it. With a 2-byte count, A1 becomes 02 00 00 41 31.
    const bool wide = needsWide(s);
    return (countBytes == 1 ? u8(quint8(s.size())) : u16(quint16(s.size()))) + u8(wide ? 1 : 0) +
           chars(s, wide);
}

inline QByteArray bof(quint16 kind, bool biff8 = true)
{
    return rec(0x0809, u16(biff8 ? 0x0600 : 0x0500) + u16(kind) + QByteArray(biff8 ? 12 : 4, '\0'));
}
inline QByteArray eof()
{
    return rec(0x000A, {});
}
inline QByteArray number(quint16 r, quint16 c, double v, quint16 xf = 0)
{
    return rec(0x0203, u16(r) + u16(c) + u16(xf) + f64(v));
}
inline QByteArray rk(quint16 r, quint16 c, quint32 value, quint16 xf = 0)
{
    return rec(0x027E, u16(r) + u16(c) + u16(xf) + u32(value));
}
inline QByteArray labelSst(quint16 r, quint16 c, quint32 index)
{
    return rec(0x00FD, u16(r) + u16(c) + u16(0) + u32(index));
}
inline QByteArray boolErr(quint16 r, quint16 c, quint8 value, bool error)
{
    return rec(0x0205, u16(r) + u16(c) + u16(0) + u8(value) + u8(error ? 1 : 0));
}
// FORMULA with a non-numeric result (string 0, boolean 1, error 2, empty 3) and no expression.
inline QByteArray formulaTyped(quint16 r, quint16 c, quint8 type, quint8 value = 0)
{
    // The eight bytes in place of the number end in FFFF, which tells a reader that they hold a
    // type and a value, not a double.
    return rec(0x0006, u16(r) + u16(c) + u16(0) + u8(type) + u8(0) + u8(value) + u8(0) + u8(0) +
                           u8(0) + u16(0xFFFF) + u16(0) + u32(0) + u16(0));
}
inline QByteArray formulaNumber(quint16 r, quint16 c, double v, quint16 xf = 0)
{
    return rec(0x0006, u16(r) + u16(c) + u16(xf) + f64(v) + u16(0) + u32(0) + u16(0));
}
inline QByteArray xf(quint16 format)
{
    return rec(0x00E0, u16(0) + u16(format) + QByteArray(16, '\0'));
}
inline QByteArray format8(quint16 id, const QString& code)
{
    return rec(0x041E, u16(id) + xstr(code));
}
inline QByteArray sst(const std::vector<QString>& strings)
{
    // Total and unique count are both the vector's size: duplicates are stored again, and the
    // index for labelSst() is the position in the vector.
    QByteArray body = u32(quint32(strings.size())) + u32(quint32(strings.size()));
    for (const QString& s : strings)
        body += xstr(s);
    return rec(0x00FC, body);
}

// MERGEDCELLS: ranges as (first row, last row, first column, last column), 0-based.
inline QByteArray mergedCells(const std::vector<std::array<quint16, 4>>& ranges)
{
    QByteArray body = u16(quint16(ranges.size()));
    for (const auto& r : ranges)
        body += u16(r[0]) + u16(r[1]) + u16(r[2]) + u16(r[3]);
    return rec(0x00E5, body);
}

struct Sheet
{
    QByteArray name; // BIFF8: the encoded string (xstr(name, 1)); BIFF5: count byte + bytes
    QByteArray body; // records between the substream's BOF and EOF
    quint8 type = 0; // BOUNDSHEET sheet type
    quint8 visibility = 0;
    quint16 bofKind = 0x0010;
};
inline Sheet sheet8(const QString& name, const QByteArray& body)
{
    return {xstr(name, 1), body};
}

// A workbook stream: globals (BOF, `globals`, one BOUNDSHEET per sheet, EOF), then the sheets.
inline QByteArray workbook(const QByteArray& globals, const std::vector<Sheet>& sheets,
                           bool biff8 = true)
{
    QByteArray head = bof(0x0005, biff8) + globals;
    std::vector<int> offsetAt;
    for (const Sheet& s : sheets) {
        // The offset field sits behind the record's 4-byte header and is zero for now. Its place
        // is kept as an index, because a pointer into head might not survive the appends.
        offsetAt.push_back(int(head.size()) + 4);
        head += rec(0x0085, u32(0) + u8(s.visibility) + u8(s.type) + s.name);
    }
    head += eof();
    for (size_t i = 0; i < sheets.size(); ++i) {
        // head ends where this sheet's BOF will go, so the patch has to come before the append.
        // With empty globals and one BIFF8 sheet named A, BOF takes 20 bytes, BOUNDSHEET 13 and
        // EOF 4, so 37 is written at byte 24.
        qToLittleEndian(quint32(head.size()), head.data() + offsetAt[i]);
        head += bof(sheets[i].bofKind, biff8) + sheets[i].body + eof();
    }
    return head;
}

struct Container
{
    int sectorShift = 9;
    QString streamName = QStringLiteral("Workbook");
    bool forceRegular = false; // keep a small stream out of the mini stream
    // Lay every chain out of order (the even-numbered sectors of a stream first, then the
    // odd ones), as a file edited many times may hold it.
    bool scatter = false;
    // Called once the FAT has entries for its own sectors too, and before it is turned into bytes.
    // For a stream in the mini stream, streamStart counts 64-byte units and is no index into fat.
    std::function<void(std::vector<quint32>& fat, quint32 streamStart)> patchFat;
};

// A compound file holding one stream in its root storage.
inline QByteArray compoundFile(const QByteArray& stream, const Container& opt = {})
{
    const int ss = 1 << opt.sectorShift;
    std::vector<QByteArray> sectors;
    std::vector<quint32> fat;
    const quint32 end = 0xFFFFFFFE;
    // Where the k-th of n units of a chain goes, counted from the chain's first slot.
    auto slotOf = [&opt](quint32 k, quint32 n) {
        // A permutation of 0 to n-1 that leaves the first unit in slot 0. Scattered, five units go
        // to slots 0, 3, 1, 4, 2.
        return !opt.scatter ? k : k % 2 == 0 ? k / 2 : (n + 1) / 2 + k / 2;
    };
    auto addChain = [&](const QByteArray& data) -> quint32 {
        if (data.isEmpty())
            return end;
        const quint32 start = quint32(sectors.size());
        const quint32 n = quint32((data.size() + ss - 1) / ss);
        // Both vectors grow together, so an index means the same sector in each.
        sectors.resize(start + n);
        fat.resize(start + n);
        for (quint32 k = 0; k < n; ++k) {
            QByteArray s = data.mid(qsizetype(k) * ss, ss);
            s.resize(ss, '\0');
            sectors[start + slotOf(k, n)] = s;
            fat[start + slotOf(k, n)] = k + 1 < n ? start + slotOf(k + 1, n) : end;
        }
        return start + slotOf(0, n);
    };
    // The limit has to match the 4096 in the header, from which a reader decides where to look for
    // the stream.
    const bool mini = stream.size() < 4096 && !opt.forceRegular;
    quint32 streamStart, rootStart = end, miniFatStart = end, miniFatCount = 0;
    quint32 rootSize = 0;
    if (mini) {
        const quint32 n = quint32((stream.size() + 63) / 64);
        QByteArray miniStream(qsizetype(n) * 64, '\0');
        std::vector<quint32> miniFatSlots(n);
        for (quint32 k = 0; k < n; ++k) {
            const QByteArray unit = stream.mid(qsizetype(k) * 64, 64);
            miniStream.replace(qsizetype(slotOf(k, n)) * 64, unit.size(), unit);
            // These links number 64-byte units within the mini stream, not sectors of the file.
            miniFatSlots[slotOf(k, n)] = k + 1 < n ? slotOf(k + 1, n) : end;
        }
        QByteArray miniFat;
        for (quint32 next : miniFatSlots)
            miniFat += u32(next);
        rootStart = addChain(miniStream);
        rootSize = quint32(miniStream.size());
        miniFatStart = addChain(miniFat);
        miniFatCount = quint32((miniFat.size() + ss - 1) / ss);
        streamStart = n > 0 ? slotOf(0, n) : end;
    } else {
        streamStart = addChain(stream);
    }
    // name may have up to 31 characters, as its UTF-16 form and the terminator share the first 64
    // bytes. The stored length is in bytes with the terminator: 18 for Workbook.
    auto entry = [&](const QString& name, quint8 type, quint32 child, quint32 start, quint32 size) {
        QByteArray e(128, '\0');
        for (int i = 0; i < name.size(); ++i)
            qToLittleEndian(name[i].unicode(), e.data() + 2 * i);
        qToLittleEndian(quint16(2 * (name.size() + 1)), e.data() + 64);
        e[66] = char(type);
        e[67] = 1;
        qToLittleEndian(quint32(0xFFFFFFFF), e.data() + 68);
        qToLittleEndian(quint32(0xFFFFFFFF), e.data() + 72);
        qToLittleEndian(child, e.data() + 76);
        qToLittleEndian(start, e.data() + 116);
        qToLittleEndian(size, e.data() + 120);
        return e;
    };
    // The order counts: the root names its child by index, and 1 is the stream's entry.
    const QByteArray dir =
        entry(QStringLiteral("Root Entry"), 5, 1, rootStart, rootSize) +
        entry(opt.streamName, 2, 0xFFFFFFFF, streamStart, quint32(stream.size()));
    const quint32 dirStart = addChain(dir);
    quint32 fatCount = 1;
    // The FAT also describes its own sectors. With 512-byte sectors one FAT sector holds 128
    // entries, enough for 127 others and itself; 128 others need a second.
    while ((sectors.size() + fatCount) * 4 > fatCount * quint32(ss))
        ++fatCount;
    const quint32 fatStart = quint32(sectors.size());
    for (quint32 i = 0; i < fatCount; ++i)
        fat.push_back(0xFFFFFFFD);
    if (opt.patchFat)
        opt.patchFat(fat, streamStart);
    QByteArray fatBytes;
    for (quint32 v : fat)
        fatBytes += u32(v);
    fatBytes.resize(fatCount * ss, char(0xFF));
    for (quint32 i = 0; i < fatCount; ++i)
        sectors.push_back(fatBytes.mid(i * ss, ss));

    QByteArray header(512, '\0');
    std::memcpy(header.data(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    qToLittleEndian(quint16(0x3E), header.data() + 24);
    qToLittleEndian(quint16(opt.sectorShift == 12 ? 4 : 3), header.data() + 26);
    qToLittleEndian(quint16(0xFFFE), header.data() + 28);
    qToLittleEndian(quint16(opt.sectorShift), header.data() + 30);
    qToLittleEndian(quint16(6), header.data() + 32);
    qToLittleEndian(fatCount, header.data() + 44);
    qToLittleEndian(dirStart, header.data() + 48);
    qToLittleEndian(quint32(4096), header.data() + 56);
    qToLittleEndian(miniFatStart, header.data() + 60);
    qToLittleEndian(miniFatCount, header.data() + 64);
    qToLittleEndian(end, header.data() + 68);
    // The header has room for 109 FAT sectors and no further list is written, so with 512-byte
    // sectors the file must stay below about 7 MB.
    for (int i = 0; i < 109; ++i)
        qToLittleEndian(i < int(fatCount) ? fatStart + i : 0xFFFFFFFF, header.data() + 76 + 4 * i);
    // Padded to a full sector, so that sector k starts at (k + 1) times the sector size with
    // 4096-byte sectors too.
    header.resize(ss, '\0');
    QByteArray file = header;
    for (const QByteArray& s : sectors)
        file += s;
    return file;
}

} // namespace xls
