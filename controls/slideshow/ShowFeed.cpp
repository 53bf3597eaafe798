// KvPicShow: the picture feed and the preparation of the next picture in leadPreLoad.
#include "controls/slideshow/KvPicShow.h"

#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/Trapping.h"
#include "controls/slideshow/ShowView.h"
#include "foundation/utilities/PictureLoader.h"
#include "platform/forms/Yield.h"
#include "platform/scripting/Dictionary.h"

#include <QTimer>
#include <cmath>

namespace tessaly {

namespace {

// Names the trap for every step below and prefixes each verbose line this file writes.
const QString FeedSource = QStringLiteral("KvPicShow/PrepareNextPic");

} // namespace

// Moves position_ forward through ids_ until one entry yields a usable picture. That picture is
// left in leadPreLoad_ rotated, cropped and scaled for the screen, with its record, pop-up note
// and descriptive text kept in the prepared fields. Entries whose file cannot be reached are
// skipped and counted in unavailableCount_, and failed decodes in invalidCount_. A break-off seen
// at any check returns at once and leaves the preparation unfinished.
void KvPicShow::PrepareNextPic()
{
    automation::Trap t(FeedSource);
    try {
        backRequested_ = false;
        const qint32 count = qint32(ids_.size());
        for (;;) {
            t.at(10, QStringLiteral("Initialize"));
            if (breakOff())
                return;
            ++position_;
            // position_ is one-based. With three ids, position_ 3 becomes 4 here and the call
            // returns without preparing anything, so preparedPicId_ and prepared_ keep the
            // previous entry.
            if (position_ <= 0 || position_ > count)
                return;
            preparedPicId_ = ids_[position_ - 1];

            // Every answer starts empty, so a host that leaves one out never gets the
            // previous picture's crop, turn or note.
            slideshow::FeedRecord r;
            // GetFileDetails takes the id by reference, so it goes through a copy, and whatever
            // the host leaves in it becomes preparedPicId_.
            qint32 id = preparedPicId_;
            ev().GetFileDetails(id, r.filename, r.rotation, r.sn, r.volLab, r.srcTop, r.srcLeft, r.srcHeight,
                                r.srcWidth, r.PopUpNote, r.PopupPosition);
            preparedPicId_ = id;
            prepared_ = r;
            pendingPopupNote_ = r.PopUpNote;
            pendingPopupPosition_ = r.PopupPosition;
            // Decides what a bad entry does: skip on to the next one or, on the last entry,
            // request the end of the show through tmrEndPictureShow_.
            const bool remain = position_ < count;

            // A name that is empty or ends in a slash names no file. The error is flagged on the
            // foundation, then logged when the name is empty and shown in a message box otherwise.
            if (r.filename.isEmpty() || r.filename.endsWith(u'/')) {
                if (grenlow::IAppServices* f = LibraryFoundation())
                    f->SetError();
                const QString msg = QStringLiteral("There was a logic error, the last image (%1, %2) could not be displayed [1]")
                                        .arg(position_)
                                        .arg(preparedPicId_);
                if (r.filename.isEmpty())
                    verboseLine(FeedSource + msg);
                else
                    FoundationMsgbox(msg, 0, QStringLiteral("Slide Show Error"), QString(), 0);
                if (remain)
                    continue;
                endRequested_ = true;
                tmrEndPictureShow_->start();
                return;
            }

            t.at(20, QStringLiteral("File"));
            // A relative name is the current folder's: resolved before its drive is looked for.
            r.filename = utilities::ResolvedPicturePath(r.filename);
            // An unreachable file is skipped even on the last entry; the next pass then fails the
            // range check and returns without requesting the end.
            if (slideshow::pictureAvailability(r.filename, r.sn, r.volLab) != slideshow::Availability::Available) {
                ++unavailableCount_;
                // Lets pending events run between skipped entries, so the next breakOff() can see
                // a break-off.
                forms::yield();
                continue;
            }

            QString info;
            ev().GetDescriptiveText(preparedPicId_, textRequired_, textDescriptor_, textPrefix_, textSeparator_, info);
            preparedText_ = info;

            t.at(30, QStringLiteral("Load"));
            leadPreLoad_->setBitmap(0);
            // A reduced decode that still covers the screen; crops are taken in the
            // picture's own pixels, so a cropped picture is decoded at full size.
            leadPreLoad_->setDecodeBox(r.srcHeight > 0 ? QSize() : QSize(qRound(SW_), qRound(SH_)));
            // While decoding, the handler yields to events; once breakOff() holds, it sets
            // loadCancel_ and returns false to cancel the load.
            leadPreLoad_->setProgressHandler([this](int) {
                forms::yield();
                if (breakOff()) {
                    loadCancel_ = true;
                    return false;
                }
                return true;
            });
            loadCancel_ = false;
            QString eMsg;
            // A host that gave no add-in dictionary has no add-ins.
            static const scripting::Dictionary noAddins;
            const qint32 result = utilities::GetImageFromFile(LibraryFoundation(), *leadPreLoad_, r.filename,
                                                              addins_ ? addins_.get() : &noAddins, loadCancel_, eMsg);
            // The handler captures this and is removed before the rotation, trim and resize that
            // follow.
            leadPreLoad_->setProgressHandler({});
            if (breakOff())
                return;
            verboseLine(FeedSource + QStringLiteral(" Image = ") + r.filename + u'\t' + QString::number(result));
            // A file that vanished between the availability check and the load is counted as
            // unavailable, not invalid, and never ends the show.
            if (result == imaging::ErrFileUnavailable) {
                ++unavailableCount_;
                forms::yield();
                continue;
            }
            if (result != 0 || !leadPreLoad_->hasPicture()) {
                // Counted like any other; the play statistics report it at the end.
                ++invalidCount_;
                forms::yield();
                if (remain)
                    continue;
                endRequested_ = true;
                tmrEndPictureShow_->start();
                return;
            }
            ++displayedCount_;

            t.at(40, QStringLiteral("File"));
            // The record's rotation is handed to the control multiplied by 100, so 90 becomes
            // 9000; zero or negative values skip rotation.
            if (r.rotation > 0) {
                leadPreLoad_->rotate(r.rotation * 100, imaging::RotateResize | imaging::RotateResample, 0);
                if (breakOff())
                    return;
            }
            // The crop is applied after rotation and clipped to the bitmap. A record without crop
            // sizes gives an empty rectangle and no trim.
            const QRect crop = slideshow::cropRectangle(r, leadPreLoad_->bitmapWidth(), leadPreLoad_->bitmapHeight());
            if (!crop.isEmpty()) {
                leadPreLoad_->trim(crop.left(), crop.top(), crop.width(), crop.height());
                if (breakOff())
                    return;
            }
            raiseShow();

            // A reduced decode covers the screen: scale from the size as decoded.
            const double w = leadPreLoad_->bitmapWidth(), h = leadPreLoad_->bitmapHeight();
            const QSize form = formSize();
            const slideshow::ScaleTarget target = slideshow::scaleForScreen(
                w, h, QSizeF(leadShow_->width(), leadShow_->height()), QSizeF(form), ss_);
            verboseLine(FeedSource + (target.fit == slideshow::Fit::Panorama  ? QStringLiteral(" Panorama")
                                      : target.fit == slideshow::Fit::Landscape ? QStringLiteral(" Landscape")
                                                                                : QStringLiteral(" Portrait")));
            const qint32 tw = qint32(std::lround(target.width)), th = qint32(std::lround(target.height));
            // Resizes only for a positive target that differs from the current size once rounded
            // to whole pixels; the panorama, landscape or portrait fit is only logged.
            if (target.resize && tw > 0 && th > 0 && (tw != qint32(w) || th != qint32(h))) {
                leadPreLoad_->resize(tw, th, ss_.Resample);
                if (breakOff())
                    return;
            }
            return;
        }
    } catch (...) {
        passOrRethrow(t);
    }
}

} // namespace tessaly
