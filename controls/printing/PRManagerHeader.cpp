// KvPRManager: the header and footer hand-over to the editor frmHdrFtr.

#include "controls/printing/KvPRManager.h"

#include "controls/fundamentals/ControlSupport.h"
#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/Trapping.h"
#include "controls/printing/frmHdrFtr.h"
#include "platform/automation/Error.h"
#include "platform/forms/Fonts.h"
#include "platform/forms/MessageBox.h"
#include "platform/forms/Modal.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>

#include <cmath>

namespace tessaly {

namespace {

// A size in points as the band keeps it: at most four decimals, no trailing zeros, the
// user's decimal separator.
QString sizeText(double points)
{
    QLocale loc;
    // Without group separators a large size such as 1234.5 is written "1234.5", never "1,234.5".
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    // Rounds to four decimals before formatting: 10.123456 becomes nearbyint(101234.56) / 10000 =
    // 10.1235, and 18.0 prints as "18".
    return loc.toString(std::nearbyint(points * 10000.0) / 10000.0, 'f', QLocale::FloatingPointShortest);
}

} // namespace

// Reads the sheet height through sheet(), divides it by 20 and rounds down: a height of 1010 gives
// 50.
double KvPRManager::largestBandSize() const
{
    qint32 sheetWidth = 0, sheetHeight = 0;
    sheet(sheetWidth, sheetHeight);
    return std::floor(sheetHeight / 20.0);
}

// Puts the band default back into every header and footer size box whose text is not a number in
// (0, largestBandSize()]. With a largest size of 50, "72" or "abc" in the left header box becomes
// "10".
void KvPRManager::holdBandSizes()
{
    const double largest = largestBandSize();
    // Rows are header then footer, and columns are the three regions. btnHeader_Click keeps the
    // same table, and the two must stay in step.
    const double defaults[2][3] = {{10, 18, 10}, {8, 8, 8}};
    for (int band = 0; band < 2; ++band)
        for (int i = 0; i < 3; ++i) {
            QLineEdit* size = band == 0 ? txtHdrFontSize[i] : txtFtrFontSize[i];
            bool ok = false;
            const double points = QLocale().toDouble(size->text().trimmed(), &ok);
            // The test is written as a negation so that a NaN, which fails every comparison, is
            // replaced too.
            if (!ok || !(points > 0 && points <= largest))
                size->setText(sizeText(defaults[band][i]));
        }
}

// Index 0 is the header and 1 the footer. The edit is written back only when the editor reports
// mSuccess and every sample size fits.
void KvPRManager::btnHeader_Click(qint16 Index)
{
    automation::Trap t(QStringLiteral("Tessaly/KvPRManager/btnHeader_Click"));
    Hourglass busy(this);
    try {
        // A fresh editor for every edit.
        frmHdrFtr editor(this);
        editor.WhatsThisHelpTopicID(whatsThisBase_ + 100);
        editor.HelpTopicID(helpBase_ + 50);
        editor.addInsCollection(st_.imageFormatAddins);
        // The editor's font list is copied from this control's cmbFonts, sorted, and left with no
        // current item.
        for (int i = 0; i < cmbFonts->count(); ++i)
            editor.cmbFonts->addItem(cmbFonts->itemText(i));
        editor.cmbFonts->model()->sort(0);
        editor.cmbFonts->setCurrentIndex(-1);
        // Any other index returns before the editor is shown, so nothing in the control changes.
        if (Index != 0 && Index != 1)
            return;
        const bool header = Index == 0;
        // Each band keeps three boxes per setting, one per region, indexed by i below.
        QLineEdit* const* content = header ? txtHdrContent : txtFtrContent;
        QLineEdit* const* font = header ? txtHdrFont : txtFtrFont;
        QLineEdit* const* size = header ? txtHdrFontSize : txtFtrFontSize;
        QLineEdit* const* style = header ? txtHdrFontStyle : txtFtrFontStyle;
        QLineEdit* image = header ? txtHeaderImage : txtFooterImage;
        const double defaults[2][3] = {{10, 18, 10}, {8, 8, 8}};

        editor.setWindowTitle(QStringLiteral("Page Header/Footer Setup"));
        for (int i = 0; i < 3; ++i) {
            editor.txtHdr[i]->setText(content[i]->text());
            QFont f = editor.lblSample[i]->font();
            forms::setFace(f, font[i]->text());
            bool ok = false;
            const double points = QLocale().toDouble(size[i]->text().trimmed(), &ok);
            // A size that is no number takes the band's default for the region.
            f.setPointSizeF(ok && points > 0 ? points : defaults[header ? 0 : 1][i]);
            // Styles are read as printing reads them, in any letter case.
            f.setBold(style[i]->text().contains(QStringLiteral("bold"), Qt::CaseInsensitive));
            f.setItalic(style[i]->text().contains(QStringLiteral("italic"), Qt::CaseInsensitive));
            editor.lblSample[i]->setFont(f);
        }
        editor.txtImage->setText(image->text());
        // A region's size is a line of the page: one taller than the sheet leaves no room for
        // the pictures, and is refused as a margin beyond the sheet is; the editor opens
        // again with what was set.
        const double largest = largestBandSize();
        // Each pass shows the editor modally, and a cancel ends the loop. A size above the largest
        // shows the message and opens the editor again with the user's edits still in it: with a
        // largest of 50, a 72-point sample is refused.
        for (;;) {
            forms::execModal(editor);
            if (!editor.mSuccess)
                break;
            bool fits = true;
            for (QLabel* sample : editor.lblSample)
                fits = fits && sample->font().pointSizeF() <= largest;
            if (fits)
                break;
            editor.mSuccess = false;
            FoundationMsgbox(QStringLiteral("A font size of the page header or footer must be at most ")
                                 + QString::number(largest) + QStringLiteral(" points, the height of the page."),
                             0, QStringLiteral("Page Header/Footer Setup"), QString(), 0);
        }
        if (editor.mSuccess) {
            for (int i = 0; i < 3; ++i) {
                const QFont f = editor.lblSample[i]->font();
                content[i]->setText(editor.txtHdr[i]->text());
                font[i]->setText(f.family());
                size[i]->setText(sizeText(f.pointSizeF()));
                // The style text is rebuilt as empty, "Bold", "Italic" or "Bold Italic", which the
                // case-insensitive reads above accept again.
                QString s = f.bold() ? QStringLiteral("Bold") : QString();
                if (f.italic())
                    s = s == QLatin1String("Bold") ? QStringLiteral("Bold Italic") : QStringLiteral("Italic");
                style[i]->setText(s);
            }
            image->setText(editor.txtImage->text());
            // The band's summary box is refreshed from bandSummary only after an accepted edit.
            txtHFDisplay[Index]->setText(bandSummary(Index));
        }
    } catch (...) {
        // Out of memory is shown as a critical message and cleared, without going to the error
        // report.
        if (t.capture().number == automation::ErrOutOfMemory) {
            FoundationMsgbox(QStringLiteral("Out of Memory"), forms::MbCritical, QString(), QString(), 0);
            automation::Err().clear();
            return;
        }
        t.capture();
        // Other errors go to reportError when a foundation is present; otherwise they are cleared.
        if (grenlow::IAppServices* f = LibraryFoundation()) {
            grenlow::reportError(f, t);
        } else {
            automation::Err().clear();
        }
    }
}

} // namespace tessaly
