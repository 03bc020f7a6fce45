// The shell's pure rules: the application title, the error box's closing period, the trace
// line of a failure the program keeps, the readout's number text and the window's place.

#include <QTest>

#include "app/AppTitle.h"
#include "app/ErrorBox.h"
#include "app/FailureTrace.h"
#include "base/FixedPointText.h"
#include "config/setup/WindowPlacement.h"

using namespace ortavo;

// Qt Test pairs each slot with the one of the same name ending in _data: the latter fills a table
// and the former runs once per row. QFETCH finds a column by its name and type, so a renamed or
// retyped column must change in both slots.
class AppRulesTest : public QObject {
    Q_OBJECT

private slots:
    void titleFromProgramFile_data();
    void titleFromProgramFile();
    void titleWithThisSystemsSeparators_data();
    void titleWithThisSystemsSeparators();
    void closingPeriod_data();
    void closingPeriod();
    void keptFailureTraceLine_data();
    void keptFailureTraceLine();
    void readoutText_data();
    void readoutText();
    void centredPlace_data();
    void centredPlace();
};

// The title expected is the file name after the last separator, cut at its first period, with the
// first letter as it stands and the rest in small letters. "D:\Tools\PortTest.Beta.exe" gives
// "PortTest.Beta.exe", then "PortTest", then "Porttest".
void AppRulesTest::titleFromProgramFile_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("separators");
    QTest::addColumn<QString>("title");

    const QString windows = QStringLiteral("\\");
    const QString posix = QStringLiteral("/");
    QTest::newRow("Windows, two periods")
        << "D:\\Tools\\PortTest.Beta.exe" << windows << "Porttest";
    QTest::newRow("Windows, capitals") << "C:\\Bin\\ABC.exe" << windows << "Abc";
    QTest::newRow("Windows, no period") << "C:\\Bin\\tool" << windows << "tool";
    // The folder must be removed before the cut at a period; the other way round,
    // "/opt/v1.2/ortavo-check" would be cut to "/opt/v1" and yield "v1".
    QTest::newRow("folder periods do not count")
        << "/opt/v1.2/ortavo-check" << posix << "ortavo-check";
    QTest::newRow("built program") << "/work/build/app/ortavo-check" << posix << "ortavo-check";
    QTest::newRow("first letter keeps its case")
        << "/usr/bin/OrtavoCheck.bin" << posix << "Ortavocheck";
    // Lowering has to reach beyond ASCII: only the first of the three umlauts stays a capital.
    QTest::newRow("non-ASCII lowered")
        << QString::fromUtf8("/x/ÄÖÜ.exe") << posix << QString::fromUtf8("Äöü");
    // The first period is also the first character, so nothing is left before it and the title is
    // empty.
    QTest::newRow("name is all extension") << "/x/.hidden" << posix << "";
    QTest::newRow("no folder") << "Prog.EXE" << posix << "Prog";
    // With "/" as the only separator, the name is "a\B.exe"; the backslash stays and the B behind
    // it is lowered.
    QTest::newRow("backslash is a name character here") << "/x/a\\B.exe" << posix << "a\\b";

    // Each character of this string is a separator by itself, and the last one found in the path
    // counts, whichever it is.
    const QString windowsAll = QStringLiteral("\\/:");
    QTest::newRow("Windows, slashes") << "C:/Bin/ABC.exe" << windowsAll << "Abc";
    QTest::newRow("Windows, mixed") << "C:\\Bin/Sub\\ABC.exe" << windowsAll << "Abc";
    // No slash follows the drive here, so only the colon separates "C" from "ABC.exe".
    QTest::newRow("Windows, drive-relative") << "C:ABC.exe" << windowsAll << "Abc";
    QTest::newRow("Windows, blank in folder")
        << "C:\\Program Files (x86)\\Ortavo Check\\ABC.exe" << windowsAll << "Abc";
    QTest::newRow("Windows, UNC") << "\\\\host\\share\\ABC.EXE" << windowsAll << "Abc";
}

