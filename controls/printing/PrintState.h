#pragma once
// The print manager's state: what its set-up, its printer commands and its layout fields
// write, and what the page machinery (page geometry, preview, rendering and the print
// run) reads. KvPRManager holds one PrintState; every routine of the control works on it.
//
// Names. The members keep the form side's names; the page machinery's documents call
// some of them otherwise:
//   PrintPasses       = passCount            CancelPrint        = cancelRequested
//   PrinterDoesCopies = printerTakesCopies   CurrentPreviewPage = previewPage
//   PageMargins       = marginTwips          InternalMarginTwips = internalMarginTwips
//   TextPosition      = textPosition         TextLineCount      = textLines
//   TextWidthPercent  = textWidthPercent     SuppressFieldEvents = suppressChange
//   SetupPending      = initialising         PreviewScale       = previewScale
//   pictureIds (the picture list), details (pictureDetails), descriptiveText, titleText.
//
// Units: every length is in twips (1440 per inch); margins are whole twips.

#include "platform/automation/Export.h"
#include "platform/printing/Printing.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace scripting {
class Dictionary;
}

namespace tessaly {

// The host's answer for the picture being drawn (GetFileDetails, SetFileName).
struct PictureDetails {
    QString filename;
    qint32 rotation = 0;
    qint32 sn = 0;
    QString volLab;
    qint32 srcTop = 0;
    qint32 srcLeft = 0;
    qint32 srcHeight = 0;
    qint32 srcWidth = 0;
    QString PopUpNote;
    qint32 PopupPosition = 0;
};

// Top, bottom, left, right, in that order wherever the four travel together.
struct PageSides {
    qint32 Top = 0;
    qint32 Bottom = 0;
    qint32 Left = 0;
    qint32 Right = 0;
    qint32& side(int i) { return i == 0 ? Top : i == 1 ? Bottom : i == 2 ? Left : Right; }
    qint32 side(int i) const { return i == 0 ? Top : i == 1 ? Bottom : i == 2 ? Left : Right; }
};

// The text selector's choice (KvTextSel::getRequiredTextArrays), fetched at the start of
// every preview page and print run.
struct RequiredTextArrays {
    QList<bool> required;
    QStringList descriptor;
    QStringList prefix;
    QStringList separator;
};

struct PrintState {
    // ---- flags ----
    bool SetupPending = true;         // until the set-up has nearly finished
    bool SuppressFieldEvents = false; // the control is writing its own fields
    bool LayoutInProgress = false;    // a form layout pass runs

    // ---- printer and run ----
    bool PrinterDoesCopies = true; // the printer took a copies count of 2 when probed
    bool PrintAllPages = true;
    qint32 PrintFromPage = 0;
    qint32 PrintToPage = 0;
    qint32 PrintPasses = 1; // passes through the page range (copies made by the control)
    bool CancelPrint = false;
    printing::PrinterDetails printer; // the last GetPrinterDetails

    // ---- page and preview ----
    qint32 CurrentPreviewPage = 1;
    qint32 LayoutRows = 0;
    qint32 LayoutColumns = 0;
    float PreviewScale = 0; // preview twips per printer twip
    // The picture area of a cell as the page layout computed it last (empty before);
    // the rotate option's caption follows its shape.
    QRectF pictureRect;

    // ---- layout fields kept beside their boxes ----
    PageSides PageMargins;
    PageSides PrinterMinMargins;
    qint32 InternalMarginTwips = 216;
    QString MarginUnit; // "inches", "cm", "pixels", "points"; empty before the set-up
    qint16 TextPosition = 2; // 0 above, 1 right, 2 below, 3 left
    qint32 TextLineCount = 1;
    qint32 TextWidthPercent = 40;

    // ---- the host's data ----
    QList<qint32> pictureIds;   // the picture list in print order
    qint32 pictureLowerBound = 0; // the list's lower bound (0 unless the host gave one <= 0)
    PictureDetails details;
    QString descriptiveText;
    QString titleText;
    RequiredTextArrays textArrays;
    qint16 gammaCorrection = 0;
    scripting::Dictionary* imageFormatAddins = nullptr; // not owned

    // The picture list's upper bound (lower bound + count - 1).
    qint32 upperBound() const { return pictureLowerBound + qint32(pictureIds.size()) - 1; }
};

// Pages of a picture list: Int((U + R*C) / (R*C)), U the list's upper bound; 0 when the
// layout has no cell.
LUMORI_EXPORT qint32 PageCount(qint32 upperBound, qint32 rows, qint32 columns);

// The keys of the print layout record, in the form's order (each a child control whose
// Tag is "id=" + key + ";").
LUMORI_EXPORT QStringList PrintLayoutKeys();

} // namespace tessaly
