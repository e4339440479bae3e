#include "app/SpreadsheetProgram.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// The desktop's handler for .xlsx as the window resolves it, in a desktop of the test's own:
// configuration and data folders in a temporary folder, the handlers small scripts there.
class TestSpreadsheetProgram : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void resolvesLikeTheDesktop_data();
    void resolvesLikeTheDesktop();
    void commandLine_data();
    void commandLine();
    void launchesTheHandlerOnTheFile();

private:
    // A desktop entry in the user's applications folder (or in `folder`, under the root).
    void writeEntry(const QString& id, const QString& exec, const QString& extra = QString(),
                    const QString& folder = QStringLiteral("home/applications"));
    void writeFile(const QString& relative, const QByteArray& text);
    // A script that writes its arguments, one a line, to `record`.
    QString recordingProgram(const QString& name, const QString& record);

    std::unique_ptr<QTemporaryDir> m_root;
};

void TestSpreadsheetProgram::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    const QByteArray root = m_root->path().toLocal8Bit();
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_CONFIG_DIRS", root + "/etc/xdg");
    qputenv("XDG_DATA_HOME", root + "/home");
    qputenv("XDG_DATA_DIRS", root + "/usr/share");
    qunsetenv("XDG_CURRENT_DESKTOP");
}

void TestSpreadsheetProgram::writeFile(const QString& relative, const QByteArray& text)
{
    const QString path = m_root->filePath(relative);
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

void TestSpreadsheetProgram::writeEntry(const QString& id, const QString& exec,
                                        const QString& extra, const QString& folder)
{
    writeFile(folder + QLatin1Char('/') + id,
              QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n"
                             "MimeType=application/vnd.ms-excel;%3;\n%4\n")
                  .arg(id, exec, SpreadsheetProgram::xlsxType(), extra)
                  .toUtf8());
}

