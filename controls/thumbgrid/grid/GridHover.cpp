// The details box: the picture's details beside the resting pointer.
#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/Trapping.h"
#include "controls/thumbgrid/cell/KvTN.h"
#include "controls/thumbgrid/grid/GridInternals.h"
#include "controls/thumbgrid/grid/KvTNContainer.h"
#include "foundation/imageinfo/TextFormatting.h"
#include "foundation/imageinfo/TextTargets.h"
#include "platform/forms/Twips.h"
#include "platform/forms/Yield.h"

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace tessaly {

namespace {
// Pixel lengths are multiplied by this to give twips, and twip lengths are divided by it to give
// pixels.
constexpr double Tpp = forms::TwipsPerPixel;
} // namespace

KvTNContainer::InfoBox::InfoBox(KvTNContainer* grid, QWidget* parent) : QWidget(parent), grid_(grid) {}

void KvTNContainer::InfoBox::paintEvent(QPaintEvent*)
{
    // The text is measured again for the grid's size and drawn. A failure of the
    // formatter draws nothing and is not reported here (the box's opening reported
    // it): a paint must never end the program.
    try {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Window));
        p.setPen(palette().color(QPalette::WindowText));
        // With no hover text, only the background fill is drawn.
        if (grid_->HoverText_.isEmpty())
            return;
        // Measuring again on each paint rewrites the grid's HoverTextWidth_ and HoverTextHeight_,
        // so a repaint after the grid is resized uses its new width.
        grid_->GetTextSize(*this, grid_->HoverText_, grid_->HoverTextWidth_, grid_->HoverTextHeight_);
        qint32 count = 0;
        grid_->PrintInfoText(nullptr, &p, grid_->HoverText_, grid_->HoverTextWidth_, grid_->HoverTextHeight_, count);
    } catch (...) {
        automation::Err().clear();
    }
}

// Sets up the shared library formatter for one run in a box that starts at 0,0 and is width ×
// height twips. heightOnly is passed to GetPrintHeightOnly: GetTextSize passes true to measure,
// and PrintInfoText passes false to draw.
void KvTNContainer::PrintTextInterface(QPaintDevice* device, QPainter* painter, const QString& text, float width,
                                       float height, bool heightOnly)
{
    automation::Trap t(QStringLiteral("Tessaly/KvTNContainer/PrintTextInterface"));
    try {
        auto* formatter = dynamic_cast<grenlow::TextFormatting*>(LibraryTextFormatter().get());
        if (!formatter)
            automation::raise(automation::ErrObjectNotSet);
        // The painter is used when one is given; otherwise the device is dereferenced, so a call
        // without a painter needs a device.
        std::shared_ptr<grenlow::TextTarget> target =
            painter ? std::make_shared<grenlow::PaintTextTarget>(grenlow::PaintTextTarget::PictureBox, *painter)
                    : std::make_shared<grenlow::PaintTextTarget>(grenlow::PaintTextTarget::PictureBox, *device);
        formatter->OutputTarget(target);
        formatter->LeftLimit(0);
        formatter->TopLimit(0);
        formatter->RightLimit(width);
        formatter->BottomLimit(height);
        formatter->InterLinePercent(0);
        formatter->FontName(QStringLiteral("MS Sans Serif"));
        formatter->FontSize(8);
        formatter->OutputText(text);
        formatter->GetPrintHeightOnly(heightOnly);
        try {
            formatter->RenderText();
        } catch (...) {
            // The target lives on this stack: the shared formatter must not keep it.
            formatter->OutputTarget(nullptr);
            throw;
        }
        // The target is released after a successful render as well, for the same reason as in the
        // catch above.
        formatter->OutputTarget(nullptr);
    } catch (...) {
        passTrapped(t);
    }
}

void KvTNContainer::GetTextSize(QPaintDevice& target, const QString& text, float& width, float& height)
{
    automation::Trap t(QStringLiteral("Tessaly/KvTNContainer/GetTextSize"));
    try {
        // The text box starts at a third of the grid's width and its full height. If the widest
        // printed line is narrower, the width shrinks to that line plus one twip and the text is
        // measured again, so the height matches the narrower box. Example: a 9000-twip grid starts
        // at 3000; if the widest line is 1800, the width becomes 1801.
        width = float(forms::pixelsToTwips(this->width())) / 3.0f;
        height = float(forms::pixelsToTwips(this->height()));
        PrintTextInterface(&target, nullptr, text, width, height, true);
        auto* formatter = dynamic_cast<grenlow::TextFormatting*>(LibraryTextFormatter().get());
        if (!formatter)
            automation::raise(automation::ErrObjectNotSet);
        if (formatter->MaxPrintWidth() < width) {
            width = formatter->MaxPrintWidth() + 1;
            PrintTextInterface(&target, nullptr, text, width, height, true);
        }
        height = formatter->PrintHeight();
    } catch (...) {
        passTrapped(t);
    }
}

void KvTNContainer::PrintInfoText(QPaintDevice* device, QPainter* painter, const QString& text, float width,
                                  float height, qint32& count)
{
    automation::Trap t(QStringLiteral("Tessaly/KvTNContainer/PrintInfoText"));
    try {
        PrintTextInterface(device, painter, text, width, height, false);
        auto* formatter = dynamic_cast<grenlow::TextFormatting*>(LibraryTextFormatter().get());
        if (!formatter)
            automation::raise(automation::ErrObjectNotSet);
        // The length the formatter reports after drawing lets TNi_Hover lengthen how long the box
        // stays up.
        count = formatter->TextLength();
    } catch (...) {
        passTrapped(t);
    }
}

