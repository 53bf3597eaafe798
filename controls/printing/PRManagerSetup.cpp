// KvPRManager: the set-up that SetContext runs, the named layouts (Load and Save) and
// what follows a loaded layout.

#include "controls/printing/KvPRManager.h"

#include "controls/fundamentals/ControlSupport.h"
#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/Trapping.h"
#include "controls/modules/MGetSpecialfolder.h"
#include "controls/modules/Utilities.h"
#include "controls/printing/MsetDefaultPrinter.h"
#include "controls/printing/PrintLayouts.h"
#include "controls/printing/PrintProtocol.h"
#include "controls/printing/PrinterInformation.h"
#include "controls/textsel/KvTextSel.h"
#include "foundation/context/ContextCls.h"
#include "foundation/context/ContextControls.h"
#include "platform/automation/Error.h"
#include "platform/automation/FileNames.h"
#include "platform/forms/OleColor.h"
#include "platform/forms/Validation.h"
#include "platform/printing/Printing.h"
#include "platform/scripting/Dictionary.h"
#include "platform/settings/Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPrinterInfo>
#include <QRadioButton>

#include <algorithm>
#include <cmath>

namespace tessaly {

namespace {

const QString kPrefs = QStringLiteral("Preference Settings");

bool numberOf(const QString& text, double* v) { return printmanager::detail::readNumber(text, v); }

void fillSorted(QComboBox* c, const QStringList& entries)
{
    c->addItems(entries);
    c->model()->sort(0);
    c->setCurrentIndex(-1);
}

// The layout list shows each name in its readable form and keeps the name as the disk
// holds it (a name that is not valid UTF-8 differs from what is shown).
void addLayoutName(QComboBox* c, const QString& name)
{
    c->addItem(fsname::display(name), name);
}

// The layout the list's text names: the listed layout it shows, or the text as typed.
QString chosenLayoutName(const QComboBox* c)
{
    const QString text = c->currentText();
    const int i = c->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    const QVariant name = i < 0 ? QVariant() : c->itemData(i);
    return name.isValid() ? name.toString() : text;
}

} // namespace

QString KvPRManager::bandSummary(int band) const
{
    QLineEdit* const* content = band == 0 ? txtHdrContent : txtFtrContent;
    const QString image = (band == 0 ? txtHeaderImage : txtFooterImage)->text();
    QString s = content[0]->text() + QStringLiteral(" | ") + content[1]->text() + QStringLiteral(" | ")
        + content[2]->text();
    if (!image.isEmpty())
        s = QString(QChar(0x7f)) + QChar(0xa5) + QChar(0x7f) + QStringLiteral("    ") + s;
    return s;
}

void KvPRManager::InitializeControl()
{
    automation::Trap t(QStringLiteral("Tessaly/KvPRManager/InitializeControl"));
    grenlow::IAppServices* f = LibraryFoundation();
    // A step that cannot be completed is logged with its name and the set-up goes on.
    const auto step = [f](const char* name, const std::function<void()>& body) {
        try {
            body();
        } catch (...) {
            const automation::Error e = automation::currentException();
            if (f)
                f->log(QStringLiteral("Print set-up step \"") + QLatin1String(name) + QStringLiteral("\" failed: Error ")
                       + QString::number(e.number) + QStringLiteral(" ") + e.description);
            automation::Err().clear();
        }
    };
    // A second hand-over fills the lists afresh; the revert list's handler keeps quiet meanwhile.
    st_.SetupPending = true;
    if (!keeperArmed_) {
        foundDefault_ = printing::userDefaultPrinter();
        keeperArmed_ = true;
    }
    bool printerUsable = false;
    QString lastConfig;
    try {
        // 1. Printer lists: the printers that can be read.
        t.section(QStringLiteral("Initialize"));
        QStringList usable;
        for (const QString& name : printing::printerNames()) {
            try {
                if (printing::Printer(name).accessible())
                    usable << name;
            } catch (...) {
                automation::Err().clear();
            }
        }
        cmbUsePrinter->clear();
        cmbRevertPrinter->clear();
        fillSorted(cmbUsePrinter, usable);
        fillSorted(cmbRevertPrinter, usable);

        // 2. The revert printer: the stored one, else the user's default found at the start.
        const QString revert = settings::getSetting(applicationName_, kPrefs, QStringLiteral("RevertPrinter"));
        SelectComboValue(revert.isEmpty() ? foundDefault_ : revert, cmbRevertPrinter);

        // 3. Start values.
        txtPrintRange->setText(QStringLiteral("All"));
        st_.PrintAllPages = true;
        st_.PrinterDoesCopies = true;
        st_.TextLineCount = 1;
        st_.TextWidthPercent = 40;

        // 4. Text below the picture.
        if (optTextPosition[2]->isChecked())
            optTextPosition_Click(2);
        else
            optTextPosition[2]->setChecked(true);

        // 5. Internal margin.
        txtInternalMargin->setText(QLocale().toString(0.15));
        st_.InternalMarginTwips = 216;

        // 6. Units.
        if (cmbUnits->currentIndex() == 0)
            cmbUnits_Change();
        else
            cmbUnits->setCurrentIndex(0);
        for (QLabel* l : lblUnits)
            l->setText(cmbUnits->currentText());

        // 7. Header and footer summaries.
        txtHFDisplay[0]->setText(bandSummary(0));
        txtHFDisplay[1]->setText(bandSummary(1));

        // 8. Colours.
        if (f && !f->WindowsScheme()) {
            f->FadeForm(picPrintStatus);
            const QColor c = toQColor(f->ContrastColor());
            QList<QWidget*> painted = {this, FrameImageLayout, frameIncludedText, frameMargins, FrameOrientation,
                framePrinterSetup, frameTextOrientation, frameHdrFtr, chkCollate, chkDisplyGrid, chkRotatemages,
                optDropShadow, optOrientation[0], optOrientation[1]};
            for (QRadioButton* o : optTextPosition)
                painted << o;
            for (QWidget* w : painted) {
                w->setAutoFillBackground(true);
                setPaletteColour(w, QPalette::Window, c);
            }
        }
    } catch (...) {
        if (t.capture().number == automation::ErrOutOfMemory)
            throw;
        reportTrapped(t);
        if (events_)
            events_->FatalError();
        return;
    }

    // 9. What's-this ids: design id plus the base, once however often the context comes.
    step("WhatsThis", [&] { moveWhatsThisIds(findChildren<QWidget*>(), whatsThisBase_); });
    // 10. The dictionary of tagged values.
    tagged_ = std::make_unique<scripting::Dictionary>();
    // 11. Layouts: the folder, the list, and the layout used last.
    step("Layouts", [&] { initLayouts(); });
    lastConfig = settings::getSetting(applicationName_, kPrefs, QStringLiteral("LastPrintConfig"));
    // 12. The text-lines box goes into the value its label names.
    step("TextLines", [&] {
        double v = 0;
        if (numberOf(txtLines->text(), &v)) {
            if (lblTextLines->text() == QLatin1String("Text Lines"))
                st_.TextLineCount = qint32(std::nearbyint(v));
            else
                st_.TextWidthPercent = qint32(std::nearbyint(v));
        }
    });
    // 13. The host names the information items; the selector shows the layout's choice.
    step("TextSelector", [&] {
        auto offer = std::make_unique<scripting::Dictionary>();
        scripting::Dictionary* given = offer.get();
        if (events_)
            events_->GetAvailableTextFields(given);
        // Kept for the layout loads, which hand their text choice to the selector too.
        offered_ = std::make_unique<scripting::Dictionary>(given ? *given : scripting::Dictionary());
        KvTextSel1->ContextTag(QStringLiteral("Print"));
        KvTextSel1->TextInfo(QStringLiteral("Cataloging Information"));
        KvTextSel1->DefaultOptions(given);
        KvTextSel1->setPreviousSettings(*ctx_);
    });
    // 14. The printer object follows the user's default, then the layout's printer (the
    // user's default itself is not changed here).
    step("DefaultPrinter", [&] {
        QString def = printing::userDefaultPrinter();
        if (!printing::printerNames().contains(def))
            def = QPrinterInfo::defaultPrinterName();
        if (!def.isEmpty())
            printing::selectPrinterObject(def);
        SetDefaultPrinter(cmbUsePrinter->currentText(), false);
    });
    // 15. The printer in the list and the copies probe.
    step("Printer", [&] {
        printerUsable = IsPrinterAccessible();
        if (printerUsable) {
            SelectComboValue(printing::printerObject().deviceName(), cmbUsePrinter);
            copiesProbe();
        } else {
            cmbUsePrinter->setCurrentIndex(-1);
        }
    });

    const auto rest = [&] {
        // 16. Values that follow a loaded layout, and the values the control keeps
        // beside the fields (unit captions, the internal margin's twips), as after Load.
        if (!lastConfig.isEmpty()) {
            CompleteConfigChange();
            refreshKeptValues();
        }
        // 17. Printer information.
        ShowPrinterInformation(false);
        // 18. The selector's font.
        KvTextSel1->FontNameSetting(cmbFonts->currentText());
        double size = 0;
        if (numberOf(txtFontSize->text(), &size))
            KvTextSel1->FontSizeSetting(float(size));
    };
    if (printerUsable) {
        try {
            rest();
        } catch (...) {
            if (t.capture().number == automation::ErrOutOfMemory)
                throw;
            reportTrapped(t);
            if (events_)
                events_->FatalError();
            return;
        }
    } else {
        quietPrinter_ = true;
        step("PrinterInformation", rest);
        quietPrinter_ = false;
    }
    // 19, 20.
    st_.SetupPending = false;
    UserControl_Resize();
}

void KvPRManager::initLayouts()
{
    grenlow::IAppServices* f = LibraryFoundation();
    layoutFolder_ = printmanager::layoutFolder(GetSpecialFolder(26), applicationName_);
    if (layoutFolder_.isEmpty())
        return; // the title gives no folder name: no layouts
    if (!printmanager::layoutFolderExists(layoutFolder_)) {
        if (printmanager::makeLayoutFolder(layoutFolder_) && f)
            f->SessionLogAdd(QStringLiteral("Application context folder location created: ") + layoutFolder_);
    }
    cmbPrintConfig->clear();
    for (const QString& name : printmanager::layoutNames(layoutFolder_))
        addLayoutName(cmbPrintConfig, name);
    cmbPrintConfig->model()->sort(0);
    cmbPrintConfig->setCurrentIndex(-1);
    cmbPrintConfig->setEditText(QString());
    const QString last = settings::getSetting(applicationName_, kPrefs, QStringLiteral("LastPrintConfig"));
    if (last.isEmpty())
        return;
    if (!printmanager::loadLayout(*ctx_, layoutFolder_, last))
        return;
    SelectComboValue(fsname::display(last), cmbPrintConfig);
    // The orientation follows at the end of the set-up (CompleteConfigChange), the
    // text position keeps the loaded text-lines value.
    holdUnguarded_ = true;
    st_.LayoutInProgress = true;
    try {
        ctx_->PopulateFormFromTags(QStringLiteral("Print"), grenlow::FormControls(tagged_controls_), *tagged_);
    } catch (...) {
        holdUnguarded_ = false;
        st_.LayoutInProgress = false;
        throw;
    }
    holdUnguarded_ = false;
    st_.LayoutInProgress = false;
    applyLoadedChecks();
    // A printer of the layout that is not installed leaves the list without a choice.
    if (cmbUsePrinter->currentIndex() >= 0
        && cmbUsePrinter->currentText() != ctx_->Value(QStringLiteral("Print"), QStringLiteral("UsePrinter")))
        cmbUsePrinter->setCurrentIndex(-1);
}

// The sheet the margins must stay on, in the printer's present orientation: the printer's,
// or the 8.5 by 11 inch sheet the form shows when no printer can be read.
void KvPRManager::sheet(qint32& width, qint32& height, PageSides* least) const
{
    width = 12240;
    height = 15840;
    if (!IsPrinterAccessible())
        return;
    try {
        const printing::PrinterDetails d = printing::printerObject().details();
        width = d.paperWidth;
        height = d.paperHeight;
        if (least)
            *least = {d.minMarginTop, d.minMarginBottom, d.minMarginLeft, d.minMarginRight};
    } catch (...) {
        automation::Err().clear();
    }
}

void KvPRManager::CompleteConfigChange()
{
    const QString unit = cmbUnits->currentText();
    PrinterSetOrientation(optOrientation[0]->isChecked() ? 1 : 2);
    qint32 sheetWidth = 0, sheetHeight = 0;
    PageSides least;
    sheet(sheetWidth, sheetHeight, &least);
    // Each margin a loaded layout brings is a finite length on the sheet; one that is
    // not (no number, "nan", "inf", below 0 or beyond the sheet) takes the printer's
    // minimum, as an empty box does.
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const qint32 v = toTwips(txtMargins[i]->text(), unit, i < 2, &ok);
        if (ok && onSheet(v, i < 2 ? sheetHeight : sheetWidth)) {
            st_.PageMargins.side(i) = v;
            continue;
        }
        txtMargins[i]->setText(fromTwips(least.side(i), unit, i < 2));
        st_.PageMargins.side(i) = least.side(i);
    }
    // The internal margin likewise, else its start value; its twips follow the box, so
    // that a later change of unit shows the loaded value.
    bool ok = false;
    qint32 internal = toTwips(txtInternalMargin->text(), unit, false, &ok);
    if (!ok || !onSheet(internal, std::min(sheetWidth, sheetHeight))) {
        internal = 216; // 0.15 inch, as the set-up shows it
        txtInternalMargin->setText(unit == QLatin1String("inches") ? QLocale().toString(0.15)
                                                                   : fromTwips(internal, unit, false));
    }
    st_.InternalMarginTwips = internal;
    holdBandSizes();
    // Only the text "0" means no frame.
    optDropShadow->setEnabled(txtFrameWidth->text() != QLatin1String("0"));
}

