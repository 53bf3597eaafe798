/*
 * Saves screenshots and ends headless runs. A picture is encoded as PNG in memory first and then
 * written whole. HeadlessRun arms a timeout when it is made, and finish schedules the save and the
 * quit on the event loop.
 */
#include "host/HeadlessRun.h"

#include "platform/automation/SaveFailure.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QTimer>
#include <cstdio>

namespace lumorihost {

bool saveScreenshot(const QImage& image, const QString& file)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Nothing is written when the picture is null or cannot be encoded.
    if (image.isNull() || !image.save(&buffer, "PNG")) {
        std::fprintf(stderr, "lumori-host: could not write %s: no picture to save\n", qPrintable(file));
        return false;
    }
    const files::SaveStatus saved = automation::saveWhole(file, png, files::AtLink::Replace);
    if (!saved.ok()) {
        std::fprintf(stderr, "lumori-host: %s\n", qPrintable(saved.message()));
        return false;
    }
    return true;
}

bool saveScreenshot(const QPixmap& pixmap, const QString& file) { return saveScreenshot(pixmap.toImage(), file); }

void clearWelcome(QMainWindow& main)
{
    // Only labels that are direct children of the central widget are hidden.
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
    // The grab is deferred to the event loop, after the caller has returned.
    QTimer::singleShot(0, this, [this] {
        if (!screenshot_.isEmpty() && !saveScreenshot(main_.grab(), screenshot_))
            exitCode_ = 1;
        app_.quit();
    });
    return true;
}

} // namespace lumorihost