void KvTNContainer::TNi_Hover(qint32 index, float& x, float& Y)
{
    // Yielding and the host's callbacks can destroy the grid, so each of them is followed by a
    // check of this guard before any member is touched.
    const QPointer<KvTNContainer> alive(this);
    reporting("Tessaly/KvTNContainer/TNi_Hover", [&](automation::Trap& t) {
        t.at(10);
        // Any box already showing is hidden, and events are let through, before the new one is
        // built.
        if (!picHover_->isHidden()) {
            picHover_->hide();
            forms::yield();
            if (!alive)
                return;
        }
        // Resting again on the cell that last showed a box does nothing. Clicks, renames, flags
        // and shifts reset LastHoverCell_, so the same cell can show its box again.
        if (Hibernating_ || index == LastHoverCell_ || HoverSuppressed_)
            return;
        t.at(20);
        HoverCell_ = index;
        LastHoverCell_ = index;
        HoverText_.clear();
        QString details;
        host().getImageDetails(GetImageID(index), details);
        if (!alive)
            return;
        HoverText_ = details;
        // When the host gives no details, no box is shown.
        if (HoverText_.isEmpty())
            return;
        t.at(30);
        GetTextSize(*picInfo_, HoverText_, HoverTextWidth_, HoverTextHeight_);
        // Whole pixels, rounded up: a text area a fraction of a pixel narrower than the
        // text would cut its last letters and eat the box's inner margin on the right.
        picInfo_->setGeometry(forms::twipsToPixels(50), forms::twipsToPixels(50),
                              int(std::ceil(HoverTextWidth_ / Tpp - 1e-3)),
                              int(std::ceil(HoverTextHeight_ / Tpp - 1e-3)));
        t.at(40);
        qint32 count = 0;
        {
            // The text is drawn once into a throwaway image only to learn the formatter's
            // TextLength; the box itself is painted later by InfoBox::paintEvent. The max(1) keeps
            // the image from having a zero size.
            QImage scratch(std::max(1, picInfo_->width()), std::max(1, picInfo_->height()),
                           QImage::Format_ARGB32_Premultiplied);
            scratch.fill(Qt::transparent);
            QPainter p(&scratch);
            PrintInfoText(nullptr, &p, HoverText_, HoverTextWidth_, HoverTextHeight_, count);
        }
        t.at(50);
        KvTN* c = cell(index);
        // The cell's corner is turned into twips so that it can be added to the pointer offsets x
        // and Y.
        const double cellLeft = c ? c->x() * Tpp : 0;
        const double cellTop = c ? c->y() * Tpp : 0;
        const double gridWidth = width() * Tpp;
        const double gridHeight = height() * Tpp;
        // The box adds 100 twips to the text area, matching the 50-twip inset of picInfo_ on each
        // side.
        const double boxWidth = picInfo_->width() * Tpp + 100;
        const double boxHeight = picInfo_->height() * Tpp + 100;
        // The box is first placed 150 twips right of and below the pointer.
        double left = cellLeft + x + 150;
        double top = cellTop + Y + 150;
        // When the box would overflow on the right: a box wider than the grid goes to 0; if there
        // is room left of the pointer it moves there; otherwise it sits against the right edge.
        // Example: grid 6000, box 2000, cellLeft+x = 5000 gives 5150 + 2000 > 6000, and since 5150
        // > 2000, left = 5000 - 2000 - 150 = 2850.
        if (left + boxWidth > gridWidth) {
            if (boxWidth > gridWidth)
                left = 0;
            else if (cellLeft + x + 150 > boxWidth)
                left = cellLeft + x - boxWidth - 150;
            else
                left = gridWidth - boxWidth;
        }
        // The vertical placement follows the same three cases as the horizontal one.
        if (top + boxHeight > gridHeight) {
            if (boxHeight > gridHeight)
                top = 0;
            else if (cellTop + Y + 150 > boxHeight)
                top = cellTop + Y - boxHeight - 150;
            else
                top = gridHeight - boxHeight;
        }
        picHover_->setGeometry(forms::twipsToPixels(left), forms::twipsToPixels(top), forms::twipsToPixels(boxWidth),
                               forms::twipsToPixels(boxHeight));
        t.at(60);
        picHover_->raise();
        picHover_->show();
        picInfo_->update();
        // The box stays 3 seconds plus 50 ms per character, capped at 32 seconds. Example: 200
        // characters give 13000 ms.
        tmrHoverClear_->setInterval(int(std::min<qint64>(3000 + qint64(count) * 50, 32000)));
        tmrHoverClear_->start();
    });
}

// LastHoverCell_ is kept, so coming back to the same cell does not reopen its box until something
// resets it.
void KvTNContainer::TNi_HoverExit(qint32)
{
    reporting("Tessaly/KvTNContainer/TNi_HoverExit", [&](automation::Trap&) {
        tmrHoverClear_->stop();
        picHover_->hide();
        HoverCell_ = -1;
    });
}

void KvTNContainer::tmrHoverClear_Timer()
{
    verboseLine(QStringLiteral("Tessaly/KvTNContainer/tmrHoverClear_Timer"));
    reporting("Tessaly/KvTNContainer/tmrHoverClear_Timer", [&](automation::Trap&) {
        tmrHoverClear_->stop();
        // On timeout, the hovered cell is also told to reset its hover state; LastHoverCell_
        // stays, so that cell does not reopen the box at once.
        if (HoverCell_ != -1) {
            if (KvTN* c = cell(HoverCell_))
                c->HoverReset();
            HoverCell_ = -1;
        }
        picHover_->hide();
    });
}

} // namespace tessaly
