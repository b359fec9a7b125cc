/*
 * Calls the start-up functions in the test's own process and checks their status, their output and
 * the application state they leave behind. Argv builds a writable argument vector, capture() runs
 * one step with descriptors 1 and 2 pointed at temporary files, and takeBack() restores each
 * descriptor and returns its text. The first two tests are driven by data rows and run without an
 * application object. Qt Test runs slots in declaration order, so the slot that opens the
 * application has to stay below them.
 */
#include "appinfo.h"
#include "displayopening.h"
#include "startup.h"

#include <QApplication>
#include <QTest>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Start-up's steps in main()'s order, in-process: what is answered before a display is open,
// the names and settings that the application is given, and the arguments that Qt leaves.
class TestStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answerWithoutADisplay_data();
    void answerWithoutADisplay();
    void preparePlatform_data();
    void preparePlatform();
    // Last: it makes the process's one application.
    void openApplicationTakesQtsOptionsAndLeavesTheRest();
};

namespace {

// What a start-up step wrote to the standard output and error, and the status it gave.
struct Written
{
    // Empty when the step gave no status, which is distinct from status 0.
    std::optional<int> status;
    QByteArray out;
    QByteArray err;
};

// Ends the redirection of one descriptor. It closes both `saved` and `file`, so neither may be
// used afterwards.
QByteArray takeBack(int descriptor, std::FILE *file, int saved)
{
    // Has to precede dup2(): text still in stdio's buffers would otherwise go to the restored
    // output and be absent from the result.
    std::fflush(nullptr);
    ::dup2(saved, descriptor);
    ::close(saved);
    QByteArray text;
    // The redirected descriptor shares its offset with `file`, so the step's writes leave it at
    // the end, where a read would find nothing.
    std::rewind(file);
    // `c` is an int so that a 0xFF byte stays distinct from EOF.
    for (int c = 0; (c = std::fgetc(file)) != EOF;) {
        text.append(static_cast<char>(c));
    }
    std::fclose(file);
    return text;
}

Written capture(const std::function<std::optional<int>()> &step)
{
    // Sends output buffered before the step to the real descriptors; it would otherwise be flushed
    // into the temporary files and counted as the step's.
    std::fflush(nullptr);
    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();
    const int savedOut = ::dup(STDOUT_FILENO);
    const int savedErr = ::dup(STDERR_FILENO);
    ::dup2(::fileno(out), STDOUT_FILENO);
    ::dup2(::fileno(err), STDERR_FILENO);
    // The step runs here, while both descriptors are redirected; the two texts are filled in as
    // each descriptor is restored.
    Written written{step(), {}, {}};
    written.out = takeBack(STDOUT_FILENO, out, savedOut);
    written.err = takeBack(STDERR_FILENO, err, savedErr);
    return written;
}

// An argv of the program's own name and `arguments`, as main() is given it.
struct Argv
{
    explicit Argv(const QStringList &arguments)
    {
        storage.push_back(QByteArray(kevrane::appinfo::kExecutable));
        for (const QString &argument : arguments) {
            storage.push_back(argument.toUtf8());
        }
        for (QByteArray &argument : storage) {
            pointers.push_back(argument.data());
        }
        // Like main()'s argv, the array ends in a null pointer that `count` leaves out: two
        // arguments give a count of 3 and four pointers.
        pointers.push_back(nullptr);
        count = static_cast<int>(storage.size());
    }

    // Reads `pointers` up to `count`, not `storage`, because Qt removes an option by shifting the
    // pointers and lowering the count, while `storage` keeps every argument.
    [[nodiscard]] QStringList left() const
    {
        QStringList arguments;
        for (int i = 1; i < count; ++i) {
            arguments.append(QString::fromUtf8(pointers[static_cast<std::size_t>(i)]));
        }
        return arguments;
    }

    std::vector<QByteArray> storage;
    std::vector<char *> pointers;
    int count = 0;
};

} // namespace

void TestStartup::answerWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status"); // -1 for none: the display is opened
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    const QString version = QString::fromUtf8(kevrane::appinfo::kTitle) + QLatin1Char(' ') +
                            QString::fromUtf8(kevrane::appinfo::kVersion) + QLatin1Char('\n');
    const QString executable = QString::fromUtf8(kevrane::appinfo::kExecutable);
    QTest::newRow("nothing") << QStringList() << -1 << QString() << QString();
    QTest::newRow("version") << QStringList{QStringLiteral("--version")} << 0 << version
                             << QString();
    QTest::newRow("help after Qt's options")
        << QStringList{QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("--help")}
        << 0 << QStringLiteral("Usage: ") + executable << QString();
    // `-reverse` takes no value, so it is passed over; `-style` needs one and nothing follows it,
    // which gives status 2 and a message on the error stream only.
    QTest::newRow("a Qt option without its value, at the end")
        << QStringList{QStringLiteral("-reverse"), QStringLiteral("-style")} << 2 << QString()
        << executable + QStringLiteral(": the option '-style' needs a value");
    // Only Qt and its platform plugin know their options, and the plugin is not loaded yet.
    QTest::newRow("Qt's options") << QStringList{QStringLiteral("-platform"),
                                                 QStringLiteral("offscreen"),
                                                 QStringLiteral("-reverse")}
                                  << -1 << QString() << QString();
    // Gives no status at this step; such an argument is refused only after Qt has taken out its
    // own options.
    QTest::newRow("an unknown argument")
        << QStringList{QStringLiteral("--bogus")} << -1 << QString() << QString();
}

