/*
 * Gives kevrane::startup::changesNothingForTheUser one Qt message per row, as a type, a category
 * and a text, and checks whether it would be held back or passed on. Three rows expect it held
 * back: two for a locale switched to UTF-8 and one for a default runtime directory. The others
 * differ from these in type, category or wording and must be passed on.
 */
#include "displayopening.h"

#include <QTest>

// Which of Qt's messages start-up passes on, those held while the display opens and those after.
class TestDisplayOpening : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void qtNotices_data();
    void qtNotices();
};

// Qt's notices as its versions word them, and others like them that tell of something the user
// may need to know.
void TestDisplayOpening::qtNotices_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("category");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("passedOn");

    // Builds the whole notice, so that the rows differ only in its three variable parts. With "but
    // has failed to switch to one" as the outcome, the second line reads "Qt depends on a UTF-8
    // locale, but has failed to switch to one."
    const auto locale = [](const char *name, const char *encoding, const char *outcome) {
        return QStringLiteral("Detected locale \"%1\" with character encoding \"%2\", which is not "
                              "UTF-8.\nQt depends on a UTF-8 locale, %3.\nIf this causes problems, "
                              "reconfigure your locale. See the locale(1) manual\nfor more "
                              "information.")
            .arg(QLatin1String(name), QLatin1String(encoding), QLatin1String(outcome));
    };
    // The category Qt gives to messages logged without one of their own.
    const QByteArray qtDefault("default");
    const int warning = QtWarningMsg;

    QTest::newRow("locale C, switched to C.UTF-8")
        << warning << qtDefault
        << locale("C", "ANSI_X3.4-1968", "and has switched to \"C.UTF-8\" instead") << false;
    QTest::newRow("a language's locale, switched to its UTF-8 one")
        << warning << qtDefault
        << locale("de_DE", "ISO-8859-1", "and has switched to \"de_DE.UTF-8\" instead") << false;
    // Same locale and encoding as the first row; only the outcome differs, so the opening words
    // must not decide.
    QTest::newRow("no UTF-8 locale to switch to")
        << warning << qtDefault << locale("C", "ANSI_X3.4-1968", "but has failed to switch to one")
        << true;
    QTest::newRow("a runtime directory of Qt's own")
        << warning << qtDefault
        << QStringLiteral("QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to "
                          "'/tmp/runtime-root'")
        << false;
    // This row and the next two share the QStandardPaths prefix with the one above but report a
    // problem with the directory, so the prefix is not enough to hold a message back.
    QTest::newRow("a runtime directory that others can read")
        << warning << qtDefault
        << QStringLiteral("QStandardPaths: wrong permissions on runtime directory "
                          "/tmp/runtime-root, 0755 instead of 0700")
        << true;
    QTest::newRow("a runtime directory that is another user's")
        << warning << qtDefault
        << QStringLiteral("QStandardPaths: wrong ownership on runtime directory "
                          "/tmp/runtime-root, 0 instead of 1000")
        << true;
    QTest::newRow("a runtime directory that cannot be made")
        << warning << qtDefault
        << QStringLiteral("QStandardPaths: error creating runtime directory /tmp/runtime-root: "
                          "Permission denied")
        << true;
    // The text of the default directory's row, word for word; the category alone makes the
    // difference.
    QTest::newRow("the same words from a category of its own")
        << warning << QByteArray("qt.qpa.xcb")
        << QStringLiteral("QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to "
                          "'/tmp/runtime-root'")
        << true;
    // The first row's text and category again, with only the type changed.
    QTest::newRow("the same words, asked for as debugging output")
        << int(QtDebugMsg) << qtDefault
        << locale("C", "ANSI_X3.4-1968", "and has switched to \"C.UTF-8\" instead") << true;
    QTest::newRow("a display that cannot be reached")
        << warning << QByteArray("qt.qpa.xcb") << QStringLiteral("could not connect to display :9")
        << true;
}

void TestDisplayOpening::qtNotices()
{
    QFETCH(int, type);
    QFETCH(QByteArray, category);
    QFETCH(QString, text);
    QFETCH(bool, passedOn);

    // The function's answer is the opposite of the passedOn column, hence the negation: true from
    // it means the message is held back.
    QCOMPARE(!kevrane::startup::changesNothingForTheUser(static_cast<QtMsgType>(type),
                                                         category.toStdString(), text),
             passedOn);
}

QTEST_GUILESS_MAIN(TestDisplayOpening)
#include "tst_displayopening.moc"
