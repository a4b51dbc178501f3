// The settings window after start-up: layout, start state, register image,
// current displays, and the report of an error that escapes a handler.

#include "register/tmc_register.h"
#include "support/modal_answerer.h"
#include "support/user_edits.h"
#include "support/window_controls.h"
#include "support/window_snapshot.h"
#include "ui/settings_window.h"
#include "ui/messages.h"
#include "settings/regional.h"
#include "ui/widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QAbstractItemView>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <stdexcept>

class WindowTest : public QObject
{
    Q_OBJECT

private:
    static QString amperes(const char *text)
    {
        return QString::fromLatin1(text).replace(u'.', decimalSeparator());
    }

    // The box around the pixels of a control that differ from its
    // background (its top left pixel), as drawn in the shown window.
    static QRect inkBox(QWidget *control)
    {
        const QImage image = control->grab().toImage();
        const QRgb background = image.pixel(0, 0);
        QRect ink;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != background)
                    ink |= QRect(x, y, 1, 1);
        return ink;
    }

private slots:
    void startupImageAndShadowWords()
    {
        SettingsWindow form;
        const int32_t expected[WordCount] = {0x080180, 0x0D0005, 0x0E0000, 0x000008, 0x0A0000, 0x0D0000};
        for (int i = 0; i < WordCount; ++i)
            QCOMPARE(QString::number(form.registerImage()[i], 16), QString::number(expected[i], 16));
        QCOMPARE(form.settings().chopperShadows()[0], 0x080180);
        QCOMPARE(form.settings().chopperShadows()[1], 0x080180);
        QVERIFY(!form.isConnected() && !form.session().replyState().replyUnderWay && !form.session().replyState().okExpected && !form.session().replyState().boardFound);
        QCOMPARE(form.session().replyState().registerLinesRead, 0);
        QCOMPARE(form.session().replyState().wordsConfirmed, 0);
        QVERIFY(!form.isBusy());
        QCOMPARE(form.session().state(), BoardSession::State::Disconnected);
    }

    // Run once with the system's locale and once under a comma locale
    // (ctest runs this binary both ways).
    void startupCurrentDisplays()
    {
        SettingsWindow form;
        const WindowControls c(form);
        const QByteArray expectedSeparator = qgetenv("EXPECT_DECIMAL_SEPARATOR");
        if (!expectedSeparator.isEmpty())
            QCOMPARE(decimalSeparator(), QString::fromUtf8(expectedSeparator));
        QCOMPARE(c.drivePeakLabel->text(), amperes("0.726 A"));
        QCOMPARE(c.driveRmsLabel->text(), amperes("0.513 A"));
        QCOMPARE(c.holdRmsLabel->text(), amperes("0.085 A"));
        QCOMPARE(c.senseResistorSpinBox->text(), amperes("0.075"));
    }

    void windowFrame()
    {
        SettingsWindow form;
        QCOMPARE(form.objectName(), QStringLiteral("settingsWindow"));
        QCOMPARE(form.windowTitle(), QStringLiteral("TMC262 Driver Setting"));
        // The layout's 610 x 414 under the menu bar.
        const int bar = form.menuBar()->height();
        QCOMPARE(form.minimumSize(), QSize(610, 414 + bar));
        QCOMPARE(form.maximumSize(), QSize(610, 414 + bar));
        QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!form.windowIcon().isNull());

        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QRect screen = form.screen()->availableGeometry();
        QVERIFY(qAbs(form.frameGeometry().center().x() - screen.center().x()) <= 1);
        QVERIFY(qAbs(form.frameGeometry().center().y() - screen.center().y()) <= 1);

        // Four empty panels in the status bar, without a size grip.
        QVERIFY(!form.statusBar()->isSizeGripEnabled());
        const auto panels = form.statusBar()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
        QCOMPARE(panels.size(), 4);
        QList<int> lefts, widths;
        for (const QLabel *panel : panels) {
            QVERIFY(panel->text().isEmpty());
            QVERIFY(panel->isVisible());
            QCOMPARE(panel->y(), 0);
            QCOMPARE(panel->height(), form.statusBar()->height());
            lefts << panel->x();
            widths << panel->width();
        }
        // Side by side as laid out, the last one running past the window's
        // edge: none is squeezed, none overlaps its neighbour.
        QCOMPARE(lefts, (QList<int>{0, 150, 350, 550}));
        QCOMPARE(widths, (QList<int>{150, 200, 200, 150}));
    }

    // Every named control where the layout put it, under the menu bar: the
    // places as the window had them when it placed its menu bar by hand
    // (in the window, less the bar's height). The size too, except for the
    // labels and check boxes that take the size of their text.
    void controlsKeepTheirPlaces()
    {
        static const struct {
            const char *name;
            QRect geometry;
        } places[] = {
        {"portGroup", {16, 64, 576, 54}},
        {"portComboBox", {24, 84, 144, 21}},
        {"connectButton", {184, 84, 75, 22}},
        {"readButton", {400, 79, 90, 30}},
        {"steppingOffLabel", {262, 78, 134, 32}},
        {"writeButton", {494, 79, 90, 30}},
        {"currentGroup", {16, 128, 200, 248}},
        {"senseResistorSpinBox", {24, 149, 64, 21}},
        {"senseResistorCaption", {96, 152, 42, 16}},
        {"senseVoltageComboBox", {24, 176, 64, 21}},
        {"senseVoltageCaption", {96, 180, 36, 12}},
        {"driveCurrentGroup", {16, 208, 200, 58}},
        {"driveScaleSpinBox", {24, 232, 64, 21}},
        {"driveScaleCaption", {96, 235, 25, 12}},
        {"drivePeakCaption", {144, 224, 23, 12}},
        {"drivePeakLabel", {172, 224, 36, 12}},
        {"driveRmsCaption", {144, 242, 20, 12}},
        {"driveRmsLabel", {172, 242, 36, 12}},
        {"holdCurrentGroup", {16, 272, 200, 48}},
        {"holdScaleSpinBox", {24, 289, 64, 21}},
        {"holdScaleCaption", {96, 293, 25, 12}},
        {"holdRmsCaption", {144, 293, 20, 12}},
        {"holdRmsLabel", {172, 293, 36, 12}},
        {"shortProtectionGroup", {16, 327, 200, 52}},
        {"shortDelayComboBox", {24, 344, 64, 21}},
        {"shortDelayCaption", {92, 347, 49, 12}},
        {"shortProtectionCheckBox", {160, 346, 56, 17}},
        {"chopperGroup", {392, 128, 200, 248}},
        {"chopperModeComboBox", {400, 149, 92, 21}},
        {"chopperModeCaption", {496, 152, 66, 12}},
        {"blankTimeComboBox", {400, 176, 92, 21}},
        {"blankTimeCaption", {496, 179, 50, 12}},
        {"offTimeSpinBox", {400, 203, 92, 21}},
        {"offTimeCaption", {496, 206, 67, 12}},
        {"hysteresisDecrementComboBox", {400, 230, 92, 21}},
        {"fastDecayTimeComboBox", {400, 230, 92, 21}},
        {"hysteresisDecrementLabel", {496, 233, 69, 12}},
        {"hysteresisEndSpinBox", {400, 257, 92, 21}},
        {"hysteresisEndLabel", {496, 260, 69, 12}},
        {"hysteresisStartSpinBox", {400, 284, 92, 21}},
        {"hysteresisStartLabel", {496, 288, 78, 12}},
        {"comparatorOffCheckBox", {418, 286, 152, 17}},
        {"randomOffTimeCheckBox", {418, 312, 104, 17}},
        {"driverOffLabel", {402, 336, 180, 20}},
        {"driverOffHintLabel", {404, 352, 164, 12}},
        {"resolutionGroup", {224, 128, 160, 72}},
        {"interpolationCheckBox", {235, 151, 140, 17}},
        {"resolutionComboBox", {235, 176, 69, 21}},
        {"resolutionCaption", {312, 180, 48, 12}},
        {"stallGuardGroup", {224, 208, 160, 80}},
        {"stallGuardFilterCheckBox", {235, 229, 140, 17}},
        {"stallGuardThresholdSpinBox", {235, 256, 53, 21}},
        {"stallGuardThresholdCaption", {296, 260, 71, 12}},
        {"slopeGroup", {224, 296, 160, 80}},
        {"highSideSlopeComboBox", {232, 319, 88, 21}},
        {"highSideSlopeCaption", {328, 322, 43, 12}},
        {"lowSideSlopeComboBox", {232, 344, 88, 21}},
        {"lowSideSlopeCaption", {328, 347, 40, 12}},
        {"boardIdCaption", {24, 26, 99, 16}},
        {"boardIdEdit", {104, 24, 491, 20}},
        {"statusBar", {0, 391, 610, 23}},
        };
        SettingsWindow form;
        for (const bool shown : {false, true}) {
            if (shown) {
                form.show();
                QVERIFY(QTest::qWaitForWindowExposed(&form));
            }
            const int bar = form.menuBar()->height();
            QCOMPARE(form.menuBar()->geometry(), QRect(0, 0, 610, bar));
            QCOMPARE(form.size(), QSize(610, 414 + bar));
            QStringList named;
            for (const auto &[name, geometry] : places) {
                named << QString::fromLatin1(name);
                const auto *control = form.findChild<QWidget *>(QLatin1String(name));
                QVERIFY2(control, name);
                QRect actual(control->mapTo(&form, QPoint()) - QPoint(0, bar), control->size());
                if (qobject_cast<const QLabel *>(control) || qobject_cast<const QCheckBox *>(control))
                    actual.setSize(geometry.size());
                QVERIFY2(actual == geometry,
                         qPrintable(QStringLiteral("%1 %2: %3, %4 %5 x %6").arg(name, shown ? "shown" : "before it is shown")
                                        .arg(actual.x()).arg(actual.y()).arg(actual.width()).arg(actual.height())));
            }
            // No named control is left out of the table.
            for (const QWidget *w : form.centralWidget()->findChildren<QWidget *>())
                QVERIFY2(w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_"))
                             || named.contains(w->objectName()),
                         qPrintable(w->objectName()));
        }
    }

    // ---- what a person sees ----------------------------------------------

    void longListOpensWithTenRowsAndAScrollBar()
    {
        SettingsWindow form;
        const WindowControls c(form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        userEdit(form, QStringLiteral("chopperModeComboBox=1"));   // constant off time shows fastDecayTimeComboBox
        QVERIFY(c.fastDecayTimeComboBox->isVisible());
        c.fastDecayTimeComboBox->showPopup();
        QAbstractItemView *view = c.fastDecayTimeComboBox->view();
        QTRY_VERIFY(view->isVisible());
        const int rowHeight = view->visualRect(c.fastDecayTimeComboBox->model()->index(0, 0)).height();
        QVERIFY(rowHeight > 0);
        QCOMPARE(view->viewport()->height() / rowHeight, 10);
        QVERIFY(view->verticalScrollBar()->isVisible());
        QVERIFY(!view->visualRect(c.fastDecayTimeComboBox->model()->index(10, 0)).intersects(view->viewport()->rect()));
        c.fastDecayTimeComboBox->hidePopup();
    }

    void senseResistorCaptionCanBeRead()
    {
        SettingsWindow form;
        const WindowControls c(form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(c.senseResistorCaption->size(), QSize(42, 16));
        // "R-Sense" in the box's height as 8 points of the named face fill it:
        // capitals of 8 pixels or more, across most of the box.
        const QRect ink = inkBox(c.senseResistorCaption);
        QVERIFY2(ink.height() >= 8 && ink.width() >= 30, qPrintable(QStringLiteral("%1 x %2 pixels of text")
                                                                        .arg(ink.width()).arg(ink.height())));
        QVERIFY(QRect(QPoint(0, 0), c.senseResistorCaption->size()).contains(ink));
    }

    void identificationShowsItsStart()
    {
        SettingsWindow form;
        const WindowControls c(form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QString id = QStringLiteral("Start of the name, ") + QString(41, u'W') + QStringLiteral(" end");
        QCOMPARE(id.size(), 64);   // longer than the box shows
        c.boardIdEdit->setText(id.left(19));
        const QImage start = c.boardIdEdit->grab().toImage();
        // A read sets the text: the start is shown, as with the short text,
        // not the end.
        form.setIdentification(id.toUtf8());
        QCOMPARE(c.boardIdEdit->text(), id.left(50));   // at most 50 characters
        const QImage shown = c.boardIdEdit->grab().toImage();
        const QRect startOfText(0, 0, c.boardIdEdit->fontMetrics().horizontalAdvance(id.left(19)), start.height());
        QCOMPARE(shown.copy(startOfText), start.copy(startOfText));

        // What the user types goes where the cursor is.
        c.boardIdEdit->setFocus();
        c.boardIdEdit->setText(QStringLiteral("Axis"));
        c.boardIdEdit->end(false);
        QTest::keyClicks(c.boardIdEdit, QStringLiteral(" 2"));
        QCOMPARE(c.boardIdEdit->text(), QStringLiteral("Axis 2"));
        QTest::keyClick(c.boardIdEdit, Qt::Key_Z, Qt::ControlModifier);   // undone back to the text set
        QTest::keyClicks(c.boardIdEdit, QStringLiteral("!"));
        QCOMPARE(c.boardIdEdit->text(), QStringLiteral("Axis!"));
    }

    void textFitsItsBox()
    {
        SettingsWindow form;
        const WindowControls c(form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        for (QComboBox *box : form.findChildren<QComboBox *>()) {
            const int width = listTextWidth(box);
            for (int i = 0; i < box->count(); ++i) {
                const int needed = box->fontMetrics().horizontalAdvance(box->itemText(i));
                QVERIFY2(needed <= width, qPrintable(QStringLiteral("%1 \"%2\": %3 pixels in %4")
                                                         .arg(box->objectName(), box->itemText(i))
                                                         .arg(needed).arg(width)));
            }
        }
        for (QLabel *label : {c.senseResistorCaption, c.boardIdCaption, c.driverOffLabel})
            QVERIFY2(label->sizeHint().width() <= label->width(), qPrintable(label->objectName()));
    }

    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("state");   // caption, text, item, value or check state

        const auto row = [](const char *name, const char *kind, const char *parent, bool enabled, bool shown,
                            const QString &state) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(kind)
                                << QString::fromLatin1(parent) << enabled << shown << state;
        };
        row("portGroup", "QGroupBox", "centralWidget", true, true, "Schnittstelle");
        row("currentGroup", "QGroupBox", "centralWidget", true, true, "Current Settings");
        row("chopperGroup", "QGroupBox", "centralWidget", true, true, "Chopper Settings");
        row("resolutionGroup", "QGroupBox", "centralWidget", true, true, "Step Resolution Settings");
        row("stallGuardGroup", "QGroupBox", "centralWidget", true, true, "Stall Guard Settings");
        row("slopeGroup", "QGroupBox", "centralWidget", true, true, "Slope Control");
        row("driveCurrentGroup", "QGroupBox", "currentGroup", true, true, "Drive Current");
        row("holdCurrentGroup", "QGroupBox", "currentGroup", true, true, "Hold Current");
        row("shortProtectionGroup", "QGroupBox", "currentGroup", true, true, "Short to GND protection");
        row("boardIdCaption", "QLabel", "centralWidget", true, true, "BOARD ID:");
        row("boardIdEdit", "QLineEdit", "centralWidget", true, true, StartupIdentification);
        row("portComboBox", "QComboBox", "portGroup", true, true, "COM1");
        row("connectButton", "QPushButton", "portGroup", true, true, "Verbinden");
        row("readButton", "QPushButton", "portGroup", false, true, "Read Settings");
        row("writeButton", "QPushButton", "portGroup", false, true, "Write Settings");
        row("senseResistorSpinBox", "QDoubleSpinBox", "currentGroup", true, true, "0.075");
        row("senseResistorCaption", "QLabel", "currentGroup", true, true, "R-Sense");
        row("senseVoltageComboBox", "QComboBox", "currentGroup", true, true, "310 mV");
        row("senseVoltageCaption", "QLabel", "currentGroup", true, true, "V-Sense");
        row("driveScaleSpinBox", "QSpinBox", "driveCurrentGroup", true, true, "5");
        row("driveScaleCaption", "QLabel", "driveCurrentGroup", true, true, "Scale");
        row("drivePeakCaption", "QLabel", "driveCurrentGroup", true, true, "Peak");
        row("driveRmsCaption", "QLabel", "driveCurrentGroup", true, true, "RMS");
        row("holdScaleSpinBox", "QSpinBox", "holdCurrentGroup", true, true, "0");
        row("holdScaleCaption", "QLabel", "holdCurrentGroup", true, true, "Scale");
        row("holdRmsCaption", "QLabel", "holdCurrentGroup", true, true, "RMS");
        row("shortDelayComboBox", "QComboBox", "shortProtectionGroup", true, true, "3.2 \u00b5s");
        row("shortDelayCaption", "QLabel", "shortProtectionGroup", true, true, "Delay time");
        row("shortProtectionCheckBox", "QCheckBox", "shortProtectionGroup", true, true, "Enable checked");
        row("chopperModeComboBox", "QComboBox", "chopperGroup", true, true, "spread Cycle");
        row("chopperModeCaption", "QLabel", "chopperGroup", true, true, "Chopper Mode");
        row("blankTimeComboBox", "QComboBox", "chopperGroup", true, true, "16 clocks");
        row("blankTimeCaption", "QLabel", "chopperGroup", true, true, "Blank Time");
        row("offTimeSpinBox", "QSpinBox", "chopperGroup", true, true, "0");
        row("offTimeCaption", "QLabel", "chopperGroup", true, true, "Driver off Time");
        row("hysteresisDecrementComboBox", "QComboBox", "chopperGroup", true, true, "16 Clocks");
        row("fastDecayTimeComboBox", "QComboBox", "chopperGroup", false, false, "  0 -  slow");
        row("hysteresisDecrementLabel", "QLabel", "chopperGroup", true, true, "Hysteresis DEC");
        row("hysteresisEndSpinBox", "QSpinBox", "chopperGroup", true, true, "0");
        row("hysteresisEndLabel", "QLabel", "chopperGroup", true, true, "Hysteresis END");
        row("hysteresisStartSpinBox", "QSpinBox", "chopperGroup", true, true, "1");
        row("hysteresisStartLabel", "QLabel", "chopperGroup", true, true, "Hysteresis START");
        row("comparatorOffCheckBox", "QCheckBox", "chopperGroup", false, false, "Disable Current Comperator unchecked");
        row("randomOffTimeCheckBox", "QCheckBox", "chopperGroup", true, true, "Random Off Time unchecked");
        row("driverOffLabel", "QLabel", "chopperGroup", true, true, "Driver disabled, all bridges off !");
        row("driverOffHintLabel", "QLabel", "chopperGroup", true, true, "To enable, select Driver off Time > 0");
        row("steppingOffLabel", "QLabel", "portGroup", true, false, TestModeWarning);
        row("interpolationCheckBox", "QCheckBox", "resolutionGroup", false, true, "Enable Step Interpolation unchecked");
        row("resolutionComboBox", "QComboBox", "resolutionGroup", true, true, "Fullstep");
        row("resolutionCaption", "QLabel", "resolutionGroup", true, true, "Resulution");
        row("stallGuardFilterCheckBox", "QCheckBox", "stallGuardGroup", true, true, "  Enable Stall Guard Filter checked");
        row("stallGuardThresholdSpinBox", "QSpinBox", "stallGuardGroup", true, true, "0");
        row("stallGuardThresholdCaption", "QLabel", "stallGuardGroup", true, true, "Treshhold Value");
        row("highSideSlopeComboBox", "QComboBox", "slopeGroup", true, true, "0 - min");
        row("highSideSlopeCaption", "QLabel", "slopeGroup", true, true, "High Side");
        row("lowSideSlopeComboBox", "QComboBox", "slopeGroup", true, true, "0 - min");
        row("lowSideSlopeCaption", "QLabel", "slopeGroup", true, true, "Low Side");
        row("statusBar", "QStatusBar", "settingsWindow", true, true, "");
    }

    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, parent);
        QFETCH(bool, enabled);
        QFETCH(bool, shown);
        QFETCH(QString, state);

        SettingsWindow form;
        auto *control = form.findChild<QWidget *>(name);
        QVERIFY2(control, qPrintable(name));
        QVERIFY(control->inherits(kind.toLatin1()));
        QCOMPARE(control->parentWidget()->objectName(), parent);
        QCOMPARE(control->isEnabled(), enabled);
        QCOMPARE(control->isVisibleTo(&form), shown);

        QString actual;
        if (auto *box = qobject_cast<QGroupBox *>(control))
            actual = box->title();
        else if (auto *label = qobject_cast<QLabel *>(control))
            actual = label->text();
        else if (auto *edit = qobject_cast<QLineEdit *>(control))
            actual = edit->text();
        else if (auto *check = qobject_cast<QCheckBox *>(control))
            actual = check->text() + (check->isChecked() ? " checked" : " unchecked");
        else if (auto *button = qobject_cast<QPushButton *>(control))
            actual = button->text();
        else if (auto *list = qobject_cast<QComboBox *>(control))
            actual = list->currentText();
        else if (auto *spin = qobject_cast<QAbstractSpinBox *>(control))
            actual = spin->text();
        QCOMPARE(actual, state);
    }

    void listsAndLimits()
    {
        SettingsWindow form;
        const WindowControls c(form);
        QCOMPARE(c.fastDecayTimeComboBox->count(), 16);
        QCOMPARE(c.fastDecayTimeComboBox->itemText(9), QStringLiteral("  9 - 286 clk"));
        QCOMPARE(c.fastDecayTimeComboBox->itemText(15), QStringLiteral("15 - 480 clk"));
        QCOMPARE(c.fastDecayTimeComboBox->maxVisibleItems(), 10);
        QCOMPARE(c.resolutionComboBox->count(), 9);
        QCOMPARE(c.resolutionComboBox->itemText(8), QStringLiteral("256"));
        QCOMPARE(c.highSideSlopeComboBox->itemText(2), QStringLiteral("2 - med + tc"));
        QCOMPARE(c.lowSideSlopeComboBox->itemText(1), QStringLiteral("1 - min"));
        for (QComboBox *editable : {c.chopperModeComboBox, c.blankTimeComboBox, c.hysteresisDecrementComboBox})
            QVERIFY(editable->isEditable());
        for (QComboBox *list : {static_cast<QComboBox *>(c.portComboBox), c.senseVoltageComboBox, c.resolutionComboBox, c.shortDelayComboBox, c.highSideSlopeComboBox,
                                c.lowSideSlopeComboBox, c.fastDecayTimeComboBox})
            QVERIFY(!list->isEditable());

        const struct { QSpinBox *box; int min, max; } limits[] = {
            {c.driveScaleSpinBox, 0, 31}, {c.holdScaleSpinBox, 0, 31}, {c.stallGuardThresholdSpinBox, -64, 63},
            {c.offTimeSpinBox, 0, 15}, {c.hysteresisEndSpinBox, -3, 12}, {c.hysteresisStartSpinBox, 1, 8}};
        for (const auto &l : limits) {
            QCOMPARE(l.box->minimum(), l.min);
            QCOMPARE(l.box->maximum(), l.max);
        }
        QCOMPARE(c.senseResistorSpinBox->minimum(), 0.01);
        QCOMPARE(c.senseResistorSpinBox->maximum(), 0.15);
        QCOMPARE(c.senseResistorSpinBox->singleStep(), 0.001);
        QCOMPARE(c.boardIdEdit->maxLength(), 50);
        QCOMPARE(c.interpolationCheckBox->toolTip(),
                 QStringLiteral("Enable step impulse multiplication by 16.\r\nOnly in resulution 16x microsteps, the\r\n"
                                "microstepping becomes extrapolated to\r\n256 microsteps."));
        // Outer group boxes have bold captions, their contents do not.
        QVERIFY(c.chopperGroup->font().bold());
        QVERIFY(!c.driveCurrentGroup->font().bold());
        QVERIFY(!c.chopperModeComboBox->font().bold());
        QVERIFY(c.driverOffLabel->font().bold());
        QCOMPARE(c.driverOffLabel->palette().color(QPalette::WindowText), QColor(210, 0, 0));
        QCOMPARE(form.statusBar()->grab().toImage().pixelColor(75, form.statusBar()->height() / 2), QColor(191, 205, 219));
    }

    void tabOrder()
    {
        SettingsWindow form;
        const WindowControls c(form);
        form.show();
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        c.connectButton->setFocus();

        const auto focused = [&form] {
            for (QWidget *w = QApplication::focusWidget(); w && w != &form; w = w->parentWidget())
                if (!w->objectName().isEmpty() && form.findChild<QWidget *>(w->objectName()) == w
                    && !w->objectName().startsWith(QLatin1String("qt_")))
                    return w->objectName();
            return QString();
        };
        // Disabled and hidden controls are passed over.
        const QStringList expected = {
            "connectButton", "portComboBox", "senseResistorSpinBox", "senseVoltageComboBox", "driveScaleSpinBox", "holdScaleSpinBox", "shortProtectionCheckBox",
            "shortDelayComboBox", "chopperModeComboBox", "blankTimeComboBox", "offTimeSpinBox", "hysteresisDecrementComboBox", "hysteresisEndSpinBox", "hysteresisStartSpinBox",
            "randomOffTimeCheckBox", "resolutionComboBox", "stallGuardThresholdSpinBox", "stallGuardFilterCheckBox", "highSideSlopeComboBox", "lowSideSlopeComboBox", "boardIdEdit", "connectButton"};
        QStringList order{focused()};
        for (int i = 1; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << focused();
        }
        QCOMPARE(order, expected);
    }

    // The wheel changes a control only while it has the focus. Over one
    // without it, the wheel changes nothing and goes on to what lies below
    // (the event is left unaccepted), whether it reaches the control or
    // the line edit inside it; with the focus, a list or a spin box steps.
    void wheelStepsOnlyTheControlWithTheFocus_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("steps");   // with the focus
        const auto row = [](const char *name, bool steps) { QTest::newRow(name) << QString::fromLatin1(name) << steps; };
        row("boardIdEdit", false);                      // line edit
        row("senseResistorSpinBox", true);              // decimal spin box
        for (const char *name : {"driveScaleSpinBox", "holdScaleSpinBox", "offTimeSpinBox", "hysteresisEndSpinBox",
                                 "hysteresisStartSpinBox", "stallGuardThresholdSpinBox"})
            row(name, true);                            // spin boxes
        for (const char *name : {"chopperModeComboBox", "blankTimeComboBox", "hysteresisDecrementComboBox"})
            row(name, true);                            // editable lists
        for (const char *name : {"portComboBox", "senseVoltageComboBox", "shortDelayComboBox", "resolutionComboBox",
                                 "highSideSlopeComboBox", "lowSideSlopeComboBox"})
            row(name, true);                            // lists
        for (const char *name : {"shortProtectionCheckBox", "randomOffTimeCheckBox", "stallGuardFilterCheckBox"})
            row(name, false);                           // check boxes
    }

    void wheelStepsOnlyTheControlWithTheFocus()
    {
        QFETCH(QString, name);
        QFETCH(bool, steps);
        SettingsWindow form;
        const WindowControls c(form);
        c.portComboBox->addItems({QStringLiteral("COM2"), QStringLiteral("COM3")});
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        c.connectButton->setFocus();
        auto *control = form.findChild<QWidget *>(name);
        QVERIFY(control && control->isEnabled() && control->isVisibleTo(&form));
        QList<QWidget *> targets{control};
        if (auto *edit = control->findChild<QLineEdit *>())
            targets << edit;
        // One notch up or down, over the control's middle.
        const auto wheel = [](QWidget *target, int notch) {
            const QPointF middle = QRectF(target->rect()).center();
            QWheelEvent event(middle, target->mapToGlobal(middle), QPoint(), QPoint(0, 120 * notch), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(target, &event);
            return event.isAccepted();
        };

        const QStringList before = windowSnapshot(form);
        for (QWidget *target : targets) {
            for (int notch : {1, -1}) {
                QVERIFY(!wheel(target, notch));
                QCOMPARE(windowSnapshot(form), before);
            }
        }
        QVERIFY(c.connectButton->hasFocus());

        // With the focus, one way or the other steps it (a control at a limit
        // goes only one way).
        control->setFocus();
        QVERIFY(control->hasFocus());
        wheel(control, -1);
        if (windowSnapshot(form) == before)
            wheel(control, 1);
        QCOMPARE(windowSnapshot(form) != before, steps);
    }

    void startupRunsNoRule()
    {
        // Start-up is a fixed point of every rule: running any one of them
        // right after start-up changes nothing. Each rule runs as a user's
        // edit of its control runs it, the edit leaving the value as it is.
        const char *const controls[] = {
            "senseResistorSpinBox", "senseVoltageComboBox", "driveScaleSpinBox", "holdScaleSpinBox",
            "shortProtectionCheckBox", "shortDelayComboBox", "chopperModeComboBox", "blankTimeComboBox",
            "offTimeSpinBox", "hysteresisDecrementComboBox", "fastDecayTimeComboBox", "hysteresisEndSpinBox",
            "hysteresisStartSpinBox", "randomOffTimeCheckBox", "comparatorOffCheckBox", "interpolationCheckBox",
            "resolutionComboBox", "stallGuardFilterCheckBox", "stallGuardThresholdSpinBox", "highSideSlopeComboBox",
            "lowSideSlopeComboBox"};
        for (const char *name : controls) {
            SettingsWindow form;
            const QStringList before = windowSnapshot(form);
            QWidget *control = windowChild<QWidget>(form, QLatin1String(name));
            if (auto *spin = qobject_cast<QSpinBox *>(control))
                emit spin->valueChanged(spin->value());
            else if (auto *decimal = qobject_cast<QDoubleSpinBox *>(control))
                emit decimal->valueChanged(decimal->value());
            else if (auto *list = qobject_cast<QComboBox *>(control))
                emit list->activated(list->currentIndex());
            else if (auto *check = qobject_cast<QCheckBox *>(control))
                emit check->toggled(check->isChecked());
            else
                QFAIL(name);
            QVERIFY2(windowSnapshot(form) == before, name);
        }
    }

    void errorEscapingAHandlerIsReportedAndTheProgramGoesOn()
    {
        SettingsWindow form;
        ModalAnswerer answerer(QMessageBox::Ok);
        // A handler bound the way the window binds its own: through its event.
        QTimer tick;
        tick.setSingleShot(true);
        int afterwards = 0;
        QObject::connect(&tick, &QTimer::timeout, &form, [] {
            runHandler([] { throw ConversionError("\"x\" is an invalid integer"); });
        });
        tick.start(0);
        QTRY_COMPARE(answerer.texts(), QStringList{QStringLiteral("\"x\" is an invalid integer")});
        QTimer::singleShot(0, [&] { ++afterwards; });
        QTRY_COMPARE(afterwards, 1);   // the event loop goes on
    }

    void cancelInTheErrorReportEndsTheProgram()
    {
        ModalAnswerer answerer(QMessageBox::Cancel);
        QEventLoop mainLoop;
        QTimer::singleShot(0, [] { runHandler([] { throw std::runtime_error("broken"); }); });
        QTimer::singleShot(10000, &mainLoop, [&mainLoop] { mainLoop.exit(99); });
        QCOMPARE(mainLoop.exec(), 1);
        QCOMPARE(answerer.texts(), QStringList{QStringLiteral("broken")});
    }

    // The identification's box is drawn in its beige, not in the style's
    // white: the pixels right of its text, inside its frame.
    void identificationBoxIsBeige()
    {
        SettingsWindow form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *box = form.findChild<QLineEdit *>(QStringLiteral("boardIdEdit"));
        const QImage drawn = box->grab().toImage();
        const QRect field = QRect(QPoint(), drawn.size()).adjusted(drawn.width() / 2, 4, -4, -4);
        QStringList others;
        for (int y = field.top(); y <= field.bottom(); ++y)
            for (int x = field.left(); x <= field.right(); ++x)
                if (drawn.pixelColor(x, y) != QColor(248, 247, 241) && others.size() < 3)
                    others << QStringLiteral("(%1, %2) %3").arg(x).arg(y).arg(drawn.pixelColor(x, y).name());
        QCOMPARE(others.join(u' '), QString());
    }
};

QTEST_MAIN(WindowTest)
#include "test_window.moc"
