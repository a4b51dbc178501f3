#include "ui/window_look.h"

#include "ui/widgets.h"
#include "ui_settings_window.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontDatabase>
#include <QGroupBox>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>

#include <algorithm>
#include <cmath>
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

// A font's height in pixels at the primary screen's dots per inch.
double pixelHeight(const QFont &font)
{
    if (font.pixelSize() > 0)
        return font.pixelSize();
    const QScreen *screen = QGuiApplication::primaryScreen();
    return font.pointSizeF() * (screen ? screen->logicalDotsPerInchY() : 96) / 72;
}

double luminance(const QColor &colour)
{
    const auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

// `wanted` where it reads on `background`, else mixed toward white (on a
// dark background) or black until it does.
QColor readableOn(const QColor &wanted, const QColor &background)
{
    const QColor toward = luminance(background) < 0.18 ? QColor(Qt::white) : QColor(Qt::black);
    QColor colour = wanted;
    for (int step = 1; step <= 20 && contrastRatio(colour, background) < MinimumContrast; ++step) {
        const double t = step / 20.0;
        colour = QColor::fromRgbF(float(wanted.redF() + (toward.redF() - wanted.redF()) * t),
                                  float(wanted.greenF() + (toward.greenF() - wanted.greenF()) * t),
                                  float(wanted.blueF() + (toward.blueF() - wanted.blueF()) * t));
    }
    return colour;
}

// A text colour of the layout's own: as drawn on a light palette, readable
// on a dark one.
QColor layoutTextColour(const QColor &drawn, const QColor &background)
{
    return luminance(background) < 0.18 ? readableOn(drawn, background) : drawn;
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

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double formScale(const QFont &dialog)
{
    const double asked = pixelHeight(QApplication::font());
    double scale = asked > ReferenceTextPixels ? asked / ReferenceTextPixels : 1;
    if (!qApp->styleSheet().isEmpty()) {
        // What the style sheet makes of a control given the window's font.
        QLabel probe;
        probe.setFont(dialog);
        probe.ensurePolished();
        scale = std::max(scale, pixelHeight(probe.font()) / pixelHeight(dialog));
    }
    return scale;
}

void scaleForm(QWidget *form, double scale)
{
    if (scale == 1)
        return;
    const auto scaled = [scale](int v) { return qRound(v * scale); };
    for (QWidget *control : form->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        const QRect r = control->geometry();
        const int x = scaled(r.x()), y = scaled(r.y());
        control->setGeometry(x, y, scaled(r.x() + r.width()) - x, scaled(r.y() + r.height()) - y);
        if (qobject_cast<QGroupBox *>(control))
            scaleForm(control, scale);
    }
}

WindowFonts chooseWindowFonts(const QFont &base, double scale)
{
    const auto px = [scale](int pixels) { return qRound(pixels * scale); };
    const QStringList installed = QFontDatabase::families();
    const auto face = [&installed](const QString &wanted, const QString &substitute) {
        return installed.contains(wanted, Qt::CaseInsensitive) ? wanted : substitute;
    };
    WindowFonts fonts{base, base, base};
    const QString dialogFamily = face(QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"));
    fonts.dialog.setFamily(dialogFamily);
    fonts.dialog.setPixelSize(px(dialogFamily == QLatin1String("Tahoma") ? 11 : 10));
    fonts.boardId.setFamily(face(QStringLiteral("MS Reference Sans Serif"), QStringLiteral("DejaVu Sans")));
    fonts.boardId.setBold(true);
    fonts.boardId.setPixelSize(px(13));
    // "MS Sans Serif" is a bitmap face that comes in 8 points and up; the
    // label's fixed 42 x 16 box holds "R-Sense" at that size. Its height as
    // laid out, 5 pixels, would make the text unreadable, so it is drawn at
    // 8 points, 11 pixels; the dialog font's face stands in for it.
    fonts.rSense.setFamily(face(QStringLiteral("MS Sans Serif"), dialogFamily));
    fonts.rSense.setBold(false);   // inside a group box with a bold caption
    fonts.rSense.setPixelSize(px(11));
    return fonts;
}

void setFormColours(Ui::SettingsWindow &ui, QStatusBar *statusBar, const QPalette &window)
{
    // From the palette the window has from the desktop, each time anew.
    const QColor background = window.color(QPalette::Active, QPalette::Window);
    const auto textIn = [&window](QPalette::ColorRole role, const QColor &colour) {
        QPalette palette = window;
        for (const auto group : {QPalette::Active, QPalette::Inactive})
            palette.setColor(group, role, colour);
        return palette;
    };
    ui.boardIdCaption->setPalette(
        textIn(QPalette::WindowText, layoutTextColour(window.color(QPalette::Active, QPalette::Highlight), background)));
    const QPalette warning = textIn(QPalette::WindowText, layoutTextColour(QColor(210, 0, 0), background));
    ui.driverOffLabel->setPalette(warning);
    ui.steppingOffLabel->setPalette(warning);

    // The fixed backgrounds, with dark text whatever the palette's.
    QPalette palette = window;
    palette.setColor(QPalette::Base, QColor(248, 247, 241));
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::Text, Qt::black);
    ui.boardIdEdit->setPalette(palette);
    // The status bar in the inactive-caption colour of the desktop the
    // layout is made for.
    palette = window;
    palette.setColor(QPalette::Window, QColor(191, 205, 219));
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::WindowText, Qt::black);
    statusBar->setPalette(palette);
}

void finishFormLook(Ui::SettingsWindow &ui, QWidget *form, const WindowFonts &fonts, QStatusBar *statusBar,
                    const QPalette &window)
{
    ui.boardIdCaption->setFont(fonts.boardId);
    ui.boardIdEdit->setFont(fonts.boardId);
    ui.senseResistorCaption->setFont(fonts.rSense);
    ui.interpolationCheckBox->setToolTip(QStringLiteral("Enable step impulse multiplication by 16.\r\n"
                                                        "Only in resulution 16x microsteps, the\r\n"
                                                        "microstepping becomes extrapolated to\r\n"
                                                        "256 microsteps."));
    setFormColours(ui, statusBar, window);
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
