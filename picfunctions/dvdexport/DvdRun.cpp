// ExportForDVD: the export run (ExportSet) and the loading of one picture (GetImage).

#include "picfunctions/dvdexport/ExportForDVD.h"

#include "controls/slideshow/ShowRules.h"
#include "foundation/imageinfo/TextFormatting.h"
#include "foundation/utilities/PictureLoader.h"
#include "picfunctions/dvdexport/DvdInternal.h"
#include "picfunctions/dvdexport/DvdRules.h"
#include "picfunctions/picsetexport/ExportPaths.h"
#include "platform/automation/FileNames.h"
#include "platform/forms/Twips.h"
#include "platform/forms/Yield.h"
#include "platform/imaging/Effects.h"
#include "platform/imaging/ImageControl.h"
#include "platform/scripting/Dictionary.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTime>

namespace ombrell {

using namespace dvd;

namespace {

double secondsSinceMidnight() { return QTime::currentTime().msecsSinceStartOfDay() / 1000.0; }

// Reads the box as a number and rounds it with RoundEven before checking the range, so a value
// just past a bound that rounds back inside is accepted (for -32768 to 32767, "32767.4" gives
// 32767). Text that is not a number raises a type mismatch, and a rounded value outside lo to hi
// raises an overflow.
qint32 numberOf(const QLineEdit* box, double lo, double hi)
{
    double v = 0;
    if (!ParseNumber(box->text(), v))
        automation::raise(automation::ErrTypeMismatch);
    v = RoundEven(v);
    if (v < lo || v > hi)
        automation::raise(automation::ErrOverflow);
    return qint32(v);
}

} // namespace

// Runs one export. It writes an optional title slide, then for each listed picture a set of
// slides: the subtitle ("-A "), the original ("-O "), the captioned one ("-C ") and the pop-up
// ("-P "), each only when its box and data allow. It then writes an optional closing slide and
// reports unavailable or unreadable pictures. OutputToCD only selects shortened slide names here.
void ExportForDVD::ExportSet(bool& OutputToCD)
{
    automation::Trap t(src("ExportSet"));
    // Set before the try, so each way out clears it: the cancel return, the normal end and the
    // catch block.
    running_ = true;
    try {
        // A run starts clean: no cancel left from an earlier Close, counters at 0.
        slideTextFormatter_ = std::make_shared<grenlow::TextFormatting>();
        slideTextFormatter_->SetApplicationContext(LibraryFoundation());
        exportStarted_ = true;
        cancelRequested_ = false;
        unavailableCount_ = 0;
        invalidFormatCount_ = 0;
        written_.clear();
        const QString folder = exportFolder_;

        double pct = 0;
        // The box holds a percentage: "80" gives a factor of 0.8 on every text size. Text that is
        // not a number stops the run before the progress display is shown.
        if (!ParseNumber(f_.txtFontSizAdjPct->text(), pct))
            automation::raise(automation::ErrTypeMismatch);
        fontSizeFactor_ = float(pct / 100.0);
        // pictureIds_ is read from index 1, so index 0 is never a picture. With 11 entries, total
        // is 10. With 0 or 1 entries, total is 0, the loop does not run and the bar's range is 0
        // to 0.
        const qint32 total = qint32(std::max<qsizetype>(0, pictureIds_.size() - 1));
        f_.ProgressBar1->setRange(0, total);
        f_.ProgressBar1->setValue(0);
        f_.ProgressBar1->show();
        f_.lblStatus->clear();
        f_.lblStatus->show();
        f_.picBackground->move(15, 15);
        f_.picBackground->show();
        f_.picBackground->raise();
        // The option frames are hidden while the run's progress, status and preview are shown over
        // the form.
        for (QWidget* w : std::initializer_list<QWidget*>{f_.frameCD, f_.frameOutputSize, f_.frameSlideShow, f_.FrameBorder})
            w->hide();
        repaint();

        t.at(10, QStringLiteral("GenerateFilenames"));
        // Gives the name prefixes of the title slide, each picture's slides and the closing slide,
        // from the show order and the picture list.
        const SlideNumbers numbers(showOrderIds_, pictureIds_);
        t.at(20, QStringLiteral("TitleSlide"));
        if (BoxChecked(f_.chkGenerateTitle)) {
            GenerateTitleSlide(*LEADTitle_, QStringLiteral("Title"), f_.txtShowTitle->text());
            WriteSlide(*LEADTitle_, folder, numbers.titlePrefix(), QStringLiteral("Slide Show Title"));
            // The bitmaps are released after each written slide, so the next slide starts from an
            // empty control.
            LEADTitle_->setBitmap(0);
            LEADSave_->setBitmap(0);
        }

        const double start = secondsSinceMidnight();
        for (qint32 i = 1; i <= total; ++i) {
            t.at(30, QStringLiteral("ProcessImage: ") + QString::number(i));
            // The host's answers start empty for every picture.
            qint32 id = pictureIds_[i];
            filename_.clear();
            volLab_.clear();
            // Reset for each picture, so that a missing listener, or one that leaves a value
            // unset, cannot pass on the previous picture's name, crop or rotation.
            rotation_ = sn_ = srcTop_ = srcLeft_ = srcHeight_ = srcWidth_ = 0;
            QString note;
            qint32 position = 0;
            if (listener_)
                listener_->GetFileDetails(id, filename_, rotation_, sn_, volLab_, srcTop_, srcLeft_, srcHeight_,
                                          srcWidth_, note, position);
            id = pictureIds_[i];
            // An empty name, or one ending in '/' (a folder with no file), makes no slides and
            // counts as unavailable. An empty name is only logged; a folder name is shown in a
            // message box.
            if (filename_.isEmpty() || filename_.endsWith(u'/')) {
                const QString text = QStringLiteral("There was a logic error, the last image (") + filename_ +
                                     QStringLiteral(", ") + QString::number(id) + QStringLiteral(") could not be displayed [1]");
                if (grenlow::IAppServices* f = LibraryFoundation()) {
                    f->SetError();
                    if (filename_.isEmpty())
                        f->SessionLogAddVerbose(src("ExportSet") + text);
                    else
                        FoundationMsgbox(text, 0, QStringLiteral("Slide Show Error"), QString(), 0);
                }
                ++unavailableCount_;
            } else {
                // A relative name is the current folder's: resolved before its drive is looked for.
                filename_ = ResolvedPicturePath(filename_);
                using tessaly::slideshow::Availability;
                // A picture on a missing drive, a drive that is not ready, or another volume makes
                // no slides and is counted here. GetImage is never reached for it.
                const Availability a = tessaly::slideshow::pictureAvailability(filename_, sn_, volLab_);
                if (a == Availability::NoDrive || a == Availability::DriveNotReady || a == Availability::OtherVolume) {
                    ++unavailableCount_; // counted once, as unavailable
                } else {
                    const QString base = fsname::stemOf(filename_);
                    t.at(40, QStringLiteral("ProcessImage: ") + base);
                    // When GetImage returns false it has already counted the failure as
                    // unavailable or invalid format, so nothing is added here.
                    if (GetImage(*LEADImage_)) {
                        forms::yield();
                        // The slides' names follow the rule of the picture-set export's
                        // output names: the authoring programs read them on Windows.
                        const QString portable = PortableName(base);
                        const QString name = OutputToCD ? ShortenName(portable) : portable;
                        const QString s = numbers.number(id);
                        // Every slide of the picture starts from the fitted picture.
                        SlideOptions fitOnly;
                        fitOnly.slideW = slideWidth_;
                        fitOnly.slideH = slideHeight_;
                        const SlideGeometry g = ComputeSlideGeometry(LEADImage_->bitmapWidth(),
                                                                     LEADImage_->bitmapHeight(), fitOnly);
                        if (g.resize)
                            LEADImage_->resize(qint32(RoundEven(g.fitW)), qint32(RoundEven(g.fitH)),
                                               imaging::ResizeLanczos);
                        // Softened once; captions and notes are drawn on it crisp.
                        const qint32 amount = softenAmount();
                        // Kept so that the pop-up slide can start again from the picture without
                        // its caption.
                        QImage prepared = LEADImage_->picture().convertToFormat(QImage::Format_RGB32);
                        if (amount != 0)
                            prepared = imaging::sharpenImage(prepared, -amount);
                        LEADImage_->setPicture(prepared);

                        // The subtitle is asked for by the picture's position i, not by its id,
                        // and is written as its own slide ahead of the picture's slides.
                        if (BoxChecked(f_.ChkGenerateSubTitles)) {
                            QString subtitle;
                            qint32 posn = i;
                            if (listener_)
                                listener_->GetSubTitle(posn, subtitle);
                            if (!subtitle.isEmpty()) {
                                GenerateTitleSlide(*LEADTitle_, QStringLiteral("Subtitle"), subtitle);
                                WriteSlide(*LEADTitle_, folder, s + QStringLiteral("-A "), name);
                                LEADTitle_->setBitmap(0);
                                LEADSave_->setBitmap(0);
                            }
                        }
                        const bool popup = BoxChecked(f_.chkGeneratePopup) && !note.isEmpty();
                        if (BoxChecked(f_.chkCaptionImages)) {
                            QString caption;
                            if (listener_)
                                listener_->GetDescriptiveText(id, textRequired_, textDescriptor_, textPrefix_,
                                                              textSeparator_, caption);
                            // The original slide is written before CaptionImage draws onto
                            // LEADImage_.
                            if (BoxChecked(f_.ChkOriginalImages))
                                WriteSlide(*LEADImage_, folder, s + QStringLiteral("-O "), name, false);
                            if (!caption.isEmpty()) {
                                CaptionImage(*LEADImage_, caption);
                                WriteSlide(*LEADImage_, folder, s + QStringLiteral("-C "), name, false);
                            } else if (!(f_.chkSuppressBlankCaptions->isEnabled() &&
                                         f_.chkSuppressBlankCaptions->checkState() != Qt::Unchecked)) {
                                WriteSlide(*LEADImage_, folder, s + QStringLiteral("-C "), name, false);
                            }
                            if (popup) {
                                // The caption was drawn on LEADImage_, so the prepared picture is
                                // put back before the note is drawn.
                                LEADImage_->setPicture(prepared);
                                ShowPopup(*LEADImage_, note, position);
                                WriteSlide(*LEADImage_, folder, s + QStringLiteral("-P "), name, false);
                            }
                        } else {
                            // Without captions LEADImage_ still holds the prepared picture, so the
                            // note is drawn on it directly.
                            if (BoxChecked(f_.ChkOriginalImages))
                                WriteSlide(*LEADImage_, folder, s + QStringLiteral("-O "), name, false);
                            if (popup) {
                                ShowPopup(*LEADImage_, note, position);
                                WriteSlide(*LEADImage_, folder, s + QStringLiteral("-P "), name, false);
                            }
                        }
                    }
                }
            }
            // Released for every picture, including those skipped as unavailable.
            LEADImage_->setBitmap(0);
            LEADSave_->setBitmap(0);

            f_.ProgressBar1->setValue(i);
            const double elapsed = ElapsedSeconds(start, secondsSinceMidnight());
            f_.lblStatus->setText(StatusText(i, total, elapsed, unavailableCount_ + invalidFormatCount_));
            forms::yield();
            // The yield lets a Close request arrive. After a cancel the run returns at once: no
            // closing slide and no statistics message.
            if (cancelRequested_) {
                running_ = false;
                return;
            }
        }

        if (BoxChecked(f_.chkGenerateTheEnd)) {
            t.at(50);
            GenerateTitleSlide(*LEADTitle_, QStringLiteral("TheEnd"), QStringLiteral("The End"));
            WriteSlide(*LEADTitle_, folder, numbers.closingPrefix(), QStringLiteral("The End"));
            LEADTitle_->setBitmap(0);
            LEADSave_->setBitmap(0);
        }
        slideTextFormatter_.reset();
        running_ = false;
        // The summary is shown only when some picture could not be used.
        if (unavailableCount_ != 0 || invalidFormatCount_ != 0)
            FoundationMsgbox(StatisticsText(unavailableCount_, invalidFormatCount_, total), 0,
                             QStringLiteral("Lumori: Export for DVD"), QString(), 0);
    } catch (...) {
        running_ = false;
        const automation::Error e = t.capture();
        // Permission is taken as denied both for the error itself and for a passed-on error whose
        // description starts with error 70.
        const bool denied = e.number == automation::ErrPermissionDenied ||
                            (e.number == automation::ErrPassed && e.description.startsWith(QLatin1String("70 - ")));
        if (denied) {
            grenlow::IAppServices* f = LibraryFoundation();
            if (f)
                grenlow::logAndClearError(*f, t);
            else
                automation::Err().clear();
            FoundationMsgbox(QStringLiteral("Permission denied writing to ") + exportFolder_ + QStringLiteral("\r\n\r\n") +
                                 QStringLiteral("PLEASE NOTE: an output CD must be write enabled with\r\n") +
                                 QStringLiteral("your CD Writer software for direct output."),
                             0, QStringLiteral("CD Export"), QString(), 0);
            // A refused write ends the run with the message and no error. Any other error goes on
            // through passTrapped.
            return;
        }
        passTrapped(t);
    }
}

// Loads filename_ into target and applies the host's rotation and crop, 24-bit conversion and the
// gamma box. A load failure is counted and returns false instead of raising.
bool ExportForDVD::GetImage(imaging::ImageControl& target)
{
    automation::Trap t(src("GetImage"));
    try {
        // Without a crop, the picture may be decoded at a reduced size that still
        // covers the slide (the crop is given in pixels of the whole picture).
        target.setDecodeBox(srcHeight_ > 0 ? QSize() : QSize(slideWidth_, slideHeight_));
        t.at(10, QStringLiteral("Load"));
        const bool cancel = false;
        QString errText;
        // A host that gave no add-in dictionary: pictures load directly.
        static const scripting::Dictionary none;
        const qint32 result = utilities::GetImageFromFile(LibraryFoundation(), target, filename_,
                                                          addins_ ? addins_ : &none, cancel, errText);
        // A missing file counts as unavailable; any other nonzero result counts as an invalid
        // format.
        if (result == imaging::ErrFileUnavailable) {
            ++unavailableCount_;
            return false;
        }
        if (result != 0) {
            ++invalidFormatCount_;
            return false;
        }
        t.at(20);
        if (rotation_ > 0)
            target.rotate(qint32(qint64(rotation_) * 100 % 36000), imaging::RotateResize | imaging::RotateResample, 0);
        if (srcHeight_ > 0) {
            tessaly::slideshow::FeedRecord r;
            r.srcTop = srcTop_;
            r.srcLeft = srcLeft_;
            r.srcHeight = srcHeight_;
            r.srcWidth = srcWidth_;
            // The crop is fitted to the bitmap as it stands after rotation. An empty result leaves
            // the picture uncropped.
            const QRect crop = tessaly::slideshow::cropRectangle(r, target.bitmapWidth(), target.bitmapHeight());
            if (!crop.isEmpty())
                target.trim(crop.left(), crop.top(), crop.width(), crop.height());
        }
        imaging::convertTo24Bits(target);
        // Read again for every picture, and it raises outside the 16-bit range. The sum is kept at
        // least 1: a base of 100 with an adjustment of -150 gives 1.
        const qint32 adjust = numberOf(f_.txtGammaAdj, -32768, 32767);
        if (adjust != 0)
            target.gammaCorrect(std::max(1, paintGammaBase_ + adjust));
        return true;
    } catch (...) {
        passOrRethrow(t);
    }
}

} // namespace ombrell
