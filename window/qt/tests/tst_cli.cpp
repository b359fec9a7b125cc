#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <poll.h>

// The program's command line, run as a separate process exactly as a user would run it, with
// standard streams redirected or closed by a shell and no display unless a row names one.
class TestCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void arguments_data();
    void arguments();
    void signalsEndAStartThatHangs_data();
    void signalsEndAStartThatHangs();
};

namespace {

// A socket bound to the name where the X library looks first for display `number`, or -1 when
// something holds that name. Abstract: the name starts with a zero byte, and nothing is left
// behind on disk.
int bindX11Name(int number)
{
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const int length = std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1,
                                     "/tmp/.X11-unix/X%d", number);
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 +
                                             static_cast<std::size_t>(length));
    if (::bind(socket, reinterpret_cast<const sockaddr *>(&address), size) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

// An X display number that no server on this machine has taken, nor a silent display below of
// a test running beside this one.
QString freeX11Display()
{
    for (int number = 2000;; ++number) {
        if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)) ||
            QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))) {
            continue;
        }
        if (const int socket = bindX11Name(number); socket >= 0) {
            ::close(socket);
            return QStringLiteral(":%1").arg(number);
        }
    }
}

// The program's environment, the same whatever the test's: no display, one locale and `runtime`
// as its private runtime directory, unless `settings` say otherwise (NAME=VALUE sets NAME, a
// NAME alone removes it).
QProcessEnvironment programEnvironment(const QStringList &settings, const QTemporaryDir &runtime)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const auto names = environment.keys();
    for (const QString &name : names) {
        if (name.startsWith(QLatin1String("LC_"))) {
            environment.remove(name);
        }
    }
    for (const char *name :
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "LANGUAGE"}) {
        environment.remove(QString::fromLatin1(name));
    }
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    for (const QString &setting : settings) {
        if (setting.contains(QLatin1Char('='))) {
            environment.insert(setting.section(QLatin1Char('='), 0, 0),
                               setting.section(QLatin1Char('='), 1));
        } else {
            environment.remove(setting);
        }
    }
    return environment;
}

// An X display that takes connections and never answers them: a socket where the X library
// looks first, listening on a display number that nothing else holds.
class SilentDisplay
{
public:
    SilentDisplay()
    {
        // Numbers apart from those that freeX11Display() gives out first.
        for (int number = 5000; number < 6000 && name_.isEmpty(); ++number) {
            const int listener = bindX11Name(number);
            if (listener >= 0 && ::listen(listener, 1) == 0) {
                listener_ = listener;
                name_ = QStringLiteral(":%1").arg(number);
            } else if (listener >= 0) {
                ::close(listener);
            }
        }
    }
    ~SilentDisplay()
    {
        for (const int socket : {client_, listener_}) {
            if (socket >= 0) {
                ::close(socket);
            }
        }
    }
    SilentDisplay(const SilentDisplay &) = delete;
    SilentDisplay &operator=(const SilentDisplay &) = delete;

    [[nodiscard]] QString name() const { return name_; }

    // Waits until the program `pid` has connected and, when it is to be accepted, sent its
    // greeting; the display answers nothing after. Connections of other programs (a test beside
    // this one that was given the same number) are no sign of it. False when that took longer
    // than `milliseconds`.
    bool waitForClient(qint64 pid, bool accept, int milliseconds)
    {
        const QDeadlineTimer deadline(milliseconds);
        while (readable(listener_, static_cast<int>(deadline.remainingTime()))) {
            if (!accept) {
                // Its first socket is its display connection.
                if (hasASocket(pid, deadline)) {
                    return true;
                }
                continue;
            }
            client_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            ucred peer{};
            socklen_t size = sizeof peer;
            if (client_ >= 0 && ::getsockopt(client_, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
                peer.pid == pid) {
                return readable(client_, static_cast<int>(deadline.remainingTime()));
            }
            ::close(client_);
            client_ = -1;
        }
        return false;
    }

private:
    static bool readable(int socket, int milliseconds)
    {
        pollfd watched{socket, POLLIN, 0};
        return ::poll(&watched, 1, milliseconds) == 1;
    }

    static bool hasASocket(qint64 pid, const QDeadlineTimer &deadline)
    {
        do {
            const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(pid));
            const auto entries = descriptors.entryInfoList(QDir::System | QDir::Files);
            for (const QFileInfo &entry : entries) {
                if (entry.symLinkTarget().contains(QLatin1String("socket:"))) {
                    return true;
                }
            }
            QThread::msleep(10);
        } while (!deadline.hasExpired());
        return false;
    }

    int listener_ = -1;
    int client_ = -1;
    QString name_;
};

} // namespace

