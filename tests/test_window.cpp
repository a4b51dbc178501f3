// The settings window after start-up: layout, start state, register image,
// current displays, and the report of an error that escapes a handler.

#include "register/tmc_register.h"
#include "support/modal_answerer.h"
#include "support/user_edits.h"
#include "support/window_snapshot.h"
#include "ui/form1.h"
#include "ui/messages.h"
#include "settings/regional.h"
#include "ui/widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <stdexcept>

class WindowTest : public QObject
{
    Q_OBJECT

private:
    static QString Amperes(const char *text)
    {
        return QString::fromLatin1(text).replace(u'.', DecimalSeparator());
    }

    // The box around the pixels of a control that differ from its
    // background (its top left pixel), as drawn in the shown window.
    static QRect InkBox(QWidget *control)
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
        TForm1 form;
        const int32_t expected[DATA_PAKETS] = {0x080180, 0x0D0005, 0x0E0000, 0x000008, 0x0A0000, 0x0D0000};
        for (int i = 0; i < DATA_PAKETS; ++i)
            QCOMPARE(QString::number(form.RegisterImage()[i], 16), QString::number(expected[i], 16));
        QCOMPARE(form.Settings().TEMPCHOPCONF[0], 0x080180);
        QCOMPARE(form.Settings().TEMPCHOPCONF[1], 0x080180);
        QVERIFY(!form.CONNECTED && !form.RCV_AKTIV && !form.RCV_OK && !form.BOARD_FOUND);
        QCOMPARE(form.CNT_RD_DATA_PAKET, 0);
        QCOMPARE(form.CNT_WR_DATA_PAKET, 0);
        QVERIFY(!form.Timer1->isActive());
        QCOMPARE(form.Timer1->interval(), 10);
    }

    // Run once with the system's locale and once under a comma locale
    // (ctest runs this binary both ways).
    void startupCurrentDisplays()
    {
        TForm1 form;
        const QByteArray expectedSeparator = qgetenv("EXPECT_DECIMAL_SEPARATOR");
        if (!expectedSeparator.isEmpty())
            QCOMPARE(DecimalSeparator(), QString::fromUtf8(expectedSeparator));
        QCOMPARE(form.Label14->text(), Amperes("0.726 A"));
        QCOMPARE(form.Label16->text(), Amperes("0.513 A"));
        QCOMPARE(form.Label24->text(), Amperes("0.085 A"));
        QCOMPARE(form.FloatSpinEdit1->text(), Amperes("0.075"));
    }

    void windowFrame()
    {
        TForm1 form;
        QCOMPARE(form.objectName(), QStringLiteral("Form1"));
        QCOMPARE(form.windowTitle(), QStringLiteral("TMC262 Driver Setting"));
        QCOMPARE(form.minimumSize(), QSize(610, 414));
        QCOMPARE(form.maximumSize(), QSize(610, 414));
        QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!form.windowIcon().isNull());
        QCOMPARE(form.findChild<QTimer *>("Timer1"), form.Timer1);

        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QRect screen = form.screen()->availableGeometry();
        QVERIFY(qAbs(form.frameGeometry().center().x() - screen.center().x()) <= 1);
        QVERIFY(qAbs(form.frameGeometry().center().y() - screen.center().y()) <= 1);

        // Four empty panels in the status bar, without a size grip.
        QVERIFY(!form.StatusBar1->isSizeGripEnabled());
        const auto panels = form.StatusBar1->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
        QCOMPARE(panels.size(), 4);
        QList<int> lefts, widths;
        for (const QLabel *panel : panels) {
            QVERIFY(panel->text().isEmpty());
            QVERIFY(panel->isVisible());
            QCOMPARE(panel->y(), 0);
            QCOMPARE(panel->height(), form.StatusBar1->height());
            lefts << panel->x();
            widths << panel->width();
        }
        // Side by side as laid out, the last one running past the window's
        // edge: none is squeezed, none overlaps its neighbour.
        QCOMPARE(lefts, (QList<int>{0, 150, 350, 550}));
        QCOMPARE(widths, (QList<int>{150, 200, 200, 150}));
    }

    // ---- what a person sees ----------------------------------------------

    void longListOpensWithTenRowsAndAScrollBar()
    {
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        UserEdit(form, QStringLiteral("ComboBox7=1"));   // constant off time shows ComboBox10
        QVERIFY(form.ComboBox10->isVisible());
        form.ComboBox10->showPopup();
        QAbstractItemView *view = form.ComboBox10->view();
        QTRY_VERIFY(view->isVisible());
        const int rowHeight = view->visualRect(form.ComboBox10->model()->index(0, 0)).height();
        QVERIFY(rowHeight > 0);
        QCOMPARE(view->viewport()->height() / rowHeight, 10);
        QVERIFY(view->verticalScrollBar()->isVisible());
        QVERIFY(!view->visualRect(form.ComboBox10->model()->index(10, 0)).intersects(view->viewport()->rect()));
        form.ComboBox10->hidePopup();
    }

    void senseResistorCaptionCanBeRead()
    {
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.Label1->size(), QSize(42, 16));
        // "R-Sense" in the box's height as 8 points of the named face fill it:
        // capitals of 8 pixels or more, across most of the box.
        const QRect ink = InkBox(form.Label1);
        QVERIFY2(ink.height() >= 8 && ink.width() >= 30, qPrintable(QStringLiteral("%1 x %2 pixels of text")
                                                                        .arg(ink.width()).arg(ink.height())));
        QVERIFY(QRect(QPoint(0, 0), form.Label1->size()).contains(ink));
    }

    void identificationShowsItsStart()
    {
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QString id = QStringLiteral("Start of the name, ") + QString(41, u'W') + QStringLiteral(" end");
        QCOMPARE(id.size(), 64);   // longer than the box shows
        form.Edit1->setText(id.left(19));
        const QImage start = form.Edit1->grab().toImage();
        // A read sets the text: the start is shown, as with the short text,
        // not the end.
        form.SetIdentification(id.toUtf8());
        QCOMPARE(form.Edit1->text(), id.left(50));   // at most 50 characters
        const QImage shown = form.Edit1->grab().toImage();
        const QRect startOfText(0, 0, form.Edit1->fontMetrics().horizontalAdvance(id.left(19)), start.height());
        QCOMPARE(shown.copy(startOfText), start.copy(startOfText));

        // What the user types goes where the cursor is.
        form.Edit1->setFocus();
        form.Edit1->setText(QStringLiteral("Axis"));
        form.Edit1->end(false);
        QTest::keyClicks(form.Edit1, QStringLiteral(" 2"));
        QCOMPARE(form.Edit1->text(), QStringLiteral("Axis 2"));
        QTest::keyClick(form.Edit1, Qt::Key_Z, Qt::ControlModifier);   // undone back to the text set
        QTest::keyClicks(form.Edit1, QStringLiteral("!"));
        QCOMPARE(form.Edit1->text(), QStringLiteral("Axis!"));
    }

    void textFitsItsBox()
    {
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        for (QComboBox *box : form.findChildren<QComboBox *>()) {
            const int width = ListTextWidth(box);
            for (int i = 0; i < box->count(); ++i) {
                const int needed = box->fontMetrics().horizontalAdvance(box->itemText(i));
                QVERIFY2(needed <= width, qPrintable(QStringLiteral("%1 \"%2\": %3 pixels in %4")
                                                         .arg(box->objectName(), box->itemText(i))
                                                         .arg(needed).arg(width)));
            }
        }
        for (QLabel *label : {form.Label1, form.Label20, form.Label25})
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
        row("Schnittstelle", "QGroupBox", "Form1", true, true, "Schnittstelle");
        row("GroupBox1", "QGroupBox", "Form1", true, true, "Current Settings");
        row("GroupBox2", "QGroupBox", "Form1", true, true, "Chopper Settings");
        row("GroupBox3", "QGroupBox", "Form1", true, true, "Step Resolution Settings");
        row("GroupBox4", "QGroupBox", "Form1", true, true, "Stall Guard Settings");
        row("GroupBox8", "QGroupBox", "Form1", true, true, "Slope Control");
        row("GroupBox5", "QGroupBox", "GroupBox1", true, true, "Drive Current");
        row("GroupBox6", "QGroupBox", "GroupBox1", true, true, "Hold Current");
        row("GroupBox7", "QGroupBox", "GroupBox1", true, true, "Short to GND protection");
        row("Label20", "QLabel", "Form1", true, true, "BOARD ID:");
        row("Edit1", "QLineEdit", "Form1", true, true, "Edit1");
        row("ComboBox1", "QComboBox", "Schnittstelle", true, true, "COM1");
        row("Button1", "QPushButton", "Schnittstelle", true, true, "Verbinden");
        row("Button4", "QPushButton", "Schnittstelle", false, true, "Read Settings");
        row("Button3", "QPushButton", "Schnittstelle", false, true, "Write Settings");
        row("FloatSpinEdit1", "QDoubleSpinBox", "GroupBox1", true, true, "0.075");
        row("Label1", "QLabel", "GroupBox1", true, true, "R-Sense");
        row("ComboBox2", "QComboBox", "GroupBox1", true, true, "310 mV");
        row("Label2", "QLabel", "GroupBox1", true, true, "V-Sense");
        row("SpinEdit1", "QSpinBox", "GroupBox5", true, true, "5");
        row("Label13", "QLabel", "GroupBox5", true, true, "Scale");
        row("Label17", "QLabel", "GroupBox5", true, true, "Peak");
        row("Label18", "QLabel", "GroupBox5", true, true, "RMS");
        row("SpinEdit2", "QSpinBox", "GroupBox6", true, true, "0");
        row("Label15", "QLabel", "GroupBox6", true, true, "Scale");
        row("Label26", "QLabel", "GroupBox6", true, true, "RMS");
        row("ComboBox4", "QComboBox", "GroupBox7", true, true, "3.2 \u00b5s");
        row("Label4", "QLabel", "GroupBox7", true, true, "Delay time");
        row("CheckBox2", "QCheckBox", "GroupBox7", true, true, "Enable checked");
        row("ComboBox7", "QComboBox", "GroupBox2", true, true, "spread Cycle");
        row("Label8", "QLabel", "GroupBox2", true, true, "Chopper Mode");
        row("ComboBox8", "QComboBox", "GroupBox2", true, true, "16 clocks");
        row("Label9", "QLabel", "GroupBox2", true, true, "Blank Time");
        row("SpinEdit4", "QSpinBox", "GroupBox2", true, true, "0");
        row("Label10", "QLabel", "GroupBox2", true, true, "Driver off Time");
        row("ComboBox9", "QComboBox", "GroupBox2", true, true, "16 Clocks");
        row("ComboBox10", "QComboBox", "GroupBox2", false, false, "  0 -  slow");
        row("Label11", "QLabel", "GroupBox2", true, true, "Hysteresis DEC");
        row("SpinEdit5", "QSpinBox", "GroupBox2", true, true, "0");
        row("Label12", "QLabel", "GroupBox2", true, true, "Hysteresis END");
        row("SpinEdit6", "QSpinBox", "GroupBox2", true, true, "1");
        row("Label19", "QLabel", "GroupBox2", true, true, "Hysteresis START");
        row("CheckBox5", "QCheckBox", "GroupBox2", false, false, "Disable Current Comperator unchecked");
        row("CheckBox4", "QCheckBox", "GroupBox2", true, true, "Random Off Time unchecked");
        row("Label25", "QLabel", "GroupBox2", true, true, "Driver disabled, all bridges off !");
        row("Label27", "QLabel", "GroupBox2", true, true, "To enable, select Driver off Time > 0");
        row("CheckBox1", "QCheckBox", "GroupBox3", false, true, "Enable Step Interpolation unchecked");
        row("ComboBox3", "QComboBox", "GroupBox3", true, true, "Fullstep");
        row("Label3", "QLabel", "GroupBox3", true, true, "Resulution");
        row("CheckBox3", "QCheckBox", "GroupBox4", true, true, "  Enable Stall Guard Filter checked");
        row("SpinEdit3", "QSpinBox", "GroupBox4", true, true, "0");
        row("Label5", "QLabel", "GroupBox4", true, true, "Treshhold Value");
        row("ComboBox5", "QComboBox", "GroupBox8", true, true, "0 - min");
        row("Label6", "QLabel", "GroupBox8", true, true, "High Side");
        row("ComboBox6", "QComboBox", "GroupBox8", true, true, "0 - min");
        row("Label7", "QLabel", "GroupBox8", true, true, "Low Side");
        row("StatusBar1", "QStatusBar", "Form1", true, true, "");
    }

    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, parent);
        QFETCH(bool, enabled);
        QFETCH(bool, shown);
        QFETCH(QString, state);

        TForm1 form;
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
        TForm1 form;
        QCOMPARE(form.ComboBox10->count(), 16);
        QCOMPARE(form.ComboBox10->itemText(9), QStringLiteral("  9 - 286 clk"));
        QCOMPARE(form.ComboBox10->itemText(15), QStringLiteral("15 - 480 clk"));
        QCOMPARE(form.ComboBox10->maxVisibleItems(), 10);
        QCOMPARE(form.ComboBox3->count(), 9);
        QCOMPARE(form.ComboBox3->itemText(8), QStringLiteral("256"));
        QCOMPARE(form.ComboBox5->itemText(2), QStringLiteral("2 - med + tc"));
        QCOMPARE(form.ComboBox6->itemText(1), QStringLiteral("1 - min"));
        for (QComboBox *editable : {form.ComboBox7, form.ComboBox8, form.ComboBox9})
            QVERIFY(editable->isEditable());
        for (QComboBox *list : {static_cast<QComboBox *>(form.ComboBox1), form.ComboBox2, form.ComboBox3, form.ComboBox4, form.ComboBox5,
                                form.ComboBox6, form.ComboBox10})
            QVERIFY(!list->isEditable());

        const struct { QSpinBox *box; int min, max; } limits[] = {
            {form.SpinEdit1, 0, 31}, {form.SpinEdit2, 0, 31}, {form.SpinEdit3, -64, 63},
            {form.SpinEdit4, 0, 15}, {form.SpinEdit5, -3, 12}, {form.SpinEdit6, 1, 8}};
        for (const auto &l : limits) {
            QCOMPARE(l.box->minimum(), l.min);
            QCOMPARE(l.box->maximum(), l.max);
        }
        QCOMPARE(form.FloatSpinEdit1->minimum(), 0.01);
        QCOMPARE(form.FloatSpinEdit1->maximum(), 0.15);
        QCOMPARE(form.FloatSpinEdit1->singleStep(), 0.001);
        QCOMPARE(form.Edit1->maxLength(), 50);
        QCOMPARE(form.CheckBox1->toolTip(),
                 QStringLiteral("Enable step impulse multiplication by 16.\r\nOnly in resulution 16x microsteps, the\r\n"
                                "microstepping becomes extrapolated to\r\n256 microsteps."));
        // Outer group boxes have bold captions, their contents do not.
        QVERIFY(form.GroupBox2->font().bold());
        QVERIFY(!form.GroupBox5->font().bold());
        QVERIFY(!form.ComboBox7->font().bold());
        QVERIFY(form.Label25->font().bold());
        QCOMPARE(form.Label25->palette().color(QPalette::WindowText), QColor(210, 0, 0));
    }

    void tabOrder()
    {
        TForm1 form;
        form.show();
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.Button1->setFocus();

        const auto focused = [&form] {
            for (QWidget *w = QApplication::focusWidget(); w && w != &form; w = w->parentWidget())
                if (!w->objectName().isEmpty() && form.findChild<QWidget *>(w->objectName()) == w
                    && !w->objectName().startsWith(QLatin1String("qt_")))
                    return w->objectName();
            return QString();
        };
        // Disabled and hidden controls are passed over.
        const QStringList expected = {
            "Button1", "ComboBox1", "FloatSpinEdit1", "ComboBox2", "SpinEdit1", "SpinEdit2", "CheckBox2",
            "ComboBox4", "ComboBox7", "ComboBox8", "SpinEdit4", "ComboBox9", "SpinEdit5", "SpinEdit6",
            "CheckBox4", "ComboBox3", "SpinEdit3", "CheckBox3", "ComboBox5", "ComboBox6", "Edit1", "Button1"};
        QStringList order{focused()};
        for (int i = 1; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << focused();
        }
        QCOMPARE(order, expected);
    }

    void startupRunsNoRule()
    {
        // Start-up is a fixed point of every rule: running any one of them
        // right after start-up changes nothing.
        using Rule = void (TForm1::*)(QObject *);
        const Rule rules[] = {
            &TForm1::FloatSpinEdit1Change, &TForm1::ComboBox2Change, &TForm1::SpinEdit1Change,
            &TForm1::SpinEdit2Change,      &TForm1::CheckBox2Change, &TForm1::ComboBox4Change,
            &TForm1::ComboBox7Change,      &TForm1::ComboBox8Change, &TForm1::SpinEdit4Change,
            &TForm1::ComboBox9Change,      &TForm1::ComboBox10Change, &TForm1::SpinEdit5Change,
            &TForm1::SpinEdit6Change,      &TForm1::CheckBox4Change, &TForm1::CheckBox5Change,
            &TForm1::CheckBox1Change,      &TForm1::ComboBox3Change, &TForm1::CheckBox3Change,
            &TForm1::SpinEdit3Change,      &TForm1::ComboBox5Change, &TForm1::ComboBox6Change};
        for (Rule rule : rules) {
            TForm1 form;
            const QStringList before = WindowSnapshot(form);
            (form.*rule)(nullptr);
            QCOMPARE(WindowSnapshot(form), before);
        }
    }

    void errorEscapingAHandlerIsReportedAndTheProgramGoesOn()
    {
        TForm1 form;
        ModalAnswerer answerer(QMessageBox::Ok);
        // A handler bound the way the window binds its own: through its event.
        QTimer tick;
        tick.setSingleShot(true);
        int afterwards = 0;
        QObject::connect(&tick, &QTimer::timeout, &form, [] {
            RunHandler([] { throw EConvertError("\"x\" is an invalid integer"); });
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
        QTimer::singleShot(0, [] { RunHandler([] { throw std::runtime_error("broken"); }); });
        QTimer::singleShot(10000, &mainLoop, [&mainLoop] { mainLoop.exit(99); });
        QCOMPARE(mainLoop.exec(), 1);
        QCOMPARE(answerer.texts(), QStringList{QStringLiteral("broken")});
    }
};

QTEST_MAIN(WindowTest)
#include "test_window.moc"
