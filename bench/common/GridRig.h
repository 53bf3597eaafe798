// A thumbnail grid of 5 x 4 cells shown offscreen, with a host that answers every
// request at once with the same small prepared thumbnail, for the grid benchmarks.
#pragma once

#include "controls/thumbgrid/cell/KvTN.h"
#include "controls/thumbgrid/grid/KvTNContainer.h"
#include "foundation/services/AppServices.h"
#include "platform/imaging/ImageControl.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QTimerEvent>

#include <memory>

namespace bench {

class InstantGridHost : public tessaly::KvTNContainerEvents {
public:
    tessaly::KvTNContainer* grid = nullptr;
    imaging::ImageControl thumb;
    qint64 requests = 0;
    qint64 pages = 0;
    // Cells get the flags Id % flagKinds (none when 0 or 1).
    int flagKinds = 0;

    InstantGridHost()
    {
        QImage picture(80, 60, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        thumb.setPicture(picture);
    }
    void RequestID(qint32 Id) override
    {
        ++requests;
        grid->SetTN(Id, &thumb, QStringLiteral("IMG_%1.JPG").arg(Id), flagKinds > 1 ? Id % flagKinds : 0,
                    QVariant::fromValue(nullptr));
    }
    void AdviseVisibleRange(qint32, qint32) override { ++pages; }
};

struct GridRigOptions {
    int flagKinds = 0;
    bool borderless = false;
    // Runs the new-folder step of the list before scrolling to the middle.
    bool newFolderStep = false;
};

// The grid on a list of count pictures, scrolled to the middle of the list so that both
// directions have room.
struct GridRig {
    InstantGridHost host;
    std::unique_ptr<tessaly::KvTNContainer> grid;

    GridRig(grenlow::IAppServices& services, qint32 count, GridRigOptions options = {})
    {
        host.flagKinds = options.flagKinds;
        grid = std::make_unique<tessaly::KvTNContainer>();
        host.grid = grid.get();
        grid->setEvents(&host);
        grid->SetContext(&services, 0, 0, QStringLiteral("LumoriBench"));
        if (options.borderless)
            grid->BorderStyle(0);
        grid->BackColor(0x00FFFFFFu);
        grid->SelectedColor(0x00C8A078u);
        grid->show();
        grid->SetTNCharacteristics(true, 80, 60, 1, true);
        // 5 columns and 4 rows.
        const int cw = grid->cellWidth();
        const int ch = grid->cellHeight();
        grid->resize((255 + 5 * cw + cw / 2) / 15 + 1, (4 * ch + ch / 2) / 15 + 1);
        QCoreApplication::processEvents();
        grid->ImageCount(count);
        settle();
        if (options.newFolderStep) {
            QTimer* fresh = grid->findChild<QTimer*>(QStringLiteral("tmrNewFolder"));
            QTimerEvent e(fresh->timerId());
            QCoreApplication::sendEvent(fresh, &e);
        }
        grid->scrollBar()->setValue(count / 2);
        settle();
    }

    QTimer* tick() const { return grid->findChild<QTimer*>(QStringLiteral("tmrNextFunction")); }

    // Runs the deferred work now instead of waiting for its timer.
    void settle()
    {
        QTimer* t = tick();
        for (int i = 0; i < 100 && t->isActive(); ++i) {
            QTimerEvent e(t->timerId());
            QCoreApplication::sendEvent(t, &e);
        }
    }

    void key(qint32 cell, Qt::Key k, Qt::KeyboardModifiers m)
    {
        QKeyEvent e(QEvent::KeyPress, k, m);
        QCoreApplication::sendEvent(grid->cell(cell), &e);
    }

    // A plain left click on a cell's picture.
    void click(qint32 cell)
    {
        QWidget* pic = grid->cell(cell)->findChild<QWidget*>(QStringLiteral("imgTN"));
        const QPointF at = QRectF(pic->rect()).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, pic->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, pic->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(pic, &press);
        QCoreApplication::sendEvent(pic, &release);
    }
};

} // namespace bench