void KvPRManager::offerTextChoice()
{
    scripting::Dictionary offer = offered_ ? *offered_ : scripting::Dictionary();
    KvTextSel1->DefaultOptions(&offer);
    KvTextSel1->setPreviousSettings(*ctx_);
    KvTextSel1->DefaultOptions(nullptr);
}

// After a layout load: every value the control keeps beside its fields follows them
// (the margins' and the internal margin's twips follow in CompleteConfigChange).
void KvPRManager::refreshKeptValues()
{
    const QString unit = cmbUnits->currentText();
    st_.MarginUnit = unit;
    for (QLabel* l : lblUnits)
        l->setText(unit);
    double v = 0;
    for (int i = 0; i < 4; ++i)
        if (optTextPosition[i]->isChecked())
            st_.TextPosition = qint16(i);
    if (numberOf(txtLines->text(), &v)) {
        if (lblTextLines->text() == QLatin1String("Text Lines"))
            st_.TextLineCount = qint32(std::nearbyint(v));
        else
            st_.TextWidthPercent = qint32(std::nearbyint(v));
    }
    if (numberOf(txtFontSize->text(), &v))
        KvTextSel1->FontSizeSetting(float(std::nearbyint(v)));
    KvTextSel1->FontNameSetting(cmbFonts->currentText());
    txtHFDisplay[0]->setText(bandSummary(0));
    txtHFDisplay[1]->setText(bandSummary(1));
}

