#pragma once
// The status bar's four panels: the port and whether it is connected, the
// last exchange and when, whether the window's settings differ from what
// the board last gave or took, the settings file last opened or saved.

#include <QString>

#include <array>

class QLabel;
class QStatusBar;

class StatusPanels
{
public:
    static constexpr int Count = 4;
    enum Panel { Port, Exchange, Board, File };

    // The panels stand side by side at their widths as laid out (times
    // `scale`, as the form is: formScale), the last one running past the
    // window's edge.
    explicit StatusPanels(QStatusBar *statusBar, double scale = 1);

    // Each panel's text and its tip (the whole text: a long name is
    // shortened in its middle to the room the panel has). A panel already
    // showing its text is left alone.
    void show(const std::array<QString, Count> &texts, const std::array<QString, Count> &tips);

private:
    QStatusBar *m_statusBar;
    std::array<QLabel *, Count> m_panels{};
};
