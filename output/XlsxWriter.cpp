#include "output/XlsxWriter.h"

#include "output/BlockDeflate.h"
#include "output/OutputWorkbook.h"
#include "output/SheetXml.h"
#include "output/TemporaryFile.h"
#include "output/WriteTarget.h"
#include "output/ZipFile.h"
#include "source/EngineError.h"
#include "source/RunOnThreads.h"
#include "source/WorkThread.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>

namespace {

// A run of rows of one sheet, made and compressed as one piece of the sheet's stream.
struct Block
{
    int sheet = 0;
    int firstRow = 0, lastRow = 0; // 0, 0: no rows
    bool first = false, last = false;
    uint64_t estimate = 0; // about how many bytes of XML it makes
    // Filled in by a worker:
    // The compressed pieces, each at its own size: a block waiting for its turn holds no
    // room it did not need.
    std::vector<std::string> packed;
    uint64_t size = 0;
    uint32_t crc = 0;
    std::exception_ptr error;
    bool ready = false;
    bool returned = false; // its worker ran short of memory and left it to the caller
};

// A block ends after this many cells or about this many bytes of XML, whichever comes first:
// enough to keep the compressor efficient, few enough that every thread gets its share of a
// sheet and that a block of long texts stays small.
constexpr size_t CellsPerBlock = 40000;
constexpr uint64_t BytesPerBlock = uint64_t(2) << 20;
// A block's XML is compressed in pieces of about this size as it is made, so that a thread
// holds one piece of XML, not a whole block.
constexpr size_t PieceBytes = size_t(256) << 10;
// At most this much XML (by the blocks' estimates) per worker is made ahead of the file: blocks
// wait there compressed, in the order the file needs them. Two blocks a worker, so that every
// worker has a block to make while the finished ones wait for the oldest: a limit below one
// block a worker leaves workers idle.
constexpr uint64_t BytesInFlightPerWorker = 2 * BytesPerBlock;
constexpr int MaxThreads = 8;
// What one maker of blocks holds at most: a piece of XML and its compressed form, the
// deflater's state and the pieces of the block it is making.
constexpr qint64 MakerBytes = qint64(4) << 20;

struct SheetPlan
{
    SheetXml::Bounds bounds;
    bool large = false; // may reach 4 GiB of XML
};

// What the plan needs to know of a row.
struct RowSummary
{
    uint64_t units = 0; // of its texts
    uint32_t cells = 0;
    uint16_t first = 0, last = 0; // its written columns, 0 for none
};
static_assert(OutputWorkbook::MaxColumns <= 0xFFFF);

// Rows of the sheet from `firstRow` on, summarised on up to `threads` threads: finding the
// length of every text is a read from the value store per cell, a few milliseconds a million
// cells on one thread.
std::vector<RowSummary> summarizeRows(const OutputWorkbook& workbook, int sheet, int firstRow,
                                      int lastRow, int threads)
{
    std::vector<RowSummary> rows(size_t(lastRow - firstRow + 1));
    const bool fills = workbook.hasFills(sheet);
    const auto summarize = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            const OutputRowView cells = workbook.rowCells(sheet, firstRow + int(i));
            RowSummary& summary = rows[i];
            for (size_t c = 0; c < cells.size(); ++c)
                summary.units += uint64_t(cells.textSize(c));
            summary.cells = uint32_t(cells.size());
            const auto [first, last] = SheetXml::writtenColumns(cells, fills);
            summary.first = uint16_t(first);
            summary.last = uint16_t(last);
        }
    };
    // Threads pay off from a few tens of thousands of rows on.
    constexpr size_t RowsPerThread = 16384;
    const size_t parts =
        std::clamp<size_t>(rows.size() / RowsPerThread, 1, size_t(std::max(1, threads)));
    RunOnThreads(parts, [&](size_t part) {
        summarize(rows.size() * part / parts, rows.size() * (part + 1) / parts);
    });
    return rows;
}

