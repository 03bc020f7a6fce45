#include "config/setup/ComSetupFrm.h"

#include <span>
#include <string_view>
#include <utility>

#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "config/setup/ComComboBox.h"
#include "config/setup/FormLook.h"
#include "base/SameText.h"
#include "config/ValueTexts.h"
#include "config/setup/WindowPlacement.h"

namespace ortavo {
namespace {

constexpr int kClientWidth = 231;
constexpr int kClientHeight = 216;

QString Text(std::string_view text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

void Fill(TComComboBox* combo, std::span<const std::string_view> texts) {
    for (const std::string_view text : texts)
        combo->addItem(Text(text));
}

// The entry equal to text ignoring the case of a to z, or -1.
template <typename Texts>
int IndexOf(const Texts& texts, std::string_view text) {
    int index = 0;
    for (const auto& entry : texts) {
        if (SameText(entry, text))
            return index;
        ++index;
    }
    return -1;
}

// An entry of a fixed table: its index is the value (ValueTexts.h).
template <typename Enum>
Enum ValueAt(const TComComboBox* combo, Enum opened) {
    return combo->currentIndex() < 0 ? opened : static_cast<Enum>(combo->currentIndex());
}

}  // namespace

TComSetupFrm::TComSetupFrm(const TPortSettings& current, std::vector<std::string> portNames,
                           QWidget* parent, TSameDevice sameDevice)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      current_(current),
      portNames_(std::move(portNames)),
      sameDevice_(std::move(sameDevice)) {
    SetUpWindow();
    SetUpControls();
    SetUpKeyboard();
    FillLists();
    ShowCurrent();
}

void TComSetupFrm::SetUpWindow() {
    setObjectName(QStringLiteral("ComSetupFrm"));
    setWindowTitle(QStringLiteral("Setup"));
    setFixedSize(kClientWidth, kClientHeight);
    setSizeGripEnabled(false);

    // The main window's font and background.
    ApplyFormLook(*this);
}

QLabel* TComSetupFrm::AddLabel(const char* name, const char* caption, int top) {
    auto* label = new QLabel(QString::fromLatin1(caption), GroupBox1);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(8, top, QFontMetrics(font()).horizontalAdvance(label->text()), 13);
    return label;
}

TComComboBox* TComSetupFrm::AddCombo(const char* name, int top) {
    auto* combo = new TComComboBox(GroupBox1);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setGeometry(80, top, 129, 21);
    return combo;
}

QPushButton* TComSetupFrm::AddButton(const char* name, const char* caption, int left) {
    auto* button = new QPushButton(QString::fromLatin1(caption), this);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(left, 184, 75, 25);
    // The focused button takes Enter, as in any dialog; elsewhere OK does.
    button->setAutoDefault(true);
    return button;
}

void TComSetupFrm::SetUpControls() {
    GroupBox1 = new QGroupBox(QStringLiteral(" Settings "), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(8, 8, 217, 169);

    Label1 = AddLabel("Label1", "Port", 24);
    Label2 = AddLabel("Label2", "Baud rate", 48);
    Label3 = AddLabel("Label3", "Data bits", 72);
    Label4 = AddLabel("Label4", "Stop bits", 96);
    Label5 = AddLabel("Label5", "Parity", 120);
    Label6 = AddLabel("Label6", "Flow control", 144);

    Combo1 = AddCombo("Combo1", 16);
    Combo2 = AddCombo("Combo2", 40);
    Combo3 = AddCombo("Combo3", 64);
    Combo4 = AddCombo("Combo4", 88);
    Combo5 = AddCombo("Combo5", 112);
    Combo6 = AddCombo("Combo6", 136);

    Button1 = AddButton("Button1", "OK", 70);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    Button2 = AddButton("Button2", "Cancel", 150);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

void TComSetupFrm::SetUpKeyboard() {
    QWidget* const order[] = {Combo1, Combo2, Combo3, Combo4, Combo5, Combo6, Button1, Button2};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    Combo1->setFocus();
}

void TComSetupFrm::FillLists() {
    for (const std::string& name : portNames_)
        Combo1->addItem(Text(name));
    Fill(Combo2, BaudRateTexts());
    Fill(Combo3, DataBitsTexts());
    Fill(Combo4, StopBitsTexts());
    Fill(Combo5, ParityTexts());
    Fill(Combo6, FlowControlTexts());
}

int TComSetupFrm::SameDeviceIndex() const {
    if (!sameDevice_)
        return -1;
    for (std::size_t i = 0; i < portNames_.size(); ++i) {
        if (sameDevice_(portNames_[i], current_.Port))
            return static_cast<int>(i);
    }
    return -1;
}

void TComSetupFrm::ShowCurrent() {
    // The spelling first, so that com3 still becomes the list's COM3.
    int port = IndexOf(portNames_, current_.Port);
    if (port < 0) {
        port = SameDeviceIndex();
        spelledOtherwise_ = port;
    }
    Combo1->setCurrentIndex(port);
    Combo2->setCurrentIndex(IndexOf(BaudRateTexts(), BaudRateText(current_.BaudRate)));
    Combo3->setCurrentIndex(IndexOf(DataBitsTexts(), DataBitsText(current_.DataBits)));
    Combo4->setCurrentIndex(IndexOf(StopBitsTexts(), StopBitsText(current_.StopBits)));
    Combo5->setCurrentIndex(IndexOf(ParityTexts(), ParityText(current_.Parity)));
    Combo6->setCurrentIndex(
        IndexOf(FlowControlTexts(), FlowControlText(current_.FlowControlKind())));
}

TPortSettings TComSetupFrm::Chosen() const {
    TPortSettings chosen = current_;
    const int port = Combo1->currentIndex();
    if (port < 0)
        chosen.Port.clear();
    else if (port != spelledOtherwise_)
        chosen.Port = portNames_[static_cast<std::size_t>(port)];
    chosen.BaudRate = ValueAt(Combo2, current_.BaudRate);
    chosen.DataBits = ValueAt(Combo3, current_.DataBits);
    chosen.StopBits = ValueAt(Combo4, current_.StopBits);
    chosen.Parity = ValueAt(Combo5, current_.Parity);
    chosen.SetFlowControlKind(ValueAt(Combo6, current_.FlowControlKind()));
    return chosen;
}

void TComSetupFrm::keyPressEvent(QKeyEvent* event) {
    // No button of this dialog answers Esc: it leaves only by OK, Cancel or its close box.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TComSetupFrm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the program's own show, not the window system's restore of a shown window.
    if (event->spontaneous())
        return;
    TWindowCentring::Place(*this, TCentringArea::Screen);
}

}  // namespace ortavo
