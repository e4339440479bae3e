// The wording of every built error message, tested here once; other tests compare kinds.

#include "testsupport.h"

#include <QDir>
#include <QTest>
#include <cerrno>

// Makes ErrorKind known to Qt's type system so that test tables can hold it as a column type; it
// has to stand before the first use in addColumn or QFETCH.
Q_DECLARE_METATYPE(ErrorKind)

class TestEngineError : public QObject
{
    Q_OBJECT
private slots:
    void wording_data();
    void wording();
    void errnoKinds_data();
    void errnoKinds();
    void memoryGuard();
};

namespace {

// Takes an error that is already built and stores its kind and message next to the expected ones.
// The four values must follow the order of the addColumn calls in wording_data(). The name goes
// through "%s", so a percent sign in it would not be read as a format.
void addRow(const char* name, const EngineError& error, ErrorKind kind, const QString& text)
{
    QTest::addRow("%s", name) << error.kind() << error.message() << kind << text;
}

} // namespace

void TestEngineError::wording_data()
{
    QTest::addColumn<ErrorKind>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<ErrorKind>("expectedKind");
    QTest::addColumn<QString>("expectedMessage");

    // Paths are shown with the system's own separators.
    const QString shown = QDir::toNativeSeparators(QStringLiteral("d/工资.xls"));
    addRow("file missing", EngineError::fileMissing("d/工资.xls"), ErrorKind::FileMissing,
           "文件“" + shown + "”不存在，请检查文件名和所在的文件夹。");
    addRow("file unreadable", EngineError::fileUnreadable("d/工资.xls", "没有读取权限"),
           ErrorKind::FileUnreadable, "无法读取文件“" + shown + "”：没有读取权限");
    addRow("not a workbook", EngineError::notWorkbook("a.txt"), ErrorKind::NotWorkbook,
           "文件“a.txt”不是 Excel 工作簿（.xls 或 .xlsx）。");
    addRow("old format", EngineError::oldFormat("old.xls"), ErrorKind::OldFormat,
           "文件“old.xls”是 Excel 2.x–4.x 的旧格式工作表，本程序只读取 Excel 5.0/95 及以后的 "
           ".xls 工作簿。请在 Excel 中另存为新格式后再试。");
    addRow("encrypted", EngineError::encrypted("p.xls"), ErrorKind::Encrypted,
           "工作簿“p.xls”已加密（设有打开密码），本程序不能读取加密的工作簿。请在 Excel "
           "中取消密码并另存后再试。");
    addRow("damaged", EngineError::damaged("b.xls", "目录扇区链形成循环"), ErrorKind::Damaged,
           "文件“b.xls”已损坏，无法读取：目录扇区链形成循环。");
    addRow("sheet missing", EngineError::sheetMissing("b.xls", "奖金$"), ErrorKind::SheetMissing,
           "工作簿“b.xls”中没有工作表“奖金$”。");
    addRow("sheet missing, with the sheets there are",
           EngineError::sheetMissing("b.xls", "奖金$", {"工资$", "其他工资$"}),
           ErrorKind::SheetMissing,
           "工作簿“b.xls”中没有工作表“奖金$”。它的工作表有：工资$、其他工资$");
    addRow("field of a table", EngineError::fieldNotFound("姓名"), ErrorKind::FieldMissing,
           "Field '姓名' not found");
    addRow("key field", EngineError::keyFieldMissing("其他工资$", "工号"), ErrorKind::FieldMissing,
           "工作表“其他工资$”中没有关联字段“工号”，请检查关联字段名。");
    addRow("ticked field", EngineError::fieldMissing("工资$", "津贴"), ErrorKind::FieldMissing,
           "工作表“工资$”中没有字段“津贴”，请检查字段名。");
    addRow("table too tall", EngineError::tableTooTall("合并表", 1048580, 1048576),
           ErrorKind::ResultTooLarge,
           "合并表需要写到第 1048580 行，比工作表最多的 1048576 行多出 4 行，无法生成。"
           "请把工作表拆小后再试。");
    addRow("table too wide", EngineError::tableTooWide("并列对比表", 16386, 16384),
           ErrorKind::ResultTooLarge,
           "并列对比表需要 16386 列，比工作表最多的 16384 列多出 2 列，无法生成。"
           "请检查工作表中远处是否有多余的单元格，或减少字段后再试。");
    addRow("cell too long", EngineError::cellTooLong("工资$", 7, "备注", 40000, 32767),
           ErrorKind::ResultTooLarge,
           "工作表“工资$”第 7 行字段“备注”的内容有 40000 个字符，超过一个单元格最多的 32767 "
           "个字符，无法写入输出工作簿。请缩短该单元格后再试。");
    addRow("out of memory", EngineError::outOfMemory("生成合并表"), ErrorKind::OutOfMemory,
           "内存不足：无法生成合并表。请关闭其他程序，或把工作簿拆小后再试。");
    addRow("save, disk full", EngineError::cannotSave("o.xlsx", ENOSPC), ErrorKind::DiskFull,
           "无法保存“o.xlsx”：磁盘空间不足");
    addRow("save, no permission", EngineError::cannotSave("o.xlsx", EACCES), ErrorKind::WriteFailed,
           "无法保存“o.xlsx”：没有写入权限");
    addRow("report", EngineError::cannotWriteReport("r.txt", "文件是只读的"),
           ErrorKind::WriteFailed, "无法写入匹配报告“r.txt”：文件是只读的");
    addRow("standard output", EngineError::cannotWriteStandardOutput(ENOSPC), ErrorKind::DiskFull,
           "无法写入标准输出：磁盘空间不足");
}

