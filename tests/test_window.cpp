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
#include "ui/window_look.h"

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
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QScopeGuard>
#include <QWheelEvent>
#include <stdexcept>

namespace {

// Every named control where the layout put it, in the window less the menu
// bar's height.
const struct {
    // The object name that tests look the control up by. Several tests pass it to QLatin1String,
    // so it has to stay plain Latin-1 text, and a name that matches no control fails
    // controlsKeepTheirPlaces.
    const char *name;
    // Left, top, width and height, with the top counted from the lower edge of the menu bar. The
    // status bar shows the scale: its top of 391 and height of 23 add up to 414, the window's
    // height without the bar. For labels and check boxes controlsKeepTheirPlaces compares just the
    // corner, not the width and height.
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

// The window as drawn, with what a person may have chosen: the same window
// grabbed at another size or in another palette compares with it.
QImage grabbed(SettingsWindow &form)
{
    // The window has to be shown and exposed before the picture is taken, so that the layout and
    // fonts are those of a window on screen. A helper that returns a value cannot use QVERIFY,
    // which returns nothing from its function, so a window that does not appear ends the whole run
    // through qFatal.
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        qFatal("the window is not shown");
    // The picture covers the whole window, menu bar included. A point mapped from a control to the
    // form can therefore be looked up in it directly, without taking off the bar's height as the
    // table of places does.
    return form.grab().toImage();
}

// The application's font or style sheet for the life of a window.
struct TextSize
{
    // The initializers save the current font and style sheet before the body replaces them. Create
    // this object before the window that is to see the new text; as locals are destroyed in
    // reverse order, that window is then gone before the old settings come back. Leaving out the
    // second argument clears the application's style sheet for that time.
    explicit TextSize(const QFont &font, const QString &styleSheet = {})
        : m_font(QApplication::font()), m_styleSheet(qApp->styleSheet())
    {
        QApplication::setFont(font);
        qApp->setStyleSheet(styleSheet);
    }
    // Puts back both settings even when a failed check returns early from the test, so the larger
    // text does not leak into the tests that run afterwards.
    ~TextSize()
    {
        qApp->setStyleSheet(m_styleSheet);
        QApplication::setFont(m_font);
    }
    QFont m_font;
    QString m_styleSheet;
};

// The texts a control cannot show whole in its box, a line each.
QStringList clippedTexts(SettingsWindow &form)
{
    // An empty result means that everything fits. Callers compare it with an empty list, so a
    // failing test prints the offending controls with their texts and pixel counts instead of a
    // bare false.
    QStringList clipped;
    // A text exactly as wide as its room passes: 70 pixels in 70 are fine, 71 in 70 add a line.
    // The same check serves widths and heights, as it just compares two numbers.
    const auto check = [&clipped](const QWidget *control, const QString &text, int needed, int room) {
        if (needed > room)
            clipped << QStringLiteral("%1 \"%2\": %3 pixels in %4").arg(control->objectName(), text).arg(needed).arg(room);
    };
    // Goes through the items of a list and not just the current one, since a user may select any
    // of them later.
    for (const QComboBox *box : form.findChildren<QComboBox *>())
        for (int i = 0; i < box->count(); ++i)
            check(box, box->itemText(i), box->fontMetrics().horizontalAdvance(box->itemText(i)), listTextWidth(box));
    // Searches below the central widget, which leaves out the status bar's panels; the last of
    // those runs past the window's edge by design. isVisibleTo skips labels the form hides, such
    // as the stepping warning at start-up, and empty labels have nothing to clip.
    for (const QLabel *label : form.centralWidget()->findChildren<QLabel *>())
        if (label->isVisibleTo(&form) && !label->text().isEmpty()) {
            // The size hint is the space the label itself asks for, margins included, so it is a
            // stricter measure than the bare text width. Height is checked as well, because a
            // larger font can fit across and still be cut at the top or bottom.
            check(label, label->text(), label->sizeHint().width(), label->width());
            check(label, label->text(), label->sizeHint().height(), label->height());
        }
    // The size hint of a check box includes the indicator and the gap beside it, which the text
    // width alone would miss.
    for (const QCheckBox *box : form.findChildren<QCheckBox *>())
        check(box, box->text(), box->sizeHint().width(), box->width());
    // Four pixels are kept back for the button's border, so the connect button with its width of
    // 75 leaves 71 for the caption.
    for (const QPushButton *button : form.findChildren<QPushButton *>())
        check(button, button->text(), button->fontMetrics().horizontalAdvance(button->text()), button->width() - 4);
    // Eight pixels are kept back for the frame on both sides of the title: a group 160 wide leaves
    // 152.
    for (const QGroupBox *group : form.findChildren<QGroupBox *>())
        check(group, group->title(), group->fontMetrics().horizontalAdvance(group->title()), group->width() - 8);
    return clipped;
}

// Each named control's place and size in the window under its menu bar.
QList<QRect> placesOf(SettingsWindow &form)
{
    // The rectangles come out in the order of the table, so index i here belongs to places[i].
    // largerTextScalesTheForm relies on that when it pairs two of these lists with the table.
    QList<QRect> rects;
    for (const auto &[name, geometry] : places) {
        // Maps the point one menu bar height above the control's corner, which takes the bar off
        // in one step. With a bar of 22 pixels, a control at y 86 in the window gives 64. mapTo
        // adds up the offsets of the parents between, so controls nested in group boxes come out
        // in window coordinates too.
        const auto *control = windowChild<QWidget>(form, QLatin1String(name));
        rects << QRect(control->mapTo(&form, QPoint(0, -form.menuBar()->height())), control->size());
    }
    return rects;
}

// Starts from the application's font, so the family and weight stay the same and just the size
// differs. The size is read when the function is called, before any TextSize is in force in the
// tests that use it.
QFont pointFont(double points)
{
    QFont font = QApplication::font();
    font.setPointSizeF(points);
    return font;
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the slot without that ending. The tests make their own SettingsWindow, so edits do not carry
// over from one to the next. What outlives a window, namely the application's font, style sheet
// and palette and the message sink, is put back by scope objects, which also work when a failed
// check returns early.
class WindowTest : public QObject
{
    Q_OBJECT

private:
    // Lets the expected texts be written with a point whatever the locale: under a comma locale
    // "0.726 A" becomes "0,726 A". It replaces every point in the text, so pass it numbers and
    // units, not sentences.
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
        // Starts as a null rectangle, which uniting leaves out of account, so the first differing
        // pixel sets the box and the later ones stretch it. If the control draws nothing, the box
        // stays null with a height of 0, and a minimum size check on it fails as it should.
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
        // One value for each of the WordCount register words, in the order of the register image.
        // The first of them comes back below as the value of both chopper shadow words.
        const int32_t expected[WordCount] = {0x080180, 0x0D0005, 0x0E0000, 0x000008, 0x0A0000, 0x0D0000};
        // Compared as base 16 texts, so that a mismatch is printed in hexadecimal, the form in
        // which the expected words are written.
        for (int i = 0; i < WordCount; ++i)
            QCOMPARE(QString::number(form.registerImage()[i], 16), QString::number(expected[i], 16));
        // Both shadows must start equal to word 0 of the image, so neither of them holds a value
        // that differs from what the window shows.
        QCOMPARE(form.settings().chopperShadows()[0], 0x080180);
        QCOMPARE(form.settings().chopperShadows()[1], 0x080180);
        // A new window has no board and is waiting for nothing: no reply is under way, no OK is
        // expected and both counters below stand at zero. Replies handled later count up from this
        // state.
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
        // The run that sets a comma locale names the separator it expects in this variable. When
        // it is unset the value is empty and the check is skipped, so the test also runs under
        // whatever locale the system has. With the check, a locale that failed to load is noticed
        // instead of passing as a point locale.
        const QByteArray expectedSeparator = qgetenv("EXPECT_DECIMAL_SEPARATOR");
        if (!expectedSeparator.isEmpty())
            QCOMPARE(decimalSeparator(), QString::fromUtf8(expectedSeparator));
        // These are the currents for the start values that controls_data lists: a drive scale of
        // 5, a hold scale of 0, 310 mV and 0.075 ohm. The two drive figures fit together, as 0.726
        // over the square root of two is 0.5134, shown as 0.513.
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
        // Equal minimum and maximum sizes make the window impossible to resize, which is why it
        // has no maximize button and the status bar no size grip. The bar's height is added
        // because it depends on the style and font.
        QCOMPARE(form.minimumSize(), QSize(610, 414 + bar));
        QCOMPARE(form.maximumSize(), QSize(610, 414 + bar));
        QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!form.windowIcon().isNull());

        // The frame's geometry includes the title bar and borders only once the window is on
        // screen, so the centring can be measured only after this.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QRect screen = form.screen()->availableGeometry();
        // One pixel of tolerance, since halving an odd difference between the screen's and the
        // window's size has to round one way or the other.
        QVERIFY(qAbs(form.frameGeometry().center().x() - screen.center().x()) <= 1);
        QVERIFY(qAbs(form.frameGeometry().center().y() - screen.center().y()) <= 1);

        // Four empty panels in the status bar, without a size grip.
        QVERIFY(!form.statusBar()->isSizeGripEnabled());
        // Takes just the direct children, so a label inside some other widget of the status bar
        // would not be counted as a panel.
        const auto panels = form.statusBar()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
        QCOMPARE(panels.size(), 4);
        // Collected into lists so that one comparison shows the whole row on failure. Each left
        // edge is the one before plus its width: 0 + 150 = 150, 150 + 200 = 350, 350 + 200 = 550.
        // The last panel ends at 700, past the window's width of 610.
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
        SettingsWindow form;
        // Goes through the table once before the window is shown and once after, so a control that
        // moves when the layout runs at first show is caught. Other tests may then take places
        // from a window that has not been shown.
        for (const bool shown : {false, true}) {
            if (shown) {
                form.show();
                QVERIFY(QTest::qWaitForWindowExposed(&form));
            }
            // Read anew in each pass, because the menu bar's height may change when the style is
            // applied at first show.
            const int bar = form.menuBar()->height();
            QCOMPARE(form.menuBar()->geometry(), QRect(0, 0, 610, bar));
            QCOMPARE(form.size(), QSize(610, 414 + bar));
            // Gathers the names found in the table for the reverse check at the end of the pass. A
            // new named control in the central widget therefore needs a row in places, or this
            // test fails. Names that start with qt_ belong to Qt's own inner widgets, such as the
            // line edit in a spin box, and need none.
            QStringList named;
            for (const auto &[name, geometry] : places) {
                named << QString::fromLatin1(name);
                const auto *control = form.findChild<QWidget *>(QLatin1String(name));
                // QVERIFY2 returns from the test when it fails, so the pointer is not used below
                // if the control is missing.
                QVERIFY2(control, name);
                QRect actual(control->mapTo(&form, QPoint()) - QPoint(0, bar), control->size());
                // Puts the table's size in place of the actual one, so the comparison below
                // depends on the top left corner alone for these two kinds.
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
        // At start-up the list is hidden, and a popup needs its box on screen, so the chopper mode
        // is switched first in the way a user would do it.
        userEdit(form, QStringLiteral("chopperModeComboBox=1"));   // constant off time shows fastDecayTimeComboBox
        QVERIFY(c.fastDecayTimeComboBox->isVisible());
        c.fastDecayTimeComboBox->showPopup();
        QAbstractItemView *view = c.fastDecayTimeComboBox->view();
        // Polled instead of checked once, because the popup may take a few turns of the event loop
        // to appear.
        QTRY_VERIFY(view->isVisible());
        // The height of the first row serves as the unit for counting, so the test holds for any
        // font or style.
        const int rowHeight = view->visualRect(c.fastDecayTimeComboBox->model()->index(0, 0)).height();
        QVERIFY(rowHeight > 0);
        // Whole rows that fit, by integer division: a view 173 pixels high with rows of 17 gives
        // 10. Together with the visible scroll bar this shows that the remaining rows of the 16
        // are reached by scrolling.
        QCOMPARE(view->viewport()->height() / rowHeight, 10);
        QVERIFY(view->verticalScrollBar()->isVisible());
        // Index 10 is the eleventh row, the first that must lie completely outside the view.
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
        // The parts add up to the size checked next: 19 characters at the start, 41 times W and 4
        // for the end make 64. The wide letters make sure that the text runs past the box's right
        // edge.
        const QString id = QStringLiteral("Start of the name, ") + QString(41, u'W') + QStringLiteral(" end");
        QCOMPARE(id.size(), 64);   // longer than the box shows
        // The first 19 characters alone fit the box, so this picture shows how the start looks
        // when nothing is scrolled. It is the reference for the long text below.
        c.boardIdEdit->setText(id.left(19));
        const QImage start = c.boardIdEdit->grab().toImage();
        // A read sets the text: the start is shown, as with the short text,
        // not the end.
        form.setIdentification(id.toUtf8());
        // The box's limit cuts the text at 50, which keeps the 19 characters of the start and 31
        // of the Ws.
        QCOMPARE(c.boardIdEdit->text(), id.left(50));   // at most 50 characters
        const QImage shown = c.boardIdEdit->grab().toImage();
        // Only the strip as wide as the first 19 characters is compared, since the pictures differ
        // to the right of it, where the Ws begin. If the box were scrolled to its end, the strip
        // would show Ws and the comparison would fail.
        const QRect startOfText(0, 0, c.boardIdEdit->fontMetrics().horizontalAdvance(id.left(19)), start.height());
        QCOMPARE(shown.copy(startOfText), start.copy(startOfText));

        // What the user types goes where the cursor is.
        c.boardIdEdit->setFocus();
        c.boardIdEdit->setText(QStringLiteral("Axis"));
        // Moves the cursor to the end without selecting, so the typed characters are added to the
        // text instead of going in front of it or replacing it.
        c.boardIdEdit->end(false);
        QTest::keyClicks(c.boardIdEdit, QStringLiteral(" 2"));
        QCOMPARE(c.boardIdEdit->text(), QStringLiteral("Axis 2"));
        // Setting the text clears the undo history, so undo cannot go back beyond "Axis". The two
        // typed characters are taken back in one step, and the "!" that follows lands directly
        // behind the name.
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
        // The state column is one text whose meaning depends on the kind of control; controls()
        // builds the same text from the live widget. For a check box it is the caption followed by
        // " checked" or " unchecked", so both are compared at once.
        QTest::addColumn<QString>("state");   // caption, text, item, value or check state

        // The control's name is also the name of the row, so a failure names the control and a
        // single one can be run from the command line.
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
        // Uses the program's own constant, so the row follows a change of the start text.
        row("boardIdEdit", "QLineEdit", "centralWidget", true, true, StartupIdentification);
        row("portComboBox", "QComboBox", "portGroup", true, true, "");
        row("connectButton", "QPushButton", "portGroup", true, true, "Verbinden");
        // Reading and writing need a board, so these two buttons are visible but disabled until
        // one is connected. tabOrder depends on that: neither appears in its list.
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
        // Shares its place, 400 by 230, with the hysteresis decrement list, so only one of the two
        // may be visible at a time. In the start mode, spread Cycle, that is the other one. In the
        // same way comparatorOffCheckBox lies over the hysteresis start box and begins hidden.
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
        // Enabled but hidden: the label has its text from the start and is merely shown when it is
        // needed.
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
        // The one row whose parent is the window itself. controls() has no branch for a status
        // bar, so its actual state stays empty and matches the empty text here.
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
        // inherits goes by the class and its bases, so a control of a class derived from the
        // listed one passes as well.
        QVERIFY(control->inherits(kind.toLatin1()));
        QCOMPARE(control->parentWidget()->objectName(), parent);
        QCOMPARE(control->isEnabled(), enabled);
        // Asks whether the control would be visible if the form were shown, so the test need not
        // put the window on screen. isVisible would be false for every control here.
        QCOMPARE(control->isVisibleTo(&form), shown);

        QString actual;
        // The first cast that succeeds decides how the state is read. The last branch uses the
        // common base of the spin boxes, which covers both whole numbers and decimals and compares
        // the text as displayed, not the value.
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
        // Fewer than the 16 items of the list; this is the setting behind the scroll bar that
        // longListOpensWithTenRowsAndAScrollBar looks for.
        QCOMPARE(c.fastDecayTimeComboBox->maxVisibleItems(), 10);
        QCOMPARE(c.resolutionComboBox->count(), 9);
        QCOMPARE(c.resolutionComboBox->itemText(8), QStringLiteral("256"));
        QCOMPARE(c.highSideSlopeComboBox->itemText(2), QStringLiteral("2 - med + tc"));
        QCOMPARE(c.lowSideSlopeComboBox->itemText(1), QStringLiteral("1 - min"));
        for (QComboBox *editable : {c.chopperModeComboBox, c.blankTimeComboBox, c.hysteresisDecrementComboBox})
            QVERIFY(editable->isEditable());
        // The cast brings the port list to the same pointer type as the others, since a braced
        // list in a range-based for needs a single element type.
        for (QComboBox *list : {static_cast<QComboBox *>(c.portComboBox), c.senseVoltageComboBox, c.resolutionComboBox, c.shortDelayComboBox, c.highSideSlopeComboBox,
                                c.lowSideSlopeComboBox, c.fastDecayTimeComboBox})
            QVERIFY(!list->isEditable());

        // The limits of the whole number boxes. The scales have 32 values, 0 to 31, and the off
        // time 16. The hysteresis end also has 16, from -3 to 12, and the start 8, from 1 to 8.
        // The threshold is signed: -64 to 63 makes 128 values.
        const struct { QSpinBox *box; int min, max; } limits[] = {
            {c.driveScaleSpinBox, 0, 31}, {c.holdScaleSpinBox, 0, 31}, {c.stallGuardThresholdSpinBox, -64, 63},
            {c.offTimeSpinBox, 0, 15}, {c.hysteresisEndSpinBox, -3, 12}, {c.hysteresisStartSpinBox, 1, 8}};
        for (const auto &l : limits) {
            QCOMPARE(l.box->minimum(), l.min);
            QCOMPARE(l.box->maximum(), l.max);
        }
        // For doubles QCOMPARE allows a tiny relative difference, so decimals such as 0.15, which
        // have no exact binary form, can be compared this way.
        QCOMPARE(c.senseResistorSpinBox->minimum(), 0.01);
        QCOMPARE(c.senseResistorSpinBox->maximum(), 0.15);
        QCOMPARE(c.senseResistorSpinBox->singleStep(), 0.001);
        QCOMPARE(c.boardIdEdit->maxLength(), 50);
        QCOMPARE(c.interpolationCheckBox->toolTip(),
                 QStringLiteral("Enable step impulse multiplication by 16.\r\nOnly in resulution 16x microsteps, the\r\n"
                                "microstepping becomes extrapolated to\r\n256 microsteps."));
        // Outer group boxes have bold captions, their contents do not.
        QVERIFY(c.chopperGroup->font().bold());
        // Child widgets inherit their parent's font, so the bold of the outer group would spread
        // to its contents unless it is set back for them. This line and the next catch a missing
        // reset.
        QVERIFY(!c.driveCurrentGroup->font().bold());
        QVERIFY(!c.chopperModeComboBox->font().bold());
        QVERIFY(c.driverOffLabel->font().bold());
        QCOMPARE(c.driverOffLabel->palette().color(QPalette::WindowText), QColor(210, 0, 0));
        // The pixel at 75 is the middle of the first panel, which is 150 wide. The panel is empty
        // at start-up, so the pixel shows the background and not a piece of text.
        QCOMPARE(form.statusBar()->grab().toImage().pixelColor(75, form.statusBar()->height() / 2), QColor(191, 205, 219));
    }

    void tabOrder()
    {
        SettingsWindow form;
        const WindowControls c(form);
        form.show();
        // Tab moves the focus only in an active window, so the window is activated and waited for
        // before the first focus is set.
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        c.connectButton->setFocus();

        // Gives the name of the control a user would say has the focus. The focus widget may be an
        // unnamed or qt_ inner part, so the search climbs through the parents until it meets a
        // name that belongs to the form. It gives an empty text if nothing has the focus.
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
        // The list starts with the control focused above, so 21 presses of Tab fill the 22
        // expected names. The last name repeats the first, which proves that the order closes into
        // a ring.
        QStringList order{focused()};
        for (int i = 1; i < expected.size(); ++i) {
            // The key goes to whichever widget has the focus now, asked for anew on each turn,
            // because the press before has moved it.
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
        // Whether one notch changes the control once it has the focus. Line edits and check boxes
        // have nothing to step, so they are expected to stay as they are even then.
        QTest::addColumn<bool>("steps");   // with the focus
        // Give a row just to controls that are enabled and visible at start-up; the test checks
        // for both and fails otherwise. That is why fastDecayTimeComboBox, comparatorOffCheckBox
        // and interpolationCheckBox are absent.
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
        // The port list shows an empty text at start-up. Two entries give the wheel something to
        // step to; they go in before the snapshot is taken, so they count as part of the initial
        // state.
        c.portComboBox->addItems({QStringLiteral("COM2"), QStringLiteral("COM3")});
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // Parks the focus on a button that has no row of its own, so the control under test begins
        // without it.
        c.connectButton->setFocus();
        auto *control = form.findChild<QWidget *>(name);
        QVERIFY(control && control->isEnabled() && control->isVisibleTo(&form));
        // Spin boxes and editable lists hold a line edit that lies under the mouse in real use. It
        // gets the wheel event first, so it is tried as a target of its own.
        QList<QWidget *> targets{control};
        if (auto *edit = control->findChild<QLineEdit *>())
            targets << edit;
        // One notch up or down, over the control's middle.
        const auto wheel = [](QWidget *target, int notch) {
            // The event carries an angle of 120 for a notch, the usual step of a mouse wheel,
            // positive for up. sendEvent delivers it before returning, so the accepted flag can be
            // read straight afterwards.
            const QPointF middle = QRectF(target->rect()).center();
            QWheelEvent event(middle, target->mapToGlobal(middle), QPoint(), QPoint(0, 120 * notch), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(target, &event);
            return event.isAccepted();
        };

        const QStringList before = windowSnapshot(form);
        for (QWidget *target : targets) {
            // Both directions are tried, because a control at one of its limits would ignore one
            // of them anyway and a single try would prove nothing.
            for (int notch : {1, -1}) {
                QVERIFY(!wheel(target, notch));
                QCOMPARE(windowSnapshot(form), before);
            }
        }
        // Turning the wheel over a control must not give it the focus either, or a second notch
        // would change it.
        QVERIFY(c.connectButton->hasFocus());

        // With the focus, one way or the other steps it (a control at a limit
        // goes only one way).
        control->setFocus();
        QVERIFY(control->hasFocus());
        // Down is tried first. The drive scale goes from 5 to 4 and the test is done, while the
        // hold scale stands at its minimum of 0 and needs the notch up. For rows that are not to
        // step, both notches must leave the snapshot as it was.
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
        // A new window for each control, so a change made by one rule cannot hide or cause a
        // change seen under another.
        for (const char *name : controls) {
            SettingsWindow form;
            const QStringList before = windowSnapshot(form);
            QWidget *control = windowChild<QWidget>(form, QLatin1String(name));
            // The signals are emitted directly, because setting a box to the value it already has
            // emits nothing and the rule would not run. Lists use activated, the signal of a
            // user's choice, which setting the index from code does not send.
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
            // The snapshots are compared as a plain condition so that the message can name the
            // control whose rule is not at rest.
            QVERIFY2(windowSnapshot(form) == before, name);
        }
    }

    void errorEscapingAHandlerIsReportedAndTheProgramGoesOn()
    {
        SettingsWindow form;
        // Has to exist before the timer fires: the report is a modal box that would otherwise wait
        // for a person and hold up the test.
        ModalAnswerer answerer(QMessageBox::Ok);
        // A handler bound the way the window binds its own: through its event.
        QTimer tick;
        tick.setSingleShot(true);
        int afterwards = 0;
        QObject::connect(&tick, &QTimer::timeout, &form, [] {
            runHandler([] { throw ConversionError("\"x\" is an invalid integer"); });
        });
        // Does not fire here but on the next turn of the event loop, which the polling check below
        // runs. The exception is thus thrown from inside event handling, as it would be in the
        // program.
        tick.start(0);
        // The whole list is compared, so the message must be reported exactly once and without
        // added text.
        QTRY_COMPARE(answerer.texts(), QStringList{QStringLiteral("\"x\" is an invalid integer")});
        QTimer::singleShot(0, [&] { ++afterwards; });
        QTRY_COMPARE(afterwards, 1);   // the event loop goes on
    }

    void cancelInTheErrorReportEndsTheProgram()
    {
        ModalAnswerer answerer(QMessageBox::Cancel);
        QEventLoop mainLoop;
        // Queued, so that it runs after exec has started. A request to quit made before the loop
        // runs would have no effect, and the loop would then wait for the fallback below.
        QTimer::singleShot(0, [] { runHandler([] { throw std::runtime_error("broken"); }); });
        // A way out if Cancel does not end the loop: after ten seconds it ends with 99, which the
        // next check reports as a failure instead of hanging. With the loop as context object, the
        // timer's call is dropped once the loop is gone.
        QTimer::singleShot(10000, &mainLoop, [&mainLoop] { mainLoop.exit(99); });
        // The code 1 comes from the program being ended by the error report. As it differs from 99
        // and from the 0 of a normal end, the way the loop ended is certain.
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
        // The right half, four pixels in from the top, right and bottom edges. For a box of 491 by
        // 20 that is columns 245 to 486 and rows 4 to 15. The start text has to end before the
        // middle, or its letters would count as wrong pixels.
        const QRect field = QRect(QPoint(), drawn.size()).adjusted(drawn.width() / 2, 4, -4, -4);
        // Collects at most three wrong pixels, with place and colour, which is enough to tell a
        // wrong background from a stray line without flooding the log. Comparing them as one text
        // with an empty one prints them on failure.
        QStringList others;
        for (int y = field.top(); y <= field.bottom(); ++y)
            for (int x = field.left(); x <= field.right(); ++x)
                if (drawn.pixelColor(x, y) != QColor(248, 247, 241) && others.size() < 3)
                    others << QStringLiteral("(%1, %2) %3").arg(x).arg(y).arg(drawn.pixelColor(x, y).name());
        QCOMPARE(others.join(u' '), QString());
    }

    // ---- the regional separator, larger text, a dark palette ------------

    // Every text with a number has the regional decimal separator: the
    // lists' items, the controls' tips, what the window says it shows in
    // another's place. With a point, the texts are the layout's own.
    void numbersFollowTheRegionalSeparator()
    {
        SettingsWindow form;
        const WindowControls c(form);
        const QString separator = decimalSeparator();
        const QByteArray expected = qgetenv("EXPECT_DECIMAL_SEPARATOR");
        if (!expected.isEmpty())
            QCOMPARE(separator, QString::fromUtf8(expected));
        // Takes its text by value and replaces every point in it, so expected texts passed through
        // it may hold points only inside numbers. The chopper mode's item is compared without it
        // for that reason: the point in "const." has to stay.
        const auto regional = [&separator](QString text) { return text.replace(u'.', separator); };
        QStringList delays;
        for (int i = 0; i < c.shortDelayComboBox->count(); ++i)
            delays << c.shortDelayComboBox->itemText(i);
        QCOMPARE(delays, (QStringList{regional(QStringLiteral("3.2 \u00b5s")), regional(QStringLiteral("1.8 \u00b5s")),
                                      regional(QStringLiteral("1.2 \u00b5s")), regional(QStringLiteral("0.8 \u00b5s"))}));
        QCOMPARE(c.chopperModeComboBox->itemText(1), QStringLiteral("const. off Time"));   // no number in it
        QVERIFY2(c.senseResistorSpinBox->toolTip().contains(regional(QStringLiteral("0.010 to 0.150 (ohm)"))),
                 qPrintable(c.senseResistorSpinBox->toolTip()));
        QVERIFY(c.shortDelayComboBox->toolTip().contains(regional(QStringLiteral("3.2, 1.8, 1.2 or 0.8 (us)"))));

        // A board's sense resistor the box cannot hold, as it is said.
        form.expectReplies(true);
        // Swallows the messages the replies give rise to, as this test is about the stored text.
        // The guard after it sets an empty sink again, also when a check fails and returns early.
        setMessageSink([](const QString &) {});
        const auto restore = qScopeGuard([] { setMessageSink({}); });
        // A complete reply in the order it is fed in: the identification, the sense resistor, the
        // six register words numbered from 0, and the closing OK. The 0.2 ohm lies above the box's
        // maximum of 0.15, so the box can show just 0.150 while the real value is kept for
        // writing.
        for (const QByteArray &line : {QByteArray("ID:A"), QByteArray("RS:0.2"), QByteArray("#0:091935"),
                                       QByteArray("#1:0D0005"), QByteArray("#2:0EF000"), QByteArray("#3:000000"),
                                       QByteArray("#4:0A0000"), QByteArray("#5:0D0000"), QByteArray("OK")})
            form.handleReplyLine(line);
        QCOMPARE(form.settings().shownInPlace().value(0),
                 regional(QStringLiteral("sense_resistor: 0.2 ohm is shown as 0.150, as the sense resistor box holds "
                                         "it (0.010 to 0.150 ohm in steps of 0.001); a write sends 0.2 unless it is "
                                         "changed")));
    }

    // Text up to a desktop's default size (11 points at 96 dpi) keeps the
    // layout as drawn: every control's place and size, every pixel.
    void textUpToTheDefaultSizeMovesNothing_data()
    {
        QTest::addColumn<QFont>("font");
        QTest::addColumn<QString>("styleSheet");
        // At 96 dpi 9 points are 12 pixels, and the 11 points of the next row are 14.67. Both have
        // to come out as the layout drawn without any change of font.
        QTest::newRow("9 pt, Qt's own") << pointFont(9) << QString();
        QTest::newRow("11 pt, GNOME's") << pointFont(11) << QString();
    }

    void textUpToTheDefaultSizeMovesNothing()
    {
        QFETCH(QFont, font);
        QFETCH(QString, styleSheet);
        // Drawn and measured before the text size changes. TextSize sets the font of the whole
        // application, existing windows included, so the reference has to be taken first.
        SettingsWindow drawn;
        const QImage expected = grabbed(drawn);
        const QList<QRect> expectedPlaces = placesOf(drawn);
        // Declared between the two windows: the second is built under the new font, and is
        // destroyed before the old font is restored.
        const TextSize asked(font, styleSheet);
        SettingsWindow form;
        const QImage image = grabbed(form);
        QCOMPARE(placesOf(form), expectedPlaces);
        QCOMPARE(form.centralWidget()->size(), drawn.centralWidget()->size());
        QVERIFY(image == expected);
        QCOMPARE(clippedTexts(form), QStringList());
    }

    // Larger text, asked for by the application's font or forced by a style
    // sheet, scales the form: every place and size, the fonts and the
    // window by the text's size over the one drawn for, no text clipped.
    void largerTextScalesTheForm_data()
    {
        QTest::addColumn<QFont>("font");
        QTest::addColumn<QString>("styleSheet");
        // Normally the factor expected for the form. A negative value marks a row whose factor
        // cannot be known yet: it holds the text size in pixels with the sign turned, and the test
        // divides it by the drawn window's font size.
        QTest::addColumn<double>("scale");
        // Points are 1/72 of an inch, so 13 points at 96 dpi are 17.33 pixels.
        const double pixels13 = 13 * 96 / 72.0;
        QTest::newRow("13 pt") << pointFont(13) << QString() << pixels13 / ReferenceTextPixels;
        // Asks for the size in pixels instead of points. Such a font has no point size, so this
        // row covers the other way a font can state how large it is.
        QTest::newRow("20 px") << [] {
            QFont font = QApplication::font();
            font.setPixelSize(20);
            return font;
        }() << QString() << 20 / ReferenceTextPixels;
        // The style sheet's 13 points where the window's font is 10 or 11
        // pixels: filled in below, from the window as drawn.
        QTest::newRow("a style sheet of 13 pt") << QApplication::font() << QStringLiteral("QWidget { font-size: 13pt; }")
                                                << -pixels13;
    }

    void largerTextScalesTheForm()
    {
        QFETCH(QFont, font);
        QFETCH(QString, styleSheet);
        QFETCH(double, scale);
        SettingsWindow drawn;
        const QList<QRect> drawnPlaces = placesOf(drawn);
        // Completes the factor for the style sheet row: 17.33 pixels over a font of 10 give 1.733.
        // It has to be done before the style sheet is applied, since that would change the font
        // the size is read from.
        if (scale < 0)
            scale = -scale / drawn.font().pixelSize();
        const TextSize asked(font, styleSheet);
        SettingsWindow form;
        // Called to have the window shown and laid out; the picture itself is not needed.
        grabbed(form);
        // Skipped for the style sheet row, where the text size comes from the sheet and not from
        // the font the window sets.
        if (styleSheet.isEmpty())
            QCOMPARE(form.font().pixelSize(), qRound(drawn.font().pixelSize() * scale));
        const int bar = form.menuBar()->height();
        QCOMPARE(form.centralWidget()->size(), QSize(qRound(610 * scale), qRound(391 * scale)));
        // The central area and the status bar are rounded apart, so the expected height has to be
        // as well. At a scale of 1.5 they give 587 and 35, together 622, while 414 scaled in one
        // go would give 621. The menu bar comes in with the height it really has.
        QCOMPARE(form.size(), QSize(qRound(610 * scale), qRound(391 * scale) + qRound(23 * scale) + bar));
        // Places and sizes times the scale, each within a pixel of rounding
        // (labels and check boxes take the size of their text).
        const QList<QRect> scaled = placesOf(form);
        for (qsizetype i = 0; i < scaled.size(); ++i) {
            const QRect was = drawnPlaces[i];
            const QRect is = scaled[i];
            // Within 1.5 pixels, which leaves room for a position and its parent's offset being
            // rounded separately. A left edge of 184 at a scale of 1.5 should be 276, so 275 to
            // 277 pass.
            const auto near = [scale](int actual, int drawnValue) { return qAbs(actual - drawnValue * scale) <= 1.5; };
            const auto *control = windowChild<QWidget>(form, QLatin1String(places[i].name));
            const bool ownSize = qobject_cast<const QLabel *>(control) || qobject_cast<const QCheckBox *>(control);
            QVERIFY2(near(is.x(), was.x()) && near(is.y(), was.y())
                         && (ownSize || (near(is.width(), was.width()) && near(is.height(), was.height()))),
                     qPrintable(QStringLiteral("%1: %2,%3 %4x%5 from %6,%7 %8x%9")
                                    .arg(QLatin1String(places[i].name))
                                    .arg(is.x()).arg(is.y()).arg(is.width()).arg(is.height())
                                    .arg(was.x()).arg(was.y()).arg(was.width()).arg(was.height())));
        }
        QCOMPARE(clippedTexts(form), QStringList());
    }

    // On a dark palette every fixed background has text that reads on it
    // (MinimumContrast at least), by the palette and by the pixels drawn,
    // and so do the layout's own text colours; made in that palette, or
    // switched to it while shown.
    void aDarkPaletteStaysReadable_data()
    {
        QTest::addColumn<bool>("switched");
        QTest::newRow("made in it") << false;
        QTest::newRow("switched to it") << true;
    }

    void aDarkPaletteStaysReadable()
    {
        QFETCH(bool, switched);
        // The two colours are those of buttons and of the window, from which QPalette derives the
        // rest. The text, base and highlight colours are then set by hand, so the test does not
        // depend on what is derived.
        QPalette dark(QColor(53, 53, 53), QColor(45, 45, 45));
        dark.setColor(QPalette::WindowText, QColor(235, 235, 235));
        dark.setColor(QPalette::Text, QColor(235, 235, 235));
        dark.setColor(QPalette::Base, QColor(30, 30, 30));
        dark.setColor(QPalette::ButtonText, QColor(235, 235, 235));
        dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
        // Kept before anything is changed. The guard after it refers to this copy, so the copy
        // must be declared first to outlive it.
        const QPalette light = QApplication::palette();
        const auto restore = qScopeGuard([&light] { QApplication::setPalette(light); });
        if (!switched)
            QApplication::setPalette(dark);
        SettingsWindow form;
        const WindowControls c(form);
        QTemporaryDir dir;
        // Saving puts the file's name into the fourth panel, which is empty at start-up. Without
        // it there would be no status text whose pixels could be measured below.
        QVERIFY(form.saveSettings(dir.filePath(QStringLiteral("axis.tmc262"))));   // a text in the status bar
        // Shows the window before the switch, so the second row really tests a change on a visible
        // window and not one made before its first drawing.
        grabbed(form);
        if (switched)
            QApplication::setPalette(dark);
        // The new palette reaches the widgets through events, so the check is repeated until the
        // central widget has taken it over. The picture for the pixel checks is taken after that.
        QTRY_COMPARE(form.centralWidget()->palette().color(QPalette::Window), dark.color(QPalette::Window));
        const QImage image = grabbed(form);
        const QColor window = form.centralWidget()->palette().color(QPalette::Window);

        // By the palette.
        const auto reads = [](const QColor &text, const QColor &background) {
            return contrastRatio(text, background) >= MinimumContrast;
        };
        QVERIFY(reads(c.boardIdEdit->palette().color(QPalette::Text), c.boardIdEdit->palette().color(QPalette::Base)));
        QCOMPARE(c.boardIdEdit->palette().color(QPalette::Base), QColor(248, 247, 241));
        const QColor statusBlue = form.statusBar()->palette().color(QPalette::Window);
        QCOMPARE(statusBlue, QColor(191, 205, 219));
        for (const QLabel *panel : form.statusBar()->findChildren<QLabel *>())
            QVERIFY(reads(panel->palette().color(QPalette::WindowText), statusBlue));
        // The stepping warning is hidden here and has no pixels in the picture, so its colour is
        // checked by the palette alone.
        for (const QLabel *label : {c.boardIdCaption, c.driverOffLabel, c.steppingOffLabel})
            QVERIFY2(reads(label->palette().color(QPalette::WindowText), window), qPrintable(label->objectName()));

        // By the pixels: the colour farthest from a control's background
        // among those drawn on it is its text's.
        const auto inkContrast = [&image, &form](const QWidget *control, const QColor &background) {
            const QRect r(control->mapTo(&form, QPoint()), control->size());
            // Begins at 1, the contrast of a colour with itself. A control on which nothing but
            // the background is drawn therefore stays at 1 and fails the minimum.
            double most = 1;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    most = std::max(most, contrastRatio(image.pixelColor(x, y), background));
            return most;
        };
        const QLabel *filePanel = form.statusBar()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly).value(3);
        // (Its text is cut to the window's edge in a wider face.)
        QVERIFY2(!filePanel->text().isEmpty() && filePanel->toolTip().endsWith(QStringLiteral("axis.tmc262")),
                 qPrintable(filePanel->toolTip()));
        QVERIFY(inkContrast(filePanel, statusBlue) >= MinimumContrast);
        QVERIFY(inkContrast(c.boardIdCaption, window) >= MinimumContrast);
        QVERIFY(inkContrast(c.driverOffLabel, window) >= MinimumContrast);
        // The identification's text, right of the box's frame.
        QVERIFY(inkContrast(c.boardIdEdit, QColor(248, 247, 241)) >= MinimumContrast);
    }
};

// Creates the QApplication that widgets need and runs the test slots. The moc file is included
// after it because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(WindowTest)
#include "test_window.moc"