void TestCli::arguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    // What the shell that starts the program does first: a redirection, or a limit and ";".
    QTest::addColumn<QString>("shell");
    QTest::addColumn<QStringList>("settings"); // NAME=VALUE, or NAME to remove it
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
    // Qt has opened the display when it refuses; the refusal is the only line, whatever the
    // surroundings: a minimal system, a container or ssh.
    const struct
    {
        const char *name;
        QStringList settings;
    } surroundings[] = {
        {"LANG unset", {QStringLiteral("LANG")}},
        {"LANG=C", {QStringLiteral("LANG=C")}},
        {"LANG=POSIX", {QStringLiteral("LANG=POSIX")}},
        {"a locale that is not generated", {QStringLiteral("LANG=xx_XX.UTF-8")}},
        {"no XDG_RUNTIME_DIR", {QStringLiteral("XDG_RUNTIME_DIR")}},
    };
    for (const auto &[name, settings] : surroundings) {
        QTest::addRow("unknown option, %s", name)
            << QStringList{QStringLiteral("--bogus")} << QString() << offscreen + settings << 2
            << none << bogus;
    }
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
    // Qt would pass over an option that ends the command line and show the window regardless.
    for (const char *option : {"-display", "-style", "-stylesheet", "-session", "-name",
                               "-platform", "--platform", "-qwindowgeometry"}) {
        QTest::addRow("%s without its value", option)
            << QStringList{QStringLiteral("-reverse"), QString::fromLatin1(option)} << QString()
            << noDisplay << 2 << none
            << QStringLiteral("^kevrane-calculator: the option '%1' needs a value; see "
                              "'kevrane-calculator --help'\\n$")
                   .arg(QString::fromLatin1(option));
    }
    // The limits come before the display, and after the answers that need none.
    const struct
    {
        const char *what;
        char option;
        int kibibytes;
        const char *qpa;      // the platform asked for
        const char *platform; // as the line names it
    } limits[] = {
        {"too small a stack", 's', 64, "xcb", "X11"},
        {"too little address space", 'v', 100000, "xcb", "X11"},
        {"too little address space", 'v', 120000, "wayland", "Wayland"},
        {"too little room for data", 'd', 10000, "xcb", "X11"},
    };
    for (const auto &[what, option, kibibytes, qpa, platform] : limits) {
        QTest::addRow("ulimit -%c %d on %s", option, kibibytes, platform)
            << QStringList()
            << QStringLiteral("ulimit -%1 %2;").arg(QLatin1Char(option)).arg(kibibytes)
            << QStringList{QStringLiteral("QT_QPA_PLATFORM=") + QLatin1String(qpa)} << 1 << none
            << QStringLiteral(
                   "^kevrane-calculator: %1: the limit is %2 KiB \\(ulimit -%3\\), and the "
                   "window needs \\d+ KiB on %4\\n$")
                   .arg(QLatin1String(what))
                   .arg(kibibytes)
                   .arg(QLatin1Char(option))
                   .arg(QLatin1String(platform));
    }
    QTest::newRow("version with a stack of 64 KiB")
        << QStringList{QStringLiteral("--version")} << QStringLiteral("ulimit -s 64;") << noDisplay
        << 0 << version << none;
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
        << 1 << none
        << cannot + QStringLiteral("cannot connect to the X display :\\d+: no X server is "
                                   "listening there\\n$");
    QTest::newRow("-display that is not a display name")
        << QStringList{QStringLiteral("-display"), QStringLiteral(":abc")} << QString()
        << QStringList{QStringLiteral("DISPLAY=") + freeX11Display(),
                       QStringLiteral("QT_QPA_PLATFORM=xcb")}
        << 1 << none
        << cannot + QStringLiteral("\":abc\" is not an X display name; they read like :0, "
                                   ":0\\.1 or host:0\\n$");
    QTest::newRow("-display on a host that is not known")
        << QStringList{QStringLiteral("-display"), QStringLiteral("nosuchhost.invalid:0")}
        << QString() << QStringList{QStringLiteral("QT_QPA_PLATFORM=xcb")} << 1 << none
        << cannot + QStringLiteral("cannot connect to the X display nosuchhost\\.invalid:0: "
                                   "there is no host called nosuchhost\\.invalid\\n$");
    QTest::newRow("a Wayland display that is not there")
        << QStringList() << QString()
        << QStringList{QStringLiteral("WAYLAND_DISPLAY=no-such-compositor"),
                       QStringLiteral("QT_QPA_PLATFORM=wayland")}
        << 1 << none
        << cannot + QStringLiteral("cannot connect to the Wayland display no-such-compositor: "
                                   "No such file or directory\\n$");
    QTest::newRow("linuxfb without its frame buffer")
        << QStringList() << QString()
        << QStringList{QStringLiteral("QT_QPA_PLATFORM=linuxfb:fb=/dev/no-such-fb")} << 1 << none
        << cannot + QStringLiteral("the Qt platform \"linuxfb\" found no screen: Failed to open "
                                   "framebuffer /dev/no-such-fb \\(No such file or "
                                   "directory\\)\\n$");
    QTest::newRow("eglfs without its DRM device")
        << QStringList{QStringLiteral("-platform"), QStringLiteral("eglfs")} << QString()
        << QStringList{QStringLiteral("QT_QPA_EGLFS_KMS_CONFIG=" KEVRANE_TESTS_DIR
                                      "/eglfs-no-such-card.json")}
        << 1 << none
        << cannot + QStringLiteral("the Qt platform \"eglfs\" found no screen: Could not open "
                                   "DRM device /dev/dri/no-such-card \\(No such file or "
                                   "directory\\)\\n$");
    // Its messages before the failure only tell of its progress.
    QTest::newRow("minimalegl without a screen")
        << QStringList() << QString() << QStringList{QStringLiteral("QT_QPA_PLATFORM=minimalegl")}
        << 1 << none
        << cannot + QStringLiteral("the Qt platform \"minimalegl\" found no screen: (?!Opened "
                                   "display)[^\\n]+\\n$");
    QTest::newRow("an empty platform name")
        << QStringList{QStringLiteral("-platform"), QString()} << QString()
        << QStringList{QStringLiteral("QT_QPA_PLATFORM=offscreen")} << 1 << none
        << cannot + QStringLiteral("-platform was given an empty name; leave it out for the "
                                   "default, or name one such as xcb or wayland\\n$");
    // It opens without a display, and takes only windows that Vulkan draws.
    QTest::newRow("vkkhrdisplay")
        << QStringList() << QString() << QStringList{QStringLiteral("QT_QPA_PLATFORM=vkkhrdisplay")}
        << 1 << none
        << QStringLiteral("^kevrane-calculator: the window cannot be shown on the Qt platform "
                          "\"vkkhrdisplay\": it shows only windows that Vulkan draws\\n$");
    QTest::newRow("an unknown platform")
        << QStringList{QStringLiteral("-platform"), QStringLiteral("garbage")} << QString()
        << noDisplay << 1 << none
        << cannot + QStringLiteral("there is no Qt platform \"garbage\"; the available ones are "
                                   "[^\\n]*offscreen[^\\n]*\\n$");
}

