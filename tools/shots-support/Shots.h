#pragma once
// What the screenshot programs share: letting the screen settle and saving a picture of a part
// of it. Each program runs under Xvfb, saves into one folder and prints every file it wrote.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <cstdio>

namespace shots {

// The folder the pictures go to; set once from the command line.
inline QString &OutDir()
{
    static QString dir;
    return dir;
}

// Runs the event loop for ms milliseconds so that windows paint and timers fire.
inline void Settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Saves the screen area r as name in the output folder, after settleMs of painting.
inline void Grab(const QString &name, const QRect &r, int settleMs = 300)
{
    Settle(settleMs);
    const QString file = QDir(OutDir()).filePath(name);
    QApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).save(file);
    std::printf("%s\n", qPrintable(file));
}

// The same for a window with its frame.
inline void Grab(const QString &name, QWidget *w, int settleMs = 300)
{
    Settle(settleMs);
    Grab(name, w->frameGeometry(), 0);
}

} // namespace shots
