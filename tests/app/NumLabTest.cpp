// The battery readout on the main window, pixel for pixel on what the widget draws: the sunken
// frame, the caption and unit beside it, the centred value and the overflow indicator, and when
// it draws. Run once at a pixel ratio of 1 and once on a screen scaled by 2, where each pixel
// of the picture must be a sharp 2 x 2 block.

#include <clocale>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <QAccessible>
#include <QFontMetrics>
#include <QImage>
#include <QLocale>
#include <QScreen>
#include <QTest>

#include "app/Application.h"
#include "app/NumLab.h"
#include "app/u_testComm.h"

using namespace ortavo;

namespace {

constexpr int kWidth = 153;
constexpr int kHeight = 21;
constexpr int kFieldLeft = 80;    // first column of the frame
constexpr int kFieldRight = 117;  // last column of the frame

// A locale whose decimal separator is a comma, by the C library's name for it.
#if defined(_WIN32)
constexpr char kCommaLocale[] = "German_Germany.1252";
#else
constexpr char kCommaLocale[] = "de_DE.UTF-8";
#endif

// Columns 80 to 117 of the readout. g gray, k black, w white, f the button face, and ? the
// value's clip rectangle, which holds the text or the face.
const char* const kField[kHeight] = {
    "gggggggggggggggggggggggggggggggggggggf", "gkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkgw",
    "gkf???????????????????????????????ffgw", "gkf???????????????????????????????ffgw",
    "gkf???????????????????????????????ffgw", "gkf???????????????????????????????ffgw",
    "gkf???????????????????????????????ffgw", "gkf???????????????????????????????ffgw",
    "gkf???????????????????????????????ffgw", "gkf???????????????????????????????ffgw",
    "gkf???????????????????????????????ffgw", "gkf???????????????????????????????ffgw",
    "gkf???????????????????????????????ffgw", "gkf???????????????????????????????ffgw",
    "gkf???????????????????????????????ffgw", "gkf???????????????????????????????ffgw",
    "gkf???????????????????????????????ffgw", "gkf???????????????????????????????ffgw",
    "gkffffffffffffffffffffffffffffffffffgw", "gggggggggggggggggggggggggggggggggggggw",
    "fwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
};

// The readout's picture in its own pixels, whatever the screen's pixel ratio.
class Picture {
public:
    explicit Picture(const QImage& image)
        : image_(image.convertToFormat(QImage::Format_RGB32)),
          ratio_(qRound(image.devicePixelRatio())) {}

    int Ratio() const { return ratio_; }
    bool SameAs(const Picture& other, const QRect& area) const {
        const QRect physical(area.topLeft() * ratio_, area.size() * ratio_);
        return image_.copy(physical) == other.image_.copy(physical);
    }
    // The colour of a picture pixel, or nothing when its block of screen pixels is not of one
    // colour (a blurred line).
    std::optional<QRgb> Sharp(int x, int y) const {
        const QRgb first = image_.pixel(x * ratio_, y * ratio_);
        for (int dy = 0; dy < ratio_; ++dy)
            for (int dx = 0; dx < ratio_; ++dx)
                if (image_.pixel(x * ratio_ + dx, y * ratio_ + dy) != first)
                    return std::nullopt;
        return first;
    }
    // The smallest rectangle of picture pixels inside area that holds every screen pixel
    // that is not of the background colour.
    QRect Ink(const QRect& area, QRgb background) const {
        QRect ink;
        for (int y = area.top() * ratio_; y <= area.bottom() * ratio_ + ratio_ - 1; ++y)
            for (int x = area.left() * ratio_; x <= area.right() * ratio_ + ratio_ - 1; ++x)
                if (image_.pixel(x, y) != background)
                    ink |= QRect(x / ratio_, y / ratio_, 1, 1);
        return ink;
    }
    QSize Size() const { return image_.size() / ratio_; }

private:
    QImage image_;
    int ratio_;
};

}  // namespace

class NumLabTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pictureCoversTheReadout();
    void frameAndCornersPixelForPixel_data();
    void frameAndCornersPixelForPixel();
    void captionAndUnitBesideTheField();
    void valueCentredAtTheTextTop_data();
    void valueCentredAtTheTextTop();
    void overflowIndicatorCutAtTheInnerEdges();
    void readingsFrom100VoltsOverflow();
    void equalValueDrawsNothing();
    void newValueOnScreenBeforeTheAssignmentReturns();
    void commaLocaleShowsAPoint();
    void screenReaderFindsTheNameAndTheValueWithItsUnit_data();
    void screenReaderFindsTheNameAndTheValueWithItsUnit();
#ifndef _WIN32
    // Listens in place of Qt's entry point for accessibility updates, which the Windows
    // build links from Qt's static library, where no second definition may stand beside it.
    void aNewValueIsAnnouncedAnEqualOneIsNot();