QString TestSpreadsheetProgram::recordingProgram(const QString& name, const QString& record)
{
    const QString path = m_root->filePath(QStringLiteral("bin/") + name);
    writeFile(QStringLiteral("bin/") + name,
              QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\n")
                  .arg(record)
                  .toUtf8());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

void TestSpreadsheetProgram::resolvesLikeTheDesktop_data()
{
    // Each row sets up a desktop: "defaults" goes into the user's mimeapps.list; the entries
    // calc.desktop and sheets.desktop (in the system's folder) exist where a row says so.
    QTest::addColumn<QString>("userList");
    QTest::addColumn<QString>("systemList");
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<bool>("withCalc");
    QTest::addColumn<bool>("withSheets");
    QTest::addColumn<QString>("expected"); // empty: no program
    const QString own = SpreadsheetProgram::ownDesktopId();
    const QString type = SpreadsheetProgram::xlsxType();
    const auto defaults = [&type](const QString& ids) {
        return QStringLiteral("[Default Applications]\n%1=%2\n").arg(type, ids);
    };
    QTest::addRow("our own entry as default is skipped")
        << defaults(own) << QString() << QString() << true << false << "calc.desktop";
    QTest::addRow("the user's default wins")
        << defaults("sheets.desktop") << defaults("calc.desktop") << QString() << true << true
        << "sheets.desktop";
    QTest::addRow("the system's default without a user's one")
        << QString() << defaults("sheets.desktop") << QString() << true << true << "sheets.desktop";
    QTest::addRow("a default that is not installed falls through")
        << defaults("gone.desktop;" + own) << QString() << QString() << true << false
        << "calc.desktop";
    QTest::addRow("the desktop's own list before the common one")
        << defaults("calc.desktop") << QString() << "XFCE" << true << true << "sheets.desktop";
    QTest::addRow("an added association before the other registered ones")
        << QStringLiteral("[Added Associations]\n%1=sheets.desktop;\n").arg(type) << QString()
        << QString() << true << true << "sheets.desktop";
    QTest::addRow("a removed association is not used")
        << QStringLiteral("[Removed Associations]\n%1=calc.desktop;\n").arg(type) << QString()
        << QString() << true << false << "";
    QTest::addRow("our own entry alone: no program")
        << defaults(own) << QString() << QString() << false << false << "";
}

void TestSpreadsheetProgram::resolvesLikeTheDesktop()
{
    QFETCH(QString, userList);
    QFETCH(QString, systemList);
    QFETCH(QString, desktop);
    QFETCH(bool, withCalc);
    QFETCH(bool, withSheets);
    QFETCH(QString, expected);
    const QString program = recordingProgram(QStringLiteral("calc"), m_root->filePath("calc.out"));
    // Our own entry could start a program: only its id leaves it out.
    writeEntry(SpreadsheetProgram::ownDesktopId(), program + QStringLiteral(" %f"), {},
               QStringLiteral("usr/share/applications"));
    // A copy of our entry under a name of its own, starting this very program, is us too.
    writeEntry(QStringLiteral("aaa-copy.desktop"),
               QCoreApplication::applicationFilePath() + QStringLiteral(" %f"));
    if (withCalc)
        writeEntry(QStringLiteral("calc.desktop"), program + QStringLiteral(" --calc %U"), {},
                   QStringLiteral("usr/share/applications"));
    // A hidden entry and one whose program is missing never count.
    writeEntry(QStringLiteral("hidden.desktop"), program + QStringLiteral(" %f"),
               QStringLiteral("Hidden=true"));
    writeEntry(QStringLiteral("broken.desktop"), m_root->filePath("bin/missing") + " %f");
    if (withSheets)
        writeEntry(QStringLiteral("sheets.desktop"), program + QStringLiteral(" %f"), {},
                   QStringLiteral("usr/share/applications"));
    if (!userList.isEmpty())
        writeFile(QStringLiteral("config/mimeapps.list"), userList.toUtf8());
    if (!systemList.isEmpty())
        writeFile(QStringLiteral("usr/share/applications/mimeapps.list"), systemList.toUtf8());
    if (!desktop.isEmpty()) {
        qputenv("XDG_CURRENT_DESKTOP", desktop.toUtf8());
        writeFile(QStringLiteral("config/%1-mimeapps.list").arg(desktop.toLower()),
                  QStringLiteral("[Default Applications]\n%1=sheets.desktop\n")
                      .arg(SpreadsheetProgram::xlsxType())
                      .toUtf8());
    }

    const std::optional<SpreadsheetProgram::Handler> found =
        SpreadsheetProgram::Find(SpreadsheetProgram::xlsxType());
    if (expected.isEmpty()) {
        QVERIFY2(!found, qPrintable(found ? found->desktopId : QString()));
        return;
    }
    QVERIFY(found);
    QCOMPARE(found->desktopId, expected);
}

void TestSpreadsheetProgram::commandLine_data()
{
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QStringList>("expected");
    const QString file = QStringLiteral("/tmp/十二月 工资.xlsx");
    const QString url = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
    QTest::addRow("file code") << "calc --nologo %f" << QStringList{"calc", "--nologo", file};
    QTest::addRow("url code") << "calc %U" << QStringList{"calc", url};
    QTest::addRow("no code: the file goes last") << "calc -o" << QStringList{"calc", "-o", file};
    QTest::addRow("quoted program and escapes")
        << R"("/opt/my calc/bin" "--title=a \"b\"" %f)"
        << QStringList{"/opt/my calc/bin", R"(--title=a "b")", file};
    QTest::addRow("percent, icon, name and unknown codes")
        << "calc 100%% %i %c %d --x=%f" << QStringList{"calc", "100%", "fake", "--x=" + file};
    QTest::addRow("unclosed quote") << R"(calc "%f)" << QStringList{};
}

void TestSpreadsheetProgram::commandLine()
{
    QFETCH(QString, exec);
    QFETCH(QStringList, expected);
    const SpreadsheetProgram::Handler handler{"fake.desktop", "/x/fake.desktop", "fake", exec};
    QCOMPARE(SpreadsheetProgram::CommandLine(handler, QStringLiteral("/tmp/十二月 工资.xlsx")),
             expected);
}

void TestSpreadsheetProgram::launchesTheHandlerOnTheFile()
{
    const QString record = m_root->filePath("calc.out");
    const QString program = recordingProgram(QStringLiteral("calc"), record);
    writeEntry(QStringLiteral("calc.desktop"), program + QStringLiteral(" --calc %f"));
    const QString workbook = m_root->filePath(QStringLiteral("十二月工资-合并.xlsx"));
    const std::optional<SpreadsheetProgram::Handler> found =
        SpreadsheetProgram::Find(SpreadsheetProgram::xlsxType());
    QVERIFY(found);
    QVERIFY(SpreadsheetProgram::Launch(*found, workbook));
    QTRY_VERIFY(QFileInfo(record).size() > 0);
    QFile out(record);
    QVERIFY(out.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(out.readAll()), "--calc\n" + workbook + "\n");
}

QTEST_GUILESS_MAIN(TestSpreadsheetProgram)
#include "tst_gui_spreadsheetprogram.moc"