void KvPRManager::btnLoadPrintConfig_Click()
{
    automation::Trap t(QStringLiteral("Tessaly/KvPRManager/btnLoadPrintConfig_Click"));
    try {
        const QString name = chosenLayoutName(cmbPrintConfig);
        if (name.isEmpty())
            return;
        if (!printmanager::loadLayout(*ctx_, layoutFolder_, name))
            return; // no such layout: nothing changes
        const QString before = IsPrinterAccessible() ? printing::printerObject().deviceName() : QString();
        const bool portraitBefore = optOrientation[0]->isChecked();
        st_.SuppressFieldEvents = true;
        holdUnguarded_ = true;
        st_.LayoutInProgress = true;
        ctx_->PopulateFormFromTags(QStringLiteral("Print"), grenlow::FormControls(tagged_controls_), *tagged_);
        st_.LayoutInProgress = false;
        holdUnguarded_ = false;
        applyLoadedChecks();
        // The layout's printer, when installed, becomes the printer printed on; the
        // user's default printer stays as it is.
        const QString chosen = cmbUsePrinter->currentText();
        if (cmbUsePrinter->currentIndex() >= 0 && chosen != before) {
            SetDefaultPrinter(chosen, false);
            copiesProbe();
        }
        CompleteConfigChange();
        refreshKeptValues();
        // The text choice of the layout goes to the selector, so that a later Save keeps it.
        offerTextChoice();
        if (chosen != before || portraitBefore != optOrientation[0]->isChecked()) {
            ShowPrinterInformation(true);
            UserControl_Resize();
        }
        st_.SuppressFieldEvents = false;
        settings::saveSetting(applicationName_, kPrefs, QStringLiteral("LastPrintConfig"), name);
        btnPreview_Click();
    } catch (...) {
        st_.SuppressFieldEvents = false;
        st_.LayoutInProgress = false;
        holdUnguarded_ = false;
        reportTrapped(t);
    }
}

