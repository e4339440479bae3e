#include "source/CompoundFile.h"

#include "source/EngineError.h"

#include <QtEndian>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_set>

namespace {

constexpr quint32 kMaxRegularSector = 0xFFFFFFFA;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFreeSector = 0xFFFFFFFF;
constexpr quint32 kNoStream = 0xFFFFFFFF;
constexpr quint8 kStreamEntry = 2;
constexpr quint8 kRootEntry = 5;

quint32 le32(const char* p)
{
    return qFromLittleEndian<quint32>(p);
}
quint16 le16(const char* p)
{
    return qFromLittleEndian<quint16>(p);
}

} // namespace

void CompoundStream::append(quint64 fileOffset, quint64 length)
{
    if (length == 0)
        return;
    if (!m_pieces.empty()) {
        Piece& last = m_pieces.back();
        if (last.fileOffset + last.length == fileOffset) {
            last.length += length;
            m_size += length;
            return;
        }
    }
    m_pieces.push_back({m_size, fileOffset, length});
    m_size += length;
}

void CompoundStream::read(quint64 offset, char* into, qsizetype count) const
{
    if (count < 0 || offset > m_size || quint64(count) > m_size - offset)
        throw EngineError::damaged(m_file->path(), QStringLiteral("读取位置超出了数据流的末尾"));
    const quint64 fileSize = quint64(m_file->size());
    forEachPiece(offset, quint64(count), [&](quint64 at, quint64 length) {
        const quint64 present = at >= fileSize ? 0 : std::min(length, fileSize - at);
        if (present > 0)
            m_file->read(qint64(at), into, qint64(present));
        if (present < length) // the last sector of a file cut short: its tail reads as zeros
            std::memset(into + present, 0, size_t(length - present));
        into += length;
    });
}

void CompoundFile::fail(const QString& what) const
{
    throw EngineError::damaged(m_path, what);
}