#endif

private:
    Picture Grab() const { return Picture(window_->numVolt->grab().toImage()); }
    QRgb Face() const { return window_->palette().color(QPalette::Button).rgb(); }
    void ExpectField(const Picture& picture) const;

    std::unique_ptr<TfrmHW> window_;
};

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

void NumLabTest::initTestCase() {
#if defined(__SANITIZE_THREAD__)
    // Qt composes a scaled window with a thread pool of its own, whose hand-overs inside the
    // uninstrumented Qt libraries ThreadSanitizer reports as races. The readout draws on the
    // GUI thread alone; the unscaled run covers it.
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        QSKIP("a scaled screen under ThreadSanitizer");
#endif
}

void NumLabTest::init() {
    window_ = std::make_unique<TfrmHW>(TApplication::Instance()->HandOver());
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void NumLabTest::cleanup() {
    window_.reset();
}

void NumLabTest::ExpectField(const Picture& picture) const {
    const QRgb colours[] = {qRgb(128, 128, 128), qRgb(0, 0, 0), qRgb(255, 255, 255), Face()};
    const char names[] = "gkwf";
    for (int y = 0; y < kHeight; ++y) {
        for (int x = kFieldLeft; x <= kFieldRight; ++x) {
            const char wanted = kField[y][x - kFieldLeft];
            if (wanted == '?')
                continue;
            const std::optional<QRgb> seen = picture.Sharp(x, y);
            const QRgb expected = colours[std::strchr(names, wanted) - names];
            if (!seen || *seen != expected)
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2): expected %3, got %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(QColor(expected).name())
                                     .arg(seen ? QColor(*seen).name() : QStringLiteral("a blur"))));
        }
    }
}

void NumLabTest::pictureCoversTheReadout() {
    const Picture picture = Grab();
    QCOMPARE(picture.Size(), QSize(kWidth, kHeight));
    QVERIFY(window_->numVolt->testAttribute(Qt::WA_OpaquePaintEvent));
    // Background around the texts: the top rows and the right end.
    for (int x = 0; x < kFieldLeft; ++x)
        QCOMPARE(picture.Sharp(x, 0), std::optional<QRgb>(Face()));
    for (int y = 0; y < kHeight; ++y)
        QCOMPARE(picture.Sharp(kWidth - 1, y), std::optional<QRgb>(Face()));
}

void NumLabTest::frameAndCornersPixelForPixel_data() {
    QTest::addColumn<double>("value");
    QTest::newRow("initial 0.00") << 0.0;
    QTest::newRow("3.00") << 3.0;
    QTest::newRow("overflow") << 383.994140625;
}

void NumLabTest::frameAndCornersPixelForPixel() {
    QFETCH(double, value);
    window_->numVolt->SetValue(value);
    ExpectField(Grab());
}

void NumLabTest::captionAndUnitBesideTheField() {
    const Picture picture = Grab();
    const int lineHeight = window_->numVolt->fontMetrics().height();
    const int top = (kHeight - lineHeight) / 2;

    const QRect caption = picture.Ink(QRect(0, 0, kFieldLeft, kHeight), Face());
    QVERIFY(!caption.isEmpty());
    // Right-aligned to x = 75: five columns of face before the frame, the colon's ink within
    // its own advance.
    QVERIFY2(caption.right() <= 74 && caption.right() >= 72,
             qPrintable(QString::number(caption.right())));
    QVERIFY2(caption.top() >= top && caption.bottom() <= top + lineHeight,
             qPrintable(QStringLiteral("%1 to %2").arg(caption.top()).arg(caption.bottom())));
    // Whole: its first column of ink is the B's stem, not what is left of the B when the
    // caption starts left of the readout.
    const int capHeight = window_->numVolt->fontMetrics().capHeight();
    int stem = 0;
    for (int y = 0; y < kHeight; ++y)
        stem += !picture.Ink(QRect(caption.left(), y, 1, 1), Face()).isEmpty();
    QVERIFY2(stem >= capHeight - 1, qPrintable(QStringLiteral("%1 pixels of ink in column %2")
                                                   .arg(stem)
                                                   .arg(caption.left())));

    const QRect unit =
        picture.Ink(QRect(kFieldRight + 1, 0, kWidth - kFieldRight - 1, kHeight), Face());
    QVERIFY(!unit.isEmpty());
    // From x = 122: four columns of face after the frame.
    QVERIFY2(unit.left() >= 122 && unit.left() <= 123, qPrintable(QString::number(unit.left())));
    QVERIFY(unit.top() >= top && unit.bottom() <= top + lineHeight);
    QVERIFY(unit.right() < kWidth - 1);
}

