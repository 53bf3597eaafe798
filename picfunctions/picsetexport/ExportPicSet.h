#pragma once
// ExportPicSet: the picture-set export. The host places one instance on a form of its
// own under the control name "exportpicset1" and the control is the whole dialog: the
// user picks the disc root and the image folder, the slide-show details and text items,
// the picture size and format and the copyright use; Export checks the fields, copies
// the autorun files, converts the pictures and writes the slide-show XML file.
//
// Host protocol, in this order: UserContext (the preference context, tag "arCDExport"),
// then SetContext (application services, What's-this base, help base, application name:
// binds the help and the text selector KvTextSel1, then InitializeControl fills the font
// list, restores the preferences, sets the colours and What's-this ids). Settings (the
// slide-show context, tag "SS"; raises GetAvailableTextFields), ContrastColor,
// EdgeColor, ImageFormatAddins, PictureSetName, ids, OrigSeqIds, Manual and Random may
// come before or after SetContext but before the user exports. The export asks the host
// for every picture through GetFileDetails, GetDescriptiveText and GetSubTitle and ends
// with Completed (Cancel before an export, Close after one).
//
// The preview watch: KvTextSel1 gaining the focus opens the text selector's floating
// preview and starts tmrPreviewWatch (250 ms); a tick, or the selector losing the focus,
// closes the preview once the focus is elsewhere. F3 shows the form's help topic.
//
// On this system:
// - A root's drive is the mount point of the volume holding it (none for a relative
//   path); its kind, readiness and free space come from the volume table. A CD-ROM root
//   other than the mount point itself raises the CD-ROM question.
// - The "\program files\" and Windows-folder tests are canonical prefix tests: a root
//   that is, or lies under, /usr, /opt, /bin, /sbin, /lib*, /etc, /boot, the application
//   folder or the per-user Windows folder is refused with the same two messages.
// - The disc is read on Windows: output names replace the characters Windows refuses
//   with "_" and are unique in the image folder without regard to letter case, a name
//   Windows takes for a device ("CON.jpg") takes the " (n)" of a taken name
//   (ExportPaths.h); the XML paths keep "\"; the XML file is ASCII with every other
//   character as a character reference (SlideShowXml.h).
// - A picture the host names by a relative path is the current folder's.
// - The statistics count as exported the pictures written (an id listed twice is
//   converted once and counted once).
// - The image folder is one path component (ExportPaths.h), so is its name in the XML
//   file, and every file the export writes stays under the root.
// - Every answer field of the feed is reset before each request, so an unanswered field
//   never carries the previous picture's value; the counters start at 0 for every run
//   (32-bit), the byte total is 64-bit.
// - "Reduce larger images" always reduces; "MaxMagnification" caps enlargements only
//   (ConversionSize.h). A missing or non-numeric "MaxMagnification" reads as 1000 and a
//   missing or non-numeric "PanAspectRatio" as 2.0, and the work goes on.
// - The XML file is written whole at the end of a finished run (no partial file after a
//   cancel or an error; an older file of that name is replaced only then). It carries
//   the checksum "0", as every disc so far.
// - The copyright marking is obfuscation (CopyrightMarking.h), not protection.

#include "foundation/services/AppServices.h"
#include "picfunctions/picsetexport/CopyrightMarking.h"
#include "platform/automation/Export.h"
#include "platform/automation/IdList.h"
#include "platform/automation/Object.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;

namespace grenlow {
class ContextCls;
}
namespace scripting {
class Dictionary;
}
namespace tessaly {
class KvTextSel;
class SelectingFolders;
}
namespace imaging {
class ImageControl;
}

