/*
 * Runs the built program as a child process for each data row and compares its exit status,
 * standard output and standard error with what the row expects. arguments_data() fills the table
 * and arguments() fetches the columns by name, so the names in the two must agree. Both streams
 * are matched as regular expressions. The child inherits the test's environment except for the
 * platform, the runtime directory and the display variables.
 */
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// The program's command line, run as a separate process exactly as a user would run it.
class TestCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void arguments_data();
    void arguments();
};

void TestCli::arguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("platform"); // QT_QPA_PLATFORM; "xcb" with no display at all
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    // A pattern may match anywhere in the text, so it takes both anchors to demand a stream
    // without a message.
    const QString none = QStringLiteral("^$");
    const QString version =
        QStringLiteral("^Calculator for Kevrane Reduction Percentage 1\\.00\\n$");
    const QString xcb = QStringLiteral("xcb");
    const QString offscreen = QStringLiteral("offscreen");

    QTest::newRow("version") << QStringList{QStringLiteral("--version")} << offscreen << 0
                             << version << none;
    // With xcb and no display an application object could not start, so status 0 shows that the
    // version is answered before one is needed.
    QTest::newRow("version needs no display")
        << QStringList{QStringLiteral("--version")} << xcb << 0 << version << none;
    QTest::newRow("help")
        << QStringList{QStringLiteral("--help")} << xcb << 0
        << QStringLiteral(
               "^Usage: kevrane-calculator \\[--help \\| --version\\]\\n(.*\\n)*.*--version")
        << none;
    QTest::newRow("unknown option")
        << QStringList{QStringLiteral("--bogus")} << offscreen << 2 << none
        << QStringLiteral("^kevrane-calculator: unknown argument '--bogus'[^\\n]*\\n$");
    // The word fusion is the value of -style and must be consumed with it: the error has to name
    // file.txt.
    QTest::newRow("unknown word after a toolkit option")
        << QStringList{QStringLiteral("-style"), QStringLiteral("fusion"),
                       QStringLiteral("file.txt")}
        << offscreen << 2 << none
        << QStringLiteral("^kevrane-calculator: unknown argument 'file\\.txt'[^\\n]*\\n$");
    QTest::newRow("no display")
        << QStringList() << xcb << 1 << none
        << QStringLiteral("^kevrane-calculator: cannot open a display: DISPLAY is not set; on a "
                          "machine without a desktop, run it under xvfb-run\\n$");
}

void TestCli::arguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, platform);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    const QTemporaryDir runtime; // private, as Qt expects of a runtime directory
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    // Both go, so that a test started from a desktop session still gives the xcb rows no display
    // to open.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));

    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(KEVRANE_PROGRAM), arguments);
    QVERIFY(process.waitForFinished(20000));

    const QString stdoutText = QString::fromUtf8(process.readAllStandardOutput());
    const QString stderrText = QString::fromUtf8(process.readAllStandardError());
    // The exit code means something only after a normal exit, so a crash has to fail here first.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), status);
    QVERIFY2(QRegularExpression(out).match(stdoutText).hasMatch(), qPrintable(stdoutText));
    QVERIFY2(QRegularExpression(err).match(stderrText).hasMatch(), qPrintable(stderrText));
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