std::vector<Block> planBlocks(const OutputWorkbook& workbook, std::vector<SheetPlan>& plans)
{
    const int threads = std::min(platform::usableProcessors(), MaxThreads);
    std::vector<Block> blocks;
    for (int sheet = 0; sheet < workbook.sheetCount(); ++sheet) {
        SheetPlan plan;
        const int firstRow = workbook.firstRow(sheet), lastRow = workbook.lastRow(sheet);
        std::vector<RowSummary> rows;
        if (firstRow >= 1 && lastRow >= firstRow)
            rows = summarizeRows(workbook, sheet, firstRow, lastRow, threads);
        SheetXml::Bounds& bounds = plan.bounds;
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].first == 0)
                continue;
            const int row = firstRow + int(i);
            if (bounds.firstRow == 0) {
                bounds.firstRow = row;
                bounds.firstColumn = rows[i].first;
            }
            bounds.lastRow = row;
            bounds.firstColumn = std::min<int>(bounds.firstColumn, rows[i].first);
            bounds.lastColumn = std::max<int>(bounds.lastColumn, rows[i].last);
        }
        // An upper bound of the XML: every cell at its longest markup, every text unit at its
        // longest escape.
        uint64_t bound = 4096 + 64 * uint64_t(workbook.lastColumn(sheet));
        const size_t start = blocks.size();
        Block block;
        block.sheet = sheet;
        size_t cells = 0;
        for (int row = bounds.firstRow; !bounds.empty() && row <= bounds.lastRow; ++row) {
            const RowSummary& summary = rows[size_t(row - firstRow)];
            bound += 32 + 96 * uint64_t(summary.cells) + 7 * summary.units;
            // What a cell usually takes: its reference, style and markup, a text unit at most
            // three bytes of UTF-8.
            block.estimate += 16 + 32 * uint64_t(summary.cells) + 3 * summary.units;
            if (block.firstRow == 0)
                block.firstRow = row;
            block.lastRow = row;
            cells += summary.cells;
            if (cells >= CellsPerBlock || block.estimate >= BytesPerBlock) {
                blocks.push_back(block);
                block.firstRow = block.lastRow = 0;
                block.estimate = 0;
                cells = 0;
            }
        }
        if (block.firstRow != 0 || blocks.size() == start)
            blocks.push_back(block);
        blocks[start].first = true;
        blocks.back().last = true;
        plan.large = ZipFile::needsZip64(bound);
        plans.push_back(plan);
    }
    return blocks;
}

// Every worker's first allocation refused, as for one short of memory (tests).
std::atomic<bool> g_workersShortOfMemory{false};

// Makes the XML of a block and compresses it, piece by piece; `xml` and `scratch` are the
// maker's room for one piece and its compressed form.
void makeBlock(const OutputWorkbook& workbook, const SheetXml::Styles& styles,
               const SheetPlan& plan, Block& block, BlockDeflater& deflater,
               SheetXml::XmlBytes& xml, std::string& scratch)
{
    block.size = 0;
    block.crc = 0;
    block.packed.clear();
    xml.clear();
    // Room for a piece and the row that ends it, so that the piece does not grow its room;
    // a small block takes only what it needs.
    xml.reserve(size_t(std::min<uint64_t>(PieceBytes + PieceBytes / 4, block.estimate + 4096)));
    const auto compress = [&](bool final) {
        block.crc = Crc32Combine(block.crc, Crc32(xml.data(), xml.size()), xml.size());
        block.size += xml.size();
        scratch.clear();
        deflater.deflate(xml.data(), xml.size(), final && block.last, scratch);
        block.packed.emplace_back(scratch);
        xml.clear();
    };
    std::string markup;
    if (block.first) {
        SheetXml::appendSheetHead(markup, workbook, block.sheet, plan.bounds);
        xml.append(markup);
    }
    if (block.firstRow != 0) {
        SheetXml::RowXml rows(workbook, styles, block.sheet);
        for (int row = block.firstRow; row <= block.lastRow; ++row) {
            rows.append(xml, row);
            if (xml.size() >= PieceBytes)
                compress(false);
        }
    }
    if (block.last) {
        markup.clear();
        SheetXml::appendSheetTail(markup, workbook, block.sheet);
        xml.append(markup);
    }
    compress(true);
}

