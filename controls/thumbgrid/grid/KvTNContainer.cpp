// The grid control: its children, life cycle, context hand-over and the grid-wide
// cell operations. The layout is in GridLayout.cpp, the scroll bar in GridScroll.cpp,
// the page fill in GridFill.cpp.
#include "controls/thumbgrid/grid/KvTNContainer.h"

#include "controls/fundamentals/ControlSupport.h"
#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/OleColor.h"
#include "controls/fundamentals/Trapping.h"
#include "controls/modules/Utilities.h"
#include "controls/thumbgrid/cell/KvTN.h"
#include "controls/thumbgrid/grid/GridInternals.h"
#include "foundation/utilities/LibraryState.h"
#include "platform/forms/Twips.h"
#include "platform/scripting/Dictionary.h"
#include "platform/forms/Fonts.h"

#include <QPainter>
#include <QScrollBar>
#include <QTimer>

namespace tessaly {


KvTNContainer::KvTNContainer(QWidget* parent) : QFrame(parent)
{
    // Builds every child widget. Sizes are given in twips and converted to pixels. The cell list
    // starts with cell 0 only.
    setObjectName(QStringLiteral("KvTNContainer"));
    setFrameStyle(QFrame::NoFrame);
    setAutoFillBackground(true);
    setAcceptDrops(true);
    setMouseTracking(true);
    setPaletteColour(this, QPalette::Window, toQColor(forms::SysWindow));
    resize(forms::twipsToPixels(6855), forms::twipsToPixels(4635));
    forms::useFormFont(this);

    // Element 0 of the cells stands on the form; it stays hidden until a page shows it.
    KvTN* first = new KvTN(this);
    first->setGeometry(forms::twipsToPixels(864), forms::twipsToPixels(720), forms::twipsToPixels(1164),
                       forms::twipsToPixels(1452));
    first->hide();
    cells_.push_back(first);
    // relays_ owns each cell's CellRelay, and the cell gets a raw pointer to it. The destructor
    // detaches the cells, so no cell is left pointing at a relay that is gone.
    relays_.push_back(std::make_unique<CellRelay>(this, 0));
    first->setEvents(relays_.back().get());
    watchCell(first);

    tmrNextFunction_ = makeTimer(this, "tmrNextFunction", 10);
    connect(tmrNextFunction_, &QTimer::timeout, this, [this] { tmrNextFunction_Timer(); });
    tmrNewFolder_ = makeTimer(this, "tmrNewFolder", 100);
    connect(tmrNewFolder_, &QTimer::timeout, this, [this] { tmrNewFolder_Timer(); });
    tmrHoverClear_ = makeTimer(this, "tmrHoverClear", 1000);
    connect(tmrHoverClear_, &QTimer::timeout, this, [this] { tmrHoverClear_Timer(); });
    tmrPicPaste_ = makeTimer(this, "tmrPicPaste", 400);
    tmrDragScroll_ = makeTimer(this, "tmrDragScroll", 50);
    connect(tmrPicPaste_, &QTimer::timeout, this, [this] { tmrPicPaste_Timer(); });
    connect(tmrDragScroll_, &QTimer::timeout, this, [this] { tmrDragScroll_Timer(); });
    tmrScrollHint_ = makeTimer(this, "tmrScrollHint", 1000);
    connect(tmrScrollHint_, &QTimer::timeout, this, [this] { tmrScrollHint_Timer(); });

    // The details box (its content comes with the hover logic).
    picHover_ = new QFrame(this);
    picHover_->setObjectName(QStringLiteral("picHover"));
    picHover_->setFrameStyle(QFrame::Box | QFrame::Plain);
    picHover_->setAutoFillBackground(true);
    picHover_->setGeometry(forms::twipsToPixels(5184), forms::twipsToPixels(216), forms::twipsToPixels(1164),
                           forms::twipsToPixels(1092));
    picHover_->setEnabled(false);
    picHover_->hide();
    // picInfo_ is a child of picHover_, so its geometry is relative to the box and it moves with
    // it.
    picInfo_ = new InfoBox(this, picHover_);
    picInfo_->setObjectName(QStringLiteral("picInfo"));
    picInfo_->setAutoFillBackground(true);
    picInfo_->setGeometry(forms::twipsToPixels(144), forms::twipsToPixels(144), forms::twipsToPixels(876),
                          forms::twipsToPixels(804));
    picInfo_->setEnabled(false);
    setTipColours(picHover_);
    setTipColours(picInfo_);

    picPastePosn_ = new QWidget(this);
    picPastePosn_->setObjectName(QStringLiteral("picPastePosn"));
    picPastePosn_->setAutoFillBackground(true);
    setPaletteColour(picPastePosn_, QPalette::Window, toQColor(0x00400040u));
    // The width is at least 1 pixel, so the marker stays visible where 35 twips round to 0 pixels.
    picPastePosn_->resize(std::max(1, forms::twipsToPixels(35)), forms::twipsToPixels(2820));
    picPastePosn_->hide();

    PicPosition_ = new HintBox(this);
    PicPosition_->setObjectName(QStringLiteral("PicPosition"));
    PicPosition_->resize(forms::twipsToPixels(2028), forms::twipsToPixels(228));
    PicPosition_->hide();

    vsc_ = new QScrollBar(Qt::Vertical, this);
    vsc_->setObjectName(QStringLiteral("vsc"));
    vsc_->setFixedWidth(forms::twipsToPixels(thumbgrid::ScrollBarWidthTwips));
    vsc_->setRange(0, 0);
    // The value changes when the thumb is let go; while it is dragged the hint shows.
    vsc_->setTracking(false);
    vsc_->hide();
    // Because tracking is off, valueChanged reaches vsc_Change only when the thumb is let go.
    // sliderMoved drives vsc_Scroll during the drag.
    connect(vsc_, &QScrollBar::valueChanged, this, [this](int v) { vsc_Change(v); });
    connect(vsc_, &QScrollBar::sliderMoved, this, [this](int v) { vsc_Scroll(v); });
    vsc_->installEventFilter(this);
    setFocusPolicy(Qt::NoFocus);

    // Relative What's-this ids of the design (0: none).
    setDesignWhatsThis(vsc_, 1);
    setDesignWhatsThis(picHover_, 2);
    setDesignWhatsThis(picInfo_, 3);
    setDesignWhatsThis(PicPosition_, 4);
}

KvTNContainer::~KvTNContainer()
{
    // The termination does no work of its own; the timers must not fire into a
    // half-destroyed grid.
    for (QTimer* t : findChildren<QTimer*>())
        t->stop();
    // Each cell loses its relay and this container's event filter, and the bar loses the filter
    // too. This way no callback from a child reaches the grid while it is being destroyed.
    for (KvTN* c : cells_) {
        c->setEvents(nullptr);
        c->removeEventFilter(this);
    }
    vsc_->removeEventFilter(this);
}

KvTNContainerEvents& KvTNContainer::host() const
{
    // With no events sink set, a shared default object answers. Callers can therefore always call
    // host() without checking for null.
    static KvTNContainerEvents none;
    return events_ ? *events_ : none;
}

KvTN* KvTNContainer::cell(qint32 index) const
{
    if (index < 0 || index >= cellCount())
        return nullptr;
    return cells_[static_cast<size_t>(index)];
}

QPoint KvTNContainer::innerOrigin() const { return contentsRect().topLeft(); }

qint32 KvTNContainer::lastCellOfPage() const
{
    // Index of the last cell that shows a picture, or -1 when none does. With 20 visible cells,
    // 105 pictures and a first picture of 100, this gives min(19, 4) = 4. With a first picture of
    // 105 it gives -1.
    const qint64 last =
        std::min<qint64>(page_.VisibleCells - 1, qint64(ImageCount_.value_or(0)) - FirstVisibleImage_ - 1);
    return static_cast<qint32>(std::max<qint64>(-1, last));
}

// ---- context ----

void KvTNContainer::SetContext(grenlow::IAppServices* FoundationApp, qint32 WhatsThisStartingID,
                               qint32 HelpContextBaseId, const QString& ApplicationName)
{
    automation::Trap t(QStringLiteral("Tessaly/KvTNContainer/SetContext"));
    // Stored before the try block, so a null foundation is also recorded before the raise below.
    setLibraryFoundation(FoundationApp);
    services_ = FoundationApp;
    try {
        t.at(10, QStringLiteral("Shared Objects"));
        // A null foundation raises here, and reportTrapped handles the error, so SetContext itself
        // does not throw.
        if (!FoundationApp)
            automation::raise(automation::ErrObjectNotSet);
        // The formatter reference becomes what the cache holds, or stays as it was when
        // the cache cannot give one. The section then holds getObject's failure text.
        automation::ObjectPtr formatter = LibraryTextFormatter();
        QString eMsg = t.section();
        FoundationApp->getObject(formatter, QStringLiteral("Grenlow.TextFormatting"), eMsg);
        setLibraryTextFormatter(formatter);
        t.section(eMsg);
        t.at(20);
        WhatsThisStartingID_ = WhatsThisStartingID;
        HelpContextBaseId_ = HelpContextBaseId;
        ApplicationName_ = ApplicationName;
        libraryState().applicationTitle = ApplicationName;
        t.at(30);
        libraryState().helpFile = FoundationApp->HelpLocation();
        t.at(40);
        // Cell 0 receives What's-this ids starting 100 above the container's own.
        cells_.front()->SetContext(FoundationApp, WhatsThisStartingID + 100, HelpContextBaseId, ApplicationName);
        t.at(50);
        // Reads back the foundation that was stored above.
        InitializeControl();
    } catch (...) {
        reportTrapped(t);
    }
}

void KvTNContainer::InitializeControl()
{
    automation::Trap t(QStringLiteral("Tessaly/KvTNContainer/InitializeControl"));
    try {
        t.at(10);
        grenlow::IAppServices* f = LibraryFoundation();
        if (!f)
            automation::raise(automation::ErrObjectNotSet);
        // With the Windows scheme, only the details box and its info area get the fixed colour.
        // Otherwise the whole grid takes the foundation's contrast colour.
        if (f->WindowsScheme()) {
            setPaletteColour(picHover_, QPalette::Window, toQColor(0x00C0FFFFu));
            setPaletteColour(picInfo_, QPalette::Window, toQColor(0x00C0FFFFu));
        } else {
            setPaletteColour(this, QPalette::Window, toQColor(f->ContrastColor()));
        }
    } catch (...) {
        passTrapped(t);
    }
    // The children's What's-this ids (the cells move their own).
    moveWhatsThisIds({vsc_, picHover_, picInfo_, PicPosition_}, WhatsThisStartingID_);
}

void KvTNContainer::RightMouseSelects(bool on)
{
    reporting("Tessaly/KvTNContainer/RightMouseSelects", [&](automation::Trap&) { rightMouseSelects_ = on; });
}

void KvTNContainer::PositionalDrag(bool on)
{
    reporting("Tessaly/KvTNContainer/PositionalDrag", [&](automation::Trap&) { positionalDrag_ = on; });
}


// ---- selection and visibility questions ----

bool KvTNContainer::Selected(qint32 Id) const { return SelectedImages_.contains(Id); }

bool KvTNContainer::isVisible(qint32 Id, qint32& index) const
{
    // index is written even when the picture is not on the page. With a first picture of 40, Id 45
    // gives index 5, which counts as visible only if there are more than 5 cells.
    const qint64 k = qint64(Id) - FirstVisibleImage_;
    index = static_cast<qint32>(k);
    return k >= 0 && k < cellCount();
}

grenlow::OleColor KvTNContainer::cellMarkerColor() const
{
    grenlow::IAppServices* f = LibraryFoundation();
    if (!f)
        automation::raise(automation::ErrObjectNotSet);
    // Raises when no foundation is set. Callers inside reporting then stop at that cell.
    return f->WindowsScheme() ? SysHighlight : ShadeColor(SelectedColor_, 0.8f);
}

// ---- appearance ----

void KvTNContainer::BorderStyle(qint32 style)
{
    // Only the low 16 bits select the style. Any value other than 0 or 1 raises
    // ErrInvalidProperty.
    switch (style & 0xFFFF) {
    case 0:
        setFrameStyle(QFrame::NoFrame);
        break;
    case 1:
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(1);
        break;
    default:
        automation::raise(automation::ErrInvalidProperty, QStringLiteral("KvTNContainer"));
    }
}

void KvTNContainer::colourCells()
{
    // Each cell is coloured by whether the picture it currently shows is selected.
    for (qint32 i = 0; i < cellCount(); ++i)
        cells_[size_t(i)]->BackColor(Selected(FirstVisibleImage_ + i) ? SelectedColor_ : BackColor_);
}

void KvTNContainer::BackColor(grenlow::OleColor color)
{
    reporting("Tessaly/KvTNContainer/BackColor", [&](automation::Trap& t) {
        t.at(10);
        BackColor_ = color;
        setPaletteColour(this, QPalette::Window, toQColor(color));
        t.at(20);
        colourCells();
    });
}

void KvTNContainer::SelectedColor(grenlow::OleColor color)
{
    reporting("Tessaly/KvTNContainer/SelectedColor", [&](automation::Trap& t) {
        t.at(10);
        SelectedColor_ = color;
        t.at(20);
        colourCells();
    });
}

void KvTNContainer::Resizing(bool on)
{
    reporting("Tessaly/KvTNContainer/Resizing", [&](automation::Trap&) {
        Resizing_ = on;
        // UserControl_Resize runs only when resizing is switched off.
        if (!on)
            UserControl_Resize();
    });
}

void KvTNContainer::SetTNCharacteristics(bool blnSubTitle, qint32 lngTNWidth, qint32 lngTNHeight,
                                         qint32 lngDescLines, bool bDescriptionIsFileName)
{
    reporting("Tessaly/KvTNContainer/SetTNCharacteristics", [&](automation::Trap& t) {
        t.at(10);
        blnSubTitle_ = blnSubTitle;
        lngTNWidth_ = lngTNWidth;
        lngTNHeight_ = lngTNHeight;
        lngDescLines_ = lngDescLines;
        bDescriptionIsFileName_ = bDescriptionIsFileName;
        t.at(20);
        // Every cell is hidden and resized. A failure in cellMarkerColor leaves the remaining
        // cells untouched, and the cell size is then never recorded.
        for (KvTN* c : cells_) {
            c->hide();
            c->SetSize(blnSubTitle, lngTNWidth, lngTNHeight, lngDescLines);
            c->BackColor(BackColor_);
            c->SetMarkerColor(cellMarkerColor());
            c->DescriptionIsFilename(bDescriptionIsFileName);
        }
        t.at(30);
        // Cell 0 sets the size for all cells. CellSizeKnown_ is what lets SetScrollBar proceed.
        CellWidth_ = cells_.front()->Width();
        CellHeight_ = cells_.front()->Height();
        CellSizeKnown_ = true;
        t.at(40);
        UserControl_Resize();
    });
}

void KvTNContainer::hideDetailsBox() { picHover_->hide(); }

void KvTNContainer::clearCell(KvTN* c, bool all)
{
    c->SubTitle(QString());
    c->description(QString());
    c->Image(QImage());
    // Markers are reset only when all is set. Clear passes false, so markers survive a Clear.
    if (all)
        c->marker(0);
    c->hide();
}

void KvTNContainer::Clear()
{
    reporting("Tessaly/KvTNContainer/Clear", [&](automation::Trap& t) {
        t.at(10);
        hideDetailsBox();
        t.at(20);
        for (KvTN* c : cells_) {
            clearCell(c, false);
            c->HasFocus(false);
            c->BackColor(BackColor_);
        }
        t.at(30);
        SelectedImages_.clear();
        // The emptied cells are never taken over by a shift: the next fill asks again
        // for every picture of its page.
        FilledFirstImage_ = -1;
    });
}

void KvTNContainer::Hide()
{
    reporting("Tessaly/KvTNContainer/Hide", [&](automation::Trap&) {
        for (KvTN* c : cells_)
            c->hide();
        repaint();
    });
}

void KvTNContainer::Refresh()
{
    reporting("Tessaly/KvTNContainer/Refresh", [&](automation::Trap&) {
        for (qint32 i = 0; i < cellCount(); ++i)
            cells_[size_t(i)]->Refresh();
        repaint();
    });
}

void KvTNContainer::Repaint()
{
    reporting("Tessaly/KvTNContainer/Repaint", [&](automation::Trap&) { PopulateImages(true); });
}

void KvTNContainer::RepaintMarkers()
{
    reporting("Tessaly/KvTNContainer/RepaintMarkers", [&](automation::Trap& t) {
        t.at(10);
        const qint32 last = lastCellOfPage();
        // Asks the host for the markers of each cell that shows a picture, in page order.
        for (qint32 i = 0; i <= last; ++i) {
            t.at(20);
            KvTN* c = cell(i);
            if (!c)
                break;
            // A host that does not answer leaves the cell's markers as they are.
            qint32 markers = c->marker();
            host().RequestMarkers(FirstVisibleImage_ + i, markers);
            // The cell is looked up again after the host call instead of reusing c. It is skipped
            // if its index is no longer valid.
            c = cell(i);
            if (c)
                c->marker(markers);
        }
    });
}

void KvTNContainer::SetTNSubTitle(qint32 Id, const QString& SubTitle)
{
    reporting("Tessaly/KvTNContainer/SetTNSubTitle", [&](automation::Trap&) {
        qint32 k = 0;
        // Only a picture on the current page gets the subtitle. Others are ignored without error.
        if (isVisible(Id, k))
            cells_[size_t(k)]->SubTitle(SubTitle);
    });
}

// ---- the position hint beside the scroll bar ----

KvTNContainer::HintBox::HintBox(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    setTipColours(this);
}

void KvTNContainer::HintBox::print(const QString& text)
{
    text_ = text;
    // update only schedules a repaint, so the text appears on the next paint.
    update();
}

void KvTNContainer::HintBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics fm(font());
    // The text starts 110 twips from the left edge. Its baseline sits at the font's ascent, so the
    // tallest glyphs touch the top of the box.
    p.drawText(QPointF(110.0 / forms::TwipsPerPixel, fm.ascent()), text_);
}

} // namespace tessaly
