#include "ui/form1.h"

#include "register/tmc_register.h"
#include "ui/calculations.h"
#include "ui/messages.h"
#include "ui/regional.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <functional>

TForm1 *Form1 = nullptr;

// The window\'s icon: a small driver chip with a stepper motor\'s rotor.
QImage DriverIconImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size / 32.0;
    p.setPen(QPen(QColor(150, 150, 150), 1.5 * s));
    for (int i = 0; i < 4; ++i) {   // pins
        const qreal y = (8 + 5.5 * i) * s;
        p.drawLine(QPointF(1 * s, y), QPointF(31 * s, y));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 44, 52));
    p.drawRoundedRect(QRectF(5 * s, 4 * s, 22 * s, 24 * s), 3 * s, 3 * s);
    p.setBrush(QColor(210, 0, 0));
    p.drawEllipse(QPointF(16 * s, 16 * s), 7 * s, 7 * s);
    p.setBrush(QColor(248, 247, 241));
    p.drawEllipse(QPointF(16 * s, 16 * s), 2.5 * s, 2.5 * s);
    return image;
}

namespace {

QIcon DriverIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32})
        icon.addPixmap(QPixmap::fromImage(DriverIconImage(size)));
    return icon;
}

QFont PixelFont(QFont font, int pixelSize)
{
    font.setPixelSize(pixelSize);
    return font;
}

// A control whose text a wider substitute face would cut off keeps its box:
// its font is made a pixel smaller until the text fits (down to 7 pixels).
void ShrinkFontUntil(QWidget *control, const std::function<bool()> &fits)
{
    while (!fits()) {
        const int px = control->font().pixelSize();   // every font of the window is set in pixels
        if (px <= 7)
            break;
        control->setFont(PixelFont(control->font(), px - 1));
    }
}

bool ItemsFit(const QComboBox *box)
{
    const int width = ListTextWidth(box);
    const QFontMetrics metrics = box->fontMetrics();
    for (int i = 0; i < box->count(); ++i)
        if (metrics.horizontalAdvance(box->itemText(i)) > width)
            return false;
    return true;
}

// The fonts of the window, each decided once and set whole. The layout is
// made for a desktop whose dialog font is Tahoma at 8 points (11 pixels at
// 96 dpi); where a face the layout names is missing, its substitute is named
// outright, as a missing family at the head of a font's list costs a
// fall-back search of the font configuration for every font made from it.
struct WindowFonts {
    QFont dialog;    // the window's: Tahoma, or DejaVu Sans Condensed a pixel smaller as it runs wider
    QFont boardId;   // Label20 and Edit1: "MS Reference Sans Serif", 13 pixels, bold
    QFont rSense;    // Label1: "MS Sans Serif", 11 pixels (see below)
};

WindowFonts ChooseFonts(const QFont &base)
{
    const QStringList installed = QFontDatabase::families();
    const auto face = [&installed](const QString &wanted, const QString &substitute) {
        return installed.contains(wanted, Qt::CaseInsensitive) ? wanted : substitute;
    };
    WindowFonts fonts{base, base, base};
    const QString dialogFamily = face(QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"));
    fonts.dialog.setFamily(dialogFamily);
    fonts.dialog.setPixelSize(dialogFamily == QLatin1String("Tahoma") ? 11 : 10);
    fonts.boardId.setFamily(face(QStringLiteral("MS Reference Sans Serif"), QStringLiteral("DejaVu Sans")));
    fonts.boardId.setBold(true);
    fonts.boardId.setPixelSize(13);
    // "MS Sans Serif" is a bitmap face that comes in 8 points and up; the
    // label's fixed 42 x 16 box holds "R-Sense" at that size. Its height as
    // laid out, 5 pixels, would make the text unreadable, so it is drawn at
    // 8 points, 11 pixels; the dialog font's face stands in for it.
    fonts.rSense.setFamily(face(QStringLiteral("MS Sans Serif"), dialogFamily));
    fonts.rSense.setBold(false);   // inside a group box with a bold caption
    fonts.rSense.setPixelSize(11);
    return fonts;
}

}  // namespace

