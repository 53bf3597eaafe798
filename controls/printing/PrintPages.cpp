// The print run (passes, pages, progress, Cancel, the printer-error dialog), the
// Print command's locked run, the spool check, the form lock and the preview.

#include "controls/printing/PrintEngine.h"
#include "controls/printing/PrintProtocol.h"

#include "controls/fundamentals/Global.h"
#include "foundation/utilities/WindowsRoutines.h"
#include "platform/forms/Yield.h"
#include "platform/printing/PrinterSurface.h"
#include "platform/scripting/Drives.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStorageInfo>
#include <QTextEdit>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace printmanager {

using namespace detail;
using tessaly::FoundationMsgbox;
using tessaly::LibraryFoundation;

namespace {

// Every message box text built in this file uses Windows line breaks.
const QString crlf = QStringLiteral("\r\n");

void interaction(const QString& request, const QString& activity)
{
    // Nothing happens when no application services are available.
    if (grenlow::IAppServices* f = LibraryFoundation())
        f->userInteraction(request, activity);
}

// Used for the "Printing to:" line. Gives "" for a surface that is not a PrinterSurface, such as
// the preview, and also when asking for the name throws, in which case the error state is cleared.
QString deviceNameOf(forms::DrawSurface* printer)
{
    if (auto* s = dynamic_cast<printing::PrinterSurface*>(printer)) {
        try {
            return s->printer().deviceName();
        } catch (...) {
            automation::Err().clear();
        }
    }
    return {};
}

// The own read-only flag of an editing control; false when the control has none.
bool readOnlyOf(QWidget* w, bool* has)
{
    *has = true;
    // has stays true for the five control kinds below and ends false for any other widget. A combo
    // box reports the lockedByPrint property that setReadOnly sets, because it has no read-only
    // state of its own.
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->isReadOnly();
    if (auto* e = qobject_cast<QAbstractSpinBox*>(w))
        return e->isReadOnly();
    if (auto* e = qobject_cast<QTextEdit*>(w))
        return e->isReadOnly();
    if (auto* e = qobject_cast<QPlainTextEdit*>(w))
        return e->isReadOnly();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->property("lockedByPrint").toBool();
    *has = false;
    return false;
}

void setReadOnly(QWidget* w, bool on)
{
    // Handles the same control kinds as readOnlyOf; any other widget is left untouched.
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setReadOnly(on);
    else if (auto* e = qobject_cast<QAbstractSpinBox*>(w))
        e->setReadOnly(on);
    else if (auto* e = qobject_cast<QTextEdit*>(w))
        e->setReadOnly(on);
    else if (auto* e = qobject_cast<QPlainTextEdit*>(w))
        e->setReadOnly(on);
    else if (auto* c = qobject_cast<QComboBox*>(w)) {
        // A list cannot be read-only: it is held still by disabling it while locked.
        c->setProperty("lockedByPrint", on);
        c->setEnabled(!on);
    }
}

qint32 indexOf(const QWidget* w)
{
    const QVariant v = w->property("index");
    // -1 when the control has no "index" property; the value is stored in its lock entry.
    return v.isValid() ? v.toInt() : -1;
}

} // namespace

// The default handlers do nothing, so the engine can call every event whether or not the host
// overrides it.
PrintEvents::~PrintEvents() = default;
void PrintEvents::GetFileDetails(qint32&, PictureDetails&) {}
void PrintEvents::RequireDescriptiveText(qint32, TextArrays&) {}
void PrintEvents::GetTitleInformation(const QString&) {}
void PrintEvents::PrintStart(bool) {}

PrintEngine::PrintEngine() : printer_(&printing::printerSurface()), lead_(QStringLiteral("LEAD1")) {}

PrintEngine::~PrintEngine() = default;

// PrintPage resets pictureDetails before each GetFileDetails call, so values set here last only
// until the next picture's request.
void PrintEngine::SetFileName(const QString& strFilename, qint32 rotation, qint32 driveSerial, const QString& volLab)
{
    pictureDetails.filename = strFilename;
    pictureDetails.rotation = rotation;
    pictureDetails.sn = driveSerial;
    pictureDetails.volLab = volLab;
}

