#include "startup.h"

#include <QTest>

// What start-up makes of a window system it cannot reach, for the cases that a test machine
// cannot produce for real (a missing Wayland plugin).
class TestStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void explainDisplayFailure_data();
    void explainDisplayFailure();
};

void TestStartup::explainDisplayFailure_data()
{
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("waylandDisplay");
    QTest::addColumn<QString>("explanation");

    const QString fatal = QStringLiteral(
        "This application failed to start because no Qt platform plugin could be initialized. "
        "Reinstalling the application may fix this problem.\n\nAvailable platform plugins are: "
        "offscreen, xcb.");
    QTest::newRow("no Wayland plugin on a Wayland desktop")
        << QStringList{QStringLiteral("Could not find the Qt platform plugin \"wayland\" in \"\""),
                       fatal}
        << QString() << QStringLiteral("wayland-0")
        << QStringLiteral("Qt's Wayland support is missing; install qt6-wayland, or run it with "
                          "QT_QPA_PLATFORM=xcb");
    QTest::newRow("an unknown platform")
        << QStringList{QStringLiteral("Could not find the Qt platform plugin \"garbage\" in \"\""),
                       fatal}
        << QStringLiteral(":0") << QString()
        << QStringLiteral("there is no Qt platform \"garbage\"; the available ones are "
                          "offscreen, xcb");
    QTest::newRow("no display at all")
        << QStringList{QStringLiteral("could not connect to display "), fatal} << QString()
        << QString()
        << QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set; on a machine without a "
                          "desktop, install xvfb and run it under xvfb-run");
    QTest::newRow("xcb asked for on a Wayland desktop")
        << QStringList{QStringLiteral("could not connect to display "),
                       QStringLiteral("Could not load the Qt platform plugin \"xcb\" in \"\" even "
                                      "though it was found."),
                       fatal}
        << QString() << QStringLiteral("wayland-0")
        << QStringLiteral("DISPLAY is not set; on a Wayland desktop, run it without "
                          "QT_QPA_PLATFORM=xcb");
    QTest::newRow("an X display that refuses")
        << QStringList{QStringLiteral("could not connect to display :7"),
                       QStringLiteral("Could not load the Qt platform plugin \"xcb\" in \"\" even "
                                      "though it was found."),
                       fatal}
        << QStringLiteral(":7") << QString()
        << QStringLiteral("the X display :7 refused the connection");
    QTest::newRow("a Wayland display that refuses")
        << QStringList{QStringLiteral("Failed to create wl_display (No such file or directory)"),
                       QStringLiteral("Could not load the Qt platform plugin \"wayland\" in \"\" "
                                      "even though it was found."),
                       fatal}
        << QString() << QStringLiteral("wayland-9")
        << QStringLiteral("the Wayland display wayland-9 refused the connection");
}

void TestStartup::explainDisplayFailure()
{
    QFETCH(QStringList, messages);
    QFETCH(QString, display);
    QFETCH(QString, waylandDisplay);
    QFETCH(QString, explanation);

    qputenv("DISPLAY", display.toUtf8());
    qputenv("WAYLAND_DISPLAY", waylandDisplay.toUtf8());
    QCOMPARE(QString::fromStdString(kevrane::startup::explainDisplayFailure(messages)),
             explanation);
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