// The rule of the system the program runs on, as the window and the error box use it.
void AppRulesTest::titleWithThisSystemsSeparators_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
#ifdef _WIN32
    QTest::newRow("backslashes") << "C:\\Bin\\ABC.exe" << "Abc";
    QTest::newRow("two periods") << "D:\\Tools\\PortTest.Beta.exe" << "Porttest";
    QTest::newRow("slashes") << "C:/Bin/ABC.exe" << "Abc";
    QTest::newRow("drive-relative") << "C:ABC.exe" << "Abc";
#else
    QTest::newRow("slashes") << "/usr/bin/ortavo-check" << "ortavo-check";
    // The whole "C:\Bin\ABC.exe" is one file name here, so its first letter C is kept and
    // everything after it is lowered, up to the period.
    QTest::newRow("backslash is a name character") << "/x/C:\\Bin\\ABC.exe" << "C:\\bin\\abc";
#endif
}

void AppRulesTest::titleWithThisSystemsSeparators() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    // Without a second argument the function uses its own choice of separators, which is why the
    // rows differ by platform.
    QCOMPARE(ApplicationTitle(path), title);
}

void AppRulesTest::titleFromProgramFile() {
    QFETCH(QString, path);
    QFETCH(QString, separators);
    QFETCH(QString, title);
    QCOMPARE(ApplicationTitle(path, separators), title);
}

// In these rows the last byte decides: up to 0x2E (the period itself) the message stays as it is,
// above that it gains a period. Hence the rows on both sides of the limit, "-" (0x2D) unchanged
// and "/" (0x2F) extended.
void AppRulesTest::closingPeriod_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("shown");

    // The QByteArray wrapping is needed: Qt Test stores a bare literal as a QString, which would
    // not match the column's type.
    QTest::newRow("closing parenthesis") << QByteArray("Unable to open com port (Error: 2)")
                                         << QByteArray("Unable to open com port (Error: 2)");
    QTest::newRow("letter") << QByteArray("Port Not Open") << QByteArray("Port Not Open.");
    QTest::newRow("letter 2") << QByteArray("Failed to store settings")
                              << QByteArray("Failed to store settings.");
    QTest::newRow("apostrophe") << QByteArray("Invalid data type for 'COM1'")
                                << QByteArray("Invalid data type for 'COM1'");
    // There is no last byte to look at, and no period may appear out of nothing.
    QTest::newRow("empty") << QByteArray("") << QByteArray("");
    QTest::newRow("period") << QByteArray("Done.") << QByteArray("Done.");
    QTest::newRow("blank") << QByteArray("a ") << QByteArray("a ");
    QTest::newRow("line break") << QByteArray("a\n") << QByteArray("a\n");
    QTest::newRow("exclamation mark") << QByteArray("a!") << QByteArray("a!");
    QTest::newRow("comma") << QByteArray("a,") << QByteArray("a,");
    QTest::newRow("hyphen, 0x2D") << QByteArray("a-") << QByteArray("a-");
    QTest::newRow("slash, 0x2F") << QByteArray("a/") << QByteArray("a/.");
    QTest::newRow("digit") << QByteArray("Error 5") << QByteArray("Error 5.");
    QTest::newRow("colon") << QByteArray("a:") << QByteArray("a:.");
    QTest::newRow("question mark") << QByteArray("a?") << QByteArray("a?.");
    // The last byte is 0xA9, which is negative where char is signed; compared that way it would
    // fall below the limit and get no period.
    QTest::newRow("above 0x7F") << QByteArray("caf\xC3\xA9") << QByteArray("caf\xC3\xA9.");
}

void AppRulesTest::closingPeriod() {
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, shown);
    QCOMPARE(QByteArray::fromStdString(WithClosingPeriod(message.toStdString())), shown);
}