qint32 PrintEngine::pageCount() const
{
    // rows × columns is formed in 64 bits, so a large product cannot overflow.
    const qint64 perPage = qint64(rowsPerPage) * columnsPerPage;
    const qint64 n = pictureIds.size();
    if (perPage <= 0 || n == 0)
        return 0;
    // This is a ceiling division: 10 pictures at 3 × 2 = 6 per page give floor(15 / 6) = 2 pages.
    // It gives 0 when the layout has no cells or the list is empty.
    return qint32(std::floor(double(perPage + n - 1) / double(perPage)));
}

qint32 PrintEngine::lastPageOfList() const
{
    // From the boxes: the command computes its range before laying the page out.
    qint64 perPage = qint64(rowsPerPage) * columnsPerPage;
    // Numeric boxes win and are rounded: rows "2.6" and columns "3" give 3 × 3 = 9 per page.
    if (isNumber(settings.rows) && isNumber(settings.columns))
        perPage = qint64(std::nearbyint(number(settings.rows))) * qint64(std::nearbyint(number(settings.columns)));
    if (perPage <= 0)
        return 0;
    // The upper bound of the list plus a page, in whole pages.
    return qint32((qint64(pictureIds.size()) - 1 + perPage) / perPage);
}

QString PrintEngine::PrinterErrorAdvice()
{
    // printerStep appends this text to each printer-error prompt; it starts with a line break so
    // that it follows the prompt's own text.
    return crlf + QStringLiteral("This error has the following cause and solution:") + crlf + crlf
        + QStringLiteral("An error occurred at the printer or spooler, but no other information was returned.") + crlf
        + QStringLiteral("If you cancelled the print through the Windows spooler no further action is required.") + crlf
        + QStringLiteral("You must check the printer status:") + crlf
        + QStringLiteral("  - check the printer is online") + crlf
        + QStringLiteral("  - check the physical printer for errors (jammed, out of paper ...)") + crlf
        + QStringLiteral("  - check any network server driving the printer") + crlf
        + QStringLiteral("  - check availability of free disk storage on this computer") + crlf
        + QStringLiteral("  - check availability of free disk storage on any network server driving the printer") + crlf
        + crlf
        + QStringLiteral("After checking you may click 'Abort' to abandon the print, 'Retry' to try the erroring "
                         "operation again or 'Ignore' to continue ingoring the error.");
}

// ---- the run ----

void PrintEngine::hidePanel()
{
    // Does nothing when the form has no status panel.
    if (form_.picPrintStatus)
        form_.picPrintStatus->hide();
}

void PrintEngine::endRun(forms::DrawSurface& obj, bool kill)
{
    // Errors of the clean-up are ignored.
    try {
        // killDoc and endDoc are each tried on their own, so a failing killDoc does not skip
        // endDoc. The error state is then cleared.
        if (kill)
            obj.killDoc();
    } catch (...) {
    }
    try {
        obj.endDoc();
    } catch (...) {
    }
    automation::Err().clear();
    hidePanel();
}

PrintEngine::StepResult PrintEngine::printerStep(forms::DrawSurface& obj, const QString& text, bool pageText,
                                                 const std::function<void()>& step)
{
    // The step is repeated until it succeeds, is ignored or is aborted. Only ErrPrinterJob is
    // handled here; any other error is rethrown to the caller's trap.
    for (;;) {
        try {
            step();
            return StepResult::Done;
        } catch (...) {
            const automation::Error e = automation::currentException();
            if (e.number != printing::ErrPrinterJob)
                throw;
            QString prompt = text;
            if (pageText) {
                // The pass number is added only from the second pass on, for example "...page 3
                // Pass 2".
                if (currentPass >= 2)
                    prompt += QStringLiteral(" Pass ") + QString::number(currentPass);
                prompt += crlf;
            }
            prompt += PrinterErrorAdvice();
            // Answer 3 aborts: runAborted_ is set and the job is killed, so callers must stop as
            // soon as they get Aborted. Answer 4 runs the step again. Any other answer clears the
            // error and carries on without the step.
            const qint16 answer = FoundationMsgbox(prompt, 2, QStringLiteral("Printer Error"), QString(), 0);
            if (answer == 3) {
                runAborted_ = true;
                endRun(obj, true);
                return StepResult::Aborted;
            }
            if (answer == 4)
                continue;
            automation::Err().clear();
            return StepResult::Ignored;
        }
    }
}