// Worker threads make the blocks in any order, at most two blocks and BytesInFlightPerWorker
// a worker ahead of the one the file needs next; the caller takes them in order.
class BlockMaker
{
public:
    BlockMaker(const OutputWorkbook& workbook, const SheetXml::Styles& styles,
               const std::vector<SheetPlan>& plans, std::vector<Block>& blocks, int threads)
        : m_workbook(workbook), m_styles(styles), m_plans(plans), m_blocks(blocks),
          m_window(size_t(threads) * 2), m_bytesInFlight(uint64_t(threads) * BytesInFlightPerWorker)
    {
        // Short of memory or of threads, fewer workers are started, or none (running() is
        // then false and the caller makes the blocks itself); a thread left unjoined by a
        // failed constructor would end the program.
        try {
            m_threads.reserve(size_t(threads));
            for (int i = 0; i < threads; ++i) {
                {
                    std::lock_guard lock(m_mutex);
                    ++m_live;
                }
                try {
                    m_threads.emplace_back([this] { work(); });
                } catch (...) {
                    std::lock_guard lock(m_mutex);
                    --m_live;
                    throw;
                }
            }
        } catch (...) {
        }
    }
    bool running() const { return !m_threads.empty(); }
    ~BlockMaker()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (WorkThread& t : m_threads)
            t.join();
    }

    // Waits for block i; the caller has taken every block before it. False when the caller is
    // to make it itself: its worker ran short of memory, or no worker is left to start it.
    bool take(size_t i)
    {
        std::unique_lock lock(m_mutex);
        for (; m_taken < i; ++m_taken)
            m_inFlight -= m_blocks[m_taken].estimate;
        m_wake.notify_all();
        m_done.wait(lock, [&] { return m_blocks[i].ready || (m_live == 0 && m_next <= i); });
        if (!m_blocks[i].ready) {
            m_next = i + 1;
            m_inFlight += m_blocks[i].estimate;
            return false;
        }
        return !m_blocks[i].returned;
    }

private:
    void work()
    {
        // Made at the first block, inside the guard: an allocation that fails in a worker must
        // reach the caller as the block's error, not end the program.
        std::optional<BlockDeflater> deflater;
        SheetXml::XmlBytes xml;
        std::string scratch;
        for (;;) {
            size_t i;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock,
                            [&] { return m_stop || m_next >= m_blocks.size() || mayStart(); });
                if (m_stop || m_next >= m_blocks.size())
                    return;
                i = m_next++;
                m_inFlight += m_blocks[i].estimate;
            }
            Block& block = m_blocks[i];
            bool shortOfMemory = false;
            try {
                if (g_workersShortOfMemory.load(std::memory_order_relaxed))
                    throw std::bad_alloc();
                if (!deflater)
                    deflater.emplace();
                makeBlock(m_workbook, m_styles, m_plans[size_t(block.sheet)], block, *deflater, xml,
                          scratch);
            } catch (const std::bad_alloc&) {
                // Short of memory this worker stops and leaves its block to the caller: the
                // save goes on with fewer workers, or none, rather than failing.
                std::vector<std::string>().swap(block.packed);
                shortOfMemory = true;
            } catch (...) {
                block.error = std::current_exception();
            }
            {
                std::lock_guard lock(m_mutex);
                block.ready = true;
                block.returned = shortOfMemory;
                m_live -= shortOfMemory ? 1 : 0;
            }
            m_done.notify_all();
            if (shortOfMemory)
                return;
        }
    }

    // Whether block m_next may start; the one the file waits for always may.
    bool mayStart() const
    {
        return m_next == m_taken || (m_next < m_taken + m_window &&
                                     m_inFlight + m_blocks[m_next].estimate <= m_bytesInFlight);
    }

    const OutputWorkbook& m_workbook;
    const SheetXml::Styles& m_styles;
    const std::vector<SheetPlan>& m_plans;
    std::vector<Block>& m_blocks;
    const size_t m_window;
    const uint64_t m_bytesInFlight;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    size_t m_next = 0, m_taken = 0;
    uint64_t m_inFlight = 0; // estimates of the blocks started and not yet taken
    int m_live = 0;          // workers started and not stopped short of memory
    bool m_stop = false;
    std::vector<WorkThread> m_threads;
};

