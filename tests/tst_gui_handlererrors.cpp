#include "app/HandlerErrors.h"
#include "app/UiSeams.h"
#include "merge/MergeInput.h"
#include "source/EngineError.h"

#include <QTest>
#include <QWidget>
#include <new>

// The one place where a handler's failure becomes what the user reads.
class TestHandlerErrors : public QObject
{
    Q_OBJECT

private slots:
    void init() { UiSeams::reset(); }
    void shown_data();
    void shown();
    void ownBox();
};

void TestHandlerErrors::shown_data()
{
    QTest::addColumn<std::function<void()>>("work");
    QTest::addColumn<bool>("completed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("boxes");

    QTest::addRow("completes") << std::function<void()>([] {}) << true << QString() << 0;
    // The error box appends a full stop after a last character that sorts after "."; the
    // plain box of a refusal shows the text as it stands.
    QTest::addRow("engine error") << std::function<void()>(
                                         [] { throw EngineError(ErrorKind::Other, "坏了 x"); })
                                  << false << QStringLiteral("坏了 x.") << 1;
    QTest::addRow("refusal") << std::function<void()>([] { throw MergeRefusal("不能合并 x"); })
                             << false << QStringLiteral("不能合并 x") << 1;
    QTest::addRow("other standard exception")
        << std::function<void()>([] { throw std::runtime_error("plain failure"); }) << false
        << QStringLiteral("plain failure.") << 1;
}

void TestHandlerErrors::shown()
{
    QFETCH(std::function<void()>, work);
    QFETCH(bool, completed);
    QFETCH(QString, message);
    QFETCH(int, boxes);
    QWidget window;
    UiSeams::setNextAnswer(QMessageBox::Ok);
    QCOMPARE(reportingErrors(&window, work), completed);
    QCOMPARE(UiSeams::messageCount(), boxes);
    QCOMPARE(UiSeams::lastMessage(), message);
}

void TestHandlerErrors::ownBox()
{
    // Memory running out is told in Chinese, also when the handler shows its failures itself.
    QString shown;
    const bool completed = reportingErrors(
        nullptr, [] { throw std::bad_alloc(); }, [&shown](const QString& text) { shown = text; });
    QVERIFY(!completed);
    QVERIFY2(shown.startsWith(QStringLiteral("内存不足：")), qPrintable(shown));
    QCOMPARE(UiSeams::messageCount(), 0);
}

QTEST_MAIN(TestHandlerErrors)
#include "tst_gui_handlererrors.moc"
