#include "ui/settings_window.h"

#include "settings/shown_text.h"
#include "settings/regional.h"
#include "settings/setting_edits.h"
#include "ui/messages.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStatusBar>
#include <QFileInfo>
#include <QTime>
#include <QTimer>
#include <algorithm>
#include <functional>


// The window\'s icon: a small driver chip with a stepper motor\'s rotor.
QImage driverIconImage(int size)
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

QIcon driverIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32})
        icon.addPixmap(QPixmap::fromImage(driverIconImage(size)));
    return icon;
}

QFont pixelFont(QFont font, int pixelSize)
{
    font.setPixelSize(pixelSize);
    return font;
}

// A control whose text a wider substitute face would cut off keeps its box:
// its font is made a pixel smaller until the text fits (down to 7 pixels).
void shrinkFontUntil(QWidget *control, const std::function<bool()> &fits)
{
    while (!fits()) {
        const int px = control->font().pixelSize();   // every font of the window is set in pixels
        if (px <= 7)
            break;
        control->setFont(pixelFont(control->font(), px - 1));
    }
}

bool itemsFit(const QComboBox *box)
{
    const int width = listTextWidth(box);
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
    QFont boardId;   // boardIdCaption and boardIdEdit: "MS Reference Sans Serif", 13 pixels, bold
    QFont rSense;    // senseResistorCaption: "MS Sans Serif", 11 pixels (see below)
};

WindowFonts chooseFonts(const QFont &base)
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

SettingsWindow::SettingsWindow(QWidget *parent) : QMainWindow(parent)
{
    readRegionalSettings();
    // The window's font is set before the controls are built, so that each
    // control takes it as it is made instead of all of them again after.
    const WindowFonts fonts = chooseFonts(font());
    setFont(fonts.dialog);
    setObjectName(QStringLiteral("settingsWindow"));
    // The layout's form is the central widget, under the menu bar
    // (ui/window_menus.cpp) and over the status bar; the window is as large
    // as they are together.
    setCentralWidget(new QWidget);
    setupUi(centralWidget());
    centralWidget()->setFixedSize(centralWidget()->size());
    statusBar()->setObjectName(QStringLiteral("statusBar"));
    statusBar()->setSizeGripEnabled(false);
    statusBar()->setFixedHeight(23);   // the layout's 414 pixels less the form's 391
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowIcon(driverIcon());

    // What the layout resource cannot hold: the fonts with pixel heights,
    // colours, the status bar's panels and the timer.
    boardIdCaption->setFont(fonts.boardId);
    boardIdEdit->setFont(fonts.boardId);
    senseResistorCaption->setFont(fonts.rSense);
    interpolationCheckBox->setToolTip(QStringLiteral("Enable step impulse multiplication by 16.\r\n"
                                         "Only in resulution 16x microsteps, the\r\n"
                                         "microstepping becomes extrapolated to\r\n"
                                         "256 microsteps."));
    QPalette palette = boardIdCaption->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Active, QPalette::Highlight));
    boardIdCaption->setPalette(palette);
    palette = boardIdEdit->palette();
    palette.setColor(QPalette::Base, QColor(248, 247, 241));
    boardIdEdit->setPalette(palette);
    palette = driverOffLabel->palette();
    palette.setColor(QPalette::WindowText, QColor(210, 0, 0));
    driverOffLabel->setPalette(palette);
    steppingOffLabel->setPalette(palette);
    // The status bar in the inactive-caption colour of the desktop the
    // layout is made for.
    palette = statusBar()->palette();
    palette.setColor(QPalette::Window, QColor(191, 205, 219));
    statusBar()->setPalette(palette);
    statusBar()->setAutoFillBackground(true);
    // Fixed-size labels and the lists keep their boxes; where the substitute
    // face is wider, their text is fitted.
    for (QLabel *label : {senseResistorCaption, boardIdCaption, driverOffLabel})
        shrinkFontUntil(label, [label] { return label->sizeHint().width() <= label->width(); });
    for (QComboBox *box : findChildren<QComboBox *>())
        shrinkFontUntil(box, [box] { return itemsFit(box); });
    // The longest list opens with 10 rows and a scroll bar.
    auto *listedPopup = new ListedPopupStyle;
    listedPopup->setParent(fastDecayTimeComboBox);
    fastDecayTimeComboBox->setStyle(listedPopup);
    fastDecayTimeComboBox->view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);   // the list was made for the other style
    // The four panels stand side by side at their widths as laid out, the
    // last one running past the window's edge. They are placed by hand: the
    // status bar's own layout would squeeze them into its width.
    int panelLeft = 0;
    int panelIndex = 0;
    for (int width : {150, 200, 200, 150}) {
        auto *panel = new QLabel(statusBar());
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setGeometry(panelLeft, 0, width, statusBar()->height());
        panelLeft += width;
        m_statusPanels[panelIndex++] = panel;
    }
    m_session = new BoardSession(*this, this);
    m_session->setObjectName(QStringLiteral("boardSession"));
    connect(m_session, &BoardSession::connectFinished, this, &SettingsWindow::onConnectFinished);
    connect(m_session, &BoardSession::lineFailed, this, &SettingsWindow::onLineFailed);
    connect(m_session, &BoardSession::activityChanged, this, [this] { showSessionState(); });
    // Reported as an error that escaped the handler; the exchange goes on.
    connect(m_session, &BoardSession::lineNotConverted, this, [this](const QString &report) {
        if (!messageBoxOpen())
            tell(report, {}, true);
    });

    // Check boxes keep their place and grow where the font needs more room.
    for (QCheckBox *box : findChildren<QCheckBox *>())
        box->resize(std::max(box->width(), box->sizeHint().width()), box->height());
    // Labels without a fixed size take the size of their text.
    for (QLabel *label : findChildren<QLabel *>()) {
        if (label != boardIdCaption && label != senseResistorCaption && label != driverOffLabel
            && label != steppingOffLabel && label->parent() != statusBar())
            label->adjustSize();
    }

    // Each setting's control says what it sets (the interpolation switch
    // keeps the hint of its own).
    for (const QString &setting : settingNames()) {
        const QString name = settingControl(setting);
        auto *control = name.isEmpty() ? nullptr : findChild<QWidget *>(name);
        if (control && control->toolTip().isEmpty())
            control->setToolTip(settingHelp(setting));
    }

    restrictControlInput(this);
    resetToStartUp();
    bindHandlers();
    setUpSettingsFileActions();
    setUpHistory();
    setUpMenus();
    restoreRemembered();
}

