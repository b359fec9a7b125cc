/*
 * Puts a table of start-up failures through kevrane::startup::explainDisplayFailure and compares
 * the sentence it returns with the one the row expects. The messages Qt would have logged, the
 * platforms requested and the text on the standard error are passed as arguments; the two display
 * variables go through the environment, so they are set before the call. The X library's finding
 * comes from a callback that returns the row's value and counts its calls, so a row needs no X
 * server.
 */
#include "displayfailure.h"

#include <QTest>

// What start-up makes of a window system it cannot reach, for the cases that a test machine
// cannot produce for real (a missing Wayland plugin), with what the X library would say of a
// display given as the row's.
class TestDisplayFailure : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs the two slots by name: the one ending in _data fills the table, and the other
    // runs once for each row.
    void explainDisplayFailure_data();
    void explainDisplayFailure();
};

void TestDisplayFailure::explainDisplayFailure_data()
{
    using kevrane::startup::X11Failure;
    // The rows stream their cells in this order and with these types, and the test fetches them by
    // these names, so a change here must be made in all three places.
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("requested"); // the platforms asked for, or the one that opened
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("waylandDisplay");
    QTest::addColumn<int>("x11");         // what the X library finds at the display Qt tried
    QTest::addColumn<QString>("written"); // what the libraries wrote to the standard error
    QTest::addColumn<QString>("explanation");

    const QString fatal = QStringLiteral(
        "This application failed to start because no Qt platform plugin could be initialized. "
        "Reinstalling the application may fix this problem.\n\nAvailable platform plugins are: "
        "offscreen, xcb.");
    const QString xcbFailed = QStringLiteral(
        "Could not load the Qt platform plugin \"xcb\" in \"\" even though it was found.");
    // Builds what Qt logs when xcb cannot open a display: x11(":7") gives "could not connect to
    // display :7", then the plugin's failure, then the fatal text. The name is in the first
    // message alone.
    const auto x11 = [&](const char *display) {
        return QStringList{QStringLiteral("could not connect to display ") +
                               QString::fromLatin1(display),
                           xcbFailed, fatal};
    };
    // Marks rows in which the callback must not be called. The test takes a negative value that
    // way, so no X11Failure used in a row may convert to a negative int.
    const int none = -1;
    QTest::newRow("no Wayland plugin on a Wayland desktop")
        << QStringList{QStringLiteral("Could not find the Qt platform plugin \"wayland\" in \"\""),
                       fatal}
        << QString() << QString() << QStringLiteral("wayland-0") << none << QString()
        << QStringLiteral("Qt's Wayland support is missing; install qt6-wayland, or run it with "
                          "QT_QPA_PLATFORM=xcb");
    QTest::newRow("an unknown platform")
        << QStringList{QStringLiteral("Could not find the Qt platform plugin \"garbage\" in \"\""),
                       fatal}
        << QStringLiteral("garbage") << QStringLiteral(":0") << QString() << none << QString()
        << QStringLiteral("there is no Qt platform \"garbage\"; the available ones are "
                          "offscreen, xcb");
    QTest::newRow("no display at all")
        << QStringList{QStringLiteral("could not connect to display "), fatal} << QString()
        << QString() << QString() << none << QString()
        << QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set; on a machine without a "
                          "desktop, install xvfb and run it under xvfb-run");
    // The message names no display, as in the row before, but WAYLAND_DISPLAY is set and xcb was
    // requested, so the advice is to drop the request rather than install xvfb.
    QTest::newRow("xcb asked for on a Wayland desktop")
        << QStringList{QStringLiteral("could not connect to display "), xcbFailed, fatal}
        << QStringLiteral("xcb") << QString() << QStringLiteral("wayland-0") << none << QString()
        << QStringLiteral("DISPLAY is not set; on a Wayland desktop, run it without "
                          "QT_QPA_PLATFORM=xcb");
    QTest::newRow("an X display that refuses")
        << x11(":7") << QString() << QStringLiteral(":7") << QString() << int(X11Failure::Refused)
        << QString() << QStringLiteral("the X display :7 refused the connection");
    // The reason arrives with two line ends, and the explanation adds it after a colon without
    // them. The row before has nothing written, so its explanation has no colon.
    QTest::newRow("an X display that refuses, with its reason")
        << x11(":7") << QString() << QStringLiteral(":7") << QString() << int(X11Failure::Refused)
        << QStringLiteral("Authorization required, but no authorization protocol specified\n\n")
        << QStringLiteral("the X display :7 refused the connection: Authorization required, but "
                          "no authorization protocol specified");
    // DISPLAY says :0 while Qt tried :abc, so the name must come from Qt's message and not from
    // the environment.
    QTest::newRow("-display that is not a name, DISPLAY a good one")
        << x11(":abc") << QString() << QStringLiteral(":0") << QString()
        << int(X11Failure::NotAName) << QString()
        << QStringLiteral("\":abc\" is not an X display name; they read like :0, :0.1 or host:0");
    // The name is split at the dot: :0.7 is reported as display :0 and screen 7.
    QTest::newRow("a screen that the server does not have")
        << x11(":0.7") << QString() << QStringLiteral(":0.7") << QString()
        << int(X11Failure::NoSuchScreen) << QString()
        << QStringLiteral("the X display :0 has no screen 7");
    QTest::newRow("a host that is not known")
        << x11("nosuchhost.invalid:0") << QString() << QStringLiteral(":0") << QString()
        << int(X11Failure::UnknownHost) << QString()
        << QStringLiteral("cannot connect to the X display nosuchhost.invalid:0: there is no "
                          "host called nosuchhost.invalid");
    QTest::newRow("no X server there")
        << x11(":9") << QStringLiteral("xcb") << QStringLiteral(":9") << QString()
        << int(X11Failure::NoServer) << QString()
        << QStringLiteral("cannot connect to the X display :9: no X server is listening there");
    // Qt's message holds the reason in brackets but not the name, so the explanation joins
    // wayland-9 from WAYLAND_DISPLAY to "No such file or directory" from the message.
    QTest::newRow("a Wayland display that is not there")
        << QStringList{QStringLiteral("Failed to create wl_display (No such file or directory)"),
                       QStringLiteral("Could not load the Qt platform plugin \"wayland\" in \"\" "
                                      "even though it was found."),
                       fatal}
        << QStringLiteral("wayland") << QString() << QStringLiteral("wayland-9") << none
        << QString()
        << QStringLiteral("cannot connect to the Wayland display wayland-9: No such file or "
                          "directory");
    QTest::newRow("linuxfb without a frame buffer")
        << QStringList{QStringLiteral("Unable to figure out framebuffer device. Specify it "
                                      "manually."),
                       QStringLiteral("linuxfb: Failed to initialize screen"),
                       QStringLiteral("no screens available, assuming 24-bit color")}
        << QStringLiteral("linuxfb") << QStringLiteral(":0") << QString() << none << QString()
        << QStringLiteral("the Qt platform \"linuxfb\" found no screen: Unable to figure out "
                          "framebuffer device. Specify it manually.");
    QTest::newRow("eglfs without a DRM device")
        << QStringList{QStringLiteral("Could not find DRM device!")} << QStringLiteral("eglfs")
        << QString() << QString() << none << QString()
        << QStringLiteral("the Qt platform \"eglfs\" found no screen: Could not find DRM "
                          "device!");
    // Quoting the first message, as the linuxfb row does, would be wrong here: two lines of
    // progress come before the cause and a vaguer "EGL error" after it. The third is expected,
    // without its line end.
    QTest::newRow("minimalegl, its progress before the failure")
        << QStringList{QStringLiteral("Opened display 0x5592e0856710\n"),
                       QStringLiteral("Initialized display 1 5\n"),
                       QStringLiteral("Could not create the egl surface: error = 0x300b\n"),
                       QStringLiteral("EGL error")}
        << QStringLiteral("minimalegl") << QString() << QString() << none << QString()
        << QStringLiteral("the Qt platform \"minimalegl\" found no screen: Could not create the "
                          "egl surface: error = 0x300b");
    // The explanation is about the second platform, so the Wayland messages are passed over. Its
    // name loses the options after the colon and is put in lower case: EGLFS:hide-cursor becomes
    // eglfs.
    QTest::newRow("a list whose first failed, the second with options")
        << QStringList{QStringLiteral("Failed to create wl_display (No such file or directory)"),
                       QStringLiteral("Could not load the Qt platform plugin \"wayland\" in \"\" "
                                      "even though it was found."),
                       QStringLiteral("Could not find DRM device!")}
        << QStringLiteral("wayland;EGLFS:hide-cursor") << QString() << QStringLiteral("wayland-0")
        << none << QString()
        << QStringLiteral("the Qt platform \"eglfs\" found no screen: Could not find DRM "
                          "device!");
}

