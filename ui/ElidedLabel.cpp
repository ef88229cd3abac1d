/*
 * Paints the label's text elided in the middle when it is wider than the contents rect, and leaves
 * painting to QLabel when it fits.
 */
#include "ui/ElidedLabel.h"

#include <QPainter>
#include <QStyle>

void ElidedLabel::paintEvent(QPaintEvent *event)
{
    const QRect area = contentsRect();
    const QString whole = text();
    // Callers set the text through QLabel, so the tip follows it here.
    if (toolTip() != whole)
        setToolTip(whole);
    if (fontMetrics().horizontalAdvance(whole) <= area.width()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const QString shown = fontMetrics().elidedText(whole, Qt::ElideMiddle, area.width());
    // Draws with the label's alignment, palette, enabled state and foreground role, so elided text
    // looks like QLabel's own.
    style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}
