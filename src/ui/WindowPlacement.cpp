/*
 * Fits a window of a wanted client size into a screen's free area: it shrinks the window toward
 * the room that is left, but never below the minimum, centres the frame and clamps it inside.
 */
#include "ui/WindowPlacement.h"

#include <QtGlobal>

QRect CentredWindowGeometry(const QSize &client, const QMargins &frame, const QSize &minimum,
                            const QRect &available)
{
    const QSize frameExtra(frame.left() + frame.right(), frame.top() + frame.bottom());
    const QSize room = available.size() - frameExtra;
    // Example: 1280×720 free, a frame of 8, 30, 8, 8 (left, top, right, bottom) and a client of
    // 1000×800 with a minimum of 400×300. The room is 1264×682, so the size becomes 1000×682, the
    // frame's x is 132, its y is 0, and the client starts at (140, 30).
    const QSize size(qMax(minimum.width(), qMin(client.width(), room.width())),
                     qMax(minimum.height(), qMin(client.height(), room.height())));
    const QSize outer = size + frameExtra;
    QPoint topLeft = available.topLeft() + QPoint((available.width() - outer.width()) / 2,
                                                  (available.height() - outer.height()) / 2);
    // A window that cannot fit even at its minimum keeps its title bar on the screen.
    topLeft.setX(qMax(available.left(), qMin(topLeft.x(), available.right() + 1 - outer.width())));
    topLeft.setY(qMax(available.top(), qMin(topLeft.y(), available.bottom() + 1 - outer.height())));
    return QRect(topLeft + QPoint(frame.left(), frame.top()), size);
}
