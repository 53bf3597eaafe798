// Folder change, scan and sort: a request to show a folder waits in
// tmrSelectionChange until the grid has stopped filling its page; the tick checks the
// folder, reports it, records its volume, lists its picture files and sorts them, and
// hands their number to the grid (or shows the hint picture).
#include "controls/browser/BrowserInternals.h"
#include "controls/browser/BrowserRules.h"
#include "controls/browser/ImagingView.h"
#include "controls/browser/KvTNBrowser.h"
#include "controls/foldertree/KvFolderTreeView.h"
#include "controls/fundamentals/ControlSupport.h"
#include "controls/fundamentals/Global.h"
#include "controls/thumbgrid/grid/KvTNContainer.h"
#include "foundation/context/TNCache.h"
#include "foundation/utilities/DriveFolderRoutines.h"
#include "platform/automation/Error.h"
#include "platform/automation/Runtime.h"
#include "platform/forms/Yield.h"
#include "platform/scripting/Drives.h"
#include "platform/scripting/FileSystem.h"
#include "platform/scripting/Paths.h"

#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <limits>
#include <vector>

namespace tessaly {

using browser::px;

namespace browser {

QString formatCount(qint64 n)
{
    if (n == 0)
        return QString();
    QString digits = QString::number(n < 0 ? -n : n);
    for (qsizetype k = digits.size() - 3; k > 0; k -= 3)
        digits.insert(k, u',');
    return n < 0 ? u'-' + digits : digits;
}

QString volumeIdentity(const scripting::Drive& drive)
{
    return QString::number(utilities::GetDriveSerialNumber(drive)) + u':' + utilities::GetDriveVolumeLabel(drive);
}

} // namespace browser

namespace {

const QString FilenameOrder = QStringLiteral("Filename");
const QString CrLf = QStringLiteral("\r\n");

// Local dates of file times for a whole folder. A local date-time (Qt::LocalTime)
// looks the time zone up whenever it is made, compared or converted, which for a
// folder of 100,000 pictures costs more than the rest of the scan and sort together.
// Each date is made instead with its offset from UTC (Qt::OffsetFromUTC): the same
// local date and time, the same instant, compared as a number. The offset is looked
// up once per hour of file times (at both ends of the hour: when they differ, a
// daylight-saving change falls inside it, and that time is looked up itself).
class LocalDates {
public:
    QDateTime at(qint64 secs)
    {
        if (secs == -1) // unknown
            return QDateTime();
        const qint64 hour = secs - ((secs % 3600) + 3600) % 3600;
        if (hour != hour_) {
            hour_ = hour;
            const int start = offsetAt(hour);
            steady_ = start == offsetAt(hour + 3599) ? std::optional<int>(start) : std::nullopt;
        }
        return QDateTime::fromSecsSinceEpoch(secs, Qt::OffsetFromUTC, steady_ ? *steady_ : offsetAt(secs));
    }

private:
    static int offsetAt(qint64 secs) { return QDateTime::fromSecsSinceEpoch(secs, Qt::LocalTime).offsetFromUtc(); }