SettingsWindow::~SettingsWindow()
{
    // The controls go after the settings model: what they report while they
    // go (a box losing the focus) reaches no handler.
    for (QObject *child : findChildren<QObject *>())
        child->disconnect(this);
    m_session->disconnect(this);
    m_session->disconnectFromBoard();
}

void SettingsWindow::resetToStartUp()
{
    m_session->disconnectFromBoard();

    // The controls' start values, the current displays, the start-up image
    // and both shadow words.
    m_model = SettingsModel();
    m_history = SettingsHistory();
    m_openStep.reset();
    m_startSettings = m_model.settings();
    showModel();
    writeButton->setEnabled(false);
    readButton->setEnabled(false);
    showTitleAndActions();
}

namespace {

void showEnabledAndShown(QWidget *control, const QWidget *window, bool enabled, bool shown)
{
    if (control->testAttribute(Qt::WA_Disabled) == enabled)
        control->setEnabled(enabled);
    if (control->isVisibleTo(window) != shown)
        control->setVisible(shown);
}

}  // namespace

void SettingsWindow::showModel()
{
    const SettingsModel &m = m_model;
    const auto spin = [this](QSpinBox *box, const SettingsModel::SpinControl &value) {
        if (box->value() != value.value) {
            const QSignalBlocker quiet(box);
            box->setValue(value.value);
        }
        showEnabledAndShown(box, this, value.enabled, value.shown);
    };
    const auto list = [this](QComboBox *box, const SettingsModel::ListControl &value) {
        if (box->currentIndex() != value.index) {
            const QSignalBlocker quiet(box);
            box->setCurrentIndex(value.index);
        }
        showEnabledAndShown(box, this, value.enabled, value.shown);
    };
    const auto check = [this](QCheckBox *box, const SettingsModel::CheckControl &value) {
        if (box->isChecked() != value.checked) {
            const QSignalBlocker quiet(box);
            box->setChecked(value.checked);
        }
        showEnabledAndShown(box, this, value.enabled, value.shown);
    };
    // Labels whose caption is the layout's.
    const auto shown = [this](QLabel *caption, const SettingsModel::LabelControl &value) {
        if (caption->isVisibleTo(this) != value.shown)
            caption->setVisible(value.shown);
    };
    // Labels without a fixed size take the size of their text.
    const auto label = [&shown](QLabel *caption, const SettingsModel::LabelControl &value) {
        if (caption->text() != value.text) {
            caption->setText(value.text);
            caption->adjustSize();
        }
        shown(caption, value);
    };

    if (senseResistorSpinBox->value() != m.senseResistor.value) {
        const QSignalBlocker quiet(senseResistorSpinBox);
        senseResistorSpinBox->setValue(m.senseResistor.value);
    }
    list(senseVoltageComboBox, m.senseVoltage);
    spin(driveScaleSpinBox, m.driveScale);
    spin(holdScaleSpinBox, m.holdScale);
    check(shortProtectionCheckBox, m.shortProtection);
    list(shortDelayComboBox, m.shortDelay);
    label(drivePeakLabel, m.drivePeak);
    label(driveRmsLabel, m.driveRms);
    label(holdRmsLabel, m.holdRms);

    list(chopperModeComboBox, m.chopperMode);
    list(blankTimeComboBox, m.blankTime);
    spin(offTimeSpinBox, m.offTime);
    list(hysteresisDecrementComboBox, m.hysteresisDecrement);
    list(fastDecayTimeComboBox, m.fastDecayTime);
    spin(hysteresisEndSpinBox, m.hysteresisEnd);
    spin(hysteresisStartSpinBox, m.hysteresisStart);
    check(randomOffTimeCheckBox, m.randomOffTime);
    check(comparatorOffCheckBox, m.comparatorOff);
    label(hysteresisDecrementLabel, m.hysteresisDecrementCaption);
    label(hysteresisEndLabel, m.hysteresisEndCaption);
    shown(hysteresisStartLabel, m.hysteresisStartCaption);
    shown(driverOffLabel, m.driverOffWarning);
    shown(driverOffHintLabel, m.driverOffHint);
    if (steppingOffLabel->text() != m.steppingOffWarning.text)
        steppingOffLabel->setText(m.steppingOffWarning.text);   // a box of its own size
    shown(steppingOffLabel, m.steppingOffWarning);

    check(interpolationCheckBox, m.interpolation);
    list(resolutionComboBox, m.resolution);
    check(stallGuardFilterCheckBox, m.stallGuardFilter);
    spin(stallGuardThresholdSpinBox, m.stallGuardThreshold);
    list(highSideSlopeComboBox, m.highSideSlope);
    list(lowSideSlopeComboBox, m.lowSideSlope);

    if (boardIdEdit->text() != m.identification) {
        const QSignalBlocker quiet(boardIdEdit);
        boardIdEdit->setText(m.identification);
        boardIdEdit->setCursorPosition(0);   // shown from its start, as a line edit shows text the program sets
    }
    showStatus();
}

