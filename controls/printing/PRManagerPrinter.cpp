// KvPRManager: printer choice, the print dialog, the print command, cancel, paging and
// the printer information of the "Printer Setup" frame.
//
// Linux mapping of the print dialog: QPrintDialog on a QPrinter seeded from the current
// printer (no print to file, no selection). Its flags read back as: the page range
// chosen (PD_PAGENUMS) when its print range is a page range; copies handled by the
// printer (PD_USEDEVMODECOPIESANDCOLLATE) when the chosen printer supports multiple
// copies. Accepting it with another printer makes that printer the user's default
// (PrinterDefault), as the "Use:" list does. A PDF destination is not among the
// dialog's printers: the dialog then opens on the user's default CUPS printer.

#include "controls/printing/KvPRManager.h"

#include "controls/fundamentals/ControlSupport.h"
#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/Trapping.h"
#include "controls/modules/Utilities.h"
#include "controls/printing/MsetDefaultPrinter.h"
#include "controls/printing/PrinterInformation.h"
#include "foundation/services/ErrorProtocol.h"
#include "platform/automation/Error.h"
#include "platform/forms/Modal.h"
#include "platform/forms/Validation.h"
#include "platform/printing/Printing.h"
#include "platform/settings/Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cmath>

namespace tessaly {

namespace {

printing::Printer& printer() { return printing::printerObject(); }

void log(const QString& request, const QString& activity)
{
    if (grenlow::IAppServices* f = LibraryFoundation())
        f->userInteraction(request, activity);
}

// Sets a flag for the scope and gives the previous value back on every path.
struct FlagScope {
    bool& flag;
    bool was;
    FlagScope(bool& f, bool v) : flag(f), was(f) { flag = v; }
    ~FlagScope() { flag = was; }
};

qint32 wholeNumber(const QString& text, bool* ok)
{
    const double v = std::nearbyint(QLocale().toDouble(text.trimmed(), ok));
    // A count beyond 32 bits is none.
    if (*ok && !(std::fabs(v) <= 2147483647.0))
        *ok = false;
    return *ok ? qint32(v) : 0;
}

} // namespace

void KvPRManager::showPrinterMessage()
{
    if (quietPrinter_) {
        // Without a usable printer the set-up only logs what it could not read.
        if (grenlow::IAppServices* f = LibraryFoundation())
            f->log(QStringLiteral("Printer information not available: ") + automation::Err().description);
        automation::Err().clear();
        return;
    }
    FoundationMsgbox(PrinterInformationMessage, 0, QStringLiteral("Printer Error Altering Orientation"), QString(), 0);
    automation::Err().clear();
}

// ---- printer choice ----

void KvPRManager::copiesProbe()
{
    st_.PrinterDoesCopies = true;
    automation::Err().clear();
    try {
        printer().setCopies(2);
    } catch (...) {
        st_.PrinterDoesCopies = false;
    }
    try {
        printer().setCopies(1);
    } catch (...) {
    }
    automation::Err().clear();
}

void KvPRManager::followPrinterOrientation()
{
    if (printer().orientation() == 1)
        optOrientation[0]->setChecked(true);
    else
        optOrientation[1]->setChecked(true);
}

void KvPRManager::cmbUsePrinter_Click()
{
    if (st_.SuppressFieldEvents)
        return;
    automation::Trap t(QStringLiteral("Tessaly/KvPRManager/cmbUsePrinter_Click"));
    std::unique_ptr<Hourglass> busy;
    try {
        update();
        const QString name = cmbUsePrinter->currentText();
        if (IsPrinterAccessible() && name == printer().deviceName())
            return;
        busy = std::make_unique<Hourglass>(this);
        SetDefaultPrinter(name, true);
        copiesProbe();
        followPrinterOrientation();
        ShowPrinterInformation(false);
    } catch (...) {
        busy.reset();
        if (t.capture().number == printing::ErrPrinterInformation) {
            showPrinterMessage();
            return;
        }
        reportTrapped(t);
    }
}

void KvPRManager::cmbRevertPrinter_Change()
{
    if (st_.SetupPending)
        return;
    reporting("Tessaly/KvPRManager/cmbRevertPrinter_Change", [&](automation::Trap&) {
        settings::saveSetting(applicationName_, QStringLiteral("Preference Settings"), QStringLiteral("RevertPrinter"),
                              cmbRevertPrinter->currentText());
    });
}

void KvPRManager::restoreDefaultPrinter()
{
    if (!keeperArmed_)
        return;
    keeperArmed_ = false;
    try {
        const QString revert = cmbRevertPrinter->currentText();
        if (!revert.isEmpty())
            verboseLine(QStringLiteral("Revert to printer: ") + revert);
        // The "Revert at end" printer when one is chosen (and still installed), else the
        // default the control found.
        if (!revert.isEmpty() && printing::printerNames().contains(revert))
            printing::setUserDefaultPrinter(revert);
        else if (printing::userDefaultPrinter() != foundDefault_)
            printing::setUserDefaultPrinter(foundDefault_);
    } catch (...) {
        automation::Err().clear();
    }
}

// ---- the print dialog ----

void KvPRManager::btnPrinterSetup_Click()
{
    automation::Trap t(QStringLiteral("Tessaly/KvPRManager/btnPrinterSetup_Click"));
    std::unique_ptr<Hourglass> busy;
    try {
        const bool haveCurrent = IsPrinterAccessible();
        const QString current = haveCurrent ? printer().deviceName() : QString();
        const qint32 oldOrientation = haveCurrent ? printer().orientation() : 1;
        std::unique_ptr<QPrinter> seed;
        if (haveCurrent && !printer().isPdf())
            seed = std::make_unique<QPrinter>(QPrinterInfo::printerInfo(current), QPrinter::HighResolution);
        else
            seed = std::make_unique<QPrinter>(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
        seed->setPageOrientation(oldOrientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);

        const qint32 pages = pageCount();
        QPrintDialog dlg(seed.get(), this);
        dlg.setWindowTitle(QStringLiteral("Printer Setup"));
        dlg.setOption(QAbstractPrintDialog::PrintToFile, false);
        dlg.setOption(QAbstractPrintDialog::PrintSelection, false);
        dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
        dlg.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
        dlg.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
        dlg.setMinMax(1, qMax(1, pages));
        if (st_.PrintAllPages) {
            dlg.setPrintRange(QAbstractPrintDialog::AllPages);
        } else {
            dlg.setPrintRange(QAbstractPrintDialog::PageRange);
            dlg.setFromTo(qMax(1, st_.PrintFromPage), qMax(qMax(1, st_.PrintFromPage), st_.PrintToPage));
        }
        bool ok = false;
        const qint32 copies = wholeNumber(txtCopies->text(), &ok);
        seed->setCopyCount(ok && copies > 0 ? copies : 1);
        seed->setCollateCopies(chkCollate->isChecked());
        forms::execModal(dlg);
        if (dlg.result() != QDialog::Accepted)
            return; // cancelled: nothing changes

        busy = std::make_unique<Hourglass>(this);
        {
            // The flag goes back on every path, the error paths included.
            FlagScope quiet(st_.SuppressFieldEvents, true);
            const QString chosen = seed->printerName();
            const qint32 orientation = seed->pageLayout().orientation() == QPageLayout::Landscape ? 2 : 1;
            if (chosen == current) {
                PrinterSetOrientation(orientation);
                if (printer().orientation() != oldOrientation)
                    followPrinterOrientation();
            } else {
                SetDefaultPrinter(chosen, true);
                SelectComboValue(chosen, cmbUsePrinter);
                copiesProbe();
                PrinterSetOrientation(orientation);
                followPrinterOrientation();
            }
        }
        // Page range.
        if (dlg.printRange() != QAbstractPrintDialog::PageRange) {
            txtPrintRange->setText(QStringLiteral("All"));
            st_.PrintAllPages = true;
        } else {
            st_.PrintAllPages = false;
            st_.PrintFromPage = dlg.fromPage();
            st_.PrintToPage = dlg.toPage();
            txtPrintRange->setText(PrintRangeText(st_.PrintFromPage, st_.PrintToPage));
        }
        // Copies and collation as the dialog left them.
        if (!seed->supportsMultipleCopies())
            st_.PrinterDoesCopies = false;
        else if (seed->copyCount() > 0)
            txtCopies->setText(QString::number(seed->copyCount()));
        chkCollate->setChecked(seed->collateCopies());
        update();
        ShowPrinterInformation(true);
        UserControl_Resize();
    } catch (...) {
        busy.reset();
        if (t.capture().number == printing::ErrPrinterInformation) {
            showPrinterMessage();
            return;
        }
        reportTrapped(t);
    }
}

// ---- the print command ----

void KvPRManager::chosenPageRange(qint32& first, qint32& last) const
{
    const qint32 pages = pageCount();
    if (st_.PrintAllPages) {
        first = 1;
        last = pages;
        return;
    }
    // A range chosen for an earlier layout is kept within this layout's pages.
    first = qMax(1, st_.PrintFromPage);
    last = qMin(st_.PrintToPage, pages);
}

void KvPRManager::btnPrint_Click()
{
    automation::Trap t(QStringLiteral("Tessaly/KvPRManager/btnPrint_Click"));
    std::unique_ptr<Hourglass> busy;
    bool locked = false;
    // A check still due (put off by "»", or of the box holding the focus) comes first; a
    // refused value is not printed.
    if (!forms::checkBeforeAction(this))
        return;
    try {
        // The printer's names are read inside the trap: with no usable printer they are empty.
        QString device, driver;
        if (IsPrinterAccessible()) {
            device = printer().deviceName();
            driver = printer().driverName();
        }
        log(QStringLiteral("Print Start -"),
            device + QStringLiteral(" (") + driver + QStringLiteral(")") + QStringLiteral(" Pages: ")
                + txtPrintRange->text());
        if (cmbUsePrinter->currentIndex() < 0) {
            FoundationMsgbox(QStringLiteral("You must select a printer first."), 0, QString(), QString(), 0);
            return;
        }
        if (events_)
            events_->PrintStart(true);
        busy = std::make_unique<Hourglass>(this);
        st_.CancelPrint = false;
        // Copies: one job with the copy count and the collation where the printer takes
        // a count (CUPS makes the copies, collated or not); separate passes where it does
        // not. A PDF destination writes one document: it takes one copy. The count is
        // held to 1..9999, as a loaded layout's is (CUPS's own limit by default).
        bool ok = false;
        qint32 copies = wholeNumber(txtCopies->text(), &ok);
        if (!ok || copies < 1)
            copies = 1;
        copies = std::min(copies, qint32(9999));
        if (printer().isPdf())
            copies = 1;
        if (st_.PrinterDoesCopies) {
            try {
                printer().setCopies(copies);
                if (QPrinter* q = printer().qprinter())
                    q->setCollateCopies(chkCollate->isChecked());
            } catch (...) {
                st_.PrinterDoesCopies = false;
                automation::Err().clear();
            }
        }
        st_.PrintPasses = st_.PrinterDoesCopies ? 1 : copies;
        locked = true;
        runPrint();
        UnLockForm();
        locked = false;
        busy.reset();
        log(QStringLiteral("Print -"), QStringLiteral("Finish"));
    } catch (...) {
        const automation::Error e = t.capture();
        // The form is unlocked and the pointer restored after a failed run as well.
        if (locked) {
            try {
                UnLockForm();
            } catch (...) {
            }
            automation::Err().set(e);
        }
        busy.reset();
        if (e.number == printing::ErrPrinterInformation) {
            showPrinterMessage();
            return;
        }
        reportTrapped(t);
    }
}

void KvPRManager::btnPrintCancel_Click()
{
    reporting("Tessaly/KvPRManager/btnPrintCancel_Click", [&](automation::Trap&) {
        log(QStringLiteral("Print -"), QStringLiteral("Cancel"));
        st_.CancelPrint = true;
    });
}

// ---- preview commands ----

void KvPRManager::btnPreview_Click()
{
    if (!forms::checkBeforeAction(this))
        return;
    reporting("Tessaly/KvPRManager/btnPreview_Click", [&](automation::Trap&) {
        log(QStringLiteral("Preview -"), QStringLiteral("Update"));
        if (cmbUsePrinter->currentIndex() < 0) {
            FoundationMsgbox(QStringLiteral("You must select a printer first."), 0, QString(), QString(), 0);
            return;
        }
        Hourglass busy(this);
        newPreviewRun(); // the paging buttons go on in this run
        PreviewPage(st_.CurrentPreviewPage);
    });
}

void KvPRManager::btnPreviewPrior_Click()
{
    reporting("Tessaly/KvPRManager/btnPreviewPrior_Click", [&](automation::Trap&) {
        log(QStringLiteral("Preview -"), QStringLiteral("Update"));
        PreviewPage(st_.CurrentPreviewPage - 1);
    });
}

void KvPRManager::btnPreviewNext_Click()
{
    reporting("Tessaly/KvPRManager/btnPreviewNext_Click", [&](automation::Trap&) {
        log(QStringLiteral("Preview -"), QStringLiteral("Update"));
        PreviewPage(st_.CurrentPreviewPage + 1);
    });
}

// ---- printer information ----

bool KvPRManager::IsPrinterAccessible() const { return printer().accessible(); }

void KvPRManager::GetPrinterDetails()
{
    automation::Trap t(QStringLiteral("Tessaly/KvPRManager/GetPrinterDetails"));
    try {
        st_.printer = printer().details();
        st_.PrinterMinMargins.Top = st_.printer.minMarginTop;
        st_.PrinterMinMargins.Bottom = st_.printer.minMarginBottom;
        st_.PrinterMinMargins.Left = st_.printer.minMarginLeft;
        st_.PrinterMinMargins.Right = st_.printer.minMarginRight;
    } catch (...) {
        if (t.capture().number == printing::ErrPrinterInformation) {
            showPrinterMessage();
            return;
        }
        passTrapped(t);
    }
}

void KvPRManager::PrinterSetOrientation(qint32 orientation)
{
    try {
        printer().setOrientation(orientation);
    } catch (...) {
        automation::Err().clear(); // refused orientations are ignored
    }
}

QVariant KvPRManager::GetPrinterPaperSize()
{
    automation::Trap t(QStringLiteral("Tessaly/KvPRManager/GetPrinterPaperSize"));
    try {
        const qint32 code = printer().paperSize();
        const QString name = PaperSizeName(code);
        if (!name.isEmpty())
            return name;
        return MeasuredPaperSize(printer().width(), printer().height());
    } catch (...) {
        if (t.capture().number == printing::ErrPrinterInformation) {
            showPrinterMessage();
            return QVariant();
        }
        passTrapped(t);
    }
}

void KvPRManager::ShowPrinterInformation(bool keepCopies)
{
    automation::Trap t(QStringLiteral("Tessaly/KvPRManager/ShowPrinterInformation"));
    try {
        t.section(QStringLiteral("rotate"));
        setRotateCaption();

        // The font list is sorted (the printer's own order is not kept), as the sorted
        // drop-down list of the form holds it.
        t.section(QStringLiteral("PrinterFonts"));
        {
            const QString remembered =
                cmbFonts->currentText().isEmpty() ? QStringLiteral("Times New Roman") : cmbFonts->currentText();
            FlagScope quiet(fontListBusy_, true);
            cmbFonts->clear();
            try {
                QStringList fonts = printer().fonts();
                fonts.sort(Qt::CaseInsensitive);
                cmbFonts->addItems(fonts);
                cmbFonts->setCurrentIndex(-1);
            } catch (...) {
                const automation::Error e = automation::currentException();
                QString device;
                try {
                    device = printer().deviceName();
                } catch (...) {
                }
                if (grenlow::IAppServices* f = LibraryFoundation())
                    f->log(QStringLiteral("Printer Error on ") + device + QStringLiteral(" retrieving font list. Error: ")
                           + QString::number(e.number) + QStringLiteral(" Line: ") + QString::number(e.line)
                           + QStringLiteral(" ") + e.description + QStringLiteral(" "));
                automation::Err().clear();
                cmbFonts->addItem(QStringLiteral("<Printer Error retrieving font list>"));
                cmbFonts->setCurrentIndex(-1);
            }
            fontListBusy_ = false;
            const int i = cmbFonts->findText(remembered, Qt::MatchExactly | Qt::MatchCaseSensitive);
            // Selecting it is the user's choice: the font goes on to the text selector.
            if (i >= 0 && cmbFonts->itemText(i) != QStringLiteral("<Printer Error retrieving font list>"))
                cmbFonts->setCurrentIndex(i);
        }

        t.section(QStringLiteral("Copies"));
        try {
            printer().setCopies(printer().copies());
        } catch (...) {
            st_.PrinterDoesCopies = false;
            automation::Err().clear();
        }

        t.section(QStringLiteral("PrinterDetails"));
        GetPrinterDetails();
        for (int i = 0; i < 4; ++i) {
            if (!txtMargins[i]->text().isEmpty())
                continue;
            const qint32 strip = st_.PrinterMinMargins.side(i);
            txtMargins[i]->setText(UnitText(double(strip) / 1440.0));
            st_.PageMargins.side(i) = strip;
        }

        if (!keepCopies && st_.PrinterDoesCopies) {
            t.section(QStringLiteral("Copies#2"));
            try {
                txtCopies->setText(QString::number(printer().copies()));
            } catch (...) {
                txtCopies->setText(QStringLiteral("1"));
                st_.PrinterDoesCopies = false;
                automation::Err().clear();
            }
        }

        t.section(QStringLiteral("Capabilities"));
        lblInfo[0]->setText(QString::number(st_.printer.dpiX) + QStringLiteral(" x ") + QString::number(st_.printer.dpiY));
        lblInfo[1]->setText(printer().colorMode() == 1 ? QStringLiteral("Monochrome") : QStringLiteral("Color Output"));
        lblInfo[2]->setText(GetPrinterPaperSize().toString());
        lblInfo[3]->setText(PrintQualityName(printer().printQuality()));
    } catch (...) {
        if (t.capture().number == printing::ErrPrinterInformation) {
            showPrinterMessage();
            return;
        }
        passTrapped(t);
    }
}

void KvPRManager::setRotateCaption()
{
    const QRectF& r = st_.pictureRect;
    setCheckCaption(chkRotatemages,
                    r.width() >= r.height() ? QStringLiteral("Rotate Portrait Images") : QStringLiteral("Rotate Landscape Img's"));
}

void KvPRManager::setCheckCaption(QCheckBox* box, const QString& caption) { box->setText(caption); }

} // namespace tessaly