namespace ombrell {

// The control's events, raised synchronously; answers come back in the references.
class ExportPicSetEvents {
public:
    virtual ~ExportPicSetEvents() = default;
    virtual void Completed() {}
    // Declared, never raised.
    virtual void ConductFileIntegrityCheck(automation::ObjectPtr& rs, bool& PicShow, bool& found, QString& FileLocn) {}
    // The host fills the dictionary (caption -> default string) or puts another in its place.
    virtual void GetAvailableTextFields(std::shared_ptr<scripting::Dictionary>& txtColn) {}
    virtual void GetFileDetails(qint32& Id, QString& filename, qint32& mRotation, qint32& mSn, QString& mVolLab,
                                qint32& mSrcTop, qint32& mSrcLeft, qint32& mSrcHeight, qint32& mSrcWidth,
                                QString& PopUpNote, qint32& PopupPosition) {}
    virtual void GetDescriptiveText(qint32 Id, QList<bool>& textRequired, QStringList& textDescriptor,
                                    QStringList& textPrefix, QStringList& textSeparator, QString& displayInfo) {}
    // Declared, never raised.
    virtual void GetTitleInformation(QString& TitleDetails) {}
    virtual void GetSubTitle(qint32& posn, QString& SubTitleInfo) {}
};

class LUMORI_EXPORT ExportPicSet : public QWidget, public automation::Object {
    Q_OBJECT
public:
    explicit ExportPicSet(QWidget* parent = nullptr);
    ~ExportPicSet() override;
    QString typeName() const override { return QStringLiteral("ExportPicSet"); }

    void setEvents(ExportPicSetEvents* events) { events_ = events; }

    // ---- the interface, in its order ----
    void UserContext(grenlow::ContextCls* context) { mUserContext = context; }
    void Settings(grenlow::ContextCls* context);
    void ContrastColor(qint32 colour);
    void EdgeColor(qint32 colour);
    void ImageFormatAddins(scripting::Dictionary* addins);
    void PictureSetName(const QString& name);
    void ids(const automation::IdList& PictureIDs);
    void OrigSeqIds(const automation::IdList& PictureIDs);
    void Manual(bool value);
    void Random(bool value);
    void SetContext(grenlow::IAppServices* FoundationApp, qint32 WhatsThisStartingID, qint32 HelpContextBaseId,
                    const QString& ApplicationName);

    // ---- the run time's part ----
    void ReadProperties();
    void Activate();

    // ---- handlers (public so that tests and the host can drive them) ----
    void btnExport_Click();
    void txtCDRoot_Validate(bool& Cancel);
    void btnCDRoot_Click();
    void btnBrowseImageFolder_Click();
    void btnCancel_Click();
    void cmbImageSize_Click();
    void cmbJpegQual_Click();
    void cmbCopyrightUsage_Click();
    void optImageFormat_Click(int Index);
    void chkExportDescriptions_Click();
    void btnHelp_Click();
    void btnWhatsThis_Click();
    void UserControl_KeyUp(int keyCode);
    void tmrPreviewWatch_Timer();

    // ---- state for the host and tests ----
    bool initialising() const { return mInitialising; }
    bool exportStarted() const { return mExportStarted; }
    bool cancelled() const { return mCancelled; }
    qint32 maxMagnification() const { return mMaxMagnification; }
    qint32 unavailableCount() const { return mUnavailableCount; }
    qint32 invalidFormatCount() const { return mInvalidFormatCount; }
    // The design What's-this id of a child (0 when it has none) and its current one.
    static qint32 whatsThisId(const QWidget* w);
    // Called once per picture of the conversion pass, after it (tests cancel here).
    std::function<void(int position)> afterPicture;