void SettingsWindow::showStatus()
{
    const QString differs = m_boardMixed                             ? QStringLiteral("board may hold a mix")
                            : !m_boardSettings                       ? QString()
                            : sameOnBoard(m_model.settings(), *m_boardSettings) ? QStringLiteral("as on the board")
                                                                     : QStringLiteral("not yet written");
    const QString file = !m_fileNote.isEmpty()      ? m_fileNote
                         : m_settingsPath.isEmpty() ? QString()
                                                    : shownFileName(QFileInfo(m_settingsPath).fileName());
    const QString texts[4] = {m_portStatus, m_exchangeStatus, differs, file};
    const QString tips[4] = {m_portStatus, m_exchangeStatus, differs,
                             m_fileNote.isEmpty() ? shownFileName(m_settingsPath) : m_fileNote};
    for (int i = 0; i < 4; ++i) {
        QLabel *panel = m_statusPanels[i];
        if (panel->toolTip() == tips[i] && !(texts[i].isEmpty() && !panel->text().isEmpty()))
            continue;   // shown already (the whole text is the tip)
        // A long port or file name is shortened in its middle, to the room
        // its text has in the window: from the label's indent (half an x, as
        // the panel has a frame) to the panel's end, or to the window's edge
        // for the last panel, which runs past it.
        const QRect inside = panel->contentsRect().marginsRemoved(QMargins(panel->margin(), 0, panel->margin(), 0));
        const int indent = panel->indent() >= 0 ? panel->indent()
                                                : panel->fontMetrics().horizontalAdvance(u'x') / 2 - panel->margin();
        const int end = std::min(inside.right(), statusBar()->width() - 1 - panel->x());
        const int room = end - (inside.left() + std::max(0, indent)) + 1;
        panel->setText(panel->fontMetrics().elidedText(texts[i], Qt::ElideMiddle, room));
        panel->setToolTip(tips[i]);
    }
    showHistory();
    showTitleAndActions();
}