void NumLabTest::valueCentredAtTheTextTop_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("initial") << 0.0 << "0.00";
    QTest::newRow("a half rounded up") << 1.125 << "1.13";
    QTest::newRow("two digits") << 12.3515625 << "12.35";
}

void NumLabTest::valueCentredAtTheTextTop() {
    QFETCH(double, value);
    QFETCH(QString, text);
    TNumLab& readout = *window_->numVolt;
    readout.SetValue(value);
    QCOMPARE(readout.Text(), text);
    QVERIFY(!readout.Overflows());

    // Where the text's own ink lies when it starts at 82 + (35 - w) div 2 with its top at 4.
    const QFontMetrics metrics = readout.fontMetrics();
    const int left = 82 + (35 - metrics.horizontalAdvance(text)) / 2;
    const int top = (kHeight - metrics.height()) / 2;
    const QRect expected = metrics.tightBoundingRect(text).translated(left, top + metrics.ascent());

    const QRect ink = Grab().Ink(QRect(83, 2, 31, 16), Face());
    QVERIFY2(qAbs(ink.left() - expected.left()) <= 1 && qAbs(ink.right() - expected.right()) <= 1 &&
                 qAbs(ink.top() - expected.top()) <= 1 &&
                 qAbs(ink.bottom() - expected.bottom()) <= 1,
             qPrintable(QStringLiteral("ink %1,%2 to %3,%4; expected %5,%6 to %7,%8")
                            .arg(ink.left())
                            .arg(ink.top())
                            .arg(ink.right())
                            .arg(ink.bottom())
                            .arg(expected.left())
                            .arg(expected.top())
                            .arg(expected.right())
                            .arg(expected.bottom())));
}

void NumLabTest::overflowIndicatorCutAtTheInnerEdges() {
    TNumLab& readout = *window_->numVolt;
    const Picture before = Grab();
    readout.SetValue(383.994140625);
    QCOMPARE(readout.Text(), QStringLiteral("383.99"));
    QVERIFY(readout.Overflows());

    const Picture picture = Grab();
    // Nine asterisks are wider than the field: they start at its inner left edge and run
    // past its inner right edge, where the clip cuts them.
    const QRect ink = picture.Ink(QRect(82, 2, 34, 17), Face());
    QVERIFY(!ink.isEmpty());
    QVERIFY2(ink.left() >= 83 && ink.left() <= 84, qPrintable(QString::number(ink.left())));
    QVERIFY2(ink.right() >= 112 && ink.right() <= 113, qPrintable(QString::number(ink.right())));
    // Asterisks stand in the upper half of the line.
    QVERIFY(ink.bottom() < 4 + readout.fontMetrics().ascent());
    // Caption and unit stay as they were.
    QVERIFY(picture.SameAs(before, QRect(0, 0, kFieldLeft, kHeight)));
    QVERIFY(picture.SameAs(before, QRect(kFieldRight + 1, 0, kWidth - kFieldRight - 1, kHeight)));
}

void NumLabTest::readingsFrom100VoltsOverflow() {
    // Every reading the device can give: in the window's font exactly those that show as
    // 100.00 or more are too wide.
    TNumLab& readout = *window_->numVolt;
    window_->hide();
    for (int raw = 0; raw <= 65535; ++raw) {
        const double volts = raw * 6.0 / 1024;
        readout.SetValue(volts);
        if (readout.Overflows() != (volts >= 99.995))
            QFAIL(qPrintable(QStringLiteral("raw %1, %2 V, shown as %3: overflow %4")
                                 .arg(raw)
                                 .arg(volts)
                                 .arg(readout.Text())
                                 .arg(readout.Overflows())));
    }
}

void NumLabTest::equalValueDrawsNothing() {
    TNumLab& readout = *window_->numVolt;
    readout.SetValue(3.0);
    QCoreApplication::processEvents();
    const Picture before = Grab();
    PaintCounter counter;
    readout.installEventFilter(&counter);
    readout.SetValue(3.0);
    QCoreApplication::processEvents();
    QCOMPARE(counter.paints, 0);
    readout.removeEventFilter(&counter);
    QVERIFY(Grab().SameAs(before, QRect(0, 0, kWidth, kHeight)));
}

void NumLabTest::newValueOnScreenBeforeTheAssignmentReturns() {
    TNumLab& readout = *window_->numVolt;
    QCoreApplication::processEvents();
    PaintCounter counter;
    readout.installEventFilter(&counter);
    readout.SetValue(4.271484375);
    // No event has been processed since the assignment: the paint came from inside it, and
    // the window's surface already shows the new picture.
    QCOMPARE(counter.paints, 1);
    readout.removeEventFilter(&counter);
    // The offscreen platform's screen grab cuts a scaled window to its unscaled size; there
    // the paint count alone tells.
    if (qRound(readout.devicePixelRatioF()) != 1)
        return;
    const QImage screen =
        window_->screen()->grabWindow(window_->winId(), 141, 129, kWidth, kHeight).toImage();
    QVERIFY(Picture(screen).SameAs(Grab(), QRect(0, 0, kWidth, kHeight)));
}