CompoundFile::CompoundFile(std::shared_ptr<const ByteSource> file)
    : m_file(std::move(file)), m_path(m_file->path())
{
    const qint64 fileSize = m_file->size();
    if (fileSize < 512)
        fail(QStringLiteral("文件只有 %1 字节，连复合文档的文件头都不完整").arg(fileSize));
    const QByteArray header = m_file->read(0, 512);
    const char* h = header.constData();
    if (std::memcmp(h, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) != 0)
        fail(QStringLiteral("文件头不是复合文档的标记"));
    const quint16 sectorShift = le16(h + 30);
    const quint16 miniShift = le16(h + 32);
    if (sectorShift != 9 && sectorShift != 12)
        fail(QStringLiteral("扇区大小无效（2^%1）").arg(sectorShift));
    if (miniShift < 2 || miniShift > sectorShift)
        fail(QStringLiteral("小扇区大小无效（2^%1）").arg(miniShift));
    m_sectorSize = 1u << sectorShift;
    m_miniSectorSize = 1u << miniShift;
    // The mini-stream cutoff is 4096 in every version of the format; the header field is not
    // trusted, since a damaged value would send large streams to the mini stream.
    m_miniCutoff = 4096;
    // Sector 0 follows the header sector. A file cut short inside its last sector still has
    // that sector: its missing tail reads as zeros.
    const quint64 body = quint64(fileSize) > m_sectorSize ? quint64(fileSize) - m_sectorSize : 0;
    const quint64 sectorCount = (body + m_sectorSize - 1) / m_sectorSize;
    // Sector numbers have 32 bits: a file with more sectors than that (a sparse file of
    // terabytes) cannot be one, and its count must not wrap into a small one.
    if (sectorCount > quint64(UINT32_MAX))
        fail(QStringLiteral("文件有 %1 个扇区，超出了复合文档能编号的范围").arg(sectorCount));
    m_sectorCount = quint32(sectorCount);

    // The FAT's own sectors: 109 in the header, the rest in the DIFAT chain. Each is a
    // distinct sector of the file, so the list can never be longer than the file holds
    // sectors: a list that names one sector many times would otherwise make a small file
    // claim gigabytes of FAT before any other check could see it. The sectors already listed
    // are kept in a set as large as the list, not a mark per sector of the file: a sparse
    // file of a terabyte would otherwise cost a quarter of a gigabyte to open.
    const quint32 fatSectorCount = le32(h + 44);
    std::vector<quint32> fatSectors;
    std::unordered_set<quint32> isFatSector;
    const size_t wanted =
        fatSectorCount > 0 ? std::min(fatSectorCount, m_sectorCount) : m_sectorCount;
    auto addFatSector = [&](quint32 s) {
        if (s >= kMaxRegularSector || fatSectors.size() >= wanted)
            return;
        if (s >= m_sectorCount)
            fail(QStringLiteral("分配表扇区 %1 超出了文件末尾").arg(s));
        if (!isFatSector.insert(s).second)
            fail(QStringLiteral("分配表扇区 %1 被重复列出").arg(s));
        fatSectors.push_back(s);
    };
    for (int i = 0; i < 109; ++i)
        addFatSector(le32(h + 76 + 4 * i));
    quint32 difat = le32(h + 68);
    const quint32 perDifat = m_sectorSize / 4 - 1;
    for (quint32 steps = 0; difat < kMaxRegularSector && fatSectors.size() < wanted; ++steps) {
        if (difat >= m_sectorCount)
            fail(QStringLiteral("DIFAT 扇区 %1 超出了文件末尾").arg(difat));
        if (steps > m_sectorCount)
            fail(QStringLiteral("DIFAT 扇区链成环"));
        const QByteArray sector = readSectors({difat}, m_sectorSize);
        for (quint32 i = 0; i < perDifat; ++i)
            addFatSector(le32(sector.constData() + 4 * i));
        difat = le32(sector.constData() + 4 * perDifat);
    }
    if (fatSectors.empty())
        fail(QStringLiteral("没有扇区分配表"));
    {
        const QByteArray fat = readSectors(fatSectors, quint64(fatSectors.size()) * m_sectorSize);
        m_fat.resize(fat.size() / 4);
        for (size_t i = 0; i < m_fat.size(); ++i)
            m_fat[i] = le32(fat.constData() + 4 * i);
    }

    // Directory: every sector of its chain, 128 bytes an entry.
    const QByteArray dir =
        readSectors(chain(m_fat, le32(h + 48), ~quint64(0), "目录"), ~quint64(0));
    const bool version3 = sectorShift == 9;
    m_entries.reserve(dir.size() / 128);
    for (qsizetype off = 0; off + 128 <= dir.size(); off += 128) {
        const char* e = dir.constData() + off;
        Entry entry;
        const quint16 nameBytes = le16(e + 64);
        const int nameChars = nameBytes >= 2 && nameBytes <= 64 ? nameBytes / 2 - 1 : 0;
        entry.name.resize(nameChars);
        for (int i = 0; i < nameChars; ++i)
            entry.name[i] = QChar(le16(e + 2 * i));
        entry.type = quint8(e[66]);
        entry.left = le32(e + 68);
        entry.right = le32(e + 72);
        entry.child = le32(e + 76);
        entry.start = le32(e + 116);
        // Version 3 files keep only 32 bits of size; some writers leave junk in the rest.
        entry.size = version3 ? le32(e + 120) : qFromLittleEndian<quint64>(e + 120);
        m_entries.push_back(std::move(entry));
    }
    if (m_entries.empty() || m_entries[0].type != kRootEntry)
        fail(QStringLiteral("找不到根目录项"));

    // Mini-FAT and the mini stream (the root entry's data) are needed only by small streams;
    // a broken one is reported when such a stream is read.
    const quint32 miniFatStart = le32(h + 60);
    if (miniFatStart < kMaxRegularSector) {
        const QByteArray miniFat =
            readSectors(chain(m_fat, miniFatStart, ~quint64(0), "小扇区分配表"), ~quint64(0));
        m_miniFat.resize(miniFat.size() / 4);
        for (size_t i = 0; i < m_miniFat.size(); ++i)
            m_miniFat[i] = le32(miniFat.constData() + 4 * i);
        const Entry& root = m_entries[0];
        if (root.start < kMaxRegularSector)
            m_miniStream = sectorStream(chain(m_fat, root.start, root.size, "小扇区流"), root.size);
    }
}