void TestStartup::answerWithoutADisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);

    Argv argv(arguments);
    const auto commandLine = kevrane::startup::readCommandLine(argv.count, argv.pointers.data());
    const Written written =
        capture([&] { return kevrane::startup::answerWithoutADisplay(commandLine); });
    QCOMPARE(written.status.value_or(-1), status);
    // An empty expectation demands an empty stream; any other is compared as a prefix, so the help
    // may continue after its "Usage: " line begins.
    QVERIFY2(out.isEmpty() ? written.out.isEmpty() : written.out.startsWith(out.toUtf8()),
             written.out.constData());
    QVERIFY2(err.isEmpty() ? written.err.isEmpty() : written.err.startsWith(err.toUtf8()),
             written.err.constData());
}

void TestStartup::preparePlatform_data()
{
    QTest::addColumn<std::optional<QByteArray>>("noMitShm"); // the user's setting, if any
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("unset") << std::optional<QByteArray>() << QByteArray("1");
    QTest::newRow("the user's own") << std::optional<QByteArray>("0") << QByteArray("0");
    // A variable set to nothing still counts as the user's choice and must not become "1".
    QTest::newRow("the user's own, empty") << std::optional<QByteArray>("") << QByteArray();
}

void TestStartup::preparePlatform()
{
    QFETCH(std::optional<QByteArray>, noMitShm);
    QFETCH(QByteArray, expected);

    // Both branches set the starting state, because the variable outlives a row: the "1" left by
    // "unset" would otherwise reach later ones.
    if (noMitShm) {
        qputenv("QT_XCB_NO_MITSHM", *noMitShm);
    } else {
        qunsetenv("QT_XCB_NO_MITSHM");
    }
    kevrane::startup::preparePlatform();
    QCOMPARE(qgetenv("QT_XCB_NO_MITSHM"), expected);
    QCOMPARE(QApplication::applicationName(), QString::fromUtf8(kevrane::appinfo::kExecutable));
    QCOMPARE(QApplication::applicationDisplayName(), QString::fromUtf8(kevrane::appinfo::kTitle));
    QCOMPARE(QApplication::applicationVersion(), QString::fromUtf8(kevrane::appinfo::kVersion));
    QCOMPARE(QApplication::desktopFileName(), QString::fromUtf8(kevrane::appinfo::kApplicationId));
}

// The platform named on the command line is the one opened, whatever the environment asks for;
// Qt takes its own options out, and what is left is refused.
void TestStartup::openApplicationTakesQtsOptionsAndLeavesTheRest()
{
    // Qt has no plugin of this name, so opening the application would fail if the environment won
    // over the command line.
    qputenv("QT_QPA_PLATFORM", "no-such-platform");
    Argv argv({QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("-reverse"),
               QStringLiteral("file.txt")});
    // Read before openApplication(), while argv still holds Qt's options.
    const auto commandLine = kevrane::startup::readCommandLine(argv.count, argv.pointers.data());
    const auto application =
        kevrane::startup::openApplication(argv.count, argv.pointers.data(), commandLine);
    kevrane::startup::passOnHeldMessages();
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    QCOMPARE(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    QCOMPARE(argv.left(), QStringList{QStringLiteral("file.txt")});

    const Written written = capture([&] {
        return kevrane::startup::refuseLeftoverArguments(argv.count, argv.pointers.data());
    });
    QCOMPARE(written.status, std::optional<int>(2));
    QVERIFY2(written.err.contains("unknown argument 'file.txt'"), written.err.constData());
    QVERIFY(written.out.isEmpty());

    // Only the program's name remains, a count of 1, so there is nothing to refuse and no status.
    Argv nothingLeft({});
    QCOMPARE(
        kevrane::startup::refuseLeftoverArguments(nothingLeft.count, nothingLeft.pointers.data()),
        std::nullopt);
}

// This main creates no application object; QTEST_MAIN would make one, and openApplication() could
// not then make its own.
QTEST_APPLESS_MAIN(TestStartup)
#include "tst_startup.moc"
