// The pop-up menus of the tree and the grid. Both children ask for their entries
// (MenuTNRequest, MenuRequest) and take the browser's answer (SetTNMenuItems,
// SetMenuItems); the entries are built anew for each request from the selection, the
// clipboard's file list, the free space of the folder's volume, the pictures of the
// last scan and the host's album state. Entry texts: a leading "_" disables the entry,
// "+" puts it into the child's submenu ("+_" disabled there), "-" is a separator.
//
// On Linux "writable" is space available to this user on the volume holding the folder
// (scripting::GetDrive of its drive name, AvailableSpace above 0); "the clipboard holds
// files" is a file list on the clipboard as file managers exchange them.
//
// The tree refuses to cut, delete or rename a volume's root, the home folder and the
// documents folder; its menu hands those three entries over disabled for them, so that
// the menu offers nothing the tree then refuses.
#include "controls/browser/BrowserInternals.h"
#include "controls/browser/KvTNBrowser.h"
#include "controls/foldertree/KvFolderTreeView.h"
#include "controls/fundamentals/Global.h"
#include "controls/thumbgrid/grid/KvTNContainer.h"
#include "foundation/utilities/PictureLoader.h"
#include "platform/automation/Error.h"
#include "platform/forms/Clipboard.h"
#include "platform/imaging/ImageControl.h"
#include "platform/scripting/Drives.h"

#include <QClipboard>
#include <QFont>
#include <QGuiApplication>