void TestEngineError::wording()
{
    QFETCH(ErrorKind, kind);
    QFETCH(QString, message);
    QFETCH(ErrorKind, expectedKind);
    QFETCH(QString, expectedMessage);
    QCOMPARE(kind, expectedKind);
    QCOMPARE(message, expectedMessage);
}

// Checks the errno mapping without any message. An exceeded quota counts as a full disk, and
// ENOMEM keeps the kind OutOfMemory even where it arrives as an errno.
void TestEngineError::errnoKinds_data()
{
    QTest::addColumn<int>("errorNumber");
    QTest::addColumn<ErrorKind>("kind");
    QTest::addRow("no space") << ENOSPC << ErrorKind::DiskFull;
    QTest::addRow("quota") << EDQUOT << ErrorKind::DiskFull;
    QTest::addRow("no memory") << ENOMEM << ErrorKind::OutOfMemory;
    QTest::addRow("read-only file system") << EROFS << ErrorKind::WriteFailed;
    QTest::addRow("broken pipe") << EPIPE << ErrorKind::WriteFailed;
}

void TestEngineError::errnoKinds()
{
    QFETCH(int, errorNumber);
    QFETCH(ErrorKind, kind);
    QCOMPARE(EngineError::kindOfErrno(errorNumber), kind);
}

void TestEngineError::memoryGuard()
{
    // When nothing is thrown, guardMemory() hands back the callable's own result.
    QCOMPARE(EngineError::guardMemory("x", [] { return 7; }), 7);
    QCOMPARE(errorKindOf([] {
                 // A std::bad_alloc is turned into an EngineError of kind OutOfMemory. The lambda
                 // states its int return type because a body that only throws would otherwise be
                 // deduced as void.
                 EngineError::guardMemory("读取文件“a.xls”",
                                          []() -> int { throw std::bad_alloc(); });
             }),
             std::optional(ErrorKind::OutOfMemory));
    // Other errors pass through unchanged.
    QCOMPARE(errorKindOf([] {
                 EngineError::guardMemory("x",
                                          []() -> int { throw EngineError::damaged("a", "b"); });
             }),
             std::optional(ErrorKind::Damaged));
}

// Supplies main() without a GUI application; the .moc include below serves the Q_OBJECT class
// defined in this source file.
QTEST_GUILESS_MAIN(TestEngineError)
#include "tst_engineerror.moc"