// The text the box would show, after the title that would caption it, always one line.
void AppRulesTest::keptFailureTraceLine_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("period added") << "ortavo-check" << QByteArray("from OnPacket")
                                  << QByteArray("ortavo-check: from OnPacket.\n");
    QTest::newRow("no period after a parenthesis")
        << "ortavo-check" << QByteArray("ReadFile function failed (Error: 5)")
        << QByteArray("ortavo-check: ReadFile function failed (Error: 5)\n");
    // Each CR and each LF becomes its own blank, so "\r\n" leaves two blanks and "\n" one. The
    // period is added at the very end, after "third", not at each former line end.
    QTest::newRow("line breaks become blanks")
        << "ortavo-check" << QByteArray("first\r\nsecond\nthird")
        << QByteArray("ortavo-check: first  second third.\n");
    // The title's colon and blank stay even with nothing behind them, and the empty message gains
    // no period.
    QTest::newRow("empty message") << "ortavo-check" << QByteArray("")
                                   << QByteArray("ortavo-check: \n");
    // An empty title takes its colon and blank with it, so the line starts with the message.
    QTest::newRow("no title") << "" << QByteArray("Port Not Open")
                              << QByteArray("Port Not Open.\n");
}

void AppRulesTest::keptFailureTraceLine() {
    QFETCH(QString, title);
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, line);
    QCOMPARE(QByteArray::fromStdString(FailureTraceLine(title, message.toStdString())), line);
}

void AppRulesTest::readoutText_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("zero") << 0.0 << "0.00";
    QTest::newRow("3 V") << 3.0 << "3.00";
    // The "raw" rows are the raw number times 6 / 1024: 1023 * 6 / 1024 = 5.994140625, and 2 * 6 /
    // 1024 = 0.01171875.
    QTest::newRow("raw 1023") << 5.994140625 << "5.99";
    QTest::newRow("raw 65535") << 383.994140625 << "383.99";
    QTest::newRow("raw 2") << 0.01171875 << "0.01";
    // 1.125 is exact in binary, so this is a true tie; rounding half to even, as printf commonly
    // does, would give 1.12.
    QTest::newRow("half up, not to even") << 1.125 << "1.13";
    // Half to even gives 0.38 here as well, so this row alone could not tell the two rules apart;
    // 1.125 and 0.125 do.
    QTest::newRow("half up 2") << 0.375 << "0.38";
    QTest::newRow("half of an even hundredth") << 0.125 << "0.13";
    // Guards against rounding in two steps: going through 1.125 first would end in 1.13.
    QTest::newRow("just below a half") << 1.1249999999 << "1.12";
    // Adding a half and rounding down would give -1.12, so the sign has to be handled apart from
    // the size.
    QTest::newRow("negative half away from zero") << -1.125 << "-1.13";
    QTest::newRow("no grouping") << 12345.5 << "12345.50";
}

void AppRulesTest::readoutText() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(FixedPointText(value, 2)), text);
}

// The place is half of what the frame leaves free of the desktop, per axis, moved by the origin:
// (800 - 300) / 2 = 250 and (600 - 250) / 2 = 175.
void AppRulesTest::centredPlace_data() {
    QTest::addColumn<QSize>("desktop");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QPoint>("origin");
    QTest::addColumn<QPoint>("place");

    QTest::newRow("even") << QSize(800, 600) << QSize(300, 250) << QPoint(0, 0) << QPoint(250, 175);
    // The halves are 807.5 and 402.5, and both lose the fraction.
    QTest::newRow("rounded down") << QSize(1921, 1081) << QSize(306, 276) << QPoint(0, 0)
                                  << QPoint(807, 402);
    // Half the difference would be -53 and -88; the place stops at 0, so that the window's top
    // left corner stays on the desktop.
    QTest::newRow("window larger than desktop")
        << QSize(200, 100) << QSize(306, 276) << QPoint(0, 0) << QPoint(0, 0);
    QTest::newRow("two monitors side by side")
        << QSize(3840, 1080) << QSize(300, 249) << QPoint(0, 0) << QPoint(1770, 415);
    // The origin is added after centring: 250 + 1920 = 2170, while the vertical 175 stays.
    QTest::newRow("primary not at the origin")
        << QSize(800, 600) << QSize(300, 250) << QPoint(1920, 0) << QPoint(2170, 175);
}

void AppRulesTest::centredPlace() {
    QFETCH(QSize, desktop);
    QFETCH(QSize, frame);
    QFETCH(QPoint, origin);
    QFETCH(QPoint, place);
    QCOMPARE(CentredPlace(desktop, frame, origin), place);
}

// This main creates no application object, so a test that needs a window or an event loop does not
// belong in this class.
QTEST_APPLESS_MAIN(AppRulesTest)
#include "AppRulesTest.moc"