void PrintEngine::PrintDocument(forms::DrawSurface& obj, qint32 StartPage, qint32 EndPage)
{
    automation::Trap t(source("PrintDocument"));
    try {
        t.at(10);
        // Both flags are reset so that a cancel or abort from an earlier run does not stop this
        // one.
        cancelRequested = false;
        runAborted_ = false;
        // Only a printer run clears its banner-failure records; a preview clears them in
        // newPreviewRun.
        if (isPrinter(obj)) {
            // A print run tells its own banner failures.
            headerBannerFailed_.clear();
            footerBannerFailed_.clear();
        }
        // The text arrays are rebuilt for each run from the host's source. When it gives no
        // entries, a single optional "Description" entry with "; " as separator is used.
        textArrays = TextArrays{};
        if (textArraysSource)
            textArraysSource(textArrays);
        if (textArrays.required.isEmpty()) {
            textArrays.required = {false};
            textArrays.descriptor = {QStringLiteral("Description")};
            textArrays.prefix = {QString()};
            textArrays.separator = {QStringLiteral("; ")};
        }
        if (isPrinter(obj)) {
            t.at(20, QStringLiteral("Progress"));
            if (form_.lblPrintTo)
                form_.lblPrintTo->setText(QStringLiteral("Printing to: ") + deviceNameOf(printer_));
            if (form_.lblPageProgress)
                form_.lblPageProgress->setText(QStringLiteral("page ") + QString::number(StartPage)
                                               + QStringLiteral(" of ") + QString::number(EndPage));
            if (form_.prgPrintProgress) {
                // Progress counts cells over the range times passes, capped at all pictures times
                // passes: 6 per page, pages 2–3 and 2 passes give 24, cut to 16 when there are 8
                // pictures. The result is then clamped to the int range.
                qint64 max = qint64(rowsPerPage) * columnsPerPage * (qint64(EndPage) - StartPage + 1) * passCount;
                max = std::min(max, qint64(pictureIds.size()) * passCount);
                form_.prgPrintProgress->setMinimum(0);
                form_.prgPrintProgress->setMaximum(int(std::clamp<qint64>(max, 0, INT_MAX)));
                form_.prgPrintProgress->setValue(0);
            }
            if (form_.picPrintStatus) {
                if (QWidget* f = form_.form)
                    form_.picPrintStatus->move(f->width() / 4, f->height() / 4);
                form_.picPrintStatus->show();
                form_.picPrintStatus->raise();
                form_.picPrintStatus->repaint();
            }
        }
        t.at(30);
        // Each pass prints the whole range again and closes the document with its own endDoc.
        for (currentPass = 1; currentPass <= passCount; ++currentPass) {
            for (qint32 page = StartPage; page <= EndPage; ++page) {
                // The page line names the page being printed.
                if (isPrinter(obj) && form_.lblPageProgress)
                    form_.lblPageProgress->setText(QStringLiteral("page ") + QString::number(page)
                                                   + QStringLiteral(" of ") + QString::number(EndPage));
                PrintPage(obj, page);
                // PrintPage has already ended the job when it sets either flag; currentPass = 0
                // marks that no run is active.
                if (cancelRequested || runAborted_) {
                    currentPass = 0;
                    return;
                }
                if (page < EndPage) {
                    // A preview is called with a single page; this break also stops a wider range
                    // after its first page.
                    if (!isPrinter(obj))
                        break; // a preview shows the first page of the range
                    t.at(40, QStringLiteral("Paging(") + QString::number(page) + QStringLiteral(")"));
                    // newPage is called only between pages, because endDoc closes the last page.
                    if (printerStep(obj,
                                    QStringLiteral("Printer error while attempting to close off page ")
                                        + QString::number(page),
                                    true, [&] { obj.newPage(); })
                        == StepResult::Aborted) {
                        currentPass = 0;
                        return;
                    }
                }
            }
            t.at(50, QStringLiteral("Finish"));
            if (isPrinter(obj)) {
                if (printerStep(obj,
                                QStringLiteral("Printer error while attempting to close the print file at end of "
                                               "print job"),
                                false, [&] { obj.endDoc(); })
                    == StepResult::Aborted) {
                    currentPass = 0;
                    return;
                }
            } else {
                // A preview is refreshed where a printer would get endDoc.
                obj.refresh();
            }
        }
        hidePanel();
        currentPass = 0;
    } catch (...) {
        // Every ending of a run leaves no job open and no panel shown.
        const automation::Error e = automation::currentException();
        // Any error ends the job with killDoc. A printer-information error is shown as a message
        // and swallowed; any other error goes on to the caller.
        currentPass = 0;
        endRun(obj, true);
        if (e.number == printing::ErrPrinterInformation) {
            showPrinterInformationMessage();
            automation::Err().clear();
            return;
        }
        // endRun has cleared the error state, so the caught error is put back before the trap
        // captures it.
        automation::Err().set(e);
        t.capture();
        passOn(t);
    }
}