void KvPRManager::btnSavePrintConfig_Click()
{
    automation::Trap t(QStringLiteral("Tessaly/KvPRManager/btnSavePrintConfig_Click"));
    std::unique_ptr<Hourglass> busy;
    // A check still due comes first: a refused value is not written into the layout.
    if (!forms::checkBeforeAction(this))
        return;
    try {
        const QString name = chosenLayoutName(cmbPrintConfig);
        if (name.isEmpty()) {
            if (grenlow::IAppServices* f = LibraryFoundation())
                f->Msgbox(QStringLiteral("You must specify a configuration name to save it."), 0);
            return;
        }
        if (!printmanager::isValidLayoutName(name)) {
            FoundationMsgbox(QStringLiteral("A layout name must be a single file name of at most 200 characters, "
                                            "without \"/\" or control characters."),
                             0, QString(), QString(), 0);
            return;
        }
        busy = std::make_unique<Hourglass>(this);
        bool changed = false;
        ctx_->ExtractTagsFromFormToCollection(QStringLiteral("Print"), grenlow::FormControls(tagged_controls_),
                                              *tagged_, changed);
        ctx_->BuildFromCollection(QStringLiteral("Print"), *tagged_);
        KvTextSel1->setNewSettings(*ctx_);
        if (!printmanager::saveLayout(*ctx_, layoutFolder_, name)) {
            // A folder that cannot be made is told here; a file that cannot be written
            // the context has reported itself. The name is not remembered either way.
            if (!printmanager::layoutFolderExists(layoutFolder_))
                FoundationMsgbox(QStringLiteral("The print layout folder could not be created: ")
                                     + fsname::display(layoutFolder_),
                                 0, QString(), QString(), 0);
            return;
        }
        settings::saveSetting(applicationName_, kPrefs, QStringLiteral("LastPrintConfig"), name);
        const QString shown = fsname::display(name);
        if (cmbPrintConfig->findText(shown, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
            addLayoutName(cmbPrintConfig, name);
            cmbPrintConfig->model()->sort(0);
            cmbPrintConfig->setCurrentIndex(cmbPrintConfig->findText(shown, Qt::MatchExactly | Qt::MatchCaseSensitive));
        }
    } catch (...) {
        busy.reset();
        reportTrapped(t);
    }
}

} // namespace tessaly
