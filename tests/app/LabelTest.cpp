// The firmware label pixel for pixel against a plain widget that lays out and paints the whole
// caption, as the label always did: whatever part of a long caption the label leaves out, the
// window must show the same, and Caption() must stay the whole text.

#include <functional>

#include <QFont>
#include <QFontInfo>
#include <QPainter>
#include <QTest>

#include "config/setup/FormLook.h"
#include "app/Label.h"

using namespace ortavo;

namespace {

constexpr int kTextFlags =
    Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic | Qt::TextExpandTabs;

// The whole caption laid out and painted, as wide as all of it.
class TWholeText : public QWidget {
public:
    explicit TWholeText(QWidget* parent) : QWidget(parent) {}
    void SetText(const QString& text) {
        text_ = text;
        Fit();
    }
    void Fit() { resize(fontMetrics().size(kTextFlags, text_).width(), height()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), kTextFlags, text_);
    }

private:
    QString text_;
};

// A panel of the main window's size and look with the label where the main window has it,
// in a wider window.
template <class TText>
struct TScene {
    QWidget form;
    QWidget* panel = new QWidget(&form);
    TText* text = new TText(panel);

    TScene() {
        form.setFixedSize(1200, 249);
        ApplyFormLook(form);
        panel->setGeometry(0, 0, 300, 249);
        text->setGeometry(143, 165, 0, 13);
        form.show();
    }
    QImage Shown() { return form.grab().toImage(); }
};

QString Repeated(const QString& piece, qsizetype length) {
    QString text;
    while (text.size() < length)
        text += piece;
    return text.left(length);
}

QString EveryLatin1Byte() {
    QString bytes;
    for (int b = 1; b < 256; ++b)
        bytes += QChar(b);
    return Repeated(bytes, 4096);
}

using TChange = std::function<void(QWidget& panel, QWidget& text)>;

}  // namespace

Q_DECLARE_METATYPE(TChange)

class LabelTest : public QObject {
    Q_OBJECT

private slots:
    void showsWhatTheWholeTextShows_data();
    void showsWhatTheWholeTextShows();
    void showsMoreWhenThereIsMoreRoom_data();
    void showsMoreWhenThereIsMoreRoom();
    void aCaptionFarPastTheEdgeIsLaidOutOnlyAsFarAsItCanShow();
};

void LabelTest::showsWhatTheWholeTextShows_data() {
    QTest::addColumn<QString>("caption");
    QTest::newRow("short") << QStringLiteral("V1.2");
    QTest::newRow("just past the edge") << Repeated(QStringLiteral("W"), 40);
    QTest::newRow("flood, A to Z") << Repeated(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), 4096);
    // Kerning pairs and ligatures straddle every cut a doubling prefix can make.
    QTest::newRow("kerns and ligatures")
        << Repeated(QStringLiteral("office AVAT ffl To Wa "), 4096);
    QTest::newRow("ampersands") << Repeated(QStringLiteral("&&A&B&"), 4096);
    QTest::newRow("tabs and line breaks") << Repeated(QStringLiteral("V\t1.2\r\n"), 4096);
    QTest::newRow("every Latin-1 byte") << EveryLatin1Byte();
    // Soft hyphens may take no room: what shows may lie far into the text.
    QTest::newRow("nothing wide at first")
        << Repeated(QStringLiteral("\u00AD"), 3000) + Repeated(QStringLiteral("Ab"), 1096);
    // Right to left from the edge on: its far end shows first, at the edge.
    QTest::newRow("right to left across the edge")
        << QStringLiteral("ab ") +
               Repeated(QStringLiteral("\u05D0\u05D1\u05D2 \u05D3\u05D4\u05D5\u05D6 \u05D7\u05D8 "),
                        4000);
}

void LabelTest::showsWhatTheWholeTextShows() {
    QFETCH(QString, caption);
    TScene<TLabel> label;
    TScene<TWholeText> whole;
    label.text->SetCaption(caption);
    whole.text->SetText(caption);
    QCOMPARE(label.text->Caption(), caption);
    QCOMPARE(label.text->height(), 13);
    QCOMPARE(label.Shown(), whole.Shown());
}

void LabelTest::showsMoreWhenThereIsMoreRoom_data() {
    QTest::addColumn<TChange>("change");
    QTest::newRow("panel wider") << TChange(
        [](QWidget& panel, QWidget&) { panel.resize(1200, 249); });
    // Its start out of sight: the text from some 250 characters on shows.
    QTest::newRow("label moved far left")
        << TChange([](QWidget&, QWidget& text) { text.move(-2000, 165); });
    QTest::newRow("larger font") << TChange([](QWidget& panel, QWidget&) {
        QFont font = panel.font();
        font.setPixelSize(3 * QFontInfo(font).pixelSize());
        panel.setFont(font);
    });
    QTest::newRow("wider panel, then a smaller font") << TChange([](QWidget& panel, QWidget&) {
        panel.resize(1200, 249);
        QFont font = panel.font();
        font.setPixelSize(4);
        panel.setFont(font);
    });
    // Its alignment and the order of its runs follow the direction then.
    QTest::newRow("right-to-left layout")
        << TChange([](QWidget&, QWidget& text) { text.setLayoutDirection(Qt::RightToLeft); });
    // Watched: the window's width from then on, not the panel's.
    QTest::newRow("into the window, which grows") << TChange([](QWidget& panel, QWidget& text) {
        QWidget& form = *panel.parentWidget();
        text.setParent(&form);
        text.move(143, 165);
        text.show();
        form.setFixedWidth(8000);
    });
}

void LabelTest::showsMoreWhenThereIsMoreRoom() {
    QFETCH(TChange, change);
    const QString caption = Repeated(QStringLiteral("office AVAT ffl "), 4096);
    TScene<TLabel> label;
    TScene<TWholeText> whole;
    label.text->SetCaption(caption);
    whole.text->SetText(caption);
    change(*label.panel, *label.text);
    change(*whole.panel, *whole.text);
    whole.text->Fit();  // after a font change
    QCOMPARE(label.text->Caption(), caption);
    QCOMPARE(label.Shown(), whole.Shown());
}

// 4 KiB of stray bytes is some 20,000 pixels of text, of which 157 show.
void LabelTest::aCaptionFarPastTheEdgeIsLaidOutOnlyAsFarAsItCanShow() {
    TScene<TLabel> label;
    label.text->SetCaption(Repeated(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), 4096));
    const int room = label.panel->width() - label.text->x();
    QVERIFY2(label.text->width() < 10 * room, qPrintable(QString::number(label.text->width())));
    QVERIFY(label.text->width() > room);
}

QTEST_MAIN(LabelTest)
#include "LabelTest.moc"