void TestDisplayFailure::explainDisplayFailure()
{
    QFETCH(QStringList, messages);
    QFETCH(QString, requested);
    QFETCH(QString, display);
    QFETCH(QString, waylandDisplay);
    QFETCH(int, x11);
    QFETCH(QString, written);
    QFETCH(QString, explanation);

    // Both variables are written for every row, so nothing carries over from the row before or
    // from the desktop. On Unix an empty cell leaves the variable set but empty, which the rows
    // expect to be reported as not set.
    qputenv("DISPLAY", display.toUtf8());
    qputenv("WAYLAND_DISPLAY", waylandDisplay.toUtf8());
    int asked = 0;
    // Ignores the display name it is given, so the row alone decides the answer. The cast has no
    // meaning for none, where a call is itself the failure.
    const auto diagnose = [&](const std::string &) {
        ++asked;
        return static_cast<kevrane::startup::X11Failure>(x11);
    };
    QCOMPARE(QString::fromStdString(
                 kevrane::startup::explainDisplayFailure(messages, requested, written, diagnose)),
             explanation);
    // The X library is asked only about an X display that Qt could not open.
    QCOMPARE(asked, x11 < 0 ? 0 : 1);
}

// Creates a QCoreApplication, which loads no platform plugin, so the test itself runs without a
// window system.
QTEST_GUILESS_MAIN(TestDisplayFailure)
#include "tst_displayfailure.moc"
