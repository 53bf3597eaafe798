// KvPRManager: the layout fields, their checks and units, the text position and the
// page orientation.
//
// Ranges. Besides being numbers, the fields are held to what the page layout can use:
// rows and columns 1 to 20, frame width 0 to 72 points, font size 6 and up, text lines
// 0 to 25 (above or below) or 30 to 70 percent (beside), copies 1 and up, the page margins
// 0 up to the sheet's side and the internal margin 0 up to its shorter side. A box is
// checked when the user leaves it; a loaded layout's values are brought into range.

#include "controls/printing/KvPRManager.h"

#include "controls/fundamentals/ControlSupport.h"
#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/Trapping.h"
#include "controls/printing/PrintProtocol.h"
#include "controls/printing/PrinterInformation.h"
#include "controls/printing/UpDown.h"
#include "controls/textsel/KvTextSel.h"
#include "platform/forms/Twips.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>

#include <algorithm>
#include <cmath>

namespace tessaly {

namespace {

// A number typed or loaded into a box, read as the page layout reads it.
bool number(const QString& text, double* v = nullptr) { return printmanager::detail::readNumber(text, v); }

qint32 whole(double v) { return qint32(std::nearbyint(v)); }

double twipsPerUnit(const QString& unit)
{
    if (unit == QLatin1String("cm"))
        return 1440.0 / 2.54;
    if (unit == QLatin1String("points"))
        return 20.0;
    if (unit == QLatin1String("pixels"))
        return forms::TwipsPerPixel; // the screen's twips per pixel, across and down alike
    return 1440.0;
}

void say(const QString& prompt, const QString& title)
{
    FoundationMsgbox(prompt, 0, title, QString(), 0);
}

const QString kTextLines = QStringLiteral("Text Lines");

} // namespace

qint32 KvPRManager::toTwips(const QString& text, const QString& unit, bool, bool* ok) const
{
    double v = 0;
    const bool isNumber = number(text, &v);
    if (ok)
        *ok = isNumber;
    if (!isNumber)
        return 0;
    // A length beyond what whole twips hold ("1e9" inches) is held to their range: still
    // a number, and off any sheet.
    const double t = std::nearbyint(double(float(v)) * twipsPerUnit(unit));
    return qint32(std::clamp(t, -2147483648.0, 2147483647.0));
}

QString KvPRManager::fromTwips(qint32 twips, const QString& unit, bool) const
{
    return UnitText(double(twips) / twipsPerUnit(unit));
}

QString KvPRManager::boundText(qint32 side, const QString& unit, bool vertical) const
{
    // The largest length of two decimals that the check itself takes, so that the bound a
    // message names can be typed (A4's 16838 twips show as 11.69 inches, not 11.7).
    QLocale loc;
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    double hundredths = std::floor(double(side) / twipsPerUnit(unit) * 100.0 + 1e-6);
    QString text;
    for (int step = 0; step < 4; ++step, hundredths -= 1.0) {
        text = loc.toString(hundredths / 100.0, 'f', QLocale::FloatingPointShortest);
        bool ok = false;
        if (toTwips(text, unit, vertical, &ok) <= side && ok)
            break;
    }
    return text;
}

bool KvPRManager::marginTaken(int Index, const QString& text, const QString& unit, qint32* twips) const
{
    bool ok = false;
    const qint32 v = toTwips(text, unit, Index < 2, &ok);
    qint32 sheetWidth = 0, sheetHeight = 0;
    sheet(sheetWidth, sheetHeight);
    if (twips)
        *twips = v;
    return ok && onSheet(v, Index < 2 ? sheetHeight : sheetWidth);
}

bool KvPRManager::internalMarginTaken(const QString& text, const QString& unit, qint32* twips) const
{
    bool ok = false;
    const qint32 v = toTwips(text, unit, false, &ok);
    qint32 sheetWidth = 0, sheetHeight = 0;
    sheet(sheetWidth, sheetHeight);
    if (twips)
        *twips = v;
    return ok && onSheet(v, std::min(sheetWidth, sheetHeight));
}

bool KvPRManager::wholeWithin(const QString& text, qint32 lo, qint32 hi)
{
    double v = 0;
    return number(text, &v) && v >= lo - 0.5 && v <= hi + 0.5 && whole(v) >= lo && whole(v) <= hi;
}

bool KvPRManager::linesTaken(const QString& text) const
{
    return lblTextLines->text() == kTextLines ? wholeWithin(text, 0, 25) : wholeWithin(text, 30, 70);
}

void KvPRManager::txtMargins_Validate(int Index, bool& Cancel)
{
    if (st_.SuppressFieldEvents)
        return;
    reporting("Tessaly/KvPRManager/txtMargins_Validate", [&](automation::Trap&) {
        bool ok = false;
        const qint32 V = toTwips(txtMargins[Index]->text(), st_.MarginUnit, Index < 2, &ok);
        if (!ok) {
            Cancel = true;
            say(QStringLiteral("Margin settings must be numeric."), QStringLiteral("Image Printing"));
            return;
        }
        static const char* sides[4] = {"top", "bottom", "left", "right"};
        // A margin off the sheet leaves no room for a picture: refused as a loaded
        // layout's is.
        qint32 sheetWidth = 0, sheetHeight = 0;
        sheet(sheetWidth, sheetHeight);
        const qint32 side = Index < 2 ? sheetHeight : sheetWidth;
        if (!onSheet(V, side)) {
            Cancel = true;
            say(QStringLiteral("The ") + QLatin1String(sides[Index]) + QStringLiteral(" margin must be between 0 and ")
                    + boundText(side, st_.MarginUnit, Index < 2) + QLatin1Char(' ') + st_.MarginUnit
                    + QLatin1Char('.'),
                QStringLiteral("Image Printing"));
            return;
        }
        const qint32 M = st_.PrinterMinMargins.side(Index);
        if (M > V) {
            const qint16 answer = FoundationMsgbox(QStringLiteral("This ") + QLatin1String(sides[Index])
                    + QStringLiteral(" margin setting is outside the print area, do you wish to set the margin to "
                                     "the printer minimum?"),
                4, QStringLiteral("Image Printing"), QString(), 0);
            if (answer == 6) {
                txtMargins[Index]->setText(fromTwips(M, st_.MarginUnit, Index < 2));
                st_.PageMargins.side(Index) = M;
                return;
            }
            // Kept as typed: the margin the box shows is the one the unit change keeps.
            st_.PageMargins.side(Index) = V;
            return;
        }
        st_.PageMargins.side(Index) = V;
    });
}

void KvPRManager::cmbUnits_Click() { cmbUnits_Change(); }

void KvPRManager::cmbUnits_Change()
{
    reporting("Tessaly/KvPRManager/cmbUnits_Change", [&](automation::Trap&) {
        const QString unit = cmbUnits->currentText();
        if (st_.SuppressFieldEvents || st_.MarginUnit.isEmpty()) {
            st_.MarginUnit = unit;
            return;
        }
        for (QLabel* l : lblUnits)
            l->setText(unit);
        txtInternalMargin->setText(fromTwips(st_.InternalMarginTwips, unit, false));
        for (int i = 0; i < 4; ++i)
            txtMargins[i]->setText(fromTwips(st_.PageMargins.side(i), unit, i < 2));
        st_.MarginUnit = unit;
    });
}

void KvPRManager::txtInternalMargin_Validate(bool& Cancel)
{
    if (st_.SuppressFieldEvents)
        return;
    reporting("Tessaly/KvPRManager/txtInternalMargin_Validate", [&](automation::Trap&) {
        bool ok = false;
        const qint32 v = toTwips(txtInternalMargin->text(), cmbUnits->currentText(), false, &ok);
        if (!ok) {
            Cancel = true;
            say(QStringLiteral("The internal margin setting must be numeric"), QStringLiteral("Print Layout Setup"));
            return;
        }
        // Below 0 the pictures overlap, beyond the sheet nothing fits: refused as a
        // loaded layout's is.
        qint32 sheetWidth = 0, sheetHeight = 0;
        sheet(sheetWidth, sheetHeight);
        const qint32 side = std::min(sheetWidth, sheetHeight);
        if (!onSheet(v, side)) {
            Cancel = true;
            const QString unit = cmbUnits->currentText();
            say(QStringLiteral("The internal margin must be between 0 and ") + boundText(side, unit, false)
                    + QLatin1Char(' ') + unit + QLatin1Char('.'),
                QStringLiteral("Print Layout Setup"));
            return;
        }
        st_.InternalMarginTwips = v;
    });
}

void KvPRManager::txtFontSize_Validate(bool& Cancel)
{
    reporting("Tessaly/KvPRManager/txtFontSize_Validate", [&](automation::Trap&) {
        double v = 0;
        if (!number(txtFontSize->text(), &v)) {
            Cancel = true;
            say(QStringLiteral("The text font size must be numeric"), QStringLiteral("Print Form Validation"));
            return;
        }
        const qint32 n = whole(std::min(v, 2147483647.0));
        if (n <= 5) {
            Cancel = true;
            say(QStringLiteral("The minimum font size that can be set is 6"), QStringLiteral("Print Form Validation"));
            return;
        }
        KvTextSel1->FontSizeSetting(float(n));
    });
}

void KvPRManager::txtFrameWidth_Change()
{
    if (st_.SuppressFieldEvents)
        return;
    reporting("Tessaly/KvPRManager/txtFrameWidth_Change", [&](automation::Trap&) {
        double v = 0;
        if (!number(txtFrameWidth->text(), &v))
            return;
        if (whole(v) != 0) {
            optDropShadow->setEnabled(true);
        } else {
            optDropShadow->setEnabled(false);
            optDropShadow->setChecked(false);
        }
    });
}

void KvPRManager::txtFrameWidth_Validate(bool& Cancel)
{
    if (st_.SuppressFieldEvents)
        return;
    reporting("Tessaly/KvPRManager/txtFrameWidth_Validate", [&](automation::Trap&) {
        double v = 0;
        if (!number(txtFrameWidth->text(), &v)) {
            Cancel = true;
            say(QStringLiteral("The frame width must be numeric"), QStringLiteral("Print Layout Setup"));
            return;
        }
        if (!wholeWithin(txtFrameWidth->text(), 0, 72)) {
            Cancel = true;
            say(QStringLiteral("The frame width must be between 0 and 72 points"), QStringLiteral("Print Layout Setup"));
        }
    });
}

void KvPRManager::txtLines_Change()
{
    if (st_.SuppressFieldEvents)
        return;
    reporting("Tessaly/KvPRManager/txtLines_Change", [&](automation::Trap&) {
        double v = 0;
        const QString text = txtLines->text();
        if (number(text, &v)) {
            // A count out of range is left to the check when the box is left; the page is
            // never laid out with it.
            if (!linesTaken(text))
                return;
            if (lblTextLines->text() != kTextLines)
                st_.TextWidthPercent = whole(v);
            else
                st_.TextLineCount = whole(v);
            DetermineLayout(nullptr);
        } else if (!text.isEmpty()) {
            say(QStringLiteral("The number of text lines must be numeric"), QStringLiteral("Print Layout Setup"));
        }
    });
}

void KvPRManager::txtLines_Validate(bool& Cancel)
{
    if (st_.SuppressFieldEvents)
        return;
    reporting("Tessaly/KvPRManager/txtLines_Validate", [&](automation::Trap&) {
        double v = 0;
        if (!number(txtLines->text(), &v)) {
            Cancel = true;
            say(QStringLiteral("The number of text lines must be numeric"), QStringLiteral("Print Layout Setup"));
            return;
        }
        if (linesTaken(txtLines->text()))
            return;
        if (lblTextLines->text() == kTextLines) {
            Cancel = true;
            say(QStringLiteral("The number of text lines must be between 0 and 25"), QStringLiteral("Print Layout Setup"));
        } else {
            Cancel = true;
            say(QStringLiteral("The text width must be between 30 and 70 percent"), QStringLiteral("Print Layout Setup"));
        }
    });
}

void KvPRManager::optTextPosition_Click(int Index)
{
    reporting("Tessaly/KvPRManager/optTextPosition_Click", [&](automation::Trap&) {
        st_.TextPosition = qint16(Index);
        // While a layout load writes the fields, the loaded text-lines value stays.
        if (Index == 1 || Index == 3) {
            UpDownRowsText->setMax(70);
            lblTextLines->setText(QStringLiteral("% width"));
            if (!holdUnguarded_)
                txtLines->setText(QString::number(st_.TextWidthPercent));
            UpDownRowsText->setMin(30);
        } else {
            UpDownRowsText->setMin(0);
            lblTextLines->setText(kTextLines);
            if (!holdUnguarded_)
                txtLines->setText(QString::number(st_.TextLineCount));
            UpDownRowsText->setMax(25);
        }
    });
}

void KvPRManager::txtRows_Change(int Index)
{
    if (st_.SetupPending)
        return;
    reporting("Tessaly/KvPRManager/txtRows_Change", [&](automation::Trap&) {
        // While a layout load writes the fields the page is laid out once they are all
        // in line (the load ends with the preview), not with a half-loaded margin.
        if (st_.SuppressFieldEvents) {
            st_.CurrentPreviewPage = 1;
            return;
        }
        if (!number(txtRows[Index]->text())) {
            if (!txtRows[Index]->text().isEmpty())
                txtRows[Index]->clear();
            return;
        }
        st_.CurrentPreviewPage = 1;
        // Rows or columns out of range are left to the check when the box is left: the
        // page is never laid out with them (3000000 rows would hold the form for minutes).
        if (!wholeWithin(txtRows[Index]->text(), 1, 20))
            return;
        DetermineLayout(nullptr);
        setRotateCaption();
    });
}

void KvPRManager::txtRows_Validate(int Index, bool& Cancel)
{
    reporting("Tessaly/KvPRManager/txtRows_Validate", [&](automation::Trap&) {
        double v = 0;
        if (!number(txtRows[Index]->text(), &v)) {
            txtRows[Index]->setFocus();
            Cancel = true;
            say(QStringLiteral("Rows and columns must be numeric"), QStringLiteral("Grid Validation"));
            return;
        }
        if (!wholeWithin(txtRows[Index]->text(), 1, 20)) {
            Cancel = true;
            say(QStringLiteral("Rows and columns must be between 1 and 20"), QStringLiteral("Grid Validation"));
        }
    });
}

void KvPRManager::txtCopies_Validate(bool& Cancel)
{
    reporting("Tessaly/KvPRManager/txtCopies_Validate", [&](automation::Trap&) {
        double v = 0;
        if (!number(txtCopies->text(), &v)) {
            Cancel = true;
            say(QStringLiteral("Number of copies must be numeric"), QString());
            return;
        }
        if (whole(v) <= 0)
            txtCopies->setText(QStringLiteral("1"));
    });
}

void KvPRManager::UpDown_Change(QLineEdit* box)
{
    if (st_.SetupPending)
        return;
    reporting("Tessaly/KvPRManager/UpDownRows_Change", [&](automation::Trap&) { box->setFocus(); });
}

void KvPRManager::optOrientation_Click(int Index)
{
    if (st_.LayoutInProgress)
        return;
    reporting("Tessaly/KvPRManager/optOrientation_Click", [&](automation::Trap&) {
        Hourglass busy(this);
        PrinterSetOrientation(Index == 0 ? 1 : 2);
        picPreview->clear();
        ShowPrinterInformation(false);
        UserControl_Resize();
        DetermineLayout(nullptr);
    });
}

// Brings loaded field values into the ranges the checks hold the user to; a value that
// is no number takes the field's start value.
void KvPRManager::applyLoadedChecks()
{
    const auto fix = [](QLineEdit* box, qint32 lo, qint32 hi, qint32 fallback) {
        double v = 0;
        if (!number(box->text(), &v))
            box->setText(QString::number(fallback));
        else if (whole(v) < lo || whole(v) > hi)
            box->setText(QString::number(qBound(lo, whole(v), hi)));
    };
    fix(txtRows[0], 1, 20, 3);
    fix(txtRows[1], 1, 20, 2);
    fix(txtFrameWidth, 0, 72, 0);
    fix(txtCopies, 1, 9999, 1);
    double v = 0;
    if (!number(txtFontSize->text(), &v) || whole(v) < 6)
        txtFontSize->setText(QStringLiteral("8"));
    if (lblTextLines->text() == kTextLines)
        fix(txtLines, 0, 25, 1);
    else
        fix(txtLines, 30, 70, 40);
    // Margins and the internal margin are held to the sheet once the printer is known
    // (CompleteConfigChange).
}

} // namespace tessaly
