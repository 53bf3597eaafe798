// Page geometry: the printer's metrics, the layout of a page for one target, the header
// and footer bands, the cell layout, the orientation and the layout outlines.

#include "controls/printing/PrintEngine.h"
#include "controls/printing/PrintProtocol.h"

#include "controls/fundamentals/Global.h"
#include "platform/automation/Runtime.h"
#include "platform/forms/Twips.h"
#include "platform/printing/PrinterSurface.h"

#include <algorithm>
#include <cmath>

namespace printmanager {

using namespace detail;
using tessaly::FoundationMsgbox;
using tessaly::LibraryFoundation;

namespace {

constexpr double ScreenTwipsPerPixel = forms::TwipsPerPixel;

qint32 whole(double v) { return automation::toInt32(v); }

} // namespace

// Called from catch blocks: it reads the pending automation error, and only for the
// printer-information error does it show the message and clear the error, returning true so the
// caller returns normally; any other error returns false and the caller captures and passes it on.
bool detail::handledInformationError()
{
    const automation::Error e = automation::currentException();
    if (e.number != printing::ErrPrinterInformation)
        return false;
    PrintEngine::showPrinterInformationMessage();
    automation::Err().clear();
    return true;
}

void PrintEngine::showPrinterInformationMessage()
{
    const QString crlf = QStringLiteral("\r\n");
    // Any exception from the message box is swallowed, so reporting the printer-information error
    // cannot itself throw out of the catch block that called it.
    try {
        FoundationMsgbox(QStringLiteral("There was a problem getting printer information from your system.") + crlf
                             + QStringLiteral("Make sure the printer is set up correctly and") + crlf
                             + QStringLiteral("if it is a network printer you have the correct permissions to access it."),
                         0, QStringLiteral("Printer Error Altering Orientation"), QString(), 0);
    } catch (...) {
    }
}

bool PrintEngine::isPrinter(const forms::DrawSurface& target) const
{
    // A target counts as the printer only when a printer is set and its device handle is the
    // target's; the preview and any other surface compare unequal.
    return printer_ && target.hdc() == printer_->hdc();
}

// Converts a typed length to twips by the settings' unit: "0.15" inches gives 216, 2.54 cm gives
// 1440, 10 points gives 200, pixels use the screen's twips per pixel, and any other unit takes the
// number as twips already.
double PrintEngine::toTwips(const QString& text, bool across) const
{
    const double v = number(text);
    const QString& unit = settings.units;
    if (unit == QLatin1String("inches"))
        return v * 1440.0;
    if (unit == QLatin1String("cm"))
        return v * 1440.0 / 2.54;
    if (unit == QLatin1String("points"))
        return v * 20.0;
    if (unit == QLatin1String("pixels"))
        return v * (across ? ScreenTwipsPerPixel : ScreenTwipsPerPixel);
    return v;
}

// Reads the device metrics and turns pixel counts into twips with the printer's own twips per
// pixel, so every margin and size below is in printer twips.
void PrintEngine::GetPrinterDetails()
{
    automation::Trap t(source("GetPrinterDetails"));
    try {
        // Without a printer this raises the printer-information error, which the catch below turns
        // into the message and a normal return.
        if (!printer_)
            automation::raise(printing::ErrPrinterInformation, QString(), QStringLiteral("No printer"));
        const forms::DeviceMetrics m = printer_->metrics();
        const double tx = printer_->twipsPerPixelX();
        const double ty = printer_->twipsPerPixelY();
        printerDpiX = m.dpiX;
        printerDpiY = m.dpiY;
        minMarginLeft = whole(m.offsetX * tx);
        minMarginTop = whole(m.offsetY * ty);
        printableWidth = whole(m.horzRes * tx);
        printableHeight = whole(m.vertRes * ty);
        paperWidth = whole(m.physicalWidth * tx);
        // The right and bottom unprintable strips are what remains of the sheet after the
        // printable area and the left or top strip: a 12240-twip sheet with 11520 printable and
        // 360 on the left leaves 360 on the right.
        minMarginRight = paperWidth - printableWidth - minMarginLeft;
        paperHeight = whole(m.physicalHeight * ty);
        minMarginBottom = paperHeight - printableHeight - minMarginTop;
    } catch (...) {
        if (handledInformationError())
            return;
        t.capture();
        tessaly::passTrapped(t);
    }
}

qint32 PrintEngine::PrinterSetOrientation(qint32 orientation)
{
    // Only a PrinterSurface has an orientation to set; any other printer surface, or none, gives 0
    // as if accepted.
    auto* surface = dynamic_cast<printing::PrinterSurface*>(printer_);
    if (!surface)
        return 0;
    try {
        surface->printer().setOrientation(orientation);
    } catch (const automation::Error& e) {
        automation::Err().clear();
        return e.number;
    } catch (...) {
        automation::Err().clear();
        return automation::ErrInternal;
    }
    return 0;
}

void PrintEngine::DetermineLayout(forms::DrawSurface& target)
{
    automation::Trap t(source("DetermineLayout"));
    try {
        t.at(10);
        // Only the preview is cleared; the printer page is never wiped here.
        if (preview_ && target.hdc() == preview_->hdc())
            target.cls();
        // 1 is portrait and 2 landscape; the result is not checked, so a refused orientation
        // leaves the layout computed for the sheet as it stands.
        PrinterSetOrientation(settings.portrait ? 1 : 2);
        const bool onPrinter = isPrinter(target);
        if (onPrinter)
            GetPrinterDetails(); // the orientation may have turned the sheet
        t.at(20);
        // The margins and internal margin are typed in sheet units; on the preview they are shrunk
        // by previewScale, since the preview draws the whole sheet at that scale.
        const double scale = onPrinter ? 1.0 : previewScale;
        float topM = float(toTwips(settings.margins[0], false) * scale);
        float leftM = float(toTwips(settings.margins[2], true) * scale);
        float rightM = float(toTwips(settings.margins[3], true) * scale);
        internalMargin = float(toTwips(settings.internalMargin, true) * scale);
        float bottomM = float(toTwips(settings.margins[1], false) * scale);
        t.at(30);
        displayGrid = settings.displayGrid;
        textFontName = settings.fontName;
        textFontSize = whole(number(settings.fontSize));
        rowsPerPage = whole(number(settings.rows));
        columnsPerPage = whole(number(settings.columns));
        t.at(40);
        // Printer coordinates start at the printable area's corner, so the unprintable strip is
        // taken off the margin: a 1440 margin with a 360 strip places content at 1080.
        if (onPrinter) {
            contentLeft = leftM - float(minMarginLeft);
            contentTop = topM - float(minMarginTop);
        } else {
            contentLeft = leftM;
            contentTop = topM;
        }
        const float W = float(target.width());
        const float H = float(target.height());
        contentWidth = W - leftM - rightM;
        // Both heights come back in printer twips; the footer's is measured on the target, which
        // also leaves the footer's font set on it until CreateLayout sets the text font.
        float headerHeight = GetPageHeaderHeight(target);
        float footerHeight = GetPageFooterHeight(target);
        if (!onPrinter) {
            headerHeight = float(headerHeight * previewScale);
            footerHeight = float(footerHeight * previewScale);
        }
        headerTop = contentTop;
        // The footer band sits 2 twips above the bottom margin, counted from contentTop across the
        // page height between the margins.
        footerTop = contentTop + (H - topM - bottomM) - footerHeight - 2.0f;
        if (rowsPerPage <= 0 || columnsPerPage <= 0) {
            // No grid to divide the page into: nothing is laid out instead of dividing by
            // nothing. Printing says so; the preview, laid out at every change of the
            // boxes, stays empty (the box's own check tells the user on leaving it).
            cells.clear();
            innerCells.clear();
            if (onPrinter)
                FoundationMsgbox(QStringLiteral("The number of rows and of columns must be at least 1."), 0,
                                 QStringLiteral("Print Layout Setup"), QString(), 0);
            return;
        }
        t.at(50);
        // The header and footer reserve one and a half times their height; for example a
        // 15840-twip page with 1440 margins, a 360 header and a 160 footer leaves 12960 - 780 =
        // 12180, or 4060 per row over 3 rows.
        const float cellHeight = (H - topM - bottomM - 1.5f * (footerHeight + headerHeight)) / float(rowsPerPage);
        const float cellWidth = (W - leftM - rightM) / float(columnsPerPage);
        cells.clear();
        innerCells.clear();
        // Cells are stored row by row, so cell index r * columnsPerPage + c; each inner cell is
        // its cell shrunk by internalMargin on all four sides.
        for (qint32 r = 0; r < rowsPerPage; ++r) {
            for (qint32 c = 0; c < columnsPerPage; ++c) {
                LayoutRect cell;
                cell.Left = cellWidth * float(c) + contentLeft;
                cell.Top = 1.5f * headerHeight + contentTop + cellHeight * float(r);
                cell.Right = cellWidth * float(c + 1) + contentLeft;
                cell.Bottom = 1.5f * headerHeight + contentTop + cellHeight * float(r + 1);
                cells << cell;
                LayoutRect inner = cell;
                inner.Left += internalMargin;
                inner.Top += internalMargin;
                inner.Right -= internalMargin;
                inner.Bottom -= internalMargin;
                innerCells << inner;
            }
        }
        t.at(60);
        // When the internal margins meet inside a cell, a centred notice is printed and
        // CreateLayout is skipped, so cellLayout keeps its previous rectangles while cells and
        // innerCells are already renewed.
        if (2.0f * internalMargin > cellWidth || 2.0f * internalMargin > cellHeight) {
            const QString notice = QStringLiteral("Internal margins leave no room for image display");
            target.setFontName(QStringLiteral("MS Sans Serif"));
            target.setFontSize(10);
            target.setCurrentX((target.width() - target.textWidth(notice)) / 2);
            target.setCurrentY((target.height() - target.textHeight(notice)) / 2);
            target.print(notice);
            return;
        }
        t.at(70);
        // The cell layout is built for the inner cell's size, the cell minus the internal margin
        // on each side.
        CreateLayout(target, cellLayout, whole(cellWidth - 2.0f * internalMargin),
                     whole(cellHeight - 2.0f * internalMargin));
    } catch (...) {
        if (handledInformationError())
            return;
        t.capture();
        passOn(t);
    }
}

// The header's height is the largest point size among the non-empty header regions, in twips; with
// the default settings only the centre region counts, so 18 points gives 360.
float PrintEngine::GetPageHeaderHeight(forms::DrawSurface&)
{
    automation::Trap t(source("GetPageHeaderHeight"));
    try {
        double largest = 0;
        for (int i = 0; i < 3; ++i) {
            if (settings.hdrContent[i].isEmpty())
                continue;
            const double size = number(settings.hdrFontSize[i]);
            if (size > largest)
                largest = size;
        }
        return float(forms::DrawSurface::pointsToTwips(largest));
    } catch (...) {
        t.capture();
        passOn(t);
    }
}

// The footer's height is the measured height of one region's text: the first non-empty region,
// replaced only by a later one with a strictly larger size; with no footer text it is 0.
float PrintEngine::GetPageFooterHeight(forms::DrawSurface& target)
{
    automation::Trap t(source("GetPageFooterHeight"));
    try {
        int chosen = -1;
        double largest = 0;
        for (int i = 0; i < 3; ++i) {
            if (settings.ftrContent[i].isEmpty())
                continue;
            const double size = number(settings.ftrFontSize[i]);
            if (chosen < 0 || size > largest) {
                chosen = i;
                largest = size;
            }
        }
        if (chosen < 0)
            return 0;
        target.setFontName(settings.ftrFont[chosen]);
        target.setFontSize(largest);
        return float(target.textHeight(settings.ftrContent[chosen]));
    } catch (...) {
        t.capture();
        passOn(t);
    }
}

void PrintEngine::CreateLayout(forms::DrawSurface& target, CellLayout& layout, qint32 width, qint32 height)
{
    automation::Trap t(source("CreateLayout"),
                       QStringLiteral("Font ") + textFontName + QStringLiteral(" ") + QString::number(textFontSize));
    try {
        // A font name that is empty or begins with '<' leaves the target's current font in place.
        if (!textFontName.isEmpty() && !textFontName.startsWith(u'<'))
            target.setFontName(textFontName);
        if (isPrinter(target)) {
            target.setFontSize(textFontSize);
        } else if (!target.setFontSize(textFontSize * previewScale)) {
            for (qint32 s = whole(textFontSize * previewScale) + 1; s <= 12; ++s)
                if (target.setFontSize(s))
                    break;
        }
        // The height of "Ag" is padded by one screen pixel less one twip, so a line is never
        // shorter than its text.
        const float lineHeight = float(target.textHeight(QStringLiteral("Ag")) + ScreenTwipsPerPixel - 1);
        const float w = float(width);
        const float h = float(height);
        float textHeight = 0;
        if (textPosition == 0 || textPosition == 2) {
            // Cells too low for two lines of text hold the limit, and the lines, at 0.
            qint32 maxLines = whole((h - h / 10.0f) / lineHeight - 2.0f);
            maxLines = std::max(0, maxLines);
            upDownRowsTextMax = maxLines;
            // A lines setting above the limit is rewritten to the limit, with suppressChange set
            // during the rewrite, and the host told through linesRewritten.
            if (isNumber(settings.lines) && number(settings.lines) > maxLines) {
                suppressChange = true;
                settings.lines = QString::number(maxLines);
                textLines = maxLines;
                suppressChange = false;
                if (linesRewritten)
                    linesRewritten();
            }
            textLines = std::max(0, textLines);
            textHeight = lineHeight * float(textLines);
        }
        // No gap separates picture and text when there are no text lines, so the picture takes the
        // whole cell side.
        const float gap = textLines == 0 ? 0.0f : internalMargin;
        CellLayout out = layout;
        // Positions: 0 text above, 1 text right, 2 text below, 3 text left; 1 and 3 size the text
        // by textWidthPercent, e.g. a 4000-wide cell at 40% puts the text from 2400 and the
        // picture up to 2400 less the gap. The rectangles are relative to the inner cell's
        // top-left corner.
        switch (textPosition) {
        case 0:
            out.textRect = {0, 0, w, textHeight};
            out.pictureRect = {0, textHeight + gap, w, h};
            break;
        case 1:
            out.textRect = {w * (1.0f - float(textWidthPercent) / 100.0f), 0, w, h};
            out.pictureRect = {0, 0, out.textRect.Left - gap, h};
            break;
        case 2:
            out.textRect = {0, h - textHeight, w, h};
            out.pictureRect = {0, 0, w, out.textRect.Top - gap};
            break;
        case 3:
            out.textRect = {0, 0, w * float(textWidthPercent) / 100.0f, h};
            out.pictureRect = {out.textRect.Right + gap, 0, w, h};
            break;
        default:
            // An unknown position leaves the layout untouched and reports no preview size.
            return;
        }
        layout = out;
        // The selector's preview size: the text area's width scaled back by the preview
        // scale (at least 0.3), on the preview and on the printer alike; the selector
        // stores it and nothing reads it.
        const double divisor = previewScale < 0.3 ? 0.3 : previewScale;
        const double previewWidth = (layout.textRect.Right - layout.textRect.Left) / divisor;
        const double previewLines = lineHeight > 0 ? (layout.textRect.Bottom - layout.textRect.Top) / lineHeight : 0;
        if (selectorPreviewSize)
            selectorPreviewSize(whole(previewWidth), whole(previewLines));
    } catch (...) {
        t.capture();
        passOn(t);
    }
}

void PrintEngine::DisplayLayout(forms::DrawSurface& obj)
{
    automation::Trap t(source("DisplayLayout"));
    try {
        // Drawing needs DetermineLayout to have filled the cells; otherwise a subscript error is
        // raised.
        if (cells.isEmpty())
            automation::raise(automation::ErrSubscript, QString(), QStringLiteral("No page layout yet"));
        const QColor white(255, 255, 255);
        // Without the grid every outline is drawn white, so the outlines are painted over in white
        // rather than shown.
        const QColor cellColour = displayGrid ? QColor(0, 0, 255) : white;
        const QColor innerColour = displayGrid ? QColor(0, 0, 0) : white;
        const QColor textColour = displayGrid ? QColor(0, 255, 0) : white;
        const QColor pictureColour = displayGrid ? QColor(255, 0, 0) : white;
        for (const LayoutRect& c : cells)
            obj.box(c.Left, c.Top, c.Right, c.Bottom, cellColour, false);
        for (const LayoutRect& c : innerCells)
            obj.box(c.Left, c.Top, c.Right, c.Bottom, innerColour, false);
        // The text and picture rectangles are offset by each inner cell's corner, so one cell
        // layout serves every cell of the page.
        const LayoutRect& tr = cellLayout.textRect;
        for (const LayoutRect& c : innerCells)
            obj.box(c.Left + tr.Left, c.Top + tr.Top, c.Left + tr.Right, c.Top + tr.Bottom, textColour, false);
        const LayoutRect& pr = cellLayout.pictureRect;
        for (const LayoutRect& c : innerCells)
            obj.box(c.Left + pr.Left, c.Top + pr.Top, c.Left + pr.Right, c.Top + pr.Bottom, pictureColour, false);
    } catch (...) {
        t.capture();
        passOn(t);
    }
}

} // namespace printmanager
