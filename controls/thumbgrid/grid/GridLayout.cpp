// The grid's layout and its pool of cells.
#include "controls/fundamentals/ControlSupport.h"
#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/Trapping.h"
#include "controls/thumbgrid/cell/KvTN.h"
#include "controls/thumbgrid/grid/GridGeometry.h"
#include "controls/thumbgrid/grid/GridInternals.h"
#include "controls/thumbgrid/grid/KvTNContainer.h"
#include "platform/forms/Passes.h"
#include "platform/forms/Twips.h"

#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>

namespace tessaly {

namespace {

// A layout step ran out of memory.
struct ShortOfMemory {};

constexpr const char* LayoutSource = "Tessaly/KvTNContainer/UserControl_Resize";

const QString OutOfMemoryPrompt = QStringLiteral(
    "Out of memory displaying thumbnails.\r\n\r\n"
    "Either free up some memory by quitting other applications and respond: Retry\r\n"
    "or abandon loading this form: Cancel");
const QString OutOfMemoryTitle = QStringLiteral("Out of memory for thumbnails");

constexpr qint16 MbRetryCancel = 5;
constexpr qint16 AnswerRetry = 4;

} // namespace

void KvTNContainer::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    UserControl_Resize();
}

KvTN* KvTNContainer::loadCell()
{
    // The new element: a cell like element 0, given the grid's context and settings.
    // It joins the pool only when it is complete, so a step tried again starts afresh.
    auto* c = new KvTN(this);
    try {
        c->hide();
        c->SetContext(services_, WhatsThisStartingID_ + 100, HelpContextBaseId_, ApplicationName_);
        c->SetSize(blnSubTitle_, lngTNWidth_, lngTNHeight_, lngDescLines_);
        c->BackColor(BackColor_);
        c->SetMarkerColor(cellMarkerColor());
        c->DescriptionIsFilename(bDescriptionIsFileName_);
        // The placed control's own setting copied from element 0: its What's-this id.
        c->setProperty(WhatsThisProperty, cells_.front()->property(WhatsThisProperty));
        c->hide();
        auto relay = std::make_unique<CellRelay>(this, cellCount());
        c->setEvents(relay.get());
        cells_.push_back(c);
        relays_.push_back(std::move(relay));
        watchCell(c);
    } catch (...) {
        delete c;
        throw;
    }
    return c;
}

void KvTNContainer::unloadCellsFrom(qint32 first)
{
    // Element 0 is never unloaded.
    first = std::max<qint32>(first, 1);
    while (cellCount() > first) {
        KvTN* c = cells_.back();
        cells_.pop_back();
        c->setEvents(nullptr);
        relays_.pop_back();
        c->hide();
        // A cell may be under way on the stack (a yield inside its own event): it goes
        // when the message loop next runs.
        c->deleteLater();
    }
}

void KvTNContainer::UserControl_Resize()
{
    if (Resizing_)
        return;
    const forms::PassScope pass; // also when run directly (ResizeCompleted, a new cell size)
    automation::Trap t(QString::fromLatin1(LayoutSource));
    LayoutShortOfMemory_ = false;

    // Runs one step. Out of memory, the layout ends there: its question (try again, or
    // give up) cannot wait for the user inside the pass, and is asked once it has ended.
    auto step = [&](qint32 line, auto&& body) {
        try {
            t.at(line);
            body();
        } catch (...) {
            const automation::Error e = automation::currentException();
            if (e.number != automation::ErrOutOfMemory)
                throw;
            automation::Err().clear();
            throw ShortOfMemory{};
        }
    };

    try {
        const QPoint origin = innerOrigin();
        const qint32 scaleWidth = forms::pixelsToTwips(contentsRect().width());
        const qint32 scaleHeight = forms::pixelsToTwips(contentsRect().height());
        step(10, [&] {
            vsc_->hide();
            const qint32 barHeight = scaleHeight - scrollHeightAdjust_;
            if (barHeight < 0)
                automation::raise(automation::ErrInvalidProperty, QStringLiteral("KvTNContainer"));
            const qint32 barWidth = forms::twipsToPixels(thumbgrid::ScrollBarWidthTwips);
            vsc_->setGeometry(origin.x() + forms::twipsToPixels(scaleWidth) - barWidth, origin.y(), barWidth,
                              forms::twipsToPixels(barHeight));
        });
        if (!CellSizeKnown_)
            return;

        step(20, [&] {
            page_ = gridgeometry::page(forms::pixelsToTwips(width()), forms::pixelsToTwips(height()),
                                       thumbgrid::ScrollBarWidthTwips, CellWidth_, CellHeight_);
        });
        step(30, [&] {
            for (qint32 i = cellCount() - 1; i >= page_.VisibleCells; --i)
                cells_[size_t(i)]->hide();
        });
        while (cellCount() < page_.VisibleCells)
            step(40, [&] { loadCell(); });
        step(50, [&] {
            for (qint32 i = 0; i < page_.VisibleCells; ++i) {
                const QPoint pos = gridgeometry::cellPosition(i, page_, CellWidth_, CellHeight_);
                KvTN* c = cells_[size_t(i)];
                c->move(origin.x() + forms::twipsToPixels(pos.x()), origin.y() + forms::twipsToPixels(pos.y()));
                c->hide();
            }
        });
        t.at(60);
        host().MakeVisible();
        t.at(70);
        RequestedFirstImage_ = -1;
        NextFunction_ = fnSetScrollBar;
        SetUpNeeded_ = true;
        PopulatePending_ = true;
        if (!Hibernating_)
            startNextFunction();
    } catch (const ShortOfMemory&) {
        LayoutShortOfMemory_ = true;
        askAboutMemoryAfterPass();
    } catch (...) {
        reportTrapped(t);
    }
}

void KvTNContainer::askAboutMemoryAfterPass()
{
    if (MemoryQuestionWaiting_)
        return;
    MemoryQuestionWaiting_ = true;
    forms::whenPassesEnd(this, [this] {
        MemoryQuestionWaiting_ = false;
        // A later layout went through meanwhile: nothing is left to try again.
        if (!LayoutShortOfMemory_)
            return;
        const QPointer<KvTNContainer> alive(this);
        qint16 answer = 0;
        bool asked = false;
        reporting(LayoutSource, [&](automation::Trap&) {
            answer = FoundationMsgbox(OutOfMemoryPrompt, MbRetryCancel, OutOfMemoryTitle, QString(), 0);
            asked = true;
        });
        if (!alive || !asked || !LayoutShortOfMemory_)
            return;
        // Retry: the layout again, from the step that failed (the steps before it change
        // nothing when run twice); it may run out again and ask again.
        if (answer == AnswerRetry)
            UserControl_Resize();
        else
            abandonLayout();
    });
}

void KvTNContainer::abandonLayout()
{
    automation::Trap t(QString::fromLatin1(LayoutSource));
    t.section(QStringLiteral("CancelLoad"));
    try {
        // Give up every cell but element 0; a later layout loads what it needs again.
        t.at(80);
        LayoutShortOfMemory_ = false;
        unloadCellsFrom(1);
        cells_.front()->hide();
        page_ = gridgeometry::Page{};
        FilledFirstImage_ = -1;
        t.at(90);
        host().OutOfMemory();
    } catch (...) {
        reportTrapped(t);
    }
}

void KvTNContainer::ResizeCompleted()
{
    reporting("Tessaly/KvTNContainer/ResizeCompleted", [&](automation::Trap&) {
        if (page_.VisibleCells == 0)
            return;
        unloadCellsFrom(page_.VisibleCells);
    });
}

} // namespace tessaly
