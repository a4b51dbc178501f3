#pragma once
// How the window looks where its layout resource cannot say it: the fonts
// with pixel heights the layout was drawn for, the fixed colours, the
// fitting of texts into fixed boxes, and the window's icon.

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
WindowFonts chooseWindowFonts(const QFont &base);

// The fonts, colours, tips and fitted texts of the form's controls, once
// they are built; the status bar in the colour of the desktop the layout is
// made for.
void finishFormLook(Ui::SettingsWindow &ui, QWidget *form, const WindowFonts &fonts, QStatusBar *statusBar);

// The window's icon, a small driver chip with a stepper motor's rotor,
// drawn at size x size pixels (the window uses 16, 24 and 32; the
// installed icon theme takes more sizes).
QImage driverIconImage(int size);
QIcon driverIcon();