void PrintEngine::PrintPage(forms::DrawSurface& obj, qint32 page)
{
    automation::Trap t(source("PrintPage"));
    // noEvents_ stands in when no host handler is set, so the calls below need no null checks.
    PrintEvents& events = events_ ? *events_ : noEvents_;
    try {
        t.at(10);
        const QString pageNo = QString::number(page);
        const auto banners = [&] {
            return printerStep(obj,
                               QStringLiteral("Printer error while writing header/footer images to the page. If the "
                                              "problem persists you should confirm you can print to this printer "
                                              "with other applications"),
                               false, [&] {
                                   DisplayHdrFtrImage(obj, true);
                                   DisplayHdrFtrImage(obj, false);
                               });
        };
        const auto grid = [&] {
            return printerStep(obj, QStringLiteral("Printer error while drawing layout lines on page ") + pageNo, true,
                               [&] { DisplayLayout(obj); });
        };
        // The drawing order depends on displayGrid: with the grid shown, banners are drawn first
        // and the grid lines over them; otherwise the grid is drawn first and the banners over it.
        // The || stops at an abort, so the second step is not run.
        if (settings.displayGrid) {
            if (banners() == StepResult::Aborted || grid() == StepResult::Aborted)
                return;
        } else {
            if (grid() == StepResult::Aborted || banners() == StepResult::Aborted)
                return;
        }
        t.at(20, QStringLiteral("HdrFtr"));
        if (printerStep(obj,
                        QStringLiteral("Printer error while writing initial header to page. If the problem persists "
                                       "you should confirm you can print to this printer with other applications"),
                        false,
                        [&] {
                            // The header is drawn at headerTop and the footer below at footerTop,
                            // both across the content width; the boolean tells DisplayTitle which
                            // one it is drawing.
                            DisplayTitle(obj, contentLeft, contentWidth, headerTop, settings.hdrContent,
                                         settings.hdrFont, settings.hdrFontSize, settings.hdrFontStyle, true, page);
                        })
            == StepResult::Aborted)
            return;
        if (printerStep(obj, QStringLiteral("Printer error while writing header and footer to page ") + pageNo, true,
                        [&] {
                            DisplayTitle(obj, contentLeft, contentWidth, footerTop, settings.ftrContent,
                                         settings.ftrFont, settings.ftrFontSize, settings.ftrFontStyle, false, page);
                        })
            == StepResult::Aborted)
            return;

        const qint64 perPage = qint64(rowsPerPage) * columnsPerPage;
        const qint64 first = (qint64(page) - 1) * perPage;
        // The page's cells cover one slice of the list: page 2 at 6 per page spans indexes 6–11,
        // cut to 6–7 when there are 8 pictures.
        const qint64 last = std::min(first + perPage - 1, qint64(pictureIds.size()) - 1);
        // cellIndex counts from 0 within the page and tells RenderImage and PrintText which cell
        // to fill.
        qint32 cellIndex = 0;
        for (qint64 i = first; i <= last; ++i) {
            t.at(30, QStringLiteral("Images(") + QString::number(i) + QStringLiteral(")"));
            // A fresh request: nothing of the previous picture's answer is left over, and
            // the host gets a copy of the id.
            pictureDetails = PictureDetails{};
            qint32 id = pictureIds.at(i);
            events.GetFileDetails(id, pictureDetails);
            // A picture with no file name gets no image but still gets its text and uses up its
            // cell.
            if (!pictureDetails.filename.isEmpty()) {
                // The name is copied so that every retry of the step renders this same file.
                const QString file = pictureDetails.filename;
                if (printerStep(obj, QStringLiteral("Printer error while rendering an image on page ") + pageNo, true,
                                [&] { RenderImage(obj, file, cellIndex); })
                    == StepResult::Aborted)
                    return;
            }
            t.at(40, QStringLiteral("Text(") + QString::number(i) + QStringLiteral(")"));
            // descriptiveText is cleared before each request, so a picture whose handler sets no
            // text prints nothing rather than the previous picture's text.
            descriptiveText.clear();
            events.RequireDescriptiveText(pictureIds.at(i), textArrays);
            if (!descriptiveText.isEmpty()) {
                const QString text = descriptiveText;
                if (printerStep(obj, QStringLiteral("Printer error while writing descriptive text to page ") + pageNo,
                                true, [&] { PrintText(obj, text, cellIndex); })
                    == StepResult::Aborted)
                    return;
            }
            ++cellIndex;
            // When drawing on the preview box, it is refreshed after each cell so the preview
            // fills in as it goes.
            if (preview_ && obj.hdc() == preview_->hdc())
                obj.refresh();
            // Yielding lets a click on Cancel be processed; cancelPoll is asked as well.
            forms::yield();
            if (cancelPoll && cancelPoll())
                cancelRequested = true;
            // On cancel the job is killed here; PrintDocument then sees cancelRequested and stops
            // the run.
            if (cancelRequested) {
                tessaly::verboseLine(source("PrintPage") + QStringLiteral(" Cancel Print"));
                endRun(obj, true);
                return;
            }
            // Progress moves by one per cell and never past its maximum.
            if (isPrinter(obj) && form_.prgPrintProgress
                && form_.prgPrintProgress->maximum() > form_.prgPrintProgress->value())
                form_.prgPrintProgress->setValue(form_.prgPrintProgress->value() + 1);
        }
    } catch (...) {
        if (handledInformationError())
            return;
        t.capture();
        passOn(t);
    }
}