    // ---- the form ----
    QWidget* picSurface = nullptr;
    QTimer* tmrPreviewWatch = nullptr;
    tessaly::SelectingFolders* SelectingFolders1 = nullptr;
    QGroupBox* frameCD = nullptr;
    QLineEdit* txtCDRoot = nullptr;
    QPushButton* btnCDRoot = nullptr;
    QLineEdit* txtImageFolder = nullptr;
    QPushButton* btnBrowseImageFolder = nullptr;
    QLabel* Label1 = nullptr;
    QGroupBox* frameSlideShow = nullptr;
    QLineEdit* txtShowTitle = nullptr;
    QLineEdit* txtDisplayTime = nullptr;
    QLineEdit* txtPerDesc = nullptr;
    QCheckBox* chkExportDescriptions = nullptr;
    QCheckBox* chkShowDescriptions = nullptr;
    QCheckBox* chkSuppressTransitions = nullptr;
    QCheckBox* chkManualAdvance = nullptr;
    QCheckBox* chkAutoStart = nullptr;
    tessaly::KvTextSel* KvTextSel1 = nullptr;
    QGroupBox* frameOutputFormat = nullptr;
    QRadioButton* optImageFormat[2] = {nullptr, nullptr};
    QLabel* Label8 = nullptr;
    QComboBox* cmbJpegQual = nullptr;
    QGroupBox* frameOutputSize = nullptr;
    QComboBox* cmbImageSize = nullptr;
    QCheckBox* chkResize[2] = {nullptr, nullptr};
    QGroupBox* frameCopyright = nullptr;
    QComboBox* cmbCopyrightUsage = nullptr;
    QLineEdit* txtCopyright = nullptr;
    QComboBox* cmbCopyrightFont = nullptr;
    QComboBox* cmbCopyrightFontSize = nullptr;
    QComboBox* cmbCopyrightFontWeight = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;
    QPushButton* btnWhatsThis = nullptr;
    QLabel* lblExpectedSize = nullptr;
    QLabel* lblSpeedInfo = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* lblStatus = nullptr;
    QLabel* lblExportStart = nullptr;
    QLabel* lblResample = nullptr;
    QLabel* picBackground = nullptr; // the export panel; shows the last converted picture

protected:
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void buildForm();
    void InitializeControl();
    void SaveFormSettings();
    void RestoreFormSettings();
    void FillListWithFonts(QComboBox* combo);
    void EstimateSize();
    void picsurface_Paint();
    void KvTextSel1_GotFocus();
    void KvTextSel1_LostFocus();
    void prepareFolderDialog();
    bool validateForm();
    void ExportSet();
    bool SavePhoto(const QString& outputPath);
    QString CopyRightImage(QImage& picture, const QString& outputPath);
    void CreateMasks(QString& maskName);
    void askFileDetails(qint32 id, QString& popupNote, qint32& popupPosition);
    void updateStatus(int i, int n, double startSeconds);
    bool armed() const;

    ExportPicSetEvents* events_ = nullptr;

    automation::IdList mIds;
    automation::IdList mOrigSeqIds;
    qint32 mContrastColor = 0;
    qint32 mEdgeColor = 0;
    qint32 mMaxMagnification = 1000;
    bool mManual = false;
    bool mRandom = false;
    qint32 mWhatsThisStartingID = 0;
    bool mCancelled = false;
    bool mInitialising = false;
    bool mExportStarted = false;
    bool mTutorialShown = false;
    qint32 mUnavailableCount = 0;
    qint32 mInvalidFormatCount = 0;
    QString mFilename;
    qint32 mRotation = 0;
    qint32 mSn = 0;
    QString mVolLab;
    qint32 mSrcTop = 0, mSrcLeft = 0, mSrcHeight = 0, mSrcWidth = 0;
    QList<bool> mTextRequired;
    QStringList mTextDescriptor, mTextPrefix, mTextSeparator;
    grenlow::ContextCls* mUserContext = nullptr;
    grenlow::ContextCls* mSettings = nullptr;
    scripting::Dictionary* mImageFormatAddins = nullptr;
    std::shared_ptr<scripting::Dictionary> mTextFields; // the selector's offer, kept while it uses it
    std::unique_ptr<imaging::ImageControl> leadLoad;
    ProtectionMasks masks_;
};

// Removes the nine characters Windows refuses from a slide-show title (\ / : * ? " < >
// |) and the control characters: the XML file's base name in the disc root.
LUMORI_EXPORT QString CleanShowTitle(const QString& title);

// The expected output size in Mb of n pictures of the size text at the factor:
// H x (W x F) x n / 1048576 in single precision; the factor for PNG (jpegQuality
// ignored) or for a JPEG quality text (0 for a text not in the list).
LUMORI_EXPORT float ExportSizeFactor(bool png, const QString& jpegQuality);
LUMORI_EXPORT float EstimateSizeMb(const QString& sizeText, qint32 n, float factor);

// Whether a disc root lies in a system or program area (the Linux form of the
// "\program files\" and Windows-folder tests): 1 program area, 2 the Windows folder or
// the application folder, 0 neither.
LUMORI_EXPORT int ProtectedRootKind(const QString& root, const QString& applicationPath);

} // namespace ombrell