// A small workbook is made right here; threads pay off from a few blocks on. Beyond
// MaxThreads the file's single writer is the limit, and every thread costs memory: no more are
// started than the memory the process may still take holds, beside what the saving thread
// itself needs.
int workerThreads(const std::vector<Block>& blocks)
{
    // Every sheet gives a block, empty ones too, so only blocks with rows count.
    const auto withRows =
        std::count_if(blocks.begin(), blocks.end(), [](const Block& b) { return b.firstRow != 0; });
    if (withRows <= 2)
        return 0;
    qint64 threads = std::min({platform::usableProcessors(), MaxThreads, int(blocks.size())});
    if (const qint64 available = platform::availableMemory(); available >= 0) {
        const qint64 reserved = platform::memoryReservedByThread();
        const qint64 own = MakerBytes + reserved;
        const qint64 worker = MakerBytes + qint64(BytesInFlightPerWorker) + reserved;
        threads = std::min(threads, std::max<qint64>(0, (available - own) / worker));
    }
    return int(threads);
}

void writePackage(const OutputWorkbook& workbook, const platform::File& file)
{
    std::vector<SheetPlan> plans;
    std::vector<Block> blocks = planBlocks(workbook, plans);
    const SheetXml::Styles styles(workbook);
    ZipFile zip(file);
    for (const SheetXml::Part& part : SheetXml::packageParts(workbook, styles))
        zip.addWhole(part.name.c_str(), part.content);

    const int threads = workerThreads(blocks);
    std::unique_ptr<BlockMaker> maker;
    if (threads > 0) {
        maker = std::make_unique<BlockMaker>(workbook, styles, plans, blocks, threads);
        if (!maker->running())
            maker.reset();
    }
    BlockDeflater deflater;
    SheetXml::XmlBytes xml;
    std::string scratch;
    uint64_t size = 0;
    uint32_t crc = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        Block* block = &blocks[i];
        if (maker && maker->take(i)) {
            if (block->error)
                std::rethrow_exception(block->error);
        } else {
            makeBlock(workbook, styles, plans[size_t(block->sheet)], *block, deflater, xml,
                      scratch);
        }
        if (block->first) {
            zip.begin(SheetXml::sheetPartName(block->sheet).c_str(),
                      plans[size_t(block->sheet)].large);
            size = 0;
            crc = 0;
        }
        for (const std::string& piece : block->packed)
            zip.append(piece.data(), piece.size());
        crc = Crc32Combine(crc, block->crc, block->size);
        size += block->size;
        std::vector<std::string>().swap(block->packed);
        if (block->last)
            zip.end(size, crc);
    }
    zip.finish();
}

} // namespace

void SetXlsxWriterWorkersShortOfMemoryForTests(bool shortOfMemory)
{
    g_workersShortOfMemory.store(shortOfMemory, std::memory_order_relaxed);
}

int XlsxWriterThreads(const OutputWorkbook& workbook)
{
    std::vector<SheetPlan> plans;
    return workerThreads(planBlocks(workbook, plans));
}

void SaveWorkbookAsXlsx(const OutputWorkbook& workbook, const QString& path)
{
    // Through links to the file they name; folders, devices and read-only files refused.
    SaveWorkbookAsXlsx(workbook, ResolveWriteTarget(path, QStringLiteral("输出文件")));
}

void SaveWorkbookAsXlsx(const OutputWorkbook& workbook, const WriteTarget& target,
                        const std::function<void()>& beforeReplace)
{
    const QString& path = target.given;
    TemporaryFile temporary(target, [](const QString& given, int error) {
        return error == 0 ? EngineError::cannotSave(given, QStringLiteral("写入文件失败"))
                          : EngineError::cannotSave(given, error);
    });
    try {
        writePackage(workbook, temporary.file());
    } catch (const ZipFile::Failure& failure) {
        temporary.fail(failure.error);
    } catch (const SheetXml::TextTooLong& t) {
        throw EngineError::cannotSave(
            path,
            QStringLiteral("第 %1 行第 %2 列的文字有 %3 个字符，超过单元格上限 %4")
                .arg(t.row)
                .arg(t.column)
                .arg(t.size)
                .arg(SheetXml::MaxCellText),
            ErrorKind::ResultTooLarge);
    }
    temporary.commit(beforeReplace);
}
