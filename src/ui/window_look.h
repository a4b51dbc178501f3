#pragma once
// How the window looks where its layout resource cannot say it: the fonts
// with pixel heights the layout was drawn for, the form's size where the
// desktop asks for larger text, the fixed colours with text colours of
// their own, the fitting of texts into fixed boxes, and the window's icon.

#include <QFont>
#include <QIcon>
#include <QImage>

namespace Ui {
class SettingsWindow;
}
class QStatusBar;

// The fonts of the window, each decided once and set whole. The layout is
// made for a desktop whose dialog font is Tahoma at 8 points (11 pixels at
// 96 dpi); where a face the layout names is missing, its substitute is named
// outright, as a missing family at the head of a font's list costs a
// fall-back search of the font configuration for every font made from it.
struct WindowFonts {
    QFont dialog;    // the window's: Tahoma, or DejaVu Sans Condensed a pixel smaller as it runs wider
    QFont boardId;   // boardIdCaption and boardIdEdit: "MS Reference Sans Serif", 13 pixels, bold
    QFont rSense;    // senseResistorCaption: "MS Sans Serif", 11 pixels
};
// The fonts at `scale` times the pixel heights the layout was drawn for.
WindowFonts chooseWindowFonts(const QFont &base, double scale = 1);

// How much larger than drawn the form is laid out, places, sizes and fonts
// alike. The layout's 8-point dialog font stands for a desktop's default
// text size, which runs up to 11 points at 96 dpi (ReferenceTextPixels:
// Windows' 9 points, KDE's 10, GNOME's 11, Qt's own 9): text up to that
// size keeps the layout as drawn, scale 1 exactly. Larger text, asked for
// by the application's font (a desktop's setting, the dots per inch, a
// program's setFont), scales it by its size over that reference. A style
// sheet whose font the window's fonts cannot override (`dialog`, the
// window's own) scales it by that font's size over the dialog font's, so
// that what it forces fits.
inline constexpr double ReferenceTextPixels = 11 * 96 / 72.0;
double formScale(const QFont &dialog);
// Every place and size of the form's controls times `scale`, group boxes'
// contents within their boxes.
void scaleForm(QWidget *form, double scale);

// The fonts, colours, tips and fitted texts of the form's controls, once
// they are built; the status bar in the colour of the desktop the layout is
// made for.
void finishFormLook(Ui::SettingsWindow &ui, QWidget *form, const WindowFonts &fonts, QStatusBar *statusBar,
                    const QPalette &window);
// The colours alone, again whenever the palette changes. A fixed
// background (the identification box's off-white, the status bar's blue)
// comes with its own dark text; a text colour of the layout's own (the red
// warnings, the BOARD ID caption) stays as drawn on a light palette and is
// lightened on a dark one until it reads at MinimumContrast.
// `window` is the window's palette, the desktop's.
void setFormColours(Ui::SettingsWindow &ui, QStatusBar *statusBar, const QPalette &window);
// The contrast of two colours as the web's accessibility guidelines
// (WCAG 2) define it, 1 to 21; text wants 4.5 at least.
inline constexpr double MinimumContrast = 4.5;
double contrastRatio(const QColor &a, const QColor &b);

// The window's icon, a small driver chip with a stepper motor's rotor,
// drawn at size x size pixels (the window uses 16, 24 and 32; the
// installed icon theme takes more sizes).
QImage driverIconImage(int size);
QIcon driverIcon();
