#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

// Where a window of this client size opens on a screen's free area: centred,
// made smaller (never below its minimum) when it and its frame do not fit,
// and moved so that its frame stays inside. Returns the client rectangle.
// With scaling (150 % on a 1080-line screen leaves 720 logical lines) a
// window centred as it is would have its title bar above the screen.
QRect CentredWindowGeometry(const QSize &client, const QMargins &frame, const QSize &minimum,
                            const QRect &available);
