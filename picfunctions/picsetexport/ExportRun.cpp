// ExportPicSet: the export run (supporting files, the conversion pass, the listing
// pass and the slide-show file), the conversion of one picture and its copyright
// marking.

#include "picfunctions/picsetexport/ExportPicSet.h"

#include "controls/shared/Trapping.h"
#include "controls/textsel/KvTextSel.h"
#include "foundation/context/ContextCls.h"
#include "foundation/services/ErrorProtocol.h"
#include "foundation/utilities/DriveFolderRoutines.h"
#include "foundation/utilities/PictureLoader.h"
#include "picfunctions/Global.h"
#include "picfunctions/picsetexport/ConversionSize.h"
#include "picfunctions/picsetexport/ExportPaths.h"
#include "picfunctions/picsetexport/SlideShowXml.h"
#include "picfunctions/picsetexport/SupportingFiles.h"
#include "platform/automation/Error.h"
#include "platform/automation/FileNames.h"
#include "platform/automation/Runtime.h"
#include "platform/automation/Trap.h"
#include "platform/forms/Yield.h"
#include "platform/imaging/ImageControl.h"
#include "platform/scripting/Dictionary.h"
#include "platform/scripting/Drives.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QRadioButton>
#include <QSet>
#include <QTime>

#include <sys/stat.h>
#include <unistd.h>