    qint64 hour_ = -1;
    std::optional<int> steady_;
};

} // namespace

// ---------------------------------------------------------------------------
// Requests

void KvTNBrowser::fldView_Selected(const QString& path)
{
    reporting("Tessaly/KvTNBrowser/fldView_Selected", [&](automation::Trap& t) {
        t.at(10);
        requestFolder(path, true);
    });
}

void KvTNBrowser::RefreshFolder(QString path) { TNContainer1_RefreshFolder(path); }

void KvTNBrowser::TNContainer1_RefreshFolder(const QString& path)
{
    reporting("Tessaly/KvTNBrowser/TNContainer1_RefreshFolder", [&](automation::Trap& t) {
        t.at(10);
        requestFolder(path, false);
    });
}

// One slot: a newer request replaces one not yet performed, and stops a scan or sort
// under way at its next step.
void KvTNBrowser::requestFolder(const QString& path, bool stopReadAhead)
{
    tmrSelectionChange_->start();
    PendingFolder_ = path;
    if (stopReadAhead && cache_)
        cache_->StopReadAhead();
    TNContainer1_->CancelImageLoad();
    ScanCancel_ = true;
}

// ---------------------------------------------------------------------------
// The folder change

void KvTNBrowser::tmrSelectionChange_Timer()
{
    verboseLine(QStringLiteral("Tessaly/KvTNBrowser/tmrSelectionChange_Timer"));
    automation::Trap t(QStringLiteral("Tessaly/KvTNBrowser/tmrSelectionChange_Timer"));
    const QPointer<KvTNBrowser> alive(this);
    try {
        t.at(10);
        if (!TNContainer1_->CancelImageLoad()) {
            // A page fill is still running: the next tick tries again.
            forms::yield();
            return;
        }
        t.at(20);
        tmrSelectionChange_->stop();
        const QString path = PendingFolder_;

        t.at(30);
        // Only an absolute path names a folder here; anything else counts as a folder
        // that does not exist.
        if (!QDir::isAbsolutePath(path) || !scripting::FolderExists(path)) {
            fldView_->RefreshTree();
            return;
        }
        t.at(40);
        const scripting::Drive drive = scripting::GetDrive(path);
        const scripting::DriveType type = drive.DriveType_();
        if (type != scripting::Removable && type != scripting::CDRom)
            host().FolderChange(fldView_->GetFolderKey(path));
        if (!alive)
            return;
        t.at(50);
        if (!LEAD1_->isVisible())
            TNContainer1_->Clear();
        t.at(60);
        CurrentFolder_ = path;
        VolumeIdentity_ = browser::volumeIdentity(drive);

        t.at(70);
        ScanCancel_ = false;
        lblOtherFiles_->hide();
        // No deferred work of the grid may ask for pictures of the list the scan
        // is about to rebuild.
        TNContainer1_->StopPendingWork();
        {
            Hourglass hourglass(this);
            scanning_ = true;
            GetGraphicsFiles(CurrentFolder_);
        }
        if (!alive)
            return;
        scanning_ = false;
        if (ScanCancel_) {
            TNContainer1_->ImageCount(0);
            return;
        }

        t.at(80);
        fldView_->FolderFilesUpdated();

        t.at(90);
        try {
            if (!FileList_.first().isEmpty() || FileList_.size() > 1) {
                HideLogo();
                TNContainer1_->ImageCount(qint32(FileList_.size()));
            } else if (LEAD1_->isVisible()) {
                LEAD1_->repaint();
            } else {
                TNContainer1_->ImageCount(0);
                ShowLogo();
            }
            showOtherFiles();
        } catch (...) {
            automation::Err().clear();
            TNContainer1_->ImageCount(0);
        }
        emit folderListed(PictureCount_);
    } catch (...) {
        if (!alive)
            return;
        scanning_ = false;
        reportTrapped(t);
    }
}

void KvTNBrowser::placeProgress(qint32 labelWidth)
{
    // (The label holds its text whole: where its text needs more than labelWidth, it
    // takes that from the bar.)
    const int width = std::max(px(labelWidth), countTextWidth());
    prgBar_->setGeometry(TNContainer1_->x(), TNContainer1_->height(),
                         std::max(1, TNContainer1_->width() - width - px(20)), prgBar_->height());
    lblFileCount_->setGeometry(prgBar_->x() + prgBar_->width() + px(20), TNContainer1_->height(), width,
                               lblFileCount_->height());
}

// The "Not Displayed" line: sub-folders and other files of the folder.
void KvTNBrowser::showOtherFiles()
{
    if (OtherFileCount_ + SubFolderCount_ <= 0)
        return;
    const QString head = QStringLiteral(" Not Displayed:");
    lblOtherFiles_->setGeometry(prgBar_->x(), prgBar_->y(), TNContainer1_->width(), lblFileCount_->height());
    QString caption = head;
    if (SubFolderCount_ > 0)
        caption += u' ' + QString::number(SubFolderCount_) + QStringLiteral(" Sub-Folders");
    if (OtherFileCount_ > 0) {
        if (caption != head)
            caption += u',';
        caption += u' ' + QString::number(OtherFileCount_) + QStringLiteral(" Files");
    }
    lblOtherFiles_->setText(caption);
    lblOtherFiles_->show();
    lblOtherFiles_->raise();
}

// ---------------------------------------------------------------------------
// The scan

void KvTNBrowser::GetGraphicsFiles(QString& path)
{
    // The list changes here (and the message loop runs): the name index is not used
    // meanwhile and is built anew afterwards.
    ++listWork_;
    nameIndex_->reset();
    const auto listDone = qScopeGuard([this, guard = QPointer<KvTNBrowser>(this)] {
        if (guard) {
            --listWork_;
            nameIndex_->reset();
        }
    });
    automation::Trap t(QStringLiteral("Tessaly/KvTNBrowser/GetGraphicsFiles"));
    const QPointer<KvTNBrowser> alive(this);
    qsizetype examined = -1; // the entry under way, for the section label
    std::vector<scripting::FolderEntry> entries;
    try {
        t.at(10);
        if (ScanCancel_)
            return;
        t.section(QStringLiteral("GraphicsFiles ") + path);
        const browser::PictureExtensions pictures(Addins_.get());

        t.at(20);
        // The folder with one trailing "/".
        if (path.size() > 1 && path.endsWith(u'/'))
            path.chop(1);
        path = scripting::withSlash(path);
        const QString pattern = path + u'*';

        t.at(30);
        placeProgress(CountLabelWidth_);

        t.at(40);
        PictureCount_ = 0;
        OtherFileCount_ = 0;
        SubFolderCount_ = 0;
        // Until the first picture is listed the list holds the empty folder's marker
        // (one empty name), never nothing: the read and the scan give the message loop
        // its turns, and what runs then may ask for the list's first entry.
        FileList_ = QStringList{QString()};
        FileDates_ = QList<QDateTime>{QDateTime()};
        datesRead_ = false;

        // The folder is read once: every entry with its kind (and its creation time when
        // the listing is ordered by dates). Reading a huge folder gives the message loop
        // its turns, and a newer request stops it.
        const bool withDates = SortOrder_ != FilenameOrder;
        bool readable = true;
        try {
            forms::StepTurn readTurn;
            readTurn.start();
            entries = scripting::readFolderEntries(path, withDates, [&] {
                readTurn();
                return !alive.isNull() && !ScanCancel_;
            });
        } catch (const automation::Error& e) {
            automation::Err().clear();
            readable = false;
            if (e.number == automation::ErrPermissionDenied) {
                FoundationMsgbox(QStringLiteral("Permission denied on ") + pattern + QStringLiteral(", "), 0,
                                 QStringLiteral("Protected Subfolder"), QString(), 0);
            } else if (e.number == automation::ErrPathNotFound) {
                FoundationMsgbox(QStringLiteral("Path Not Found: "), 0, QStringLiteral("Drive no longer available"),
                                 QString(), 0);
            } else if (grenlow::IAppServices* f = LibraryFoundation()) {
                f->userInteraction(QStringLiteral("Unexpected error on SubFolders.Count (") + pattern +
                                       QStringLiteral(") - "),
                                   automation::hex(e.number) + u' ' + automation::standardDescription(e.number));
            }
        }
        if (!alive)
            return;

        if (readable) {
            t.at(50);
            const qint64 fileCount =
                std::count_if(entries.cbegin(), entries.cend(), [](const scripting::FolderEntry& e) { return !e.folder; });
            FileList_.reserve(qsizetype(fileCount + 1));
            lblFileCount_->setText(browser::formatCount(fileCount) + QStringLiteral(" Files"));
            placeProgress(CountLabelWidth_);
            lblFileCount_->show();
            lblFileCount_->raise();
            lblFileCount_->repaint();
            prgBar_->setRange(0, int(std::min<qint64>(fileCount + 1, std::numeric_limits<int>::max())));
            prgBar_->setValue(0);
            prgBar_->show();
            prgBar_->raise();

            // Dates are read only when the listing is ordered by them.
            LocalDates localDates;
            forms::StepTurn turn;
            turn.start();
            qint64 steps = 0;
            auto showProgress = [&] {
                const qint64 max = prgBar_->maximum();
                if (max > 0)
                    prgBar_->setValue(int((prgBar_->value() + steps) % max));
                steps = 0;
            };
            t.at(60);
            for (qsizetype i = 0; i < qsizetype(entries.size()); ++i) {
                if (ScanCancel_)
                    return;
                examined = i;
                const scripting::FolderEntry& entry = entries[size_t(i)];
                if (entry.folder) {
                    ++SubFolderCount_;
                    continue;
                }
                if (pictures.isPicture(entry.name)) {
                    if (PictureCount_ == 0) {
                        FileList_.clear(); // the marker goes
                        FileDates_.clear();
                    }
                    FileList_.append(entry.name);
                    FileDates_.append(withDates ? localDates.at(entry.created) : QDateTime());
                    ++PictureCount_;
                } else {
                    ++OtherFileCount_;
                }
                ++steps;
                if (turn()) {
                    if (!alive)
                        return;
                    showProgress();
                }
            }
            examined = -1;
            showProgress();
            datesRead_ = withDates;
        }

        t.at(70);
        if (PictureCount_ == 0) {
            FileList_ = QStringList{QString()};
            FileDates_ = QList<QDateTime>{QDateTime()};
        }
        t.at(80);
        SortGraphicsFiles();
    } catch (...) {
        if (examined >= 0 && examined < qsizetype(entries.size()))
            t.section(QStringLiteral("File/Folder: ") + entries[size_t(examined)].name);
        passOrRethrow(t);
    }
}

// Reads the creation dates of the listed files (a listing read without them).
void KvTNBrowser::readFileDates()
{
    const QPointer<KvTNBrowser> alive(this);
    forms::StepTurn turn;
    turn.start();
    LocalDates localDates;
    for (qsizetype k = 0; k < FileList_.size() && k < FileDates_.size(); ++k) {
        FileDates_[k] = FileList_[k].isEmpty() ? QDateTime() : localDates.at(scripting::creationSecs(CurrentFolder_ + FileList_[k]));
        if (turn() && (!alive || ScanCancel_))
            return;
    }
    datesRead_ = true;
}

// ---------------------------------------------------------------------------
// The sort

void KvTNBrowser::SortGraphicsFiles()
{
    // The list changes here (and the message loop runs): the name index is not used
    // meanwhile and is built anew afterwards.
    ++listWork_;
    nameIndex_->reset();
    const auto listDone = qScopeGuard([this, guard = QPointer<KvTNBrowser>(this)] {
        if (guard) {
            --listWork_;
            nameIndex_->reset();
        }
    });
    automation::Trap t(QStringLiteral("Tessaly/KvTNBrowser/SortGraphicsFiles"));
    const QPointer<KvTNBrowser> alive(this);
    try {
        t.at(10);
        qint16 answer = 6; // Yes
        if (SortOrder_ == FilenameOrder && PictureCount_ > 5000) {
            const qint64 minutes = qint64(automation::roundHalfEven(double(PictureCount_) / 5000.0));
            answer = FoundationMsgbox(
                QStringLiteral("Sorting these ") + QString::number(PictureCount_) +
                    QStringLiteral(" files into alphabetical order could take ") + QString::number(minutes) +
                    QStringLiteral(" minutes.") + CrLf +
                    QStringLiteral("Only case sensitive sorts are available above 5,000 images. Do you") + CrLf +
                    QStringLiteral("wish to proceed or would you rather view them unsorted?") + CrLf + CrLf +
                    QStringLiteral("Answer Yes to sort the files"),
                4, QStringLiteral("Folder Content Sort"), QString(), 0);
            if (!alive)
                return;
        }
        t.at(20);
        if (answer != 6 || PictureCount_ == 0) {
            lblFileCount_->hide();
            prgBar_->hide();
            return;
        }

        t.at(30, QStringLiteral("QuickSort"));
        prgBar_->setRange(0, int(std::min<qint64>(qint64(4) * PictureCount_, std::numeric_limits<int>::max())));
        prgBar_->setValue(0);
        const int half = int(automation::roundHalfEven(double(CountLabelWidth_) / 2.0));
        lblFileCount_->setText(QStringLiteral("Sorting ") + browser::formatCount(PictureCount_) +
                               QStringLiteral(" Files"));
        placeProgress(half + CountLabelWidth_);
        lblFileCount_->repaint();

        t.at(40);
        browser::ListingOrder order = browser::ListingOrder::Date;
        if (SortOrder_ != FilenameOrder) {
            if (!datesRead_)
                readFileDates();
            if (!alive)
                return;
        } else {
            order = PictureCount_ <= 5000 ? browser::ListingOrder::NameIgnoringCase
                                          : browser::ListingOrder::NameCaseSensitive;
        }
        if (!ScanCancel_)
            browser::sortListing(order, FileList_, FileDates_, prgBar_, ScanCancel_);
        if (!alive)
            return;

        t.at(50);
        if (ScanCancel_) {
            FileList_ = QStringList{QString()};
            FileDates_ = QList<QDateTime>{QDateTime()};
            return;
        }
        t.at(60);
        lblFileCount_->hide();
        prgBar_->hide();
        prgBar_->resize(prgBar_->width() + px(half), prgBar_->height());
        lblFileCount_->setGeometry(lblFileCount_->x() + px(half), lblFileCount_->y(),
                                   std::max(0, lblFileCount_->width() - px(half)), lblFileCount_->height());
    } catch (...) {
        passOrRethrow(t);
    }
}

// ---------------------------------------------------------------------------
// The volume check

bool KvTNBrowser::isPathStillOK()
{
    automation::Trap t(QStringLiteral("Tessaly/KvTNBrowser/isPathStillOK"));
    try {
        t.at(10);
        bool ok = false;
        if (QDir::isAbsolutePath(CurrentFolder_)) {
            // The drive holding the folder: one look at the volume table.
            std::optional<scripting::Drive> drive;
            try {
                drive.emplace(scripting::GetDrive(CurrentFolder_));
            } catch (const automation::Error&) {
                automation::Err().clear();
            }
            if (drive && drive->IsReady() && browser::volumeIdentity(*drive) == VolumeIdentity_)
                ok = true;
        }
        t.at(20);
        if (!ok) {
            TNContainer1_->ImageCount(0);
            ShowLogo();
        }
        return ok;
    } catch (...) {
        passOrRethrow(t);
    }
}

} // namespace tessaly