std::vector<quint32> CompoundFile::chain(const std::vector<quint32>& table, quint32 start,
                                         quint64 limit, const char* what) const
{
    // `limit` is the stream's size: a chain longer than the data it must hold is cut there.
    const bool mini = &table == &m_miniFat;
    const quint32 unit = mini ? m_miniSectorSize : m_sectorSize;
    const quint64 needed = limit == ~quint64(0) ? ~quint64(0) : (limit + unit - 1) / unit;
    std::vector<quint32> sectors;
    std::vector<bool> seen(table.size(), false);
    quint32 s = start;
    while (s != kEndOfChain && sectors.size() < needed) {
        if (s == kFreeSector || s >= kMaxRegularSector)
            break; // a free mark ends a chain some writers leave unterminated
        if (s >= table.size() || (!mini && s >= m_sectorCount))
            fail(QStringLiteral("%1的扇区号 %2 超出了范围").arg(QString::fromUtf8(what)).arg(s));
        if (seen[s])
            fail(QStringLiteral("%1的扇区链成环").arg(QString::fromUtf8(what)));
        seen[s] = true;
        sectors.push_back(s);
        s = table[s];
    }
    return sectors;
}

CompoundStream CompoundFile::sectorStream(const std::vector<quint32>& sectors, quint64 size) const
{
    CompoundStream stream;
    stream.m_file = m_file;
    quint64 left = std::min(size, quint64(sectors.size()) * m_sectorSize);
    for (quint32 s : sectors) {
        if (left == 0)
            break;
        const quint64 length = std::min<quint64>(left, m_sectorSize);
        stream.append(quint64(s + 1) * m_sectorSize, length);
        left -= length;
    }
    return stream;
}

QByteArray CompoundFile::readSectors(const std::vector<quint32>& sectors, quint64 size) const
{
    const CompoundStream stream = sectorStream(sectors, size);
    QByteArray out(qsizetype(stream.size()), Qt::Uninitialized);
    stream.read(0, out.data(), out.size());
    return out;
}

const CompoundFile::Entry* CompoundFile::findRootChild(const QString& name) const
{
    // The children of a storage form a binary tree through left/right; walk it with an
    // explicit stack and a visited mark so that a damaged tree cannot loop.
    std::vector<bool> seen(m_entries.size(), false);
    std::vector<quint32> stack{m_entries[0].child};
    while (!stack.empty()) {
        const quint32 i = stack.back();
        stack.pop_back();
        if (i == kNoStream || i >= m_entries.size() || seen[i])
            continue;
        seen[i] = true;
        const Entry& e = m_entries[i];
        if (e.type == kStreamEntry && e.name.compare(name, Qt::CaseInsensitive) == 0)
            return &e;
        stack.push_back(e.left);
        stack.push_back(e.right);
    }
    return nullptr;
}

bool CompoundFile::hasStream(const QString& name) const
{
    return findRootChild(name) != nullptr;
}

CompoundStream CompoundFile::stream(const QString& name) const
{
    const Entry* e = findRootChild(name);
    if (!e)
        fail(QStringLiteral("找不到数据流“%1”").arg(name));
    if (e->size >= m_miniCutoff)
        return sectorStream(chain(m_fat, e->start, e->size, "数据流"), e->size);
    // A small stream lives in the mini stream, itself a chain of sectors: each mini sector is
    // found in the file through it.
    const std::vector<quint32> sectors = chain(m_miniFat, e->start, e->size, "小扇区链");
    CompoundStream out;
    out.m_file = m_file;
    quint64 left = std::min<quint64>(e->size, quint64(sectors.size()) * m_miniSectorSize);
    for (quint32 s : sectors) {
        const quint64 off = quint64(s) * m_miniSectorSize;
        const quint64 want = std::min<quint64>(left, m_miniSectorSize);
        if (off + want > m_miniStream.size())
            fail(QStringLiteral("数据流“%1”的小扇区 %2 超出了小扇区流").arg(name).arg(s));
        m_miniStream.forEachPiece(
            off, want, [&](quint64 fileOffset, quint64 length) { out.append(fileOffset, length); });
        left -= want;
    }
    return out;
}