namespace ombrell {

namespace {

// Messages built here break lines with CR LF.
const QString CRLF = QStringLiteral("\r\n");

// Builds the trap source name for a routine, e.g. src("SavePhoto") gives
// "Ombrell/ExportPicSet/SavePhoto".
QString src(const char* name) { return QStringLiteral("Ombrell/ExportPicSet/") + QLatin1String(name); }

// Time of day in seconds with a millisecond fraction; it starts again at zero at midnight, which
// updateStatus allows for.
double secondsSinceMidnight() { return QTime::currentTime().msecsSinceStartOfDay() / 1000.0; }

// Only the two usages that include protection return true; "Display only", "Not used" and any
// other text give false.
bool isProtecting(const QString& usage)
{
    return usage == QLatin1String("Protect only") || usage == QLatin1String("Display and Protect");
}

// lstat does not follow a symbolic link, so the result describes the link itself; found is false
// when the call fails (a missing path among the causes), and the returned stat then stays
// zero-filled.
struct stat lstatOf(const QString& path, bool& found)
{
    struct stat st {};
    found = ::lstat(fsname::encode(path).constData(), &st) == 0;
    return st;
}

// Shown in two cases: when an existing slide-show file is not writable before the run, and when
// the final write fails with permission denied.
void permissionMessage(const QString& root)
{
    FoundationMsgbox(QStringLiteral("Permission denied writing to ") + root + CRLF + CRLF
                         + QStringLiteral("PLEASE NOTE: an output CD must be write enabled with") + CRLF
                         + QStringLiteral("your CD Writer software for direct output."),
                     0, QStringLiteral("CD Export"), QString(), 0);
}

} // namespace

// Drops control characters (below 32, and 127) and the nine characters Windows refuses in file
// names, keeping the rest in order; e.g. "Trip: 2/3" becomes "Trip 23". A title made only of such
// characters yields an empty string.
QString CleanShowTitle(const QString& title)
{
    QString out;
    out.reserve(title.size());
    for (QChar c : title) {
        if (c.unicode() < 32 || c.unicode() == 127 || QStringLiteral("\\/:*?\"<>|").contains(c))
            continue;
        out += c;
    }
    return out;
}

void ExportPicSet::askFileDetails(qint32 id, QString& popupNote, qint32& popupPosition)
{
    // Every answer starts empty, so a field the host leaves unanswered carries nothing
    // of the previous picture.
    mFilename.clear();
    // Clearing before the call means an absent events_ leaves mFilename empty, which the
    // conversion pass counts as an unavailable picture.
    mRotation = mSn = mSrcTop = mSrcLeft = mSrcHeight = mSrcWidth = 0;
    mVolLab.clear();
    popupNote.clear();
    popupPosition = 0;
    qint32 asked = id;
    if (events_)
        events_->GetFileDetails(asked, mFilename, mRotation, mSn, mVolLab, mSrcTop, mSrcLeft, mSrcHeight, mSrcWidth,
                                popupNote, popupPosition);
}

// Estimates the time left from the mean time per picture so far; e.g. i = 4 of n = 10 after 20 s
// gives 5 s each and 30 s left, shown as "0:30". The conversion loop calls it with i from 1
// upward, so the division has a nonzero divisor.
void ExportPicSet::updateStatus(int i, int n, double start)
{
    const double now = secondsSinceMidnight();
    // A start later than now means midnight has passed, so the day's 86400 seconds are added back,
    // e.g. start 86390 and now 10 give 20 s elapsed.
    const double elapsed = start > now ? 24 * 60 * 60 - start + secondsSinceMidnight() : secondsSinceMidnight() - start;
    const double perPicture = elapsed / i;
    const float remaining = float((n - i) * perPicture);
    // Splits into minutes and seconds, and a seconds value below 10 gets a leading zero, e.g. 125
    // s shows as "2:05".
    const qint32 minutes = qint32(std::floor(remaining / 60.0f));
    const qint32 seconds = qint32(std::floor(remaining - minutes * 60.0f));
    QString text = QStringLiteral("Processed ") + QString::number(i) + QStringLiteral(" of ") + QString::number(n)
                   + QStringLiteral(" time remaining: ") + QString::number(minutes) + QLatin1Char(':')
                   + (seconds < 10 ? QStringLiteral("0") : QString()) + QString::number(seconds);
    // Widened before the sum so two large counters can't overflow; the note appears once any
    // picture was missing or bad.
    const qint64 bad = qint64(mUnavailableCount) + mInvalidFormatCount;
    if (bad >= 1)
        text += QStringLiteral("     MISSING/BAD: ") + QString::number(bad);
    lblStatus->setText(text);
}

// Runs the whole export in order: supporting files, checks on the image folder and the slide-show
// file, the conversion pass over mIds, the listing pass over mOrigSeqIds, the write of the
// slide-show file and the statistics. Any error ends the run in the trap and goes to passError.
void ExportPicSet::ExportSet()
{
    automation::Trap t(src("ExportSet"));
    // f may be null; each call made through it below is guarded, with fallbacks such as an empty
    // application path or the Windows scheme.
    grenlow::IAppServices* f = LibraryFoundation();
    const QString root = txtCDRoot->text();
    try {
        // Counters are the run's own.
        mUnavailableCount = 0;
        mInvalidFormatCount = 0;
        // Only ids whose picture was saved land here, so the listing pass lists nothing that
        // failed to convert.
        QHash<qint32, QString> exported; // id -> relative path ("/"-separated)
        // A repeated id in mIds is asked about again but converted once, its later indices only
        // advancing the progress.
        QSet<qint32> attempted;
        // Fetched once per run and reused for every picture's description in the listing pass.
        KvTextSel1->getRequiredTextArrays(mTextRequired, mTextDescriptor, mTextPrefix, mTextSeparator);

        // The AutoPlayCD folder from the application path goes to the disc root first, with a
        // callback that yields to the interface.
        CopySupportingFiles((f ? f->ApplicationPath() : QString()) + QStringLiteral("/AutoPlayCD"), root,
                            [] { forms::yield(); });

        const QString folder = txtImageFolder->text();
        // The image folder must be a single path component that stays inside the root when joined
        // to it; otherwise the run stops with a path/file access error before any picture is
        // converted.
        if (!IsOneComponent(folder) || !IsWithinRoot(root, root + folder))
            automation::raise(automation::ErrPathFileAccess, QString(),
                              QStringLiteral("Path/File access error: the image folder leads out of the disc root"));

        // The slide-show file's path, and the overwrite question.
        const QString xmlPath = root + CleanShowTitle(txtShowTitle->text()) + QStringLiteral(".xml");
        bool found = false;
        const struct stat old = lstatOf(xmlPath, found);
        if (found) {
            // Any answer other than 6 leaves the run before any picture is converted.
            if (FoundationMsgbox(QStringLiteral("A slide show control file of the name '") + xmlPath
                                     + QStringLiteral("' already exists. Do you want to overwrite it"),
                                 4, QStringLiteral("Export Validation"), QString(), 0)
                != 6)
                return;
            // A file the user may not write is refused here, before any work.
            if (S_ISREG(old.st_mode) && ::access(fsname::encode(xmlPath).constData(), W_OK) != 0) {
                permissionMessage(root);
                return;
            }
        }
        // Set only once the checks above have passed.
        mExportStarted = true;

        // One step per index from 1 to the upper bound, matching the loop; a negative upper bound
        // gives the empty range 0..0.
        ProgressBar1->setRange(0, std::max(0, mIds.upperBound()));
        ProgressBar1->setValue(0);
        ProgressBar1->show();
        lblStatus->setText(QString());
        lblStatus->show();
        picBackground->show();
        // The settings frames are hidden so the progress display and the preview fill the form
        // during the run.
        for (QWidget* w : {static_cast<QWidget*>(frameCD), static_cast<QWidget*>(frameCopyright),
                           static_cast<QWidget*>(frameOutputFormat), static_cast<QWidget*>(frameOutputSize),
                           static_cast<QWidget*>(frameSlideShow)})
            w->hide();
        lblExportStart->show();
        lblExportStart->raise();

        const QString size = cmbImageSize->currentText();
        QString prefix;
        // The note names the resampled pictures as the resize boxes choose: both boxes give every
        // picture, chkResize[0] alone the larger ones, chkResize[1] alone the smaller ones, and
        // neither leaves the note hidden.
        if (BoxChecked(chkResize[0]) && BoxChecked(chkResize[1]))
            prefix = QStringLiteral("All images ");
        else if (BoxChecked(chkResize[0]))
            prefix = QStringLiteral("Images larger than ") + size + QLatin1Char(' ');
        else if (BoxChecked(chkResize[1]))
            prefix = QStringLiteral("Images smaller than ") + size + QLatin1Char(' ');
        if (!prefix.isEmpty()) {
            lblResample->setText(prefix + QStringLiteral(" are resampled to ") + size
                                 + QStringLiteral(" to provide the maximum quality on the target machine and to require "
                                                  "the least processing on that machine."));
            lblResample->show();
        }
        // Asks for a repaint so the new layout shows before the long pass starts.
        update();

        // The document: the show's settings first.
        t.section(QStringLiteral("XML DTD"));
        // doc is filled here and in the listing pass and written whole only at the end, so a run
        // that is cancelled or fails earlier writes no slide-show file.
        SlideShowDocument doc;
        doc.title = txtShowTitle->text();
        // Manual wins over random; neither gives the listed order, which the file marks by leaving
        // its sequence attribute out.
        doc.sequence = mManual ? ShowSequence::Manual : mRandom ? ShowSequence::Random : ShowSequence::AsListed;
        doc.secondsDisplayTime = txtDisplayTime->text();
        doc.percentTimeDescription = txtPerDesc->text();
        doc.maxMagnification = mMaxMagnification;
        doc.showDescription = BoxChecked(chkShowDescriptions);
        doc.exportDescription = BoxChecked(chkExportDescriptions);
        doc.suppressTransitions = BoxChecked(chkSuppressTransitions);
        doc.manualAdvance = BoxChecked(chkManualAdvance);
        doc.autoStart = BoxChecked(chkAutoStart);
        // Without a host the Windows scheme is assumed, and the colour attributes are then left
        // out of the file.
        doc.windowsScheme = f ? f->WindowsScheme() : true;
        doc.contrastColor = mContrastColor;
        doc.edgeColor = mEdgeColor;
        // Each show setting comes from the SS section; without mSettings the map stays empty and
        // every such attribute is written empty.
        if (mSettings)
            for (const char* id : kShowSettingIds)
                doc.showSettings[QLatin1String(id)] = mSettings->Value(QStringLiteral("SS"), QLatin1String(id));
        t.section(QStringLiteral("WriteDTD"));
        masks_ = ProtectionMasks();
        if (isProtecting(cmbCopyrightUsage->currentText())) {
            doc.protectedCopyright = true;
            CreateMasks(doc.copyrightFilename);
            doc.targetResolution = size;
        }

        // optImageFormat[0] selects PNG, anything else JPEG, the same choice SavePhoto makes when
        // saving.
        const QString ext = optImageFormat[0]->isChecked() ? QStringLiteral(".png") : QStringLiteral(".jpg");
        const double start = secondsSinceMidnight();
        // Sum of the sizes actually written, for the running size estimate.
        qint64 bytes = 0;
        // Output names are unique in the image folder as Windows compares them.
        OutputNames names(root + folder);

        // Conversion pass.
        t.section(QStringLiteral("ExportImages"));
        // Indices run from 1 to the upper bound and at turns one into a position in ids, e.g. with
        // lowerBound 1 index 1 is ids[0]; an index outside the stored ids is skipped but still
        // advances the progress.
        const qint32 N = mIds.upperBound();
        for (qint32 i = 1; i <= N; ++i) {
            t.section(QStringLiteral("ProcessImage: ") + QString::number(i));
            const qint64 at = qint64(i) - mIds.lowerBound;
            if (at >= 0 && at < mIds.ids.size()) {
                const qint32 id = mIds.ids.at(at);
                QString note;
                qint32 position = 0;
                // Asked before the duplicate check, so the host is queried for every index.
                askFileDetails(id, note, position);
                if (!attempted.contains(id)) {
                    attempted.insert(id);
                    // An empty name or one ending in '/' counts as unavailable; a name is shown to
                    // the user in a message, while an empty one goes only to the session log.
                    if (mFilename.isEmpty() || mFilename.endsWith(QLatin1Char('/'))) {
                        if (f)
                            f->SetError();
                        const QString text = QStringLiteral("There was a logic error, the last image (") + mFilename
                                             + QStringLiteral(", ") + QString::number(id)
                                             + QStringLiteral(") could not be displayed [1]");
                        if (!mFilename.isEmpty())
                            FoundationMsgbox(text, 0, QStringLiteral("Slide Show Error"), QString(), 0);
                        else if (f)
                            f->SessionLogAddVerbose(src("ExportSet") + text);
                        ++mUnavailableCount;
                    } else {
                        // A relative name is the current folder's: resolved before its
                        // drive is looked for.
                        mFilename = ResolvedPicturePath(mFilename);
                        // The picture's volume: a missing or unready drive, or another
                        // volume than the one the picture was catalogued on, makes it
                        // unavailable.
                        const QString driveName = scripting::GetDriveName(mFilename);
                        bool available = !driveName.isEmpty() && scripting::DriveExists(driveName);
                        if (available) {
                            const scripting::Drive drive = scripting::GetDrive(driveName);
                            available = drive.IsReady();
                            // A zero serial number means no volume was recorded, so any ready
                            // drive is accepted; otherwise serial and label must both match.
                            if (available && mSn != 0)
                                available = utilities::GetDriveSerialNumber(drive) == mSn
                                            && utilities::GetDriveVolumeLabel(drive) == mVolLab;
                        }
                        if (!available) {
                            ++mUnavailableCount;
                        } else {
                            t.section(QStringLiteral("ProcessImage: ") + ExportBaseName(mFilename));
                            // The name the slide-show file gives is the name on the disc.
                            const QString rel = folder + QLatin1Char('/') + names.claim(DiscBaseName(mFilename), ext);
                            t.section(QStringLiteral("SavePhoto: ") + rel);
                            // SavePhoto returns false when the picture can't be read, having
                            // counted it there, and the id is then left out of exported and so out
                            // of the listing.
                            if (SavePhoto(root + rel)) {
                                t.section(QStringLiteral("FileSize: ") + rel);
                                exported.insert(id, rel);
                                bool written = false;
                                // A failed lstat adds nothing, so the estimate can run low.
                                const struct stat st = lstatOf(root + rel, written);
                                if (written)
                                    bytes += st.st_size;
                                // Mean bytes per index so far times the total, in units of 1024 ×
                                // 1024 bytes; e.g. 31457280 bytes after i = 10 of N = 100 gives
                                // 300.00. Skipped indices count in i, so gaps lower the mean.
                                const float estimate = float(N) * float(double(bytes) / i) / (1024.0f * 1024.0f);
                                QString text = QString::number(double(estimate), 'f', 2);
                                // Shown with the locale's decimal separator, e.g. "300,00" where
                                // that is a comma.
                                text.replace(QLatin1Char('.'), QLocale().decimalPoint());
                                lblExpectedSize->setText(QStringLiteral("Running estimate of the size of the output images is ")
                                                         + text + QStringLiteral(" Mb."));
                            }
                        }
                    }
                }
            }
            ProgressBar1->setValue(i);
            updateStatus(i, N, start);
            forms::yield();
            // Optional hook called with the index after each step.
            if (afterPicture)
                afterPicture(i);
            // Cancellation is seen once per index, after the yield has let the interface run.
            if (mCancelled)
                return; // no slide-show file: the converted pictures and supporting files stay
        }

        // Listing pass, in show order.
        t.section(QStringLiteral("Generate XML"));
        // The listing walks mOrigSeqIds, so the show order can differ from the conversion order;
        // ids with no saved picture are skipped.
        const qint32 M = mOrigSeqIds.upperBound();
        for (qint32 i = 1; i <= M; ++i) {
            t.section(QStringLiteral("ProcessImage: ") + QString::number(i));
            const qint64 at = qint64(i) - mOrigSeqIds.lowerBound;
            if (at < 0 || at >= mOrigSeqIds.ids.size())
                continue;
            const qint32 id = mOrigSeqIds.ids.at(at);
            const auto it = exported.constFind(id);
            if (it == exported.constEnd())
                continue;
            SlideShowImage image;
            // The host is asked again for this picture's popup note and position; the other
            // details it returns overwrite the members but are not used here.
            askFileDetails(id, image.popupNote, image.popupPosition);
            if (BoxChecked(chkExportDescriptions) && events_)
                events_->GetDescriptiveText(id, mTextRequired, mTextDescriptor, mTextPrefix, mTextSeparator,
                                            image.description);
            // A copy is changed so exported keeps the '/' form, e.g. "pics/a.jpg" is listed as
            // "pics\a.jpg".
            image.relativePath = QString(*it).replace(QLatin1Char('/'), QLatin1Char('\\'));
            // The subtitle is asked for by show position, not by id.
            qint32 posn = i;
            if (events_)
                events_->GetSubTitle(posn, image.subtitle);
            t.section(QStringLiteral("WriteXML"));
            doc.images.append(image);
            forms::yield();
            if (mCancelled)
                return;
        }

        // The file, whole; an older one of that name goes only now.
        try {
            bool present = false;
            const struct stat now = lstatOf(xmlPath, present);
            // A symbolic link of that name is removed before the write.
            if (present && S_ISLNK(now.st_mode))
                ::unlink(fsname::encode(xmlPath).constData());
            writeSlideShowXml(xmlPath, doc);
        } catch (const automation::Error& e) {
            // A refused write has its message; any other failure (a full disk among
            // them) takes the error path. The older file stays as it was either way.
            if (e.number != automation::ErrPermissionDenied)
                throw;
            permissionMessage(root);
            return;
        }

        // Statistics appear only when something was missing or bad; Total Images is N, the upper
        // bound of mIds.
        if (mUnavailableCount != 0 || mInvalidFormatCount != 0) {
            const QString stats =
                QStringLiteral("EXPORT STATISTICS") + CRLF + CRLF + QStringLiteral("Unavailable images: \t")
                + QString::number(mUnavailableCount) + CRLF + QStringLiteral("Images with invalid format: \t")
                + QString::number(mInvalidFormatCount) + CRLF + QStringLiteral("Images Exported: \t\t")
                + QString::number(exported.size()) + CRLF
                + QStringLiteral("Total Images: \t\t") + QString::number(N);
            FoundationMsgbox(stats, 0, QStringLiteral("Lumori: CD Export"), QString(), 0);
        }
    } catch (...) {
        // Records the failure in the trap and hands it to the host's error handling, which ends
        // the run.
        t.capture();
        grenlow::passError(f, t);
    }
}

bool ExportPicSet::SavePhoto(const QString& outputPath)
{
    automation::Trap t(src("SavePhoto"));
    grenlow::IAppServices* f = LibraryFoundation();
    try {
        bool firstPass = true, retry = false;
        // The loop runs once, or twice when marking fails: the second pass reloads the picture and
        // saves it without marking.
        while (firstPass || retry) {
            firstPass = false;
            const QSize target = ExportTargetSize(cmbImageSize->currentText());
            // A picture that is reduced anyway may be decoded at a smaller scale that
            // still covers the target (not with a crop, whose rectangle is in the
            // stored size).
            leadLoad->setDecodeBox(BoxChecked(chkResize[0]) && mSrcHeight <= 0 ? target : QSize());
            t.section(QStringLiteral("Load"));
            // Load errors come back in r instead of being raised; raising is turned back on only
            // after a successful load.
            leadLoad->setEnableMethodErrors(false);
            const bool cancel = false;
            QString errText;
            // A host that offers no image-format add-ins has an empty dictionary of them.
            static const scripting::Dictionary noAddins;
            const qint32 r = utilities::GetImageFromFile(f, *leadLoad, mFilename,
                                                         mImageFormatAddins ? mImageFormatAddins : &noAddins, cancel,
                                                         errText);
            // An unreachable file counts as unavailable and any other nonzero result as an invalid
            // format; neither saves anything.
            if (r == imaging::ErrFileUnavailable) {
                ++mUnavailableCount;
                return false;
            }
            if (r != 0) {
                ++mInvalidFormatCount;
                return false;
            }
            leadLoad->setEnableMethodErrors(true);
            // mRotation is passed times 100 with the resize and resample flags, e.g. 90 as 9000.
            if (mRotation > 0)
                leadLoad->rotate(mRotation * 100, imaging::RotateResize | imaging::RotateResample, 0);
            // A positive source height means a crop rectangle was given; it is cut after the
            // rotation.
            if (mSrcHeight > 0)
                leadLoad->trim(mSrcLeft, mSrcTop, mSrcWidth, mSrcHeight);
            const int W = leadLoad->bitmapWidth(), H = leadLoad->bitmapHeight();
            ConversionSettings settings;
            settings.maxMagnification = mMaxMagnification;
            if (mSettings) {
                settings.panPanoramas = mSettings->Value(QStringLiteral("SS"), QStringLiteral("PanPanoramas"));
                bool ok = false;
                const double ratio = mSettings->Value(QStringLiteral("SS"), QStringLiteral("PanAspectRatio")).trimmed().toDouble(&ok);
                if (ok && std::isfinite(ratio))
                    settings.panAspectRatio = ratio; // missing or not a number: 2.0
            }
            // Sized from the picture as it stands after rotation and crop, against the target and
            // both resize boxes; cs.resample says whether the size changes.
            const ConversionSize cs = ComputeConversionSize(W, H, target, BoxChecked(chkResize[0]),
                                                            BoxChecked(chkResize[1]), settings);
            if (cs.resample) {
                t.section(QStringLiteral("Dest"));
                // Each side is kept at least one pixel, so a size that rounds to zero never
                // reaches resize.
                leadLoad->resize(std::max(1, automation::toInt32(cs.width)), std::max(1, automation::toInt32(cs.height)),
                                 imaging::ResizeLanczos);
            }
            // On the retry pass marking is skipped and the flag cleared, so the loop ends after
            // this save.
            if (retry) {
                retry = false;
            } else if (cmbCopyrightUsage->currentText() != QLatin1String("Not used")
                       && !cmbCopyrightUsage->currentText().isEmpty()) {
                // Marking works on a copy that goes back to leadLoad only on success; on failure
                // the user is told, the session log notes it and the next pass reloads the picture
                // unmarked.
                QImage picture = leadLoad->picture();
                const QString failure = CopyRightImage(picture, outputPath);
                if (!failure.isEmpty()) {
                    FoundationMsgbox(QStringLiteral("Applying copyright clause/mask to image '") + mFilename
                                         + QStringLiteral("' failed with error:") + CRLF + CRLF + QLatin1Char('\t')
                                         + failure + CRLF + CRLF + QStringLiteral("The image will be output unchanged."),
                                     0, QStringLiteral("Image Copyright Masking"), QString(), 0);
                    if (f)
                        f->SessionLogAdd(QStringLiteral("Picture exported unmarked: ") + mFilename);
                    retry = true;
                    continue;
                }
                leadLoad->setPicture(picture);
            }
            if (optImageFormat[0]->isChecked()) {
                leadLoad->save(outputPath, imaging::FormatPng, 24);
            } else {
                // The imaging layer takes the quality in percent (the list's number).
                double q = 90;
                bool ok = false;
                // Parsed in the user's locale first, then with '.' as the decimal separator.
                q = QLocale().toDouble(cmbJpegQual->currentText(), &ok);
                if (!ok)
                    q = cmbJpegQual->currentText().toDouble(&ok);
                leadLoad->save(outputPath, imaging::FormatJpeg, 24, automation::toInt32(q));
            }
            // The preview: the written picture, as large as the panel allows.
            const QImage& written = leadLoad->picture();
            if (!written.isNull()) {
                picBackground->setPixmap(QPixmap::fromImage(written.scaled(picBackground->size(), Qt::KeepAspectRatio,
                                                                           Qt::FastTransformation)));
                // The starting notice stood in the empty panel; the first picture takes its
                // place instead of being written over.
                lblExportStart->hide();
            }
        }
        // Reached after the save of the last pass.
        return true;
    } catch (...) {
        t.capture();
        grenlow::passError(f, t);
    }
}

// Marks picture in place and returns an empty string on success or an error text for SavePhoto to
// show; the "Not used" or empty usage leaves the picture unchanged.
QString ExportPicSet::CopyRightImage(QImage& picture, const QString& outputPath)
{
    automation::Trap t(src("CopyRightImage"));
    try {
        const QString usage = cmbCopyrightUsage->currentText();
        if (usage == QLatin1String("Not used") || usage.isEmpty())
            return {};
        // Drawing needs 32-bit RGB; a failed conversion returns the error text, and SavePhoto then
        // saves the picture unmarked.
        if (picture.format() != QImage::Format_RGB32) {
            picture = picture.convertToFormat(QImage::Format_RGB32);
            if (picture.isNull())
                return QStringLiteral("480 Can't create AutoRedraw image");
        }
        t.section(QStringLiteral("CopyRtext"));
        const QString clause = txtCopyright->text();
        t.section(QStringLiteral("CopyRdisplay"));
        // Display usages draw the clause in the chosen font, size and weight; protection follows,
        // so "Display and Protect" draws first and masks second.
        if (usage == QLatin1String("Display only") || usage == QLatin1String("Display and Protect"))
            DisplayClause(picture, clause, cmbCopyrightFont->currentText(),
                          cmbCopyrightFontSize->currentText().toDouble(),
                          cmbCopyrightFontWeight->currentText() == QLatin1String("Bold"));
        t.section(QStringLiteral("CopyRprotect"));
        if (isProtecting(usage) && masks_.ready())
            ApplyProtection(picture, masks_, outputPath);
        t.section(QStringLiteral("LeadBack"));
        return {};
    } catch (...) {
        routines::passTrapped(t);
    }
}

// Fills masks_ with the clause and frame masks at the target size and saves the clause mask under
// the disc root, returning its name through maskName.
void ExportPicSet::CreateMasks(QString& maskName)
{
    automation::Trap t(src("CreateMasks"));
    try {
        const QSize target = ExportTargetSize(cmbImageSize->currentText());
        masks_.clause = BuildClauseMask(txtCopyright->text(), cmbCopyrightFont->currentText(), target);
        masks_.frame = BuildFrameMask(target);
        maskName = SaveClauseMask(masks_.clause, txtCDRoot->text());
    } catch (...) {
        routines::passTrapped(t);
    }
}

} // namespace ombrell
