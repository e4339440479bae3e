// Pieces deflated apart must join into one raw deflate stream that inflates to the whole, and
// their CRCs must join into the CRC of the whole, with either compressor.
#include "output/BlockDeflate.h"

#include <QRandomGenerator>
#include <QTest>
#include <zlib.h>

// The engine is a test data column, and addColumn and QFETCH need its type known to Qt's meta-type
// system.
Q_DECLARE_METATYPE(BlockDeflater::Engine)

namespace {

// Spreadsheet-like text with a share of noise, so that both matches and literals occur.
std::string sampleBytes(size_t size, quint32 seed, bool noise)
{
    // The seed fixes the bytes, so a failing row fails again with the same data.
    QRandomGenerator random(seed);
    std::string s;
    while (s.size() < size) {
        if (noise)
            s += char(random.bounded(256));
        else
            s += "<c r=\"A" + std::to_string(random.bounded(100000)) +
                 "\" s=\"1\" t=\"inlineStr\"><is><t>张三</t></is></c>";
    }
    // The loop overshoots by up to one cell text. The cut may split a UTF-8 character, which is
    // harmless because only bytes are compared.
    s.resize(size);
    return s;
}

std::string inflateRaw(const std::string& packed, bool& complete)
{
    z_stream z{};
    // Negative window bits select raw deflate with a 32 KB window: no zlib header or checksum is
    // expected around the data.
    inflateInit2(&z, -15);
    std::string out;
    char buffer[1 << 16];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = uInt(packed.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
        if (rc == Z_BUF_ERROR && z.avail_in == 0)
            break;
    }
    // Inflating stops at the first block marked final. Input left over means a piece before the
    // last closed the stream, and a missing end means that none did.
    complete = rc == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return out;
}

} // namespace

class TestBlockDeflate : public QObject
{
    Q_OBJECT
private slots:
    void piecesJoin_data();
    void piecesJoin();
    void crcsJoinPastTwoGigabytes();
};

void TestBlockDeflate::piecesJoin_data()
{
    QTest::addColumn<BlockDeflater::Engine>("engine");
    QTest::addColumn<QList<int>>("pieces"); // sizes in bytes
    QTest::addColumn<bool>("noise");

    const QList<std::pair<const char*, BlockDeflater::Engine>> engines{
        {"fastest", BlockDeflater::Engine::Fastest}, {"zlib", BlockDeflater::Engine::Zlib}};
    for (const auto& [name, engine] : engines) {
        QTest::addRow("%s: one piece", name) << engine << QList<int>{200000} << false;
        QTest::addRow("%s: many pieces", name)
            << engine << QList<int>{70000, 1, 300000, 5, 123457, 64} << false;
        // The last piece has no bytes, so the stream must be closed by a call that brings no data.
        QTest::addRow("%s: empty pieces between and last", name)
            << engine << QList<int>{1000, 0, 2000, 0} << false;
        QTest::addRow("%s: nothing at all", name) << engine << QList<int>{0} << false;
        QTest::addRow("%s: incompressible", name) << engine << QList<int>{100000, 250000} << true;
    }
}

void TestBlockDeflate::piecesJoin()
{
    QFETCH(BlockDeflater::Engine, engine);
    QFETCH(QList<int>, pieces);
    QFETCH(bool, noise);
    BlockDeflater deflater(engine);
    std::string whole, packed;
    uint32_t crc = 0;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const std::string piece = sampleBytes(size_t(pieces[i]), quint32(i + 1), noise);
        whole += piece;
        // Only the last piece may end the stream; the output of all calls gathers in one string.
        deflater.deflate(piece.data(), piece.size(), i + 1 == pieces.size(), packed);
        // Joining needs the length of the right-hand piece, and 0 is the CRC of no bytes, so the
        // first round yields the piece's own CRC.
        crc = Crc32Combine(crc, Crc32(piece.data(), piece.size()), piece.size());
    }
    bool complete = false;
    const std::string inflated = inflateRaw(packed, complete);
    QVERIFY(complete);
    QVERIFY(inflated == whole);
    QCOMPARE(crc,
             uint32_t(crc32(0, reinterpret_cast<const Bytef*>(whole.data()), uInt(whole.size()))));
    // Noise does not shrink and short input proves little. The single piece of 200000 bytes must
    // pack into fewer than 66666.
    if (!noise && whole.size() > 10000)
        QVERIFY(packed.size() < whole.size() / 3);
}

// A part longer than zlib's 32-bit length on Windows still joins: the zeros are summed up
// as they stream, the whole part's CRC joined at once.
void TestBlockDeflate::crcsJoinPastTwoGigabytes()
{
    const std::string head = sampleBytes(1000, 7, true);
    const std::string zeros(1 << 24, '\0');
    const uint64_t length = (uint64_t(1) << 31) + 4 * zeros.size() + 12345;
    uLong whole = crc32(0, reinterpret_cast<const Bytef*>(head.data()), uInt(head.size()));
    uLong part = crc32(0, Z_NULL, 0);
    for (uint64_t done = 0; done < length;) {
        const uInt slice = uInt(std::min<uint64_t>(zeros.size(), length - done));
        whole = crc32(whole, reinterpret_cast<const Bytef*>(zeros.data()), slice);
        part = crc32(part, reinterpret_cast<const Bytef*>(zeros.data()), slice);
        done += slice;
    }
    QCOMPARE(Crc32Combine(Crc32(head.data(), head.size()), uint32_t(part), length),
             uint32_t(whole));
}

QTEST_GUILESS_MAIN(TestBlockDeflate)
#include "tst_blockdeflate.moc"