void SettingsWindow::noteExchange(const QString &what)
{
    m_exchangeStatus = what + u' ' + QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    showStatus();
}

void SettingsWindow::editSpin(SettingsModel::SpinControl &spin, const QSpinBox *box)
{
    const auto *edit = qobject_cast<const ScaleSpinBox *>(box);
    const bool typing = edit && edit->typing();
    beginStep(box);
    m_model.editSpin(spin, box->value(), typing);
    if (!typing)
        endStep();
    showModel();
}

void SettingsWindow::editList(SettingsModel::ListControl &list, const QComboBox *box)
{
    beginStep(box);
    m_model.pickItem(list, box->currentIndex());
    if (!m_typingInList)
        endStep();
    showModel();
}

void SettingsWindow::editCheck(SettingsModel::CheckControl &check, const QCheckBox *box)
{
    beginStep(box);
    m_model.editCheck(check, box->isChecked());
    endStep();
    showModel();
}

// Each control's change event runs its rule: a user's pick from a list or
// typing in an editable list, every value change of a spin box and every
// change of a check box. Selecting a list item from the program runs no rule.
void SettingsWindow::bindHandlers()
{
    using Handler = void (SettingsWindow::*)();
    const auto bind = [this](QObject *control, Handler handler) {
        return [this, control, handler] { runHandler([&] { (this->*handler)(); }); };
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
        connect(box->lineEdit(), &QLineEdit::textEdited, this, [this, box, run](const QString &text) {
            const int index = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (index != box->currentIndex()) {
                QLineEdit *edit = box->lineEdit();
                const int cursor = edit->cursorPosition();
                box->setCurrentIndex(index);
                const QSignalBlocker blocker(edit);
                edit->setText(text);
                edit->setCursorPosition(cursor);
            }
            // One step once the entry is committed, not one a key.
            const QScopedValueRollback typing(m_typingInList, true);
            run();
        });
    };

    connect(portComboBox, &PortComboBox::dropDown, this, bind(portComboBox, &SettingsWindow::onPortListOpened));
    connect(connectButton, &QPushButton::clicked, this, bind(connectButton, &SettingsWindow::onConnectClicked));
    connect(readButton, &QPushButton::clicked, this, bind(readButton, &SettingsWindow::onReadClicked));
    connect(writeButton, &QPushButton::clicked, this, bind(writeButton, &SettingsWindow::onWriteClicked));

    connect(senseResistorSpinBox, &QDoubleSpinBox::valueChanged, this, bind(senseResistorSpinBox, &SettingsWindow::onSenseResistorChanged));
    // The identification as typed, or as a test sets it.
    // A CR, LF or NUL would end or cut the command on the wire: such text
    // is refused where it enters, and the box keeps what it held.
    connect(boardIdEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
        for (const QChar c : text) {
            if (c == u'\r' || c == u'\n' || c == u'\0') {
                const QSignalBlocker quiet(boardIdEdit);
                boardIdEdit->setText(m_model.identification);
                showMessage(QStringLiteral("identification: %1 cannot be sent to the board; the box keeps its text")
                                .arg(lineByteName(static_cast<char>(c.unicode()))));
                return;
            }
        }
        beginStep(boardIdEdit);   // its step stays open until the entry is committed
        m_model.editIdentification(text);
        showStatus();
    });
    list(senseVoltageComboBox, &SettingsWindow::onSenseVoltageChanged);
    spin(driveScaleSpinBox, &SettingsWindow::onDriveScaleChanged);
    // A typed drive scale is settled against the hold scale once the entry
    // is committed.
    connect(driveScaleSpinBox, &QSpinBox::editingFinished, this, bind(driveScaleSpinBox, &SettingsWindow::onDriveScaleChanged));
    spin(holdScaleSpinBox, &SettingsWindow::onHoldScaleChanged);
    check(shortProtectionCheckBox, &SettingsWindow::onShortProtectionChanged);
    list(shortDelayComboBox, &SettingsWindow::onShortDelayChanged);

    list(chopperModeComboBox, &SettingsWindow::onChopperModeChanged);
    list(blankTimeComboBox, &SettingsWindow::onBlankTimeChanged);
    spin(offTimeSpinBox, &SettingsWindow::onOffTimeChanged);
    list(hysteresisDecrementComboBox, &SettingsWindow::onHysteresisDecrementChanged);
    list(fastDecayTimeComboBox, &SettingsWindow::onFastDecayTimeChanged);
    spin(hysteresisEndSpinBox, &SettingsWindow::onHysteresisEndChanged);
    spin(hysteresisStartSpinBox, &SettingsWindow::onHysteresisStartChanged);
    check(randomOffTimeCheckBox, &SettingsWindow::onRandomOffTimeChanged);
    check(comparatorOffCheckBox, &SettingsWindow::onComparatorOffChanged);

    check(interpolationCheckBox, &SettingsWindow::onInterpolationChanged);
    list(resolutionComboBox, &SettingsWindow::onResolutionChanged);
    check(stallGuardFilterCheckBox, &SettingsWindow::onStallGuardFilterChanged);
    spin(stallGuardThresholdSpinBox, &SettingsWindow::onStallGuardThresholdChanged);
    list(highSideSlopeComboBox, &SettingsWindow::onHighSideSlopeChanged);
    list(lowSideSlopeComboBox, &SettingsWindow::onLowSideSlopeChanged);
}

void SettingsWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LocaleChange) {
        readRegionalSettings();
        senseResistorSpinBox->refreshText();
    }
    QMainWindow::changeEvent(event);
}

void SettingsWindow::showEvent(QShowEvent *event)
{
    if (!m_shownOnce && !parentWidget()) {
        m_shownOnce = true;
        if (const QScreen *s = screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(s->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QMainWindow::showEvent(event);
}

// Each control's edit goes to the settings model, and the controls then show
// the model.


void SettingsWindow::onSenseResistorChanged()
{
    const bool typing = senseResistorSpinBox->typing();
    beginStep(senseResistorSpinBox);
    m_model.editDecimal(m_model.senseResistor, senseResistorSpinBox->value());
    if (!typing)
        endStep();
    showModel();
}

void SettingsWindow::onSenseVoltageChanged()
{
    editList(m_model.senseVoltage, senseVoltageComboBox);
}

void SettingsWindow::onDriveScaleChanged()
{
    editSpin(m_model.driveScale, driveScaleSpinBox);
}

void SettingsWindow::onHoldScaleChanged()
{
    editSpin(m_model.holdScale, holdScaleSpinBox);
}

void SettingsWindow::onShortProtectionChanged()
{
    editCheck(m_model.shortProtection, shortProtectionCheckBox);
}

void SettingsWindow::onShortDelayChanged()
{
    editList(m_model.shortDelay, shortDelayComboBox);
}


void SettingsWindow::onChopperModeChanged()
{
    editList(m_model.chopperMode, chopperModeComboBox);
}

void SettingsWindow::onBlankTimeChanged()
{
    editList(m_model.blankTime, blankTimeComboBox);
}

void SettingsWindow::onOffTimeChanged()
{
    editSpin(m_model.offTime, offTimeSpinBox);
}

void SettingsWindow::onHysteresisDecrementChanged()
{
    editList(m_model.hysteresisDecrement, hysteresisDecrementComboBox);
}

void SettingsWindow::onFastDecayTimeChanged()
{
    editList(m_model.fastDecayTime, fastDecayTimeComboBox);
}

void SettingsWindow::onHysteresisEndChanged()
{
    editSpin(m_model.hysteresisEnd, hysteresisEndSpinBox);
}

void SettingsWindow::onHysteresisStartChanged()
{
    editSpin(m_model.hysteresisStart, hysteresisStartSpinBox);
}

void SettingsWindow::onRandomOffTimeChanged()
{
    editCheck(m_model.randomOffTime, randomOffTimeCheckBox);
}

void SettingsWindow::onComparatorOffChanged()
{
    editCheck(m_model.comparatorOff, comparatorOffCheckBox);
}


void SettingsWindow::onInterpolationChanged()
{
    editCheck(m_model.interpolation, interpolationCheckBox);
}

void SettingsWindow::onResolutionChanged()
{
    editList(m_model.resolution, resolutionComboBox);
}

void SettingsWindow::onStallGuardFilterChanged()
{
    editCheck(m_model.stallGuardFilter, stallGuardFilterCheckBox);
}

void SettingsWindow::onStallGuardThresholdChanged()
{
    editSpin(m_model.stallGuardThreshold, stallGuardThresholdSpinBox);
}

void SettingsWindow::onHighSideSlopeChanged()
{
    editList(m_model.highSideSlope, highSideSlopeComboBox);
}

void SettingsWindow::onLowSideSlopeChanged()
{
    editList(m_model.lowSideSlope, lowSideSlopeComboBox);
}