TForm1::TForm1(QWidget *parent) : QWidget(parent)
{
    ReadRegionalSettings();
    // The window's font is set before the controls are built, so that each
    // control takes it as it is made instead of all of them again after.
    const WindowFonts fonts = ChooseFonts(font());
    setFont(fonts.dialog);
    setupUi(this);
    if (!Form1)
        Form1 = this;

    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(610, 414);
    setWindowIcon(DriverIcon());

    // What the layout resource cannot hold: the fonts with pixel heights,
    // colours, the status bar's panels and the timer.
    Label20->setFont(fonts.boardId);
    Edit1->setFont(fonts.boardId);
    Label1->setFont(fonts.rSense);
    CheckBox1->setToolTip(QStringLiteral("Enable step impulse multiplication by 16.\r\n"
                                         "Only in resulution 16x microsteps, the\r\n"
                                         "microstepping becomes extrapolated to\r\n"
                                         "256 microsteps."));
    QPalette palette = Label20->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Active, QPalette::Highlight));
    Label20->setPalette(palette);
    palette = Edit1->palette();
    palette.setColor(QPalette::Base, QColor(248, 247, 241));
    Edit1->setPalette(palette);
    palette = Label25->palette();
    palette.setColor(QPalette::WindowText, QColor(210, 0, 0));
    Label25->setPalette(palette);
    // The status bar in the inactive-caption colour of the desktop the
    // layout is made for.
    palette = StatusBar1->palette();
    palette.setColor(QPalette::Window, QColor(191, 205, 219));
    StatusBar1->setPalette(palette);
    StatusBar1->setAutoFillBackground(true);
    // Fixed-size labels and the lists keep their boxes; where the substitute
    // face is wider, their text is fitted.
    for (QLabel *label : {Label1, Label20, Label25})
        ShrinkFontUntil(label, [label] { return label->sizeHint().width() <= label->width(); });
    for (QComboBox *box : findChildren<QComboBox *>())
        ShrinkFontUntil(box, [box] { return ItemsFit(box); });
    // The longest list opens with 10 rows and a scroll bar.
    auto *listedPopup = new TListedPopupStyle;
    listedPopup->setParent(ComboBox10);
    ComboBox10->setStyle(listedPopup);
    ComboBox10->view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);   // the list was made for the other style
    // The four panels stand side by side at their widths as laid out, the
    // last one running past the window's edge. They are placed by hand: the
    // status bar's own layout would squeeze them into its width.
    int panelLeft = 0;
    for (int width : {150, 200, 200, 150}) {
        auto *panel = new QLabel(StatusBar1);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setGeometry(panelLeft, 0, width, StatusBar1->height());
        panelLeft += width;
    }
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(10);

    // Check boxes keep their place and grow where the font needs more room.
    for (QCheckBox *box : findChildren<QCheckBox *>())
        box->resize(std::max(box->width(), box->sizeHint().width()), box->height());
    // Labels without a fixed size take the size of their text.
    for (QLabel *label : findChildren<QLabel *>()) {
        if (label != Label20 && label != Label1 && label != Label25 && label->parent() != StatusBar1)
            label->adjustSize();
    }

    FormCreate(this);
    BindHandlers();
    SetUpSettingsFileActions();
}

