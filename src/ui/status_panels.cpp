#include "ui/status_panels.h"

#include <QLabel>
#include <QStatusBar>

#include <algorithm>
#include <utility>

StatusPanels::StatusPanels(QStatusBar *statusBar, double scale) : m_statusBar(statusBar)
{
    // Placed by hand: the status bar's own layout would squeeze them into
    // its width.
    int right = 0;
    int index = 0;
    for (int width : {150, 200, 200, 150}) {
        auto *panel = new QLabel(statusBar);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        const int left = std::exchange(right, right + width);
        const int x = qRound(left * scale);
        panel->setGeometry(x, 0, qRound(right * scale) - x, statusBar->height());
        m_panels[index++] = panel;
    }
}

void StatusPanels::show(const std::array<QString, Count> &texts, const std::array<QString, Count> &tips)
{
    for (int i = 0; i < Count; ++i) {
        QLabel *panel = m_panels[i];
        if (panel->toolTip() == tips[i] && !(texts[i].isEmpty() && !panel->text().isEmpty()))
            continue;   // shown already (the whole text is the tip)
        // The room its text has in the window: from the label's indent (half
        // an x, as the panel has a frame) to the panel's end, or to the
        // window's edge for the last panel, which runs past it.
        const QRect inside = panel->contentsRect().marginsRemoved(QMargins(panel->margin(), 0, panel->margin(), 0));
        const int indent = panel->indent() >= 0 ? panel->indent()
                                                : panel->fontMetrics().horizontalAdvance(u'x') / 2 - panel->margin();
        const int end = std::min(inside.right(), m_statusBar->width() - 1 - panel->x());
        const int room = end - (inside.left() + std::max(0, indent)) + 1;
        panel->setText(panel->fontMetrics().elidedText(texts[i], Qt::ElideMiddle, room));
        panel->setToolTip(tips[i]);
    }
}
