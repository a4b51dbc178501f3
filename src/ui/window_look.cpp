#include "ui/window_look.h"

#include "ui/widgets.h"
#include "ui_settings_window.h"

#include <QAbstractItemView>
#include <QFontDatabase>
#include <QPainter>
#include <QStatusBar>

#include <algorithm>
#include <functional>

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

QIcon driverIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32})
        icon.addPixmap(QPixmap::fromImage(driverIconImage(size)));
    return icon;
}

namespace {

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

}  // namespace

WindowFonts chooseWindowFonts(const QFont &base)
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

void finishFormLook(Ui::SettingsWindow &ui, QWidget *form, const WindowFonts &fonts, QStatusBar *statusBar)
{
    ui.boardIdCaption->setFont(fonts.boardId);
    ui.boardIdEdit->setFont(fonts.boardId);
    ui.senseResistorCaption->setFont(fonts.rSense);
    ui.interpolationCheckBox->setToolTip(QStringLiteral("Enable step impulse multiplication by 16.\r\n"
                                                        "Only in resulution 16x microsteps, the\r\n"
                                                        "microstepping becomes extrapolated to\r\n"
                                                        "256 microsteps."));
    QPalette palette = ui.boardIdCaption->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Active, QPalette::Highlight));
    ui.boardIdCaption->setPalette(palette);
    palette = ui.boardIdEdit->palette();
    palette.setColor(QPalette::Base, QColor(248, 247, 241));
    ui.boardIdEdit->setPalette(palette);
    palette = ui.driverOffLabel->palette();
    palette.setColor(QPalette::WindowText, QColor(210, 0, 0));
    ui.driverOffLabel->setPalette(palette);
    ui.steppingOffLabel->setPalette(palette);
    // The status bar in the inactive-caption colour of the desktop the
    // layout is made for.
    palette = statusBar->palette();
    palette.setColor(QPalette::Window, QColor(191, 205, 219));
    statusBar->setPalette(palette);
    statusBar->setAutoFillBackground(true);
    // Fixed-size labels and the lists keep their boxes; where the substitute
    // face is wider, their text is fitted.
    for (QLabel *label : {ui.senseResistorCaption, ui.boardIdCaption, ui.driverOffLabel})
        shrinkFontUntil(label, [label] { return label->sizeHint().width() <= label->width(); });
    for (QComboBox *box : form->findChildren<QComboBox *>())
        shrinkFontUntil(box, [box] { return itemsFit(box); });
    // The longest list opens with 10 rows and a scroll bar.
    auto *listedPopup = new ListedPopupStyle;
    listedPopup->setParent(ui.fastDecayTimeComboBox);
    ui.fastDecayTimeComboBox->setStyle(listedPopup);
    ui.fastDecayTimeComboBox->view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);   // the list was made for the other style

    // Check boxes keep their place and grow where the font needs more room.
    for (QCheckBox *box : form->findChildren<QCheckBox *>())
        box->resize(std::max(box->width(), box->sizeHint().width()), box->height());
    // Labels without a fixed size take the size of their text.
    for (QLabel *label : form->findChildren<QLabel *>()) {
        if (label != ui.boardIdCaption && label != ui.senseResistorCaption && label != ui.driverOffLabel
            && label != ui.steppingOffLabel)
            label->adjustSize();
    }
}