TForm1::~TForm1()
{
    if (CONNECTED)
        DisconnectBoard();
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::FormCreate(QObject *)
{
    Timer1->stop();
    RCV_OK = false;
    RCV_AKTIV = false;
    BOARD_FOUND = false;
    CNT_RD_DATA_PAKET = 0;
    CNT_WR_DATA_PAKET = 0;

    SpinEdit1->setValue(5);
    SpinEdit2->setValue(0);
    UpdateDriveCurrentDisplay();
    UpdateHoldCurrentDisplay();

    CheckBox2->setChecked(true);
    ComboBox4->setCurrentIndex(0);
    ComboBox4->setEnabled(true);
    CheckBox1->setChecked(false);
    CheckBox1->setEnabled(false);
    Button3->setEnabled(false);
    Button4->setEnabled(false);
    ComboBox3->setCurrentIndex(0);
    SpinEdit5->setValue(0);

    TEMPCHOPCONF[0] = TEMPCHOPCONF[1] = M_CHOPCONF | FieldBits(B_HEND, SpinEdit5->value() + 3);
    TMC_REGISTER[0] = TEMPCHOPCONF[0];
    ShowChopperModeControls(false);

    TMC_REGISTER[1] = M_SGCSCONF | B_SFILT | FieldBits(B_SGT, SpinEdit3->value()) | SpinEdit1->value();
    TMC_REGISTER[2] = M_DRVCONF | FieldBits(B_SLPH, ComboBox5->currentIndex())
                      | FieldBits(B_SLPL, ComboBox6->currentIndex()) | FieldBits(B_VSENSE, ComboBox2->currentIndex())
                      | FieldBits(B_TS2G, ComboBox4->currentIndex());
    if (CheckBox2->isChecked()) {
        ComboBox4->setEnabled(true);
    } else {
        ComboBox4->setEnabled(false);
        WriteField(TMC_REGISTER[2], B_DISS2G, 1);
    }
    TMC_REGISTER[3] = 8 - ComboBox3->currentIndex();
    if (ComboBox3->currentIndex() == 4) {
        CheckBox1->setEnabled(true);
        if (CheckBox1->isChecked())
            WriteField(TMC_REGISTER[3], B_INTPOL, 1);
    } else {
        CheckBox1->setEnabled(false);
    }
    TMC_REGISTER[4] = M_SMARTEN;
    TMC_REGISTER[5] = TMC_REGISTER[1];
    MergeBits(TMC_REGISTER[5], M_CS, SpinEdit2->value());
}

// The chopper controls of one mode: shown and enabled, those of the other
// mode hidden and disabled, and the captions of the shared rows.
void TForm1::ShowChopperModeControls(bool constantOffTime)
{
    CheckBox5->setEnabled(constantOffTime);
    CheckBox5->setVisible(constantOffTime);
    ComboBox10->setEnabled(constantOffTime);
    ComboBox10->setVisible(constantOffTime);
    ComboBox9->setEnabled(!constantOffTime);
    ComboBox9->setVisible(!constantOffTime);
    SpinEdit6->setEnabled(!constantOffTime);
    SpinEdit6->setVisible(!constantOffTime);
    Label19->setVisible(!constantOffTime);
    Label11->setText(constantOffTime ? QStringLiteral("Fast Decay Time") : QStringLiteral("Hysteresis DEC"));
    Label12->setText(constantOffTime ? QStringLiteral("Sine Wave Offset") : QStringLiteral("Hysteresis END"));
    Label11->adjustSize();
    Label12->adjustSize();
}

// Each control's change event runs its rule: a user's pick from a list or
// typing in an editable list, every value change of a spin box and every
// change of a check box. Selecting a list item from the program runs no rule.
void TForm1::BindHandlers()
{
    using Handler = void (TForm1::*)(QObject *);
    const auto bind = [this](QObject *control, Handler handler) {
        return [this, control, handler] { RunHandler([&] { (this->*handler)(control); }); };
    };
    const auto spin = [&](QSpinBox *box, Handler handler) {
        connect(box, &QSpinBox::valueChanged, this, bind(box, handler));
    };
    const auto check = [&](QCheckBox *box, Handler handler) {
        connect(box, &QCheckBox::toggled, this, bind(box, handler));
    };
    const auto list = [&](QComboBox *box, Handler handler) {
        connect(box, &QComboBox::activated, this, bind(box, handler));
        if (!box->isEditable())
            return;
        // Typed text selects the item it matches, or none; it is never
        // completed, and never becomes an item of its own.
        box->setCompleter(nullptr);
        box->setInsertPolicy(QComboBox::NoInsert);
        const auto run = bind(box, handler);
        connect(box->lineEdit(), &QLineEdit::textEdited, this, [box, run](const QString &text) {
            const int index = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (index != box->currentIndex()) {
                QLineEdit *edit = box->lineEdit();
                const int cursor = edit->cursorPosition();
                box->setCurrentIndex(index);
                const QSignalBlocker blocker(edit);
                edit->setText(text);
                edit->setCursorPosition(cursor);
            }
            run();
        });
    };

    connect(ComboBox1, &TDropDownComboBox::dropDown, this, bind(ComboBox1, &TForm1::ComboBox1DropDown));
    connect(Button1, &QPushButton::clicked, this, bind(Button1, &TForm1::Button1Click));
    connect(Button4, &QPushButton::clicked, this, bind(Button4, &TForm1::Button4Click));
    connect(Button3, &QPushButton::clicked, this, bind(Button3, &TForm1::Button3Click));
    // A tick is an event of its own, posted by the timer, so that ticks go on
    // inside a message box that a tick opened (the toolkit does not run a
    // timer's slot again while it is still inside it). A tick posted before
    // the timer was stopped does nothing.
    const auto tick = bind(Timer1, &TForm1::Timer1Timer);
    connect(Timer1, &QTimer::timeout, this, [this, tick] {
        QMetaObject::invokeMethod(
            this, [this, tick] {
                if (Timer1->isActive())
                    tick();
            },
            Qt::QueuedConnection);
    });

    connect(FloatSpinEdit1, &QDoubleSpinBox::valueChanged, this, bind(FloatSpinEdit1, &TForm1::FloatSpinEdit1Change));
    list(ComboBox2, &TForm1::ComboBox2Change);
    spin(SpinEdit1, &TForm1::SpinEdit1Change);
    // A typed drive scale is settled against the hold scale once the entry
    // is committed.
    connect(SpinEdit1, &QSpinBox::editingFinished, this, bind(SpinEdit1, &TForm1::SpinEdit1Change));
    spin(SpinEdit2, &TForm1::SpinEdit2Change);
    check(CheckBox2, &TForm1::CheckBox2Change);
    list(ComboBox4, &TForm1::ComboBox4Change);

    list(ComboBox7, &TForm1::ComboBox7Change);
    list(ComboBox8, &TForm1::ComboBox8Change);
    spin(SpinEdit4, &TForm1::SpinEdit4Change);
    list(ComboBox9, &TForm1::ComboBox9Change);
    list(ComboBox10, &TForm1::ComboBox10Change);
    spin(SpinEdit5, &TForm1::SpinEdit5Change);
    spin(SpinEdit6, &TForm1::SpinEdit6Change);
    check(CheckBox4, &TForm1::CheckBox4Change);
    check(CheckBox5, &TForm1::CheckBox5Change);

    check(CheckBox1, &TForm1::CheckBox1Change);
    list(ComboBox3, &TForm1::ComboBox3Change);
    check(CheckBox3, &TForm1::CheckBox3Change);
    spin(SpinEdit3, &TForm1::SpinEdit3Change);
    list(ComboBox5, &TForm1::ComboBox5Change);
    list(ComboBox6, &TForm1::ComboBox6Change);
}

float TForm1::PeakCurrent(int scale) const
{
    const int32_t senseVoltage = ComboBox2->currentIndex() == 1 ? V_SENS_LOW : V_SENS_HIGH;
    return CALC_NEW_CURRENT_VAL(senseVoltage, static_cast<float>(FloatSpinEdit1->value()), scale);
}

void TForm1::UpdateDriveCurrentDisplay()
{
    const float peak = PeakCurrent(SpinEdit1->value());
    Label14->setText(PeakAmpereText(peak, DecimalSeparator()));
    Label16->setText(RmsAmpereText(peak, DecimalSeparator()));
    Label14->adjustSize();
    Label16->adjustSize();
}

void TForm1::UpdateHoldCurrentDisplay()
{
    Label24->setText(RmsAmpereText(PeakCurrent(SpinEdit2->value()), DecimalSeparator()));
    Label24->adjustSize();
}

void TForm1::UpdateCurrentDisplays()
{
    UpdateDriveCurrentDisplay();
    UpdateHoldCurrentDisplay();
}

void TForm1::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LocaleChange) {
        ReadRegionalSettings();
        FloatSpinEdit1->RefreshText();
    }
    QWidget::changeEvent(event);
}

void TForm1::showEvent(QShowEvent *event)
{
    if (!m_shownOnce && !parentWidget()) {
        m_shownOnce = true;
        if (const QScreen *s = screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(s->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QWidget::showEvent(event);
}
