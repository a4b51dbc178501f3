// "Tune from Motor..." in the window: the dialog proposes as the user
// types, OK tunes the window as --motor tunes the same settings, the motor
// goes into the file saved and comes back into the dialog. The dialogs
// that show amperes, at a sense resistor that gives none.

#include "register/tmc_fields.h"
#include "settings/current_choice.h"
#include "settings/regional.h"
#include "settings/settings_file.h"
#include "support/dialog_answerer.h"
#include "support/files.h"
#include "support/window_controls.h"
#include "ui/settings_window.h"
#include "ui/advanced_dialog.h"
#include "ui/motor_current_dialog.h"
#include "ui/tune_dialog.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// The same four values are typed into the dialog by tunedAsTheCommandLineTunes(). Both have to
// agree, because that test compares the words tuned from this text with the words tuned in the
// window.
const QString Motor = QStringLiteral("supply=24,resistance=1.4,inductance=3.0mH,current=1.5");

// The words --dump prints for FILE tuned with --motor.
std::array<int32_t, WordCount> tunedByTheCommandLine(const QString &file, QString *errors)
{
    // The built program runs as a process of its own, so its tuning shares no state with the
    // window under test. The wait ends after 30 seconds at the latest.
    QProcess program;
    program.start(QStringLiteral(DRIVER_SETTING_PROGRAM), {QStringLiteral("--dump"), file, QStringLiteral("--motor"), Motor});
    program.waitForFinished(30000);
    *errors = QString::fromUtf8(program.readAllStandardError());
    std::array<int32_t, WordCount> words{};
    // MultilineOption lets ^ and $ match at each line of the output. A line "word 1, name: D0005"
    // puts 0xD0005 into words[1], and a word the output does not mention stays 0.
    const QRegularExpression line(QStringLiteral("^word (\\d), .*: ([0-9A-F]+)$"), QRegularExpression::MultilineOption);
    for (const QRegularExpressionMatch &match : line.globalMatch(QString::fromUtf8(program.readAllStandardOutput())))
        words[size_t(match.captured(1).toInt())] = int32_t(match.captured(2).toUInt(nullptr, 16));
    return words;
}

// The field is an object name in the dialog. It has to exist, since findChild() gives null for an
// unknown name and the result is used at once.
void type(TuneDialog *dialog, const char *field, const QString &text)
{
    dialog->findChild<QLineEdit *>(QLatin1String(field))->setText(text);
}

// The Settings menu's undo and redo items as they read, "(off)" after one
// disabled.
QStringList undoRedoItems(const SettingsWindow &form)
{
    const WindowControls c(form);
    QStringList items;
    for (const QMenu *menu : form.findChildren<QMenu *>()) {
        if (!menu->actions().contains(c.undoAction))
            continue;
        for (const QAction *item : menu->actions())
            if (item == c.undoAction || item == c.redoAction)
                items << item->text() + (item->isEnabled() ? QString() : QStringLiteral(" (off)"));
    }
    return items;
}

// Opens the dialog by its action, types or picks "Field=value" in it (a
// line edit's text, a list's item) and clicks OK.
void answerWithOk(SettingsWindow &form, QAction *action, const QStringList &edits)
{
    DialogAnswerer<QDialog> answer([&](QDialog *dialog) {
        for (const QString &edit : edits) {
            const QString name = edit.section(u'=', 0, 0), value = edit.section(u'=', 1);
            if (auto *field = dialog->findChild<QLineEdit *>(name))
                field->setText(value);
            else
                dialog->findChild<QComboBox *>(name)->setCurrentIndex(value.toInt());
        }
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    action->trigger();
}

// The plot's colours, as the legend names them.
const QColor ProposedColour(0x1f, 0x77, 0xb4);

// (Not near: windows.h defines it.)
bool nearColour(QRgb pixel, const QColor &colour)
{
    return std::abs(qRed(pixel) - colour.red()) < 40 && std::abs(qGreen(pixel) - colour.green()) < 40
           && std::abs(qBlue(pixel) - colour.blue()) < 40;
}

// The text's and the axes' colour, smoothed at the edges: dark and grey.
bool isInk(QRgb pixel)
{
    const int most = std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)});
    const int least = std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)});
    return qGray(pixel) < 150 && most - least < 40;
}

// The ink of a picture, cut to where it lies: white on black.
QImage inkOf(const QImage &picture)
{
    QRect ink;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (isInk(picture.pixel(x, y)))
                ink |= QRect(x, y, 1, 1);
    QImage mask(ink.size(), QImage::Format_Mono);
    mask.fill(0);
    for (int y = 0; y < ink.height(); ++y)
        for (int x = 0; x < ink.width(); ++x)
            if (isInk(picture.pixel(ink.x() + x, ink.y() + y)))
                mask.setPixel(x, y, 1);
    return mask;
}

QImage textPicture(const QString &text, const QFont &font)
{
    const QFontMetrics metrics(font);
    QImage picture(metrics.horizontalAdvance(text) + 8, metrics.height() + 8, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(4, 4 + metrics.ascent()), text);
    return picture;
}

// Whether two inks are the same text: the same size, to a pixel, and
// mostly the same pixels, one laid on the other a pixel either way (text
// drawn between pixels is smoothed over one more).
bool alike(const QImage &a, const QImage &b)
{
    if (a.isNull() || b.isNull() || std::abs(a.width() - b.width()) > 1 || std::abs(a.height() - b.height()) > 1)
        return false;
    const auto at = [](const QImage &image, int x, int y) {
        return x >= 0 && y >= 0 && x < image.width() && y < image.height() && image.pixelIndex(x, y) == 1;
    };
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            int same = 0, all = 0;
            for (int y = -1; y <= a.height(); ++y)
                for (int x = -1; x <= a.width(); ++x) {
                    const bool inA = at(a, x, y), inB = at(b, x + dx, y + dy);
                    all += inA || inB;
                    same += inA && inB;
                }
            if (same * 10 >= all * 6)
                return true;
        }
    }
    return false;
}

// Where a plot's picture has its axes: the column of the current axis, the
// row of the time axis and the column where that ends.
struct PlotPicture
{
    explicit PlotPicture(const QImage &picture) : image(picture)
    {
        int most = 0;
        for (int x = 0; x < image.width(); ++x)
            if (const int n = inkIn(QRect(x, 0, 1, image.height())); n > most)
                most = n, axisColumn = x;
        most = 0;
        for (int y = 0; y < image.height(); ++y)
            if (const int n = inkIn(QRect(0, y, image.width(), 1)); n > most)
                most = n, axisRow = y;
        for (int x = axisColumn; x < image.width() && isInk(image.pixel(x, axisRow)); ++x)
            axisEnd = x;
    }

    int inkIn(const QRect &area) const
    {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += isInk(image.pixel(x, y));
        return n;
    }

