// Thumbnail supply and read-ahead: the browser answers the grid's questions about the
// pictures of FileList (a grid id is the picture's index there) from the cache, the
// album and its own host, and reads the neighbouring pages ahead after each page.
#include "controls/browser/BrowserInternals.h"
#include "controls/browser/BrowserRules.h"
#include "controls/browser/KvTNBrowser.h"
#include "controls/thumbgrid/grid/KvTNContainer.h"
#include "foundation/context/TNCache.h"
#include "platform/automation/Error.h"
#include "platform/forms/Yield.h"
#include "platform/imaging/ImageControl.h"

#include <QPointer>
#include <QTimer>

namespace tessaly {


namespace {

// A blank name about to be asked about is traced under the asking procedure.
void traceBlankName(const QString& source, const QString& name)
{
    if (name.trimmed().isEmpty())
        verboseLine(source + QStringLiteral(" RaiseEvent GetMarkers BLANK FILENAME"));
}

} // namespace

// The empty list (its only element "" asked for as id 0, or no element at all while a
// scan rebuilds it) or an id beyond its end.
bool KvTNBrowser::listEmptyOrBeyond(qint32 Id) const
{
    return Id < 0 || Id >= FileList_.size() || (Id == 0 && FileList_.first().isEmpty());
}

// The name of picture Id; error 9 for an id outside the list.
const QString& KvTNBrowser::fileAt(qint32 Id) const
{
    if (Id < 0 || Id >= FileList_.size())
        automation::raise(automation::ErrSubscript, QStringLiteral("Tessaly/KvTNBrowser"));
    return FileList_[Id];
}

void KvTNBrowser::TNContainer1_RequestID(qint32 Id)
{
    automation::Trap t(QStringLiteral("Tessaly/KvTNBrowser/TNContainer1_RequestID"));
    const QPointer<KvTNBrowser> alive(this);
    try {
        t.at(10);
        if (!isPathStillOK())
            return;
        t.at(20);
        RequestActive_ = true;
        if (!listEmptyOrBeyond(Id)) {
            t.at(30);
            const QString name = FileList_[Id];
            traceBlankName(t.source(), name);
            qint32 marker = 0;
            qint32 rotation = 0;
            QString caption;
            t.at(40);
            host().GetMarkers(name, marker, rotation);
            if (!alive)
                return;

            t.at(50);
            bool fromAlbum = false;
            if ((marker & 1) && ThumbnailsFromAlbum_) {
                bool success = false;
                qint32 parentHeight = 0, parentWidth = 0;
                LeadThumb_->setBitmap(0);
                host().GetThumbnailFromAlbum(name, *LeadThumb_, success, parentHeight, parentWidth);
                if (!alive)
                    return;
                if (success && LeadThumb_->hasPicture()) {
                    t.at(60);
                    fitAlbumThumbnail();
                    fromAlbum = true;
                }
            }
            if (!fromAlbum) {
                t.at(70);
                ShowThumbNailFromFile(*LeadThumb_, CurrentFolder_ + name, rotation);
            }

            t.at(80);
            QString captionName = name;
            host().GetCaption(captionName, caption);
            if (!alive)
                return;

            t.at(90);
            TNContainer1_->SetTN(Id, LeadThumb_.get(), caption, marker, QVariant::fromValue(nullptr));
            if (!alive)
                return;
            t.at(100);
            forms::yield();
            if (!alive)
                return;
            LeadThumb_->setBitmap(0);
        }
        RequestActive_ = false;
    } catch (...) {
        if (!alive)
            return;
        RequestActive_ = false;
        const bool quiet = ScanCancel_;
        t.capture();
        if (quiet) // a folder change overtook the request
            automation::Err().clear();
        else
            reportTrapped(t);
    }
}

void KvTNBrowser::TNContainer1_RequestMarkers(qint32 Id, qint32& markers)
{
    if (!isPathStillOK())
        return;
    const QString name = fileAt(Id);
    traceBlankName(QStringLiteral("Tessaly/KvTNBrowser/TNContainer1_RequestMarkers"), name);
    qint32 rotation = 0;
    host().GetMarkers(name, markers, rotation);
}

void KvTNBrowser::TNContainer1_getFileName(qint32 Id, QString& filename)
{
    reporting("Tessaly/KvTNBrowser/TNContainer1_getFileName", [&](automation::Trap& t) {
        t.at(10);
        if (!isPathStillOK())
            return;
        t.at(20);
        filename = fileAt(Id);
    });
}

void KvTNBrowser::TNContainer1_getImageRotation(qint32 Id, qint32& rotation)
{
    reporting("Tessaly/KvTNBrowser/TNContainer1_getImageRotation", [&](automation::Trap& t) {
        t.at(10);
        if (!isPathStillOK())
            return;
        t.at(20);
        if (listEmptyOrBeyond(Id))
            return;
        const QString name = FileList_[Id];
        traceBlankName(t.source(), name);
        qint32 marker = 0;
        host().GetMarkers(name, marker, rotation);
    });
}

void KvTNBrowser::TNContainer1_getImageDetails(qint32 Id, QString& details)
{
    reporting("Tessaly/KvTNBrowser/TNContainer1_getImageDetails", [&](automation::Trap& t) {
        t.at(10);
        if (!isPathStillOK())
            return;
        t.at(20);
        if (RequestActive_ || listEmptyOrBeyond(Id))
            return;
        host().getImageDetails(FileList_[Id], details);
    });
}

void KvTNBrowser::TNContainer1_GetCurrentFolder(QString& folderName)
{
    reporting("Tessaly/KvTNBrowser/TNContainer1_getCurrentFolder", [&](automation::Trap& t) {
        t.at(10);
        if (!isPathStillOK())
            return;
        folderName = CurrentFolder_;
    });
}

// The thumbnail of a file from the cache (rendered and stored when it is not there).
void KvTNBrowser::ShowThumbNailFromFile(imaging::ImageControl& leadCtrl, const QString& fileName, qint32 rotation)
{
    automation::Trap t(QStringLiteral("Tessaly/KvTNBrowser/ShowThumbNailFromFile"));
    try {
        t.at(10);
        if (!cache_)
            automation::raise(automation::ErrObjectNotSet);
        cache_->GetThumbnail(leadCtrl, fileName, rotation);
    } catch (...) {
        passOrRethrow(t);
    }
}

// The album's thumbnail in LeadThumb: fitted to the cell and framed in the colour that
// tells how it was fitted.
void KvTNBrowser::fitAlbumThumbnail()
{
    const QSize picture(LeadThumb_->bitmapWidth(), LeadThumb_->bitmapHeight());
    const browser::AlbumFit fit = browser::fitAlbumThumbnail(picture, QSize(lngTNWidth_, lngTNHeight_));
    if (fit.resized) {
        const qint32 rc = LeadThumb_->resize(fit.size.width(), fit.size.height(), imaging::ResizeResample);
        if (rc != imaging::Ok)
            automation::raise(rc, QStringLiteral("imaging"), imaging::codeDescription(rc));
    }
    const qint32 w = LeadThumb_->bitmapWidth(), h = LeadThumb_->bitmapHeight();
    // A one-colour rectangle 10 pixels inside the edges (at the edges for a thumbnail
    // too small for that).
    const qint32 inset = (w > 20 && h > 20) ? 10 : 0;
    LeadThumb_->setDrawColor(fit.frame);
    LeadThumb_->drawRectangle(inset, inset, w - 2 * inset, h - 2 * inset);
}

// After a filled page: the names of the next page (from the page's last picture on)
// and of the previous page (nearest first), handed to the cache 20 ms later.
void KvTNBrowser::TNContainer1_AdviseVisibleRange(qint32 startingImage, qint32 endingImage)
{
    reporting("Tessaly/KvTNBrowser/TNContainer1_AdviseVisibleRange", [&](automation::Trap& t) {
        t.at(10);
        if (endingImage > startingImage) {
            t.at(20);
            const QList<qint32> ids =
                browser::readAheadIds(startingImage, endingImage, qint32(FileList_.size()) - 1);
            ReadAheadList_.clear();
            ReadAheadList_.reserve(ids.size());
            for (qint32 id : ids)
                ReadAheadList_.append(FileList_[id]);
            t.at(30);
            if (cache_)
                cache_->StopReadAhead();
            tmrPreRead_->start();
        }
    });
    emit pageAdvised(startingImage, endingImage);
}

void KvTNBrowser::tmrPreRead_Timer()
{
    verboseLine(QStringLiteral("Tessaly/KvTNBrowser/tmrPreRead_Timer"));
    reporting("Tessaly/KvTNBrowser/tmrPreRead_Timer", [&](automation::Trap& t) {
        t.at(10);
        tmrPreRead_->stop();
        if (!cache_)
            automation::raise(automation::ErrObjectNotSet);
        // The pass yields; it keeps the cache alive by itself and ends at its next step
        // once the browser has let the cache go.
        const QStringList names = ReadAheadList_;
        cache_->ReadAhead(names);
    });
}

} // namespace tessaly
