#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// The program's command line, run as a separate process exactly as a user would run it, with
// standard streams redirected or closed by a shell and no display unless a row names one.
class TestCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void arguments_data();
    void arguments();
};

namespace {

// An X display number that no server on this machine has taken.
QString freeX11Display()
{
    for (int number = 2000;; ++number) {
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)) &&
            !QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))) {
            return QStringLiteral(":%1").arg(number);
        }
    }
}

} // namespace

void TestCli::arguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("redirect");     // for the shell that starts the program
    QTest::addColumn<QStringList>("settings"); // NAME=VALUE; the runtime dir is always private
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    const QString none = QStringLiteral("^$");
    const QString version =
        QStringLiteral("^Calculator for Kevrane Reduction Percentage 1\\.00\\n$");
    const QString usage = QStringLiteral("^Usage: kevrane-calculator \\[--help \\| --version\\] "
                                         "\\[Qt options\\]\\n(.*\\n)*.*--version");
    const QString bogus =
        QStringLiteral("^kevrane-calculator: unknown argument '--bogus'; see 'kevrane-calculator "
                       "--help'\\n$");
    const QString cannot = QStringLiteral("^kevrane-calculator: cannot open a display: ");
    const QString fileTxt =
        QStringLiteral("kevrane-calculator: unknown argument 'file\\.txt'[^\\n]*\\n$");
    const QStringList offscreen{QStringLiteral("QT_QPA_PLATFORM=offscreen")};
    const QStringList noDisplay;

    QTest::newRow("version") << QStringList{QStringLiteral("--version")} << QString() << noDisplay
                             << 0 << version << none;
    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << QString() << noDisplay << 0
                          << usage << none;
    QTest::newRow("version to a full disk")
        << QStringList{QStringLiteral("--version")} << QStringLiteral(">/dev/full") << noDisplay
        << 1 << none
        << QStringLiteral("^kevrane-calculator: write error: No space left on device\\n$");
    QTest::newRow("help to a closed stream")
        << QStringList{QStringLiteral("--help")} << QStringLiteral(">&-") << noDisplay << 1 << none
        << QStringLiteral("^kevrane-calculator: write error: Bad file descriptor\\n$");
    QTest::newRow("unknown option")
        << QStringList{QStringLiteral("--bogus")} << QString() << offscreen << 2 << none << bogus;
    // Only Qt knows its options, and its platform plugin reads its own as it opens the display;
    // until then an argument cannot be told unknown.
    QTest::newRow("unknown option without a display")
        << QStringList{QStringLiteral("--bogus")} << QString() << noDisplay << 1 << none
        << cannot + QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set");
    QTest::newRow("unknown option with stderr closed")
        << QStringList{QStringLiteral("--bogus")} << QStringLiteral("2>&-") << offscreen << 2
        << none << none;
    QTest::newRow("unknown word after a toolkit option")
        << QStringList{QStringLiteral("-style"), QStringLiteral("fusion"),
                       QStringLiteral("file.txt")}
        << QString() << offscreen << 2 << none << QLatin1Char('^') + fileTxt;
    QTest::newRow("unknown word after toolkit options of every kind")
        << QStringList{QStringLiteral("-qwindowtitle"),     QStringLiteral("Other"),
                       QStringLiteral("--qwindowgeometry"), QStringLiteral("600x300+10+10"),
                       QStringLiteral("-qwindowicon"),      QStringLiteral("/nonexistent.png"),
                       QStringLiteral("-reverse"),          QStringLiteral("-stylesheet"),
                       QStringLiteral("/nonexistent.qss"),  QStringLiteral("file.txt")}
        << QString() << offscreen << 2 << none << QStringLiteral("^(.*\\n)*") + fileTxt;
    // Qt complains that it has no test library to load, then goes on.
    QTest::newRow("unknown word after -testability")
        << QStringList{QStringLiteral("-testability"), QStringLiteral("file.txt")} << QString()
        << offscreen << 2 << none << QStringLiteral("^(.*\\n)*") + fileTxt;
    QTest::newRow("toolkit options only")
        << QStringList{QStringLiteral("--platform=offscreen"), QStringLiteral("-reverse"),
                       QStringLiteral("--version")}
        << QString() << noDisplay << 0 << version << none;
    QTest::newRow("no display")
        << QStringList() << QString() << noDisplay << 1 << none
        << cannot + QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set; on a machine "
                                   "without a desktop, install xvfb and run it under "
                                   "xvfb-run\\n$");
    QTest::newRow("an X display that is not there")
        << QStringList() << QString()
        << QStringList{QStringLiteral("DISPLAY=") + freeX11Display(),
                       QStringLiteral("QT_QPA_PLATFORM=xcb")}
        << 1 << none << cannot + QStringLiteral("the X display :\\d+ refused the connection\\n$");
    QTest::newRow("a Wayland display that is not there")
        << QStringList() << QString()
        << QStringList{QStringLiteral("WAYLAND_DISPLAY=no-such-compositor"),
                       QStringLiteral("QT_QPA_PLATFORM=wayland")}
        << 1 << none
        << cannot + QStringLiteral("the Wayland display no-such-compositor refused the "
                                   "connection\\n$");
    QTest::newRow("an unknown platform")
        << QStringList{QStringLiteral("-platform"), QStringLiteral("garbage")} << QString()
        << noDisplay << 1 << none
        << cannot + QStringLiteral("there is no Qt platform \"garbage\"; the available ones are "
                                   "[^\\n]*offscreen[^\\n]*\\n$");
}

void TestCli::arguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, redirect);
    QFETCH(QStringList, settings);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"}) {
        environment.remove(QString::fromLatin1(name));
    }
    const QTemporaryDir runtime; // private, as Qt expects of a runtime directory
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    for (const QString &setting : std::as_const(settings)) {
        environment.insert(setting.section(QLatin1Char('='), 0, 0),
                           setting.section(QLatin1Char('='), 1));
    }

    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("/bin/sh"),
                  QStringList{QStringLiteral("-c"),
                              QStringLiteral("exec \"$0\" \"$@\" ") + redirect,
                              QStringLiteral(KEVRANE_PROGRAM)} +
                      arguments);
    QVERIFY(process.waitForFinished(20000));

    const QString stdoutText = QString::fromUtf8(process.readAllStandardOutput());
    const QString stderrText = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), status);
    QVERIFY2(QRegularExpression(out).match(stdoutText).hasMatch(), qPrintable(stdoutText));
    QVERIFY2(QRegularExpression(err).match(stderrText).hasMatch(), qPrintable(stderrText));
    const auto lines = stdoutText.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        QVERIFY2(line.size() <= 80, qPrintable(QStringLiteral("wider than 80 columns: ") + line));
    }
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