void NumLabTest::commaLocaleShowsAPoint() {
    TNumLab& readout = *window_->numVolt;
    readout.SetValue(4.271484375);
    const Picture pointed = Grab();
    readout.SetValue(0.0);

    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const bool cLocale = std::setlocale(LC_ALL, kCommaLocale) != nullptr;
    readout.SetValue(4.271484375);
    const QString text = readout.Text();
    const Picture picture = Grab();
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());

    QCOMPARE(text, QStringLiteral("4.27"));
    QVERIFY(picture.SameAs(pointed, QRect(0, 0, kWidth, kHeight)));
    // The build makes the locale and CTest points LOCPATH at it.
    QVERIFY2(cLocale, qPrintable(QStringLiteral("the locale %1 did not load (is LOCPATH set?)")
                                     .arg(QLatin1String(kCommaLocale))));
}

// What assistive technology finds: the readout is drawn by hand, so only its own accessible
// interface tells its caption and reading.
void NumLabTest::screenReaderFindsTheNameAndTheValueWithItsUnit_data() {
    QTest::addColumn<double>("volts");
    QTest::addColumn<QString>("value");
    QTest::newRow("start") << 0.0 << "0.00 Volt";
    QTest::newRow("reading") << 3.0 << "3.00 Volt";
    QTest::newRow("rounded") << 4.271484375 << "4.27 Volt";
    // The field shows the indicator; the reader is not short of room.
    QTest::newRow("too wide for the field") << 383.994140625 << "383.99 Volt";
}

void NumLabTest::screenReaderFindsTheNameAndTheValueWithItsUnit() {
    QFETCH(double, volts);
    QFETCH(QString, value);
    TNumLab& readout = *window_->numVolt;
    readout.SetValue(volts);
    QAccessibleInterface* const accessible = QAccessible::queryAccessibleInterface(&readout);
    QVERIFY(accessible != nullptr);
    QVERIFY(accessible->isValid());
    QCOMPARE(accessible->object(), &readout);
    QCOMPARE(accessible->role(), QAccessible::StaticText);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Battery voltage"));
    QCOMPARE(accessible->text(QAccessible::Value), value);
    QVERIFY(!accessible->state().focusable);
    // Found from the window too, as a screen reader walks it.
    QAccessibleInterface* const window = QAccessible::queryAccessibleInterface(window_.get());
    QVERIFY(window != nullptr);
    QVERIFY(window->indexOfChild(accessible) >= 0);
    QCOMPARE(accessible->parent(), window);
}

#ifndef _WIN32
namespace {

struct TAnnounced {
    QAccessible::Event type;
    QObject* object;
    QVariant value;
};

// Set while a test listens.
std::vector<TAnnounced>* listening = nullptr;

}  // namespace

// The offscreen platform has no accessibility backend, so Qt drops every update before an
// update handler could see it. This definition stands in for Qt's entry point, which every
// update passes through (the program's own definition comes first in the dynamic linker's
// search): it records the updates while a test listens and drops them as Qt does without a
// backend.
void QAccessible::updateAccessibility(QAccessibleEvent* event) {
    if (listening == nullptr)
        return;
    TAnnounced seen{event->type(), event->object(), {}};
    if (event->type() == QAccessible::ValueChanged)
        seen.value = static_cast<QAccessibleValueChangeEvent*>(event)->value();
    listening->push_back(seen);
}

void NumLabTest::aNewValueIsAnnouncedAnEqualOneIsNot() {
    TNumLab& readout = *window_->numVolt;
    std::vector<TAnnounced> announced;
    const auto valueChanges = [&announced, &readout] {
        std::vector<QString> values;
        for (const TAnnounced& each : announced)
            if (each.type == QAccessible::ValueChanged && each.object == &readout)
                values.push_back(each.value.toString());
        return values;
    };
    listening = &announced;
    readout.SetValue(3.0);
    const std::vector<QString> afterFirst = valueChanges();
    readout.SetValue(3.0);
    const std::vector<QString> afterEqual = valueChanges();
    readout.SetValue(5.994140625);
    listening = nullptr;

    QCOMPARE(afterFirst, std::vector<QString>{"3.00 Volt"});
    QCOMPARE(afterEqual, afterFirst);
    QCOMPARE(valueChanges(), (std::vector<QString>{"3.00 Volt", "5.99 Volt"}));
}
#endif

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    NumLabTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "NumLabTest.moc"
