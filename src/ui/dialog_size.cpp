/*
 * Works out how large a window may open: the screen's room sets the limit, and the layout's wish
 * is fitted into it, width first.
 */
#include "ui/dialog_size.h"

#include <QLayout>
#include <QScreen>
#include <QWidget>

#include <algorithm>

QSize roomOnScreen(const QWidget *window)
{
    const QScreen *screen = window->screen();
    if (!screen)
        return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    const QRect frame = window->frameGeometry(), inner = window->geometry();
    // Not yet visible, the window gets an estimated frame: a font height of 16 gives margins 8,
    // 40, 8, 8, so 1920x1040 available leaves 1904x992.
    const QMargins frameMargins = window->isVisible()
                                      ? QMargins(inner.left() - frame.left(), inner.top() - frame.top(),
                                                 frame.right() - inner.right(), frame.bottom() - inner.bottom())
                                      : QMargins(8, 2 * window->fontMetrics().height() + 8, 8, 8);
    return screen->availableGeometry().size().shrunkBy(frameMargins);
}

QSize openingSize(const QWidget *window)
{
    const QSize room = roomOnScreen(window);
    QLayout *layout = window->layout();
    if (!layout)
        return window->sizeHint().boundedTo(room);
    const QSize wanted = layout->totalSizeHint();
    const int width = std::min(wanted.width(), room.width());
    // Asked for the width already cut to the room, since rows that wrap there need more height
    // than totalSizeHint counted.
    const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : wanted.height();
    return {width, std::min(height, room.height())};
}