    // The lines of text in an area: runs of rows with ink, apart.
    int inkLines(const QRect &area) const
    {
        int lines = 0;
        bool inLine = false;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const bool ink = inkIn(QRect(area.left(), y, area.width(), 1)) > 0;
            lines += ink && !inLine;
            inLine = ink;
        }
        return lines;
    }

    // The middles of the runs of ink along a line of pixels.
    static QList<int> runs(const std::function<bool(int)> &ink, int length)
    {
        QList<int> middles;
        for (int k = 0; k < length; ++k) {
            if (!ink(k))
                continue;
            const int first = k;
            while (k + 1 < length && ink(k + 1))
                ++k;
            middles << (first + k) / 2;
        }
        return middles;
    }

    // Each time tick's number, below its mark under the axis.
    QList<QImage> timeLabels(const QFont &font) const
    {
        const int below = axisRow + 3;
        const QList<int> ticks = runs([&](int x) { return x > axisColumn - 3 && isInk(image.pixel(x, below)); },
                                      image.width());
        QList<QImage> labels;
        for (qsizetype k = 0; k < ticks.size(); ++k) {
            const int from = k == 0 ? ticks[k] - 30 : (ticks[k - 1] + ticks[k]) / 2;
            const int to = k + 1 == ticks.size() ? ticks[k] + 30 : (ticks[k] + ticks[k + 1]) / 2;
            labels << inkOf(image.copy(QRect(from, below + 3, to - from, QFontMetrics(font).height() + 2)));
        }
        return labels;
    }

    // Each current tick's number, left of its mark beside the axis.
    QList<QImage> currentLabels(const QFont &font) const
    {
        const int beside = axisColumn - 3;
        const QList<int> ticks = runs([&](int y) { return y < axisRow - 1 && isInk(image.pixel(beside, y)); },
                                      image.height());
        const int line = QFontMetrics(font).height();
        QList<QImage> labels;
        for (int y : ticks)
            labels << inkOf(image.copy(QRect(0, y - line / 2, beside - 2, line)));
        return labels;
    }

    QImage image;
    int axisColumn = -1;
    int axisRow = -1;
    int axisEnd = -1;
};

// A figure as the regional settings write it.
QString regional(const char *figure)
{
    return QString::fromLatin1(figure).replace(u'.', decimalSeparator());
}

// What of a dialog's texts a person cannot read whole: a label without
// height, or cut at its right edge or its foot.
QStringList unreadable(const QDialog &dialog)
{
    QStringList found;
    for (const QLabel *label : dialog.findChildren<QLabel *>()) {
        if (label->text().isEmpty() || !label->isVisibleTo(&dialog))
            continue;
        const bool whole = label->wordWrap() ? label->heightForWidth(label->width()) <= label->height()
                                             : label->sizeHint().width() <= label->width()
                                                   && label->sizeHint().height() <= label->height();
        if (label->height() <= 0 || !whole)
            found << QStringLiteral("%1 (%2 x %3): %4")
                         .arg(label->objectName())
                         .arg(label->width())
                         .arg(label->height())
                         .arg(label->text().left(60));
    }
    return found;
}

// What of a shown dialog is not on its screen, or hidden in it: its frame,
// its buttons, its warning (which never scrolls away), and its content
// when it scrolls though the screen has room for more.
QStringList outOfSight(const QDialog &dialog)
{
    QStringList found;
    const QRect screen = dialog.screen()->availableGeometry();
    if (!screen.contains(dialog.frameGeometry()))
        found << QStringLiteral("the dialog at %1,%2 %3 x %4")
                     .arg(dialog.frameGeometry().x())
                     .arg(dialog.frameGeometry().y())
                     .arg(dialog.frameGeometry().width())
                     .arg(dialog.frameGeometry().height());
    for (const QPushButton *button : dialog.findChildren<QDialogButtonBox *>().value(0)->findChildren<QPushButton *>())
        if (!screen.contains(QRect(button->mapToGlobal(QPoint()), button->size())))
            found << button->text();
    if (const QLabel *warning = dialog.findChild<QLabel *>(QStringLiteral("TuningWarning"))) {
        if (!dialog.rect().contains(QRect(warning->mapTo(&dialog, QPoint()), warning->size())))
            found << QStringLiteral("the warning");
        for (const QWidget *up = warning; up; up = up->parentWidget())
            if (qobject_cast<const QAbstractScrollArea *>(up))
                found << QStringLiteral("the warning in the scrolled part");
    }
    if (const auto *scroll = dialog.findChild<QScrollArea *>()) {
        const bool scrolls = scroll->widget()->height() > scroll->viewport()->height();
        if (scrolls && dialog.frameGeometry().height() < screen.height() * 9 / 10)
            found << QStringLiteral("the content scrolls in a dialog of %1 on a screen of %2")
                         .arg(dialog.frameGeometry().height())
                         .arg(screen.height());
    }
    return found;
}

// Each field's key: its label's letter after the &, or "none".
QStringList fieldKeys(const QDialog &dialog, QString *buttonKeys)
{
    QStringList keys;
    for (const QWidget *field : dialog.findChildren<QWidget *>()) {
        if (!qobject_cast<const QLineEdit *>(field) && !qobject_cast<const QComboBox *>(field))
            continue;
        QString key = QStringLiteral("none");
        for (const QLabel *label : dialog.findChildren<QLabel *>()) {
            const qsizetype amp = label->text().indexOf(u'&');
            if (label->buddy() == field && amp >= 0 && amp + 1 < label->text().size()
                && label->text().at(amp + 1).isLetter())
                key = label->text().at(amp + 1).toUpper();
        }
        keys << field->objectName() + u'=' + key;
    }
    for (const QPushButton *button : dialog.findChildren<QPushButton *>())
        if (const qsizetype amp = button->text().indexOf(u'&'); amp >= 0 && amp + 1 < button->text().size())
            *buttonKeys += button->text().at(amp + 1).toUpper();
    return keys;
}

}  // namespace

class TuningDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void tunedAsTheCommandLineTunes()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("axis.tmc262"));
        // Constant off time with an offset: the tuning brings spreadCycle back.
        SettingsModel start;
        start.pickItem(start.chopperMode, 1);
        start.editSpin(start.hysteresisEnd, 5);
        writeFile(file, settingsFileText(start.settings()));

        SettingsWindow form;
        const WindowControls c(form);
        QVERIFY(form.openSettings(file));
        QVERIFY(c.tuneAction && form.actions().contains(c.tuneAction));   // in the context menu
        QCOMPARE(c.tuneAction->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));

        QStringList shown;
        bool plotted = false;
        {
            DialogAnswerer<TuneDialog> answer([&](TuneDialog *dialog) {
                auto *proposal = dialog->findChild<QLabel *>(QStringLiteral("TuningProposal"));
                auto *ok = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
                if (shown.isEmpty()) {
                    shown << QString::number(ok->isEnabled());   // nothing typed yet
                    // The low-inductance motor: the proposal and its warning.
                    type(dialog, "Supply", QStringLiteral("48"));
                    type(dialog, "Resistance", QStringLiteral("0,5"));
                    type(dialog, "Inductance", QStringLiteral("0.5"));
                    type(dialog, "RatedCurrent", QStringLiteral("2"));
                    shown << dialog->findChild<QLabel *>(QStringLiteral("TuningWarning"))->text().section(u':', 0, 0);
                    type(dialog, "Supply", QStringLiteral("24"));
                    type(dialog, "Resistance", QStringLiteral("1.4"));
                    type(dialog, "Inductance", QStringLiteral("3.0"));
                    type(dialog, "RatedCurrent", QStringLiteral("1.5"));
                    shown << dialog->findChild<QLabel *>(QStringLiteral("TuningWarning"))->text();
                    shown << QString::number(proposal->text().contains(QStringLiteral("<b>6</b>")));   // TOFF
                    shown << QString::number(proposal->text().contains(QStringLiteral("t<sub>OFF</sub> 13.60 µs")));
                    plotted = dialog->findChild<ChopperPlot *>() != nullptr;
                }
                ok->click();
            });
            c.tuneAction->trigger();
        }
        QCOMPARE(shown, (QStringList{"0", "The ripple needs a hysteresis of 45 steps, more than the chip's 14", "", "1", "1"}));
        QVERIFY(plotted);

        QString errors;
        const std::array<int32_t, WordCount> words = tunedByTheCommandLine(file, &errors);
        QVERIFY2(errors.contains("motor: toff=6"), qPrintable(errors));
        QCOMPARE(form.currentSettings().words, words);
        QCOMPARE(form.settings().chopperMode.index, 0);

        // The motor goes into the file saved and back into the dialog.
        const QString saved = folder.filePath(QStringLiteral("tuned.tmc262"));
        QVERIFY(form.saveSettings(saved));
        QCOMPARE(readSettingsFile(saved)->motor, (MotorConstants{24, 1.4, 3.0, 1.5}));
        SettingsWindow again;
        QVERIFY(again.openSettings(saved));
        QString typed;
        {
            DialogAnswerer<TuneDialog> answer([&](TuneDialog *dialog) {
                for (const char *field : {"Supply", "Resistance", "Inductance", "RatedCurrent"})
                    typed += dialog->findChild<QLineEdit *>(QLatin1String(field))->text() + u' ';
                dialog->reject();
            });
            windowChild<QAction>(again, QStringLiteral("ActionTuneFromMotor"))->trigger();
        }
        QCOMPARE(typed, QStringLiteral("24 1.4 3 1.5 "));
        QCOMPARE(again.currentSettings(), readSettingsFile(saved));   // Cancel changes nothing
    }

    // Each figure is read as --motor reads it, a unit after the number;
    // what is wrong names its field, marks it, and keeps OK off.
    void fieldsNamedAndWhy_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("said");   // empty: a proposal
        QTest::newRow("units as --motor takes them") << "" << "" << "";
        QTest::newRow("inductance in H") << "Inductance" << "0.003"
                                         << "Coil inductance: 0.003 mH is less than a motor's coil has (0.05 to 100 "
                                            "mH): did you mean mH?";
        QTest::newRow("inductance in uH") << "Inductance" << "3000"
                                          << "Coil inductance: 3000 mH is more than a motor's coil has (0.05 to 100 "
                                             "mH): did you mean mH?";
        QTest::newRow("MH") << "Inductance" << "3.0MH"
                            << "Coil inductance: '3.0MH' has no unit of inductance: M is mega, m is milli; give mH, "
                               "µH or H.";
        QTest::newRow("a supply below R I_peak") << "Supply" << "2"
                                                 << "Supply voltage: 2 V is not above the 2.35 V that the peak of 1.188 "
                                                    "A RMS takes through the coil's 1.4 ohm (R * I_peak).";
        QTest::newRow("a clock in Hz") << "Clock" << "15000000"
                                       << "Clock: 15000000 MHz is no clock of a chip (above 0 up to 1000 MHz, e.g. "
                                          "15MHz or 15000000Hz).";
        QTest::newRow("a current not typed") << "RatedCurrent" << "" << "Rated current: type it.";
        QTest::newRow("no number") << "Resistance" << "x" << "Coil resistance: 'x' is no number.";
        // Units as people write them, the label's own among them, and numbers
        // as --motor takes them: either separator, an exponent.
        QTest::newRow("Ohm") << "Resistance" << "1.4 Ohm" << "";
        QTest::newRow("Ω and a comma") << "Resistance" << "1,4Ω" << "";
        QTest::newRow("A RMS") << "RatedCurrent" << "1.2 A RMS" << "";
        QTest::newRow("A") << "RatedCurrent" << "1.2 A" << "";
        QTest::newRow("VDC") << "Supply" << "24VDC" << "";
        QTest::newRow("3e0") << "Inductance" << "3e0" << "";
        QTest::newRow("mh") << "Inductance" << "3 mh" << "";
        QTest::newRow("KHZ") << "ChopperFrequency" << "20 KHZ" << "";
        QTest::newRow("mhz") << "Clock" << "15 mhz"
                             << "Clock: '15 mhz' has no unit of frequency: m is milli, M is mega; give Hz, kHz or MHz.";
    }
    void fieldsNamedAndWhy()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, said);
        TuneDialog dialog{SettingsModel()};
        type(&dialog, "Supply", QStringLiteral("24V"));
        type(&dialog, "Resistance", QStringLiteral("1.4 ohm"));
        type(&dialog, "Inductance", QStringLiteral("3mH"));
        type(&dialog, "RatedCurrent", QStringLiteral("1.2A"));
        type(&dialog, "ChopperFrequency", QStringLiteral("20k"));
        type(&dialog, "Clock", QStringLiteral("15M"));
        if (!field.isEmpty())
            type(&dialog, qPrintable(field), typed);
        auto *ok = dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
        const QString shown = dialog.findChild<QLabel *>(QStringLiteral("TuningProposal"))->text();
        QCOMPARE(ok->isEnabled(), said.isEmpty());
        if (said.isEmpty()) {
            QCOMPARE(dialog.options().chopperHertz, 20000.0);
            QCOMPARE(dialog.options().clockHertz, 15e6);
            QCOMPARE(dialog.motor(), (MotorConstants{24, 1.4, 3, 1.2}));
            return;
        }
        QCOMPARE(shown, said.toHtmlEscaped());
        for (QLineEdit *edit : dialog.findChildren<QLineEdit *>())
            QVERIFY2((edit->palette().color(QPalette::Base) != dialog.palette().color(QPalette::Base))
                         == (edit->objectName() == field),
                     qPrintable(edit->objectName()));
    }

    // The keyboard goes through the fields as they stand: the motor's
    // column, then the options' column, then the buttons.
    void tabOrderFollowsTheLayout()
    {
        TuneDialog dialog{SettingsModel()};
        const QStringList fields{"Supply",           "Resistance", "Inductance", "RatedCurrent",
                                 "ChopperFrequency", "BlankTime",  "Clock",      "HoldCurrent"};
        QStringList order;
        QWidget *widget = dialog.findChild<QWidget *>(QStringLiteral("Supply"));
        for (int k = 0; k < 40 && order.size() < fields.size(); ++k, widget = widget->nextInFocusChain())
            if (fields.contains(widget->objectName()) && (widget->focusPolicy() & Qt::TabFocus))
                order << widget->objectName();
        QCOMPARE(order, fields);
        // After the last field, the buttons.
        QWidget *next = dialog.findChild<QWidget *>(QStringLiteral("HoldCurrent"))->nextInFocusChain();
        while (!(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        QVERIFY2(qobject_cast<QPushButton *>(next), next->metaObject()->className());
    }

    // On a board whose sense resistor gives less than the rated current:
    // tuned at its largest current, the dialog says by how much; the
    // currents it shows are the window's to the mA, and the plot's note
    // says which current each figure uses.
    void currentsAsTheWindowShowsThem()
    {
        SettingsWindow form;
        const WindowControls c(form);
        c.senseResistorSpinBox->setValue(0.15);
        QString drive, hold, note;
        {
            DialogAnswerer<TuneDialog> answer([&](TuneDialog *dialog) {
                type(dialog, "Supply", QStringLiteral("24"));
                type(dialog, "Resistance", QStringLiteral("1.4"));
                type(dialog, "Inductance", QStringLiteral("3"));
                type(dialog, "RatedCurrent", QStringLiteral("1.5"));
                const QString shown = dialog->findChild<QLabel *>(QStringLiteral("TuningProposal"))->text();
                const QRegularExpression row(QStringLiteral("<td>(Drive|Hold) scale</td><td><b>\\d+</b></td><td>([^<]*)</td>"));
                for (const QRegularExpressionMatch &m : row.globalMatch(shown))
                    (m.captured(1) == QStringLiteral("Drive") ? drive : hold) = m.captured(2);
                note = dialog->findChild<QLabel *>(QStringLiteral("TuningCurrents"))->text();
                dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
            });
            c.tuneAction->trigger();
        }
        QCOMPARE(drive, QStringLiteral("the motor runs 0.130 A below its rated 1.500 A RMS: 1.370 A RMS is the most a "
                                       "sense resistor of 0.150 ohm gives"));
        QCOMPARE(c.driveRmsLabel->text() + QStringLiteral(" RMS"), QStringLiteral("1.370 A RMS"));
        QCOMPARE(hold, c.holdRmsLabel->text() + QStringLiteral(" RMS"));   // 0.685 A
        QVERIFY2(note.contains(QStringLiteral("at the run current (1.370 A RMS)"))
                     && note.contains(QStringLiteral("at its peak (%1)").arg(c.drivePeakLabel->text())),
                 qPrintable(note));

        // 1.2 A: the hold scale 13 gives 0.59965 A, which the window shows 0.599 A.
        {
            DialogAnswerer<TuneDialog> answer([&](TuneDialog *dialog) {
                type(dialog, "RatedCurrent", QStringLiteral("1.2"));
                const QString shown = dialog->findChild<QLabel *>(QStringLiteral("TuningProposal"))->text();
                hold = QRegularExpression(QStringLiteral("<td>Hold scale</td><td><b>13</b></td><td>([^<]*)</td>"))
                           .match(shown)
                           .captured(1);
                dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
            });
            c.tuneAction->trigger();
        }
        QCOMPARE(hold, QStringLiteral("0.599 A RMS"));
        QCOMPARE(c.holdRmsLabel->text(), QStringLiteral("0.599 A"));
    }

    // The legend has an entry for each curve and each band, and says why
    // the window's settings draw no cycle.
    void legendSaysWhy()
    {
        SettingsModel model;
        model.editSpin(model.offTime, 4);
        QStringList legends;
        for (int mode : {0, 1}) {
            model.pickItem(model.chopperMode, mode);
            TuneDialog dialog(model);
            type(&dialog, "Supply", QStringLiteral("24"));
            type(&dialog, "Resistance", QStringLiteral("1.4"));
            type(&dialog, "Inductance", QStringLiteral("3"));
            type(&dialog, "RatedCurrent", QStringLiteral("1.2"));
            legends << dialog.findChild<ChopperPlot *>()->legend().join(QStringLiteral(" | "));
        }
        QCOMPARE(legends, (QStringList{"proposed | proposed hysteresis window | the window's settings | the window's "
                                       "hysteresis window",
                                       "proposed | proposed hysteresis window | the window's settings: no cycle, "
                                       "constant off time: the plot draws spreadCycle"}));
    }

    // The plot as drawn: the proposed curve across its window, the
    // legend whole beside the axes, and the axes' numbers, of which only
    // the time axis' first is 0. Read from the picture: the axes are the
    // longest dark lines, the ticks the short ones beside them.
    void plotAsDrawn()
    {
        SettingsModel model;
        model.editSpin(model.offTime, 4);
        model.pickItem(model.chopperMode, 1);   // the window's settings draw no cycle: a legend entry that wraps
        TuneDialog dialog(model);
        type(&dialog, "Supply", QStringLiteral("24"));
        type(&dialog, "Resistance", QStringLiteral("1.4"));
        type(&dialog, "Inductance", QStringLiteral("3"));
        type(&dialog, "RatedCurrent", QStringLiteral("1.2"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        ChopperPlot *plot = dialog.findChild<ChopperPlot *>();
        const QImage image = plot->grab().toImage();
        const PlotPicture picture(image);
        QVERIFY2(picture.axisColumn > 0 && picture.axisRow > 0 && picture.axisEnd > picture.axisColumn,
                 "no axes drawn");

        // The curve climbs and falls across the window's height; the window's
        // edges alone are two lines.
        QSet<int> curveRows;
        for (int y = 0; y < picture.axisRow - 2; ++y)
            for (int x = picture.axisColumn + 3; x < picture.axisEnd - 2; ++x)
                if (nearColour(image.pixel(x, y), ProposedColour))
                    curveRows.insert(y);
        QVERIFY2(curveRows.size() > picture.axisRow / 3, qPrintable(QString::number(curveRows.size())));

        // The legend, right of the time axis' last number: its swatches
        // and every line of its words, the entry that wraps with them,
        // within the plot's edges.
        const QStringList entries = plot->legend();
        QVERIFY(QFontMetrics(plot->font()).horizontalAdvance(entries.last()) > image.width() - picture.axisEnd);
        const QRect legend(picture.axisEnd + 12, 0, image.width() - picture.axisEnd - 12, image.height());
        const int lines = picture.inkLines(legend);
        QVERIFY2(lines > entries.size(), qPrintable(QString::number(lines)));
        bool swatch = false;
        for (int y = legend.top(); y <= legend.bottom(); ++y)
            for (int x = legend.left(); x <= legend.right(); ++x)
                swatch = swatch || nearColour(image.pixel(x, y), ProposedColour);
        QVERIFY(swatch);
        for (int y = 0; y < image.height(); ++y)
            QVERIFY2(!isInk(image.pixel(image.width() - 1, y)), "the legend runs beyond the plot's right edge");
        for (int x = legend.left(); x <= legend.right(); ++x)
            QVERIFY2(!isInk(image.pixel(x, image.height() - 1)), "the legend runs beyond the plot's bottom edge");

        // Each axis' numbers: a 0 is the time axis' first alone (the current
        // axis spans 1640 to 1720 mA).
        const QImage zero = inkOf(textPicture(QStringLiteral("0"), plot->font()));
        const QList<QImage> times = picture.timeLabels(plot->font()), currents = picture.currentLabels(plot->font());
        QVERIFY2(times.size() >= 3 && currents.size() >= 3,
                 qPrintable(QStringLiteral("%1 time and %2 current ticks").arg(times.size()).arg(currents.size())));
        QStringList zeros;
        for (qsizetype k = 0; k < times.size(); ++k)
            if (alike(times[k], zero))
                zeros << QStringLiteral("time tick %1").arg(k);
        for (qsizetype k = 0; k < currents.size(); ++k)
            if (alike(currents[k], zero))
                zeros << QStringLiteral("current tick %1").arg(k);
        QCOMPARE(zeros, QStringList{"time tick 0"});
    }

    // A sense resistor below 1 mohm gives no current (as the window's
    // displays say, "no current: sense resistor 0 ohm"): the dialogs that
    // show amperes from it show none, and those whose OK sets currents keep
    // it off whatever is typed. "Advanced..." sets no current: its OK stays.
    void noCurrentBelowOneMilliohm_data()
    {
        QTest::addColumn<QString>("resistor");   // as the board sent it
        QTest::addColumn<bool>("givesCurrent");
        QTest::addColumn<QString>("typed");      // a drive or rated current it gives, where it gives any
        QTest::newRow("0") << "0" << false << "0.5";
        QTest::newRow("-1") << "-1" << false << "0.5";
        QTest::newRow("0.0001") << "0.0001" << false << "0.5";
        QTest::newRow("0.0009") << "0.0009" << false << "10";
        QTest::newRow("0.001") << "0.001" << true << "10";
        QTest::newRow("0.150") << "0.150" << true << "0.5";
        // Any value below 1 mohm, from -10 ohm up, half of them at or above 0:
        // seeded, so that a failure comes again.
        QRandomGenerator random(262);
        for (int k = 0; k < 16; ++k) {
            const int microohms = k % 2 ? random.bounded(-10'000'000, 0) : random.bounded(0, 1000);
            const QString text = QString::number(microohms / 1e6, 'f', 6);
            QTest::addRow("%s", qPrintable(text)) << text << false << "0.5";
        }
    }

    void noCurrentBelowOneMilliohm()
    {
        QFETCH(QString, resistor);
        QFETCH(bool, givesCurrent);
        QFETCH(QString, typed);
        SettingsModel model;
        model.setSenseResistor(*SenseResistor::fromText(resistor.toStdString()));
        const QString noCurrent = QStringLiteral("no current: sense resistor %1 ohm").arg(resistor);
        // Every text the dialog shows: its labels and its fields.
        const auto texts = [](const QDialog &dialog) {
            QStringList shown;
            for (const QLabel *label : dialog.findChildren<QLabel *>())
                shown << label->text();
            for (const QLineEdit *field : dialog.findChildren<QLineEdit *>())
                shown << field->text();
            return shown.join(u'\n');
        };
        const QRegularExpression amperes(QStringLiteral("(\\d|inf|nan)\\s*A\\b|\\binf\\b|\\bnan\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
        const auto ok = [](const QDialog &dialog) {
            return dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->isEnabled();
        };

        MotorCurrentDialog current(model);
        QCOMPARE(texts(current).contains(amperes), givesCurrent);
        for (const char *field : {"DriveCurrent", "HoldCurrent"})   // they start with the currents there are
            QCOMPARE(current.findChild<QLineEdit *>(QLatin1String(field))->text().isEmpty(), !givesCurrent);
        QCOMPARE(ok(current), givesCurrent);
        current.findChild<QLineEdit *>(QStringLiteral("DriveCurrent"))->setText(typed);
        current.findChild<QLineEdit *>(QStringLiteral("HoldCurrent"))->clear();
        QCOMPARE(ok(current), givesCurrent);
        const QString choice = current.findChild<QLabel *>(QStringLiteral("CurrentChoice"))->text();
        QVERIFY2(givesCurrent ? choice.contains(QStringLiteral(" A RMS")) : choice == noCurrent, qPrintable(choice));

        TuneDialog tune(model);
        type(&tune, "Supply", QStringLiteral("24"));
        type(&tune, "Resistance", QStringLiteral("1.4"));
        type(&tune, "Inductance", QStringLiteral("3"));
        type(&tune, "RatedCurrent", typed);
        const QString proposal = tune.findChild<QLabel *>(QStringLiteral("TuningProposal"))->text();
        QCOMPARE(ok(tune), givesCurrent);
        QVERIFY2(givesCurrent ? proposal.contains(QStringLiteral(" A RMS")) : proposal == noCurrent, qPrintable(proposal));
        QVERIFY2(texts(tune).contains(amperes) == givesCurrent, qPrintable(texts(tune)));
        QCOMPARE(tune.findChild<ChopperPlot *>()->legend().isEmpty(), !givesCurrent);

        AdvancedDialog advanced(model);
        const auto range = [&] { return advanced.findChild<QLabel *>(QStringLiteral("CoolStepRange"))->text(); };
        for (int semin : {0, 2}) {
            advanced.findChild<QComboBox *>(QStringLiteral("semin"))->setCurrentIndex(semin);
            QVERIFY2(range().contains(amperes) == givesCurrent && range().contains(noCurrent) == !givesCurrent,
                     qPrintable(range()));
            QVERIFY(ok(advanced));
        }
    }

    // OK in "Tune from Motor..." and in "Advanced..." is one step of the
    // history, named in the Settings menu: Ctrl+Z takes it back to the
    // opened file, Ctrl+Shift+Z makes it again; an OK after an undo leaves
    // nothing to redo, and an OK that changes nothing is no step.
    void dialogOkIsOneStep_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("second");
        QTest::newRow("tune") << "ActionTuneFromMotor" << "Tune from Motor"
                              << QStringList{"Supply=24", "Resistance=1.4", "Inductance=3.0", "RatedCurrent=1.5"}
                              << QStringList{"Supply=12", "Resistance=1.65", "Inductance=2.8", "RatedCurrent=1.2"};
        QTest::newRow("advanced") << "ActionAdvanced" << "Advanced Settings" << QStringList{"semin=5"}
                                  << QStringList{"dedge=1"};
    }
    void dialogOkIsOneStep()
    {
        QFETCH(QString, action);
        QFETCH(QString, step);
        QFETCH(QStringList, first);
        QFETCH(QStringList, second);
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("axis.tmc262"));
        QVERIFY(saveSettingsFile(file, {"X axis", SenseResistor::fromOhms(0.1, '.'), {0x095A93, 0x0D1F1A, 0x0EF3C0, 0x000202, 0x0A8202, 0x0D1F1A}}));
        SettingsWindow form;
        const WindowControls c(form);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QAction *dialogAction = form.findChild<QAction *>(action);
        // The keys reach the window's shortcuts once it is active again
        // after a dialog.
        const auto key = [&](QKeyCombination keys) {
            form.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&form));
            c.randomOffTimeCheckBox->setFocus();
            QTest::keyClick(c.randomOffTimeCheckBox, keys.key(), keys.keyboardModifiers());
        };
        const QKeyCombination undo = Qt::CTRL | Qt::Key_Z, redo = Qt::CTRL | Qt::SHIFT | Qt::Key_Z;
        const QStringList done = {"&Undo " + step, "&Redo (off)"};

        QVERIFY(form.openSettings(file));
        const SettingsModel opened = form.settings();
        answerWithOk(form, dialogAction, first);
        const SettingsModel firstDone = form.settings();
        QVERIFY(!(firstDone == opened));
        QCOMPARE(undoRedoItems(form), done);
        key(undo);
        QVERIFY(form.settings() == opened);
        QCOMPARE(undoRedoItems(form), (QStringList{"&Undo Open Settings", "&Redo " + step}));
        key(redo);
        QVERIFY(form.settings() == firstDone);
        QCOMPARE(undoRedoItems(form), done);

        // After an undo, another OK is the step redo would make.
        key(undo);
        answerWithOk(form, dialogAction, second);
        const SettingsModel secondDone = form.settings();
        QVERIFY(!(secondDone == firstDone) && !(secondDone == opened));
        QCOMPARE(undoRedoItems(form), done);
        key(undo);
        QVERIFY(form.settings() == opened);
        key(redo);
        QVERIFY(form.settings() == secondDone);

        // The dialog opens with what the window holds; OK as it opened is no
        // step, and one undo goes back to the file.
        answerWithOk(form, dialogAction, {});
        QVERIFY(form.settings() == secondDone);
        key(undo);
        QVERIFY(form.settings() == opened);
    }

    // "Advanced...": the fields start as the image holds them, and OK
    // writes the changed ones into their words; coolStep's range follows.
    void advancedSettings()
    {
        SettingsWindow form;
        const WindowControls c(form);
        QVERIFY(c.advancedAction && form.actions().contains(c.advancedAction));
        const std::array<int32_t, WordCount> before = form.registerImage();
        QStringList ranges, shownFields;
        {
            DialogAnswerer<AdvancedDialog> answer([&](AdvancedDialog *dialog) {
                auto *range = dialog->findChild<QLabel *>(QStringLiteral("CoolStepRange"));
                if (ranges.isEmpty()) {
                    // Each row is its own field's: caption, tooltip, items.
                    const auto *rows = dialog->findChild<QFormLayout *>();
                    for (const AdvancedField &field : AdvancedFields) {
                        auto *box = dialog->findChild<QComboBox *>(QLatin1String(field.name));
                        const QString chipName = QString::fromLatin1(field.name).toUpper();
                        const auto *caption = qobject_cast<const QLabel *>(rows->labelForField(box));
                        if (!caption || !caption->text().endsWith(" (" + chipName + "):")
                            || !box->toolTip().startsWith(chipName + ", ") || box->count() != field.most + 1)
                            shownFields << QStringLiteral("%1: %2 / %3 / %4 items")
                                               .arg(chipName, caption ? caption->text() : QString(), box->toolTip())
                                               .arg(box->count());
                    }
                    ranges << range->text().section(u':', 0, 0);
                    dialog->findChild<QComboBox *>(QStringLiteral("semin"))->setCurrentIndex(2);
                    dialog->findChild<QComboBox *>(QStringLiteral("seimin"))->setCurrentIndex(1);
                    dialog->findChild<QComboBox *>(QStringLiteral("dedge"))->setCurrentIndex(1);
                    ranges << range->text();
                }
                dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
            });
            c.advancedAction->trigger();
        }
        QCOMPARE(shownFields, QStringList());
        QCOMPARE(ranges.value(0), QStringLiteral("coolStep is off (SEMIN 0)"));
        // Drive scale 5: a quarter is (5 + 1) / 4 - 1 = scale 0; thresholds 32 x 2 and 32 x (2 + 0 + 1).
        QVERIFY2(ranges.value(1).contains(QStringLiteral("(scales 0 to 5)"))
                     && ranges.value(1).contains(QStringLiteral("above 96 and raises it below 64")),
                 qPrintable(ranges.value(1)));
        std::array<int32_t, WordCount> expected = before;
        expected[SmartenWord] |= 0x8002;
        expected[DrvctrlWord] |= 0x100;
        QCOMPARE(form.registerImage(), expected);
    }

    // The proposal shows the off time as the chip makes it, t_OFF = (32 TOFF
    // + 12) / f_CLK, in microseconds to two decimals with the regional
    // separator, for any clock and any chopper frequency it allows (up to
    // a hundredth of the clock).
    void offTimeInMicroseconds()
    {
        SettingsWindow form;
        QStringList wrong;
        {
            DialogAnswerer<TuneDialog> answer([&](TuneDialog *dialog) {
                type(dialog, "Supply", QStringLiteral("24"));
                type(dialog, "Resistance", QStringLiteral("1.4"));
                type(dialog, "Inductance", QStringLiteral("3"));
                type(dialog, "RatedCurrent", QStringLiteral("1.5"));
                const QRegularExpression row(QStringLiteral("<td>Driver off Time</td><td><b>(\\d+)</b></td>"
                                                            "<td>t<sub>OFF</sub> (\\d+)\\%1(\\d\\d) µs;")
                                                 .arg(decimalSeparator()));
                QRandomGenerator random(33);
                for (int i = 0; i < 40; ++i) {
                    const int clockKilohertz = random.bounded(4000, 20001);
                    const int chopperKilohertz = random.bounded(10, std::min(60, clockKilohertz / 100) + 1);
                    type(dialog, "Clock", QString::number(clockKilohertz / 1000.0, 'f', 3).replace(u'.', decimalSeparator()));
                    type(dialog, "ChopperFrequency", QString::number(chopperKilohertz));
                    const QString proposal = dialog->findChild<QLabel *>(QStringLiteral("TuningProposal"))->text();
                    const QRegularExpressionMatch m = row.match(proposal);
                    const double microseconds = (32.0 * m.captured(1).toInt() + 12) / (clockKilohertz * 1e3) * 1e6;
                    if (!m.hasMatch()
                        || std::abs((m.captured(2) + u'.' + m.captured(3)).toDouble() - microseconds) > 0.005 + 1e-9)
                        wrong << QStringLiteral("%1 kHz at %2 MHz: %3")
                                     .arg(chopperKilohertz)
                                     .arg(clockKilohertz / 1000.0)
                                     .arg(proposal.contains(QStringLiteral("<td>Driver off Time</td>"))
                                              ? proposal.section(QStringLiteral("<td>Driver off Time</td>"), 1).left(80)
                                              : proposal);
                }
                dialog->reject();
            });
            form.findChild<QAction *>(QStringLiteral("ActionTuneFromMotor"))->trigger();
        }
        QCOMPARE(wrong.join(u'\n'), QString());
    }

    // The dialogs as a person at a motor bench sees them, the motor typed
    // after they open: at their own size every text whole, none without
    // height, the tuning's warning beside OK, and the dialog with its
    // buttons on the screen. Run also at a scale of 1.5 on a 1600 x 1000
    // screen and in German (see CMakeLists.txt).
    void everyTextWhole_data()
    {
        QTest::addColumn<int>("points");   // the font's; 0: the platform's
        QTest::addColumn<QString>("resistor");
        QTest::addColumn<QStringList>("motor");
        const QStringList lowInductance{"48", "0.3", "0.4", "2"};
        const QStringList aboveTheBoard{"24", "1.4", "3", "1.5"};
        const QStringList noMotorsCoil{"48", "0.3", "0.05", "2"};
        QTest::newRow("0.4 mH") << 0 << "0.075" << lowInductance;
        QTest::newRow("0.4 mH, 13 pt") << 13 << "0.075" << lowInductance;
        QTest::newRow("below its rating") << 0 << "0.150" << aboveTheBoard;
        QTest::newRow("below its rating, 13 pt") << 13 << "0.150" << aboveTheBoard;
        QTest::newRow("0.05 mH, 13 pt") << 13 << "0.075" << noMotorsCoil;
    }
    void everyTextWhole()
    {
        QFETCH(int, points);
        QFETCH(QString, resistor);
        QFETCH(QStringList, motor);
        readRegionalSettings();
        if (const QString size = qEnvironmentVariable("EXPECT_AVAILABLE_SIZE"); !size.isEmpty()) {
            const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
            QCOMPARE(QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height()), size);
        }
        const QFont before = QApplication::font();
        const auto restore = qScopeGuard([&] { QApplication::setFont(before); });
        if (points > 0) {
            QFont font = before;
            font.setPointSize(points);
            QApplication::setFont(font);
        }
        SettingsModel model;
        model.setSenseResistor(*SenseResistor::fromText(resistor.toStdString()));

        TuneDialog tune(model);
        tune.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tune));
        const char *fields[] = {"Supply", "Resistance", "Inductance", "RatedCurrent"};
        for (int k = 0; k < 4; ++k)
            type(&tune, fields[k], motor[k].replace(u'.', decimalSeparator()));
        QVERIFY(tune.proposal());
        QVERIFY(!tune.findChild<QLabel *>(QStringLiteral("TuningWarning"))->text().isEmpty()
                || resistor == QStringLiteral("0.150"));
        QTRY_COMPARE(unreadable(tune), QStringList());
        QTRY_COMPARE(outOfSight(tune), QStringList());

        MotorCurrentDialog current(model);
        current.show();
        QVERIFY(QTest::qWaitForWindowExposed(&current));
        current.findChild<QLineEdit *>(QStringLiteral("DriveCurrent"))->setText(regional("9"));   // refused: the longest
        QTRY_COMPARE(unreadable(current), QStringList());
        QTRY_COMPARE(outOfSight(current), QStringList());

        model.editSpin(model.driveScale, 31);
        AdvancedDialog advanced(model);
        advanced.show();
        QVERIFY(QTest::qWaitForWindowExposed(&advanced));
        advanced.findChild<QComboBox *>(QStringLiteral("semin"))->setCurrentIndex(2);
        QTRY_COMPARE(unreadable(advanced), QStringList());
        QTRY_COMPARE(outOfSight(advanced), QStringList());
    }

    // Every field of the three dialogs has its key, by a label that names
    // it: no two alike in a dialog, and none a button's (OK and Cancel take
    // O and C where the platform gives them keys).
    void everyFieldHasItsKey()
    {
        SettingsModel model;
        TuneDialog tune(model);
        MotorCurrentDialog current(model);
        AdvancedDialog advanced(model);
        for (const QDialog *dialog : std::initializer_list<const QDialog *>{&tune, &current, &advanced}) {
            QString buttonKeys = QStringLiteral("OC");
            const QStringList keys = fieldKeys(*dialog, &buttonKeys);
            QVERIFY2(!keys.isEmpty(), qPrintable(dialog->objectName()));
            QStringList wrong;
            QString seen;
            for (const QString &entry : keys) {
                const QString key = entry.section(u'=', 1);
                if (key == QStringLiteral("none") || seen.contains(key) || buttonKeys.contains(key))
                    wrong << entry;
                seen += key;
            }
            QVERIFY2(wrong.isEmpty(), qPrintable(dialog->objectName() + u' ' + keys.join(u' ')));
        }
    }

    // The chopper frequency the figures state is that of the cycle the plot
    // draws, and the plot draws no current below zero: 24 V, 1.4 ohm, 3 mH,
    // 1.2 A (a cycle of about 39 us, where the off time alone would say
    // 17.4 kHz), a coil of 0.05 mH, then seeded motors.
    void statedFrequencyIsThePlotted()
    {
        readRegionalSettings();
        TuneDialog dialog{SettingsModel()};
        const QRegularExpression stated(QStringLiteral("a cycle of ([0-9.,]+) µs, about ([0-9.,]+) kHz"));
        const auto number = [](QString text) { return text.replace(decimalSeparator(), QStringLiteral(".")).toDouble(); };
        const auto check = [&](const QStringList &motor, const QString &where) {
            const char *fields[] = {"Supply", "Resistance", "Inductance", "RatedCurrent"};
            for (int k = 0; k < 4; ++k)
                type(&dialog, fields[k], QString(motor[k]).replace(u'.', decimalSeparator()));
            if (!dialog.proposal())
                return false;
            const QString figures = dialog.findChild<QLabel *>(QStringLiteral("TuningProposal"))->text();
            const QRegularExpressionMatch m = stated.match(figures);
            const std::optional<ChopperCurve> &curve = dialog.findChild<ChopperPlot *>()->proposedCurve();
            if (!m.hasMatch() || !curve) {
                qWarning("%s: %s", qPrintable(where), qPrintable(figures));
                return false;
            }
            const double period = curve->periodMicroseconds();
            double lowest = HUGE_VAL;
            for (const ChopperCurve::Point &p : curve->points)
                lowest = std::min(lowest, p.milliamperes);
            const bool agree = std::abs(number(m.captured(1)) - period) <= 0.05 + 1e-9
                               && std::abs(number(m.captured(2)) - 1000 / period) <= 0.05 + 1e-9 && lowest >= 0;
            if (!agree)
                qWarning("%s: %s kHz, %s us stated; a cycle of %g us plotted, down to %g mA", qPrintable(where),
                         qPrintable(m.captured(2)), qPrintable(m.captured(1)), period, lowest);
            return agree;
        };
        QVERIFY(check({"24", "1.4", "3", "1.2"}, QStringLiteral("24 V, 1.4 ohm, 3 mH, 1.2 A")));
        QVERIFY(dialog.findChild<ChopperPlot *>()->proposedCurve()->periodMicroseconds() > 30);
        QVERIFY(check({"48", "3", "0.05", "1"}, QStringLiteral("48 V, 3 ohm, 0.05 mH, 1 A")));

        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        int checked = 0;
        for (int k = 0; k < 60; ++k) {
            const QStringList motor{QString::number(6 + random.bounded(60.0), 'f', 1),
                                    QString::number(0.05 + random.bounded(4.0), 'f', 2),
                                    QString::number(0.05 + random.bounded(6.0), 'f', 2),
                                    QString::number(0.2 + random.bounded(2.0), 'f', 2)};
            const QString where = QStringLiteral("seed %1: %2").arg(seed).arg(motor.join(u' '));
            const bool agree = check(motor, where);
            if (!dialog.proposal())
                continue;   // refused: a supply below R * I_peak
            QVERIFY2(agree, qPrintable(where));
            ++checked;
        }
        QVERIFY(checked > 20);
    }

    // Every number in a dialog's texts has the regional decimal separator,
    // as the window's displays have it: the tuning's figures, its warning,
    // how far below its rating a motor runs, its refusals; the motor
    // current dialog's fields and texts; coolStep's range. Run also in
    // German (see CMakeLists.txt).
    void oneSeparatorPerText()
    {
        readRegionalSettings();
        if (const QString expected = qEnvironmentVariable("EXPECT_DECIMAL_SEPARATOR"); !expected.isEmpty())
            QCOMPARE(decimalSeparator(), expected);
        const QString other = decimalSeparator() == QStringLiteral(",") ? QStringLiteral(".") : QStringLiteral(",");
        const QRegularExpression mixed(QStringLiteral("\\d") + QRegularExpression::escape(other) + QStringLiteral("\\d"));
        const QRegularExpression own(QStringLiteral("\\d") + QRegularExpression::escape(decimalSeparator())
                                     + QStringLiteral("\\d"));
        QStringList texts;
        const auto shown = [&](const QDialog &dialog) {
            for (const QLabel *label : dialog.findChildren<QLabel *>())
                texts << QTextDocumentFragment::fromHtml(label->text()).toPlainText();
            for (const QLineEdit *field : dialog.findChildren<QLineEdit *>())
                texts << field->text();
        };
        SettingsModel model;
        model.setSenseResistor(*SenseResistor::fromText("0.150"));
        TuneDialog tune(model);
        const auto motor = [&](const char *supply, const char *resistance, const char *inductance, const char *amperes) {
            type(&tune, "Supply", regional(supply));
            type(&tune, "Resistance", regional(resistance));
            type(&tune, "Inductance", regional(inductance));
            type(&tune, "RatedCurrent", regional(amperes));
            shown(tune);
        };
        motor("48", "0.3", "0.4", "1.2");    // the warning
        motor("24", "1.4", "3", "1.5");      // below its rating
        motor("24", "1.4", "0.003", "1.5");  // in henries
        motor("2", "1.4", "3", "1.2");       // a supply below R * I_peak
        motor("24", "-1", "3", "1.2");       // no resistance
        motor("1500", "1.4", "3", "1.2");    // beyond any motor

        MotorCurrentDialog current(model);
        shown(current);
        for (const char *drive : {"", "9", "0.01"}) {
            current.findChild<QLineEdit *>(QStringLiteral("DriveCurrent"))->setText(regional(drive));
            shown(current);
        }
        current.findChild<QLineEdit *>(QStringLiteral("DriveCurrent"))->setText(regional("1.2"));
        current.findChild<QLineEdit *>(QStringLiteral("HoldCurrent"))->setText(QStringLiteral("x"));
        shown(current);

        model.editSpin(model.driveScale, 20);
        AdvancedDialog advanced(model);
        advanced.findChild<QComboBox *>(QStringLiteral("semin"))->setCurrentIndex(2);
        shown(advanced);

        QStringList wrong;
        for (const QString &text : std::as_const(texts))
            if (text.contains(mixed))
                wrong << text;
        QCOMPARE(wrong, QStringList());
        QVERIFY(texts.join(u'\n').count(own) > 20);
    }

    // The motor current dialog's fields start with the currents the
    // window's displays show, to the mA, and OK with them as they start
    // keeps the scales: seeded sense resistors, ranges and scales.
    void currentFieldsStartAsTheWindowShows()
    {
        readRegionalSettings();
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        for (int k = 0; k < 60; ++k) {
            SettingsModel model;
            const QString resistor = QString::number(0.01 + random.bounded(141) / 1000.0, 'f', 3);
            model.setSenseResistor(*SenseResistor::fromText(resistor.toStdString()));
            model.pickItem(model.senseVoltage, random.bounded(2));
            model.editSpin(model.driveScale, random.bounded(32));
            model.editSpin(model.holdScale, random.bounded(model.driveScale.value + 1));
            model.updateCurrentDisplays();
            const QString where = QStringLiteral("seed %1: %2 ohm, item %3, scales %4 and %5")
                                      .arg(seed).arg(resistor).arg(model.senseVoltage.index)
                                      .arg(model.driveScale.value).arg(model.holdScale.value);
            MotorCurrentDialog dialog(model);
            const QString drive = dialog.findChild<QLineEdit *>(QStringLiteral("DriveCurrent"))->text();
            const QString hold = dialog.findChild<QLineEdit *>(QStringLiteral("HoldCurrent"))->text();
            // The window cuts a current of 10 A or more to fewer decimals.
            const auto agrees = [](const QString &field, const QString &display) {
                const QString digits = display.chopped(2);
                return field.section(decimalSeparator(), 1).size() == 3
                       && (field == digits || (digits.size() == 5 && field.startsWith(digits)));
            };
            QVERIFY2(agrees(drive, model.driveRms.text), qPrintable(where + u' ' + drive + u' ' + model.driveRms.text));
            QVERIFY2(agrees(hold, model.holdRms.text), qPrintable(where + u' ' + hold + u' ' + model.holdRms.text));
            SettingsModel taken = model;
            QString problem;
            applyMotorCurrent(taken, dialog.driveAmperes(), dialog.holdAmperes(), &problem);
            QVERIFY2(problem.isEmpty(), qPrintable(where + u' ' + problem));
            // The finer range, where it reaches the current, is another
            // setting for it; in the same range, the same scales.
            if (taken.senseVoltage.index == model.senseVoltage.index)
                QVERIFY2(taken.driveScale.value == model.driveScale.value && taken.holdScale.value == model.holdScale.value,
                         qPrintable(where));
        }
    }
};

QTEST_MAIN(TuningDialogTest)
#include "test_tuning_dialog.moc"
