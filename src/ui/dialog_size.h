#pragma once
// The size a dialog takes on the screen it opens on: what its layout asks,
// up to the room the screen leaves it, so that its buttons are on the
// screen at any scale and font.

#include <QSize>

class QWidget;

// The screen's available area less the frame a window manager adds: the
// frame as it is once the window is shown, before that room for a title
// bar and borders.
QSize roomOnScreen(const QWidget *window);

// What the window's layout asks, narrowed to the room (a layout that wraps
// its rows wraps them) and as tall as it then needs, up to the room.
QSize openingSize(const QWidget *window);