void PrintEngine::RunPrint(qint32 firstPage, qint32 lastPage)
{
    // A missing printer is raised before the form is locked, so there is nothing to unlock.
    if (!printer_)
        automation::raise(printing::ErrPrinterInformation, source("RunPrint"), QStringLiteral("No printer"));
    // The form is unlocked on both the normal and the thrown path; an error from unlocking in the
    // catch is dropped, so the original error is the one rethrown.
    LockForm();
    try {
        DetermineLayout(*printer_);
        // The document is printed only when the space check lets the print go on.
        if (checkSpoolSpace(firstPage, lastPage)) {
            PrintDocument(*printer_, firstPage, lastPage);
        }
    } catch (...) {
        try {
            UnLockForm();
        } catch (...) {
        }
        throw;
    }
    UnLockForm();
}

// ---- safeguards ----

void PrintEngine::LockForm()
{
    automation::Trap t(source("LockForm"));
    try {
        lockedControls.clear();
        QWidget* form = form_.form;
        if (!form)
            return;
        QWidget* panel = form_.picPrintStatus;
        for (QWidget* w : form->findChildren<QWidget*>()) {
            const QString name = w->objectName();
            // Unnamed widgets, the Cancel button and hidden widgets are left as they are.
            if (name.isEmpty() || name == QLatin1String("btnPrintCancel"))
                continue;
            if (w->isHidden())
                continue;
            // The progress panel's own controls stay usable during the run.
            if (panel && (w == panel || panel->isAncestorOf(w)))
                continue;
            // Controls that can be read-only are locked only if they are not read-only already,
            // and other widgets are disabled only if they are not disabled already. Only changed
            // controls are recorded, so UnLockForm restores just those.
            bool hasLocked = false;
            const bool locked = readOnlyOf(w, &hasLocked);
            if (hasLocked) {
                if (!locked) {
                    setReadOnly(w, true);
                    lockedControls << LockedControlEntry{name, QStringLiteral("Locked"), indexOf(w), w};
                }
            } else if (!w->testAttribute(Qt::WA_Disabled)) {
                w->setEnabled(false);
                lockedControls << LockedControlEntry{name, QStringLiteral("Enabled"), indexOf(w), w};
            }
        }
    } catch (...) {
        t.capture();
        passOn(t);
    }
}