void TestCli::arguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, shell);
    QFETCH(QStringList, settings);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);

    const QTemporaryDir runtime; // private, as Qt expects of a runtime directory
    QProcess process;
    process.setProcessEnvironment(programEnvironment(settings, runtime));
    process.start(QStringLiteral("/bin/sh"),
                  QStringList{QStringLiteral("-c"), shell + QStringLiteral(" exec \"$0\" \"$@\""),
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

// While the display connection hangs, a shutdown signal ends the program at once with status 0,
// as a close before the window is shown does; a second one changes nothing.
void TestCli::signalsEndAStartThatHangs_data()
{
    QTest::addColumn<bool>("accepted"); // whether the display takes the connection
    QTest::addColumn<QList<int>>("sent");

    QTest::newRow("SIGTERM, never accepted") << false << QList<int>{SIGTERM};
    QTest::newRow("SIGHUP, never accepted") << false << QList<int>{SIGHUP};
    QTest::newRow("SIGINT, never accepted") << false << QList<int>{SIGINT};
    QTest::newRow("SIGTERM, accepted and never answered") << true << QList<int>{SIGTERM};
    QTest::newRow("SIGTERM twice, accepted and never answered")
        << true << QList<int>{SIGTERM, SIGTERM};
    QTest::newRow("SIGINT then SIGHUP, never accepted") << false << QList<int>{SIGINT, SIGHUP};
}

void TestCli::signalsEndAStartThatHangs()
{
    QFETCH(bool, accepted);
    QFETCH(QList<int>, sent);

    SilentDisplay display;
    QVERIFY2(!display.name().isEmpty(), "no free display number for a socket");
    const QTemporaryDir runtime;
    QProcess process;
    process.setProcessEnvironment(programEnvironment(
        {QStringLiteral("DISPLAY=") + display.name(), QStringLiteral("QT_QPA_PLATFORM=xcb")},
        runtime));
    process.start(QStringLiteral(KEVRANE_PROGRAM), QStringList());
    QVERIFY(process.waitForStarted(20000));
    // The handlers are in place before the connection is opened, so a client there has them.
    const bool reached = display.waitForClient(process.processId(), accepted, 20000);
    if (!reached) {
        process.kill();
        process.waitForFinished(20000);
    }
    QVERIFY2(reached, "the program never connected to the display");
    for (const int number : std::as_const(sent)) {
        QCOMPARE(::kill(static_cast<pid_t>(process.processId()), number), 0);
    }
    const bool finished = process.waitForFinished(20000);
    if (!finished) {
        process.kill();
        process.waitForFinished(20000);
    }
    QVERIFY2(finished, "the program did not end");
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()), QString());
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
