#include "ui/form1.h"

#include "settings/regional.h"
#include "settings/setting_edits.h"
#include "ui/messages.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QFileInfo>
#include <QTime>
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
    int panelIndex = 0;
    for (int width : {150, 200, 200, 150}) {
        auto *panel = new QLabel(StatusBar1);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setGeometry(panelLeft, 0, width, StatusBar1->height());
        panelLeft += width;
        m_statusPanels[panelIndex++] = panel;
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

    // Each setting's control says what it sets (the interpolation switch
    // keeps the hint of its own).
    for (const QString &setting : SettingNames()) {
        const QString name = SettingControl(setting);
        auto *control = name.isEmpty() ? nullptr : findChild<QWidget *>(name);
        if (control && control->toolTip().isEmpty())
            control->setToolTip(SettingHelp(setting));
    }

    FormCreate(this);
    BindHandlers();
    SetUpSettingsFileActions();
}

TForm1::~TForm1()
{
    // The controls go after the settings model: what they report while they
    // go (a box losing the focus) reaches no handler.
    for (QObject *child : findChildren<QObject *>())
        child->disconnect(this);
    if (CONNECTED)
        DisconnectBoard(*this);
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

    // The controls' start values, the current displays, the start-up image
    // and both shadow words.
    m_model = TSettingsModel();
    ShowModel();
    Button3->setEnabled(false);
    Button4->setEnabled(false);
}

namespace {

void ShowEnabledAndShown(QWidget *control, const QWidget *window, bool enabled, bool shown)
{
    if (control->testAttribute(Qt::WA_Disabled) == enabled)
        control->setEnabled(enabled);
    if (control->isVisibleTo(window) != shown)
        control->setVisible(shown);
}

}  // namespace

void TForm1::ShowModel()
{
    const TSettingsModel &m = m_model;
    const auto spin = [this](QSpinBox *box, const TSettingsModel::TSpin &value) {
        if (box->value() != value.value) {
            const QSignalBlocker quiet(box);
            box->setValue(value.value);
        }
        ShowEnabledAndShown(box, this, value.enabled, value.shown);
    };
    const auto list = [this](QComboBox *box, const TSettingsModel::TList &value) {
        if (box->currentIndex() != value.index) {
            const QSignalBlocker quiet(box);
            box->setCurrentIndex(value.index);
        }
        ShowEnabledAndShown(box, this, value.enabled, value.shown);
    };
    const auto check = [this](QCheckBox *box, const TSettingsModel::TCheck &value) {
        if (box->isChecked() != value.checked) {
            const QSignalBlocker quiet(box);
            box->setChecked(value.checked);
        }
        ShowEnabledAndShown(box, this, value.enabled, value.shown);
    };
    // Labels whose caption is the layout's.
    const auto shown = [this](QLabel *caption, const TSettingsModel::TLabel &value) {
        if (caption->isVisibleTo(this) != value.shown)
            caption->setVisible(value.shown);
    };
    // Labels without a fixed size take the size of their text.
    const auto label = [&shown](QLabel *caption, const TSettingsModel::TLabel &value) {
        if (caption->text() != value.text) {
            caption->setText(value.text);
            caption->adjustSize();
        }
        shown(caption, value);
    };

    if (FloatSpinEdit1->value() != m.FloatSpinEdit1.value) {
        const QSignalBlocker quiet(FloatSpinEdit1);
        FloatSpinEdit1->setValue(m.FloatSpinEdit1.value);
    }
    list(ComboBox2, m.ComboBox2);
    spin(SpinEdit1, m.SpinEdit1);
    spin(SpinEdit2, m.SpinEdit2);
    check(CheckBox2, m.CheckBox2);
    list(ComboBox4, m.ComboBox4);
    label(Label14, m.Label14);
    label(Label16, m.Label16);
    label(Label24, m.Label24);

    list(ComboBox7, m.ComboBox7);
    list(ComboBox8, m.ComboBox8);
    spin(SpinEdit4, m.SpinEdit4);
    list(ComboBox9, m.ComboBox9);
    list(ComboBox10, m.ComboBox10);
    spin(SpinEdit5, m.SpinEdit5);
    spin(SpinEdit6, m.SpinEdit6);
    check(CheckBox4, m.CheckBox4);
    check(CheckBox5, m.CheckBox5);
    label(Label11, m.Label11);
    label(Label12, m.Label12);
    shown(Label19, m.Label19);
    shown(Label25, m.Label25);
    shown(Label27, m.Label27);

    check(CheckBox1, m.CheckBox1);
    list(ComboBox3, m.ComboBox3);
    check(CheckBox3, m.CheckBox3);
    spin(SpinEdit3, m.SpinEdit3);
    list(ComboBox5, m.ComboBox5);
    list(ComboBox6, m.ComboBox6);

    if (Edit1->text() != m.Edit1) {
        const QSignalBlocker quiet(Edit1);
        Edit1->setText(m.Edit1);
        Edit1->setCursorPosition(0);   // shown from its start, as a line edit shows text the program sets
    }
    ShowStatus();
}

void TForm1::ShowStatus()
{
    const QString differs = !m_boardSettings                         ? QString()
                            : m_model.Settings() == *m_boardSettings ? QStringLiteral("as on the board")
                                                                     : QStringLiteral("not yet written");
    const QString file = m_settingsPath.isEmpty() ? QString() : ShownFileName(QFileInfo(m_settingsPath).fileName());
    const QString texts[4] = {m_portStatus, m_exchangeStatus, differs, file};
    const QString tips[4] = {m_portStatus, m_exchangeStatus, differs, ShownFileName(m_settingsPath)};
    for (int i = 0; i < 4; ++i) {
        QLabel *panel = m_statusPanels[i];
        if (panel->toolTip() == tips[i] && !(texts[i].isEmpty() && !panel->text().isEmpty()))
            continue;   // shown already (the whole text is the tip)
        // A long port or file name is shortened in its middle.
        const int room = panel->contentsRect().width() - 2 * panel->margin() - 4;
        panel->setText(panel->fontMetrics().elidedText(texts[i], Qt::ElideMiddle, room));
        panel->setToolTip(tips[i]);
    }
}

void TForm1::NoteExchange(const QString &what)
{
    m_exchangeStatus = what + u' ' + QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    ShowStatus();
}

void TForm1::EditSpin(TSettingsModel::TSpin &spin, const QSpinBox *box)
{
    const auto *edit = qobject_cast<const TSpinEdit *>(box);
    m_model.UserSpin(spin, box->value(), edit && edit->Typing());
    ShowModel();
}

void TForm1::EditList(TSettingsModel::TList &list, const QComboBox *box)
{
    m_model.UserPick(list, box->currentIndex());
    ShowModel();
}

void TForm1::EditCheck(TSettingsModel::TCheck &check, const QCheckBox *box)
{
    m_model.UserCheck(check, box->isChecked());
    ShowModel();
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
    // The identification as typed, or as a test sets it.
    connect(Edit1, &QLineEdit::textChanged, this, [this](const QString &text) { m_model.UserIdentification(text); });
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
