#pragma once
// Shared set-up of the thumbnail grid tests: a recording host that answers the grid's
// events (SetTN inside RequestID with a small prepared thumbnail, unless told not to),
// a recording application-services object, and helpers that run the grid's timers at
// once instead of waiting for them.

#include "controls/fundamentals/Global.h"
#include "controls/thumbgrid/cell/KvTN.h"
#include "controls/thumbgrid/grid/KvTNContainer.h"
#include "platform/automation/Error.h"
#include "platform/forms/Twips.h"
#include "platform/imaging/ImageControl.h"
#include "tests/common/RecordingServices.h"
#include "tests/common/WidgetTestSupport.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace gridtest {

using testsupport::fire;

inline QTimer* timer(QObject* owner, const char* name) { return owner->findChild<QTimer*>(QString::fromLatin1(name)); }

// The thumbnail's caption for a picture of a list.
inline QString caption(qint32 id, const QString& list = QStringLiteral("pic")) { return list + u' ' + QString::number(id); }

class RecordingHost : public tessaly::KvTNContainerEvents {
public:
    tessaly::KvTNContainer* grid = nullptr;
    QStringList log;            // "RequestID 3", "MakeVisible", "AdviseVisibleRange 0 12", ...
    QList<qint32> requested;
    bool answer = true;         // SetTN inside RequestID
    QString list = QStringLiteral("pic");
    std::function<qint32(qint32)> markersOf = [](qint32) { return 0; };
    std::function<void(qint32)> beforeAnswer; // runs inside RequestID, before SetTN
    std::function<void(qint32)> afterAnswer;  // runs inside RequestID, after SetTN
    // RequestMarkers: answered only when set.
    std::function<qint32(qint32)> answerMarkers;
    imaging::ImageControl thumb;

    RecordingHost() { thumb.setPicture(QImage(8, 6, QImage::Format_RGB32)); }

    QStringList take()
    {
        QStringList out = log;
        log.clear();
        requested.clear();
        return out;
    }

    void RequestID(qint32 Id) override
    {
        log.append(QStringLiteral("RequestID %1").arg(Id));
        requested.append(Id);
        if (beforeAnswer)
            beforeAnswer(Id);
        if (answer && grid)
            grid->SetTN(Id, &thumb, caption(Id, list), markersOf(Id), QVariant::fromValue(nullptr));
        if (afterAnswer)
            afterAnswer(Id);
    }
    void RequestMarkers(qint32 Id, qint32& markers) override
    {
        log.append(QStringLiteral("RequestMarkers %1 %2").arg(Id).arg(markers));
        if (answerMarkers)
            markers = answerMarkers(Id);
    }
    void getFileName(qint32 Id, QString& filename) override
    {
        log.append(QStringLiteral("getFileName %1").arg(Id));
        filename = QStringLiteral("file%1.jpg").arg(Id);
    }
    void MakeVisible() override { log.append(QStringLiteral("MakeVisible")); }
    void MakeInVisible() override { log.append(QStringLiteral("MakeInVisible")); }
    void AdviseVisibleRange(qint32 startingImage, qint32 endingImage) override
    {
        log.append(QStringLiteral("AdviseVisibleRange %1 %2").arg(startingImage).arg(endingImage));
    }
    void OutOfMemory() override { log.append(QStringLiteral("OutOfMemory")); }
};

// Expected request lines for ids first .. last.
inline QStringList requests(qint32 first, qint32 last)
{
    QStringList out;
    for (qint32 i = first; i <= last; ++i)
        out.append(QStringLiteral("RequestID %1").arg(i));
    return out;
}

class GridTest : public ::testing::Test {
protected:
    testsupport::RecordingServices services;
    RecordingHost host;
    std::unique_ptr<tessaly::KvTNContainer> grid;

    void SetUp() override
    {
        services.windowsScheme = true;
        grid = std::make_unique<tessaly::KvTNContainer>();
        host.grid = grid.get();
        grid->setEvents(&host);
        grid->SetContext(&services, 1000, 5000, QStringLiteral("Lumori Test"));
        grid->BorderStyle(0);
        grid->BackColor(0x00FFFFFFu);
        grid->SelectedColor(0x00C8A078u);
        grid->resize(200, 150);
        grid->show();
        grid->SetTNCharacteristics(false, 80, 60, 1, true);
        settle();
        host.take();
    }

    void TearDown() override
    {
        grid.reset();
        tessaly::setLibraryFoundation(nullptr);
    }

    QTimer* tick() const { return timer(grid.get(), "tmrNextFunction"); }

    // Runs the deferred work until none is waiting.
    void settle()
    {
        for (int i = 0; i < 100 && fire(tick()); ++i) {
        }
    }

    // Sizes the grid to hold columns x rows cells.
    void page(qint32 columns, qint32 rows)
    {
        const qint32 cw = grid->cellWidth();
        const qint32 ch = grid->cellHeight();
        const qint32 w = 255 + columns * cw + cw / 2;
        const qint32 h = rows * ch + ch / 2;
        grid->resize((w + 14) / 15, (h + 14) / 15);
        QCoreApplication::processEvents();
        ASSERT_EQ(grid->columns(), columns);
        ASSERT_EQ(grid->rows(), rows);
        settle();
        host.take();
    }

    // A list shown and filled, the events taken.
    void list(qint32 count)
    {
        grid->ImageCount(count);
        settle();
        host.take();
    }

    QScrollBar* bar() const { return grid->scrollBar(); }

    // The scroll bar moved by the user to a value (as an arrow, a page click or the
    // thumb would), without running the deferred fill.
    void scrollTo(int value) { bar()->setValue(value); }

    QStringList captions() const
    {
        QStringList out;
        for (qint32 i = 0; i < grid->visibleCells(); ++i) {
            tessaly::KvTN* c = grid->cell(i);
            out.append(c->isHidden() ? QStringLiteral("-") : c->description());
        }
        return out;
    }

    QStringList expectedCaptions(qint32 first, qint32 count, const QString& l = QStringLiteral("pic")) const
    {
        QStringList out;
        for (qint32 i = 0; i < grid->visibleCells(); ++i)
            out.append(first + i < count ? caption(first + i, l) : QStringLiteral("-"));
        return out;
    }
};

} // namespace gridtest