namespace tessaly {

namespace {

bool clipboardHoldsFiles()
{
    const std::optional<forms::ClipboardFiles> files = forms::filesOnClipboard();
    return files && !files->paths.isEmpty();
}

QString joinFolder(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

const QString Disabled = QStringLiteral("_");

} // namespace

QString KvTNBrowser::nameOrEmpty(qint32 Id) const
{
    return Id >= 0 && Id < FileList_.size() ? FileList_[Id] : QString();
}

QStringList KvTNBrowser::selectionNames(const QList<qint32>& IDs) const
{
    QStringList names;
    names.reserve(IDs.size());
    for (qint32 id : IDs)
        names.append(nameOrEmpty(id));
    return names;
}

// ---------------------------------------------------------------------------
// The grid's menu

void KvTNBrowser::TNContainer1_MenuTNRequest(qint32 IDOver, const QList<qint32>& IDs)
{
    reporting("Tessaly/KvTNBrowser/TNContainer1_MenuTNRequest", [&](automation::Trap& t) {
        t.at(10);
        if (!isPathStillOK())
            return;
        t.at(20);
        QStringList editors{QString()};
        host().GetEditMenu(editors);
        t.at(30);
        bool albumOpen = false;
        host().IsAlbumOpen(albumOpen);
        qint32 inAlbum = 0;
        if (albumOpen) {
            QStringList selFiles = selectionNames(IDs);
            host().CountImagesInAlbum(nameOrEmpty(IDOver), selFiles, inAlbum);
        }
        t.at(40);
        // The grid passes the selected ids, or the single id 0 when nothing is
        // selected: one image is selected when the one id is really selected.
        const bool oneSelected = IDs.size() == 1 && TNContainer1_->Selected(IDs.first());
        const QString S = oneSelected ? QString() : Disabled;
        const bool all = albumOpen && inAlbum == IDs.size();
        const bool none = inAlbum == 0;
        t.at(50);
        const scripting::Drive drive = scripting::GetDrive(scripting::GetDriveName(CurrentFolder_));
        const bool writable = drive.AvailableSpace() > 0;
        const bool files = clipboardHoldsFiles();
        t.at(60);
        const QString W = writable ? QString() : Disabled;
        const QString A = all ? QString() : Disabled;
        QStringList e;
        e.reserve(27);
        e << ((editors.isEmpty() || editors.first().isEmpty()) ? QStringLiteral("_Edit") : S + QStringLiteral("Edit"))
          << S + QStringLiteral("View") << S + QStringLiteral("View full screen") << QStringLiteral("-")
          << ((none && writable) ? QString() : Disabled) + QStringLiteral("Cut selected images")
          << QStringLiteral("Copy selected images") << (files ? QString() : Disabled) + QStringLiteral("Paste images")
          << QStringLiteral("-") << (writable ? S : Disabled) + QStringLiteral("Rename image")
          << W + QStringLiteral("Delete selected images") << A + QStringLiteral("Flag selected images [Toggle On/Off]")
          << QStringLiteral("-")
          << (all ? (oneSelected ? QStringLiteral("Update details in album")
                                 : QStringLiteral("Update selected images in album"))
                  : QStringLiteral("_Update details in album"))
          << A + QStringLiteral("Remove images from album")
          << ((albumOpen && none) ? QString() : Disabled) + QStringLiteral("Add images to album") << QStringLiteral("-")
          << QStringLiteral("+Copy image locations to clipboard") << QStringLiteral("+") + S + QStringLiteral("Copy image to clipboard")
          << QStringLiteral("+-") << QStringLiteral("+Change thumbnail size") << QStringLiteral("+-")
          << QStringLiteral("+Set file date to EXIF time taken")
          << QStringLiteral("+Set file date to EXIF time taken \u00b1 #")
          << QStringLiteral("+") + A + QStringLiteral("Set file date to the registered date")
          << QStringLiteral("+") + A + QStringLiteral("Set file and reg. date to EXIF time taken \u00b1 #")
          << QStringLiteral("Print selected images") << QStringLiteral("Email selected images");
        t.at(70);
        TNContainer1_->SetTNMenuItems(e, editors);
    });
}

void KvTNBrowser::TNContainer1_MenuTNHit(qint32 IDOver, const QList<qint32>& IDs, const QString& MenuItem,
                                         bool& Cancel)
{
    reporting("Tessaly/KvTNBrowser/TNContainer1_MenuTNHit", [&](automation::Trap& t) {
        t.at(10);
        if (!isPathStillOK())
            return;
        t.at(20);
        // "Starting from here" plays the whole folder: the host gets every name.
        QStringList selFiles = MenuItem == QLatin1String("Starting from here (all images)") ? FileList_
                                                                                              : selectionNames(IDs);
        Cancel = false;
        const QString filename = nameOrEmpty(IDOver);
        host().MenuTNHit(filename, selFiles, MenuItem, Cancel);
        if (Cancel)
            return;
        t.at(30);
        if (MenuItem == QLatin1String("Copy image to clipboard")) {
            CopyImageToClipBoard(*LeadThumb_, joinFolder(CurrentFolder_, filename));
            Cancel = true;
        }
    });
}

void KvTNBrowser::TNContainer1_MenuEditHit(qint32 IDOver, const QString& MenuItem)
{
    reporting("Tessaly/KvTNBrowser/TNContainer1_MenuEditHit", [&](automation::Trap& t) {
        t.at(10);
        if (!isPathStillOK())
            return;
        t.at(20);
        host().MenuEditHit(nameOrEmpty(IDOver), MenuItem);
        t.at(30);
        // The cell shows the edited picture.
        TNContainer1_RequestID(IDOver);
    });
}

// The picture of a file on the clipboard; an unreadable file's error picture instead.
void KvTNBrowser::CopyImageToClipBoard(imaging::ImageControl& leadCtrl, const QString& path)
{
    automation::Trap t(QStringLiteral("Tessaly/KvTNBrowser/CopyImageToClipBoard"));
    try {
        t.at(10);
        leadCtrl.setDecodeBox(QSize());
        leadCtrl.setProgressHandler({});
        leadCtrl.setDisplayGamma(0);
        t.at(20);
        const bool cancel = false;
        QString message;
        const qint32 result =
            utilities::GetImageFromFile(LibraryFoundation(), leadCtrl, path, Addins_.get(), cancel, message);
        t.at(30);
        if (auto* clipboard = QGuiApplication::clipboard())
            clipboard->clear();
        if (result != 0)
            CreateErrorImage(leadCtrl, path, result);
        t.at(40);
        leadCtrl.copyToClipboard();
    } catch (...) {
        passOrRethrow(t);
    }
}

// A black picture of the thumbnail size with the loader's code in bold white text.
void KvTNBrowser::CreateErrorImage(imaging::ImageControl& leadCtrl, const QString& path, qint32 errorCode)
{
    Q_UNUSED(path);
    automation::Trap t(QStringLiteral("Tessaly/KvTNBrowser/CreateErrorImage"));
    try {
        t.at(10);
        const qint32 w = std::max(lngTNWidth_, 16);
        const qint32 h = std::max(lngTNHeight_, 12);
        leadCtrl.createBitmap(w, h, 24);
        leadCtrl.fill(imaging::rgb(0, 0, 0));
        t.at(20);
        imaging::TextSettings& text = leadCtrl.text();
        text.rect = QRect(w / 10, h / 10, w * 8 / 10, h * 8 / 10);
        QFont font = text.font;
        font.setBold(true);
        font.setPixelSize(std::max(6, h / 9));
        text.font = font;
        text.textColor = imaging::rgb(255, 255, 255);
        text.hiliteColor = imaging::rgb(100, 100, 100);
        text.shadowXDepth = 3;
        text.shadowYDepth = 3;
        text.wordWrap = true;
        text.alignment = Qt::AlignHCenter | Qt::AlignVCenter;
        t.at(30);
        leadCtrl.drawText(QStringLiteral("Error invalid image format (Error Code: ") + QString::number(errorCode) +
                          QStringLiteral(")"));
    } catch (...) {
        passOrRethrow(t);
    }
}

// ---------------------------------------------------------------------------
// The tree's menu

void KvTNBrowser::fldView_MenuRequest(const QString& path)
{
    reporting("Tessaly/KvTNBrowser/fldView_MenuRequest", [&](automation::Trap& t) {
        t.at(10);
        if (path.isEmpty())
            return;
        bool albumOpen = false;
        host().IsAlbumOpen(albumOpen);
        const QString A = albumOpen ? QString() : Disabled;
        t.at(20);
        // A drive that cannot be obtained ends the request without a menu.
        std::optional<scripting::Drive> drive;
        try {
            const QString name = scripting::GetDriveName(path);
            if (!name.isEmpty())
                drive.emplace(scripting::GetDrive(name));
        } catch (const automation::Error&) {
            automation::Err().clear();
        }
        if (!drive)
            return;
        t.at(30);
        const QString W = drive->AvailableSpace() > 0 ? QString() : Disabled;
        const QString P = PictureCount_ <= 0 ? Disabled : QString();
        const bool files = clipboardHoldsFiles();
        // The folders the tree never moves, deletes or renames.
        const QString K = fldView_->isProtectedPath(path) ? Disabled : W;
        t.at(40);
        QStringList e;
        e.reserve(18);
        e << K + QStringLiteral("Cut") << QStringLiteral("Copy")
          << (files ? W : Disabled) + QStringLiteral("Paste") << QStringLiteral("-")
          << K + QStringLiteral("Delete folder") << W + QStringLiteral("New folder")
          << K + QStringLiteral("Rename folder") << QStringLiteral("-")
          << (P.isEmpty() ? A : Disabled) + QStringLiteral("Add folder to album")
          << A + QStringLiteral("Add folder and all sub-folders to album")
          << (P.isEmpty() ? A : Disabled) + QStringLiteral("Remove folder from album") << QStringLiteral("-")
          << QStringLiteral("+Set file dates to EXIF time taken")
          << QStringLiteral("+Set file dates to EXIF time taken \u00b1 #")
          << QStringLiteral("+") + A + QStringLiteral("Set file dates to the registered date")
          << QStringLiteral("+") + A + QStringLiteral("Set file and reg. dates to EXIF time taken \u00b1 #")
          << P + QStringLiteral("Print all images in folder") << P + QStringLiteral("Run slideshow of images in folder");
        t.at(50);
        fldView_->SetMenuItems(e);
    });
}

void KvTNBrowser::fldView_MenuHit(const QString& path, const QString& MenuItem, bool& Cancel)
{
    reporting("Tessaly/KvTNBrowser/fldView_MenuHit", [&](automation::Trap& t) {
        t.at(10);
        Cancel = false;
        host().MenuFldHit(path, MenuItem, Cancel);
    });
}

} // namespace tessaly