void PrintEngine::UnLockForm()
{
    automation::Trap t(source("UnLockForm"));
    try {
        // Each entry names the very control it changed; one that has ended meanwhile is
        // passed over.
        for (const LockedControlEntry& e : lockedControls) {
            QWidget* w = e.Control.data();
            if (!w)
                continue;
            // The entry's Kind chooses how the control is restored: "Locked" clears read-only,
            // anything else enables it again.
            if (e.Kind == QLatin1String("Locked"))
                setReadOnly(w, false);
            else
                w->setEnabled(true);
        }
        lockedControls.clear();
    } catch (...) {
        t.capture();
        passOn(t);
    }
}

QString PrintEngine::spoolFolder()
{
    // Uses the Windows default spool directory from the registry if one is set, otherwise the CUPS
    // spool folder when it exists, otherwise the temporary folder.
    const QVariant v = utilities::RegQueryValue(utilities::HKeyLocalMachine,
                                                QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\Print\\Printers"),
                                                QStringLiteral("DefaultSpoolDirectory"));
    const QString configured = v.toString();
    if (!configured.isEmpty())
        return configured;
    if (QDir(QStringLiteral("/var/spool/cups")).exists())
        return QStringLiteral("/var/spool/cups");
    return QDir::tempPath();
}

double PrintEngine::spoolEstimate(qint32 firstPage, qint32 lastPage) const
{
    // 15 twips per pixel is assumed when there is no printer.
    const double tx = printer_ ? printer_->twipsPerPixelX() : 15.0;
    const double ty = printer_ ? printer_->twipsPerPixelY() : 15.0;
    const LayoutRect& r = cellLayout.pictureRect;
    // The picture cell's size is turned from twips into printer pixels.
    const double h = (r.Bottom - r.Top) / ty;
    const double w = (r.Right - r.Left) / tx;
    // The pictures on the pages printed.
    const qint64 n = pictureIds.size();
    const qint64 perPage = qint64(rowsPerPage) * columnsPerPage;
    qint64 count = n;
    if (perPage > 0)
        count = std::clamp<qint64>(std::min(qint64(lastPage) * perPage, n) - (qint64(firstPage) - 1) * perPage, 0, n);
    // 3 bytes per pixel per picture: two pictures of 1000 × 1500 pixels give 9,000,000 bytes.
    double estimate = double(count) * w * h * 3.0;
    // Passes multiply the estimate only when collating.
    if (settings.collate)
        estimate *= passCount;
    return estimate;
}

