#include "host/HeadlessRun.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>
#include <cstdio>

namespace lumorihost {

void clearWelcome(QMainWindow& main)
{
    for (QLabel* label : main.centralWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        label->hide();
}

HeadlessRun::HeadlessRun(QApplication& app, QMainWindow& main, QString screenshot, int timeoutMs)
    : app_(app), main_(main), screenshot_(std::move(screenshot))
{
    // A page that never completes must not keep a headless run alive.
    QTimer::singleShot(timeoutMs, this, [this] {
        std::fprintf(stderr, "lumori-host: the page was not filled in time\n");
        exitCode_ = 1;
        app_.quit();
    });
}

bool HeadlessRun::finish()
{
    if (finished_)
        return false;
    finished_ = true;
    QTimer::singleShot(0, this, [this] {
        if (!screenshot_.isEmpty() && !main_.grab().save(screenshot_, "PNG")) {
            std::fprintf(stderr, "lumori-host: could not write %s\n", qPrintable(screenshot_));
            exitCode_ = 1;
        }
        app_.quit();
    });
    return true;
}

} // namespace lumorihost