bool PrintEngine::checkSpoolSpace(qint32 firstPage, qint32 lastPage)
{
    automation::Trap t(source("checkSpoolSpace"));
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // Decimal gigabytes with two decimals in the English locale, so 2,500,000,000 bytes shows as
    // "2.50".
    const auto gb = [&](double bytes) { return english.toString(bytes / 1000000000.0, 'f', 2); };
    QString drive;
    try {
        const QString folder = spoolFolder();
        double free = 0;
        // A freeSpace hook, when set, is used instead of QStorageInfo.
        if (freeSpace) {
            free = freeSpace(folder);
        } else {
            const QStorageInfo info(folder);
            // A drive that cannot be read raises an error, which is handled below like any other
            // failure of the check.
            if (!info.isValid() || !info.isReady())
                automation::raise(automation::ErrDiskNotReady, QString(),
                                  QStringLiteral("The spool folder's drive cannot be read: ") + folder);
            free = double(info.bytesAvailable());
        }
        drive = scripting::GetDriveName(folder);
        // When no drive name is found, the mount root is shown instead.
        if (drive.isEmpty())
            drive = QStorageInfo(folder).rootPath();
        const double estimate = spoolEstimate(firstPage, lastPage);
        // With enough space the print goes ahead without asking.
        if (estimate <= free)
            return true;
        const qint16 answer = FoundationMsgbox(QStringLiteral("The available space on the spooling drive ") + drive
                                                   + QStringLiteral(" is only ") + gb(free)
                                                   + QStringLiteral(" Gb. The print is estimated to take ")
                                                   + gb(estimate) + QStringLiteral(" Gb.") + crlf + crlf
                                                   + QStringLiteral("Do you wish to continue?"),
                                               4, QStringLiteral("Print Spooling Space Check"), QString(), 0);
        // Only answer 6 lets the print go on.
        return answer == 6;
    } catch (...) {
        // The check failed: logged, then the user decides.
        const automation::Error e = t.capture();
        if (grenlow::IAppServices* f = LibraryFoundation()) {
            f->AppErrorPreserve(t.source(), t.section());
            f->AppErrorLog(false);
            f->AppErrorClear();
        }
        automation::Err().clear();
        try {
            return FoundationMsgbox(QStringLiteral("The available space on the spooling drive could not be checked (")
                                        + QString::number(e.number) + QStringLiteral(" - ") + e.description
                                        + QStringLiteral(").") + crlf + crlf
                                        + QStringLiteral("Do you wish to continue?"),
                                    4, QStringLiteral("Print Spooling Space Check"), QString(), 0)
                == 6;
        } catch (...) {
            automation::Err().clear();
            return false;
        }
    }
}

// ---- preview ----

void PrintEngine::newPreviewRun()
{
    // Each preview starts with no banner failures recorded.
    headerBannerFailed_.clear();
    footerBannerFailed_.clear();
}

void PrintEngine::btnPreview_Click()
{
    tessaly::reporting("Tessaly/KvPRManager/btnPreview_Click", [&](automation::Trap&) {
        interaction(QStringLiteral("Preview -"), QStringLiteral("Update"));
        if (printerChosen && !printerChosen()) {
            FoundationMsgbox(QStringLiteral("You must select a printer first."), 0, QString(), QString(), 0);
            return;
        }
        newPreviewRun();
        // The wait cursor is set only in a GUI application and is restored on both the normal and
        // the thrown path.
        const bool gui = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
        if (gui)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            PreviewPage(previewPage);
        } catch (...) {
            if (gui)
                QApplication::restoreOverrideCursor();
            throw;
        }
        if (gui)
            QApplication::restoreOverrideCursor();
    });
}

void PrintEngine::PreviewPage(qint32 page)
{
    tessaly::reporting("Tessaly/KvPRManager/PreviewPage", [&](automation::Trap&) {
        interaction(QStringLiteral("Preview -"), QStringLiteral("Update"));
        (events_ ? events_ : &noEvents_)->PrintStart(false);
        // A preview always draws a single pass.
        passCount = 1;
        if (!preview_)
            automation::raise(automation::ErrObjectNotSet, QString(), QStringLiteral("No preview box"));
        DetermineLayout(*preview_);
        // A change of rows or columns starts the paging again at page 1 while "«" and "»"
        // still show the page before: the page asked for is held to the pages there are.
        const qint32 pages = pageCount();
        // With 3 pages, a request for page 5 shows page 3; with no pages, page 1 is shown.
        page = std::clamp(page, qint32(1), std::max(qint32(1), pages));
        PrintDocument(*preview_, page, page);
        previewPage = page;
        if (form_.btnPreviewPrior) {
            // "«" is enabled from page 2 and "»" while a later page exists; each tooltip names the
            // page it leads to.
            form_.btnPreviewPrior->setEnabled(page >= 2);
            form_.btnPreviewPrior->setToolTip(page >= 2 ? QStringLiteral("Page ") + QString::number(page - 1)
                                                        : QString());
        }
        if (form_.btnPreviewNext) {
            form_.btnPreviewNext->setEnabled(pages >= page + 1);
            form_.btnPreviewNext->setToolTip(pages >= page + 1 ? QStringLiteral("Page ") + QString::number(page + 1)
                                                               : QString());
        }
        if (form_.picPreview)
            form_.picPreview->setToolTip(QStringLiteral("Page ") + QString::number(page) + QStringLiteral(" of ")
                                         + QString::number(pages));
    });
}

} // namespace printmanager
