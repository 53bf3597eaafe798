#pragma once
// ExportForDVD: writes the host's picture set as numbered JPEG slides for DVD or SVCD
// authoring software: a title slide, per picture a subtitle (-A), original (-O),
// captioned (-C) and pop-up (-P) slide, and a closing "The End" slide, each fitted to
// the output size, softened, bordered and aspect-corrected.
//
// Flow. Construction lays out the face (twips at 15 per pixel), reads the neutral
// gamma (PaintGammaBase, 100 on this imaging layer) and puts 2.2/2.2/2.2/3.8 into the
// border boxes. The host then calls UserContext, SetContext (binds the library-wide
// application-services reference, the text selector, runs InitializeControl and so
// RestoreFormSettings), Settings ("SS": the text selector and "ShowText"),
// ImageFormatAddins, PictureSetName, ids and OrigSeqIds. Leaving an option field runs
// its check (forms::watchValidation); Export runs the validation chain
// (DvdValidation.cpp), stores the face (SaveFormSettings) and calls ExportSet
// (DvdRun.cpp), which raises GetFileDetails, GetSubTitle and GetDescriptiveText per
// picture, loads through GetImage, draws titles, captions and pop-up notes
// (DvdSlides.cpp) and writes each slide through WriteSlide, yielding to the message
// loop after every picture so that Cancel is taken. Afterwards the Export button reads
// "Close" and raises Completed. Ending the control frees its pictures and empties the
// library-wide reference only when no other control of the library lives.
//
// Id arrays are taken from position 1, as in the picture-set export: position 0 of the
// lists given to ids and OrigSeqIds is not used.
//
// Linux mapping:
// - The display rectangle of a loaded picture is the picture's own rectangle in its
//   bitmap's pixels (0, 0, width, height): captions sit on the picture's lower part on
//   the panel, pop-up notes on its 3 x 3 grid.
// - JPEG quality factor 2 is quality 99; rotation and crop are the imaging layer's, as
//   in the slide show. PaintGammaBase is the neutral gamma 100; base plus adjustment is
//   held at 1 or more (an adjustment of 0 changes nothing).
// - Text is drawn as given (the imaging layer has no "&" mnemonic), so no doubling.
// - The up-down control beside the font-size box is bound to it (100 to 1000).
// - A slide is written into a new file of the output folder that is then renamed onto
//   the slide's name: whatever stands under that name (an earlier slide, a link planted
//   there) is replaced, and a link's target is never written. A slide's name is cut to
//   the file system's limit in bytes (its picture name loses its end), so a picture
//   with a name as long as the file system allows still gets its slides.
// - The soften box is read as a 16-bit integer (beyond it: 6, "Overflow"); an amount
//   outside the imaging layer's -1000 to 1000 is refused by it with its own error.
// - A check box counts as checked when its value is 1 (not in its greyed state).
// - A picture the host names by a relative path is the current folder's.
// - Drives, CD-ROM, readiness and free space come from the volume table; the
//   "\program files\" and Windows-folder refusals compare whole path components
//   (DvdRules.h). The host form's help context is its "HelpContextID" property.

#include "foundation/services/AppServices.h"
#include "platform/automation/Export.h"
#include "platform/automation/Object.h"
#include "platform/forms/ColorDialog.h"
#include "platform/scripting/OutputFolders.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace grenlow {
class ContextCls;
class TextFormatting;
}
namespace scripting {
class Dictionary;
}
namespace imaging {
class ImageControl;
}
namespace forms {
class UpDown;
}
namespace tessaly {
class KvTextSel;
class SelectingFolders;
}

namespace ombrell {

// The control's events (all optional; by-reference arguments carry the host's answers).
class ExportForDVDEvents {
public:
    virtual ~ExportForDVDEvents() = default;
    virtual void Completed() {}
    // Declared for the host's interface; never raised.
    virtual void ConductFileIntegrityCheck(bool& found, QString& FileLocn) {}
    virtual void GetAvailableTextFields(scripting::Dictionary& txtColn) {}
    virtual void GetFileDetails(qint32& Id, QString& filename, qint32& mRotation, qint32& mSn, QString& mVolLab,
                                qint32& mSrcTop, qint32& mSrcLeft, qint32& mSrcHeight, qint32& mSrcWidth,
                                QString& PopUpNote, qint32& PopupPosition)
    {
    }
    virtual void GetDescriptiveText(qint32 Id, QList<bool>& textRequired, QStringList& textDescriptor,
                                    QStringList& textPrefix, QStringList& textSeparator, QString& displayInfo)
    {
    }
    // Declared for the host's interface; never raised.
    virtual void GetTitleInformation(QString& TitleDetails) {}
    virtual void GetSubTitle(qint32& posn, QString& SubTitleInfo) {}
};

class LUMORI_EXPORT ExportForDVD : public QWidget, public automation::Object {
public:
    explicit ExportForDVD(QWidget* parent = nullptr);
    ~ExportForDVD() override;
    QString typeName() const override { return QStringLiteral("ExportForDVD"); }

    void setListener(ExportForDVDEvents* listener) { listener_ = listener; }

    // ---- public members ----
    void UserContext(grenlow::ContextCls* ctx) { userContext_ = ctx; }
    void Settings(grenlow::ContextCls* ctx);
    void ContrastColor(quint32 c) { contrastColor_ = c; }
    void EdgeColor(quint32 c) { edgeColor_ = c; }
    void ImageFormatAddins(scripting::Dictionary* addins) { addins_ = addins; }
    void PictureSetName(const QString& name);
    void ids(const QList<qint32>& PictureIDs);
    void OrigSeqIds(const QList<qint32>& PictureIDs);
    void SetContext(grenlow::IAppServices* FoundationApp, qint32 WhatsThisStartingID, qint32 HelpContextBaseId,
                    const QString& ApplicationName);

    // ---- the face (for the host and the tests) ----
    struct Face {
        QWidget* picSurface = nullptr;
        QGroupBox* frameCD = nullptr;         // "DVD Assembly Location"
        QGroupBox* frameSlideShow = nullptr;  // "Slide Show Text"
        QGroupBox* frameOutputSize = nullptr; // "Image Settings"
        QGroupBox* FrameBorder = nullptr;     // "Image Border Percentages"
        QLabel* Label1 = nullptr;
        QLineEdit* txtDVDoutput = nullptr;
        QLineEdit* txtSubfolder = nullptr;
        QPushButton* btnImageOutputLocn = nullptr;
        QLineEdit* txtShowTitle = nullptr;
        QCheckBox* chkGenerateTitle = nullptr;
        QCheckBox* ChkGenerateSubTitles = nullptr;
        QCheckBox* chkCaptionImages = nullptr;
        QCheckBox* ChkOriginalImages = nullptr;
        QCheckBox* chkGeneratePopup = nullptr;
        QCheckBox* chkGenerateTheEnd = nullptr;
        tessaly::KvTextSel* KvTextSel1 = nullptr;
        QLineEdit* txtFontSizAdjPct = nullptr;
        forms::UpDown* udFontSize = nullptr;
        QCheckBox* chkSuppressBlankCaptions = nullptr;
        QLineEdit* txtAspectAdj = nullptr;
        QLineEdit* txtGammaAdj = nullptr;
        forms::UpDown* udGamma = nullptr;
        QLineEdit* txtOutputWidth = nullptr;
        QLineEdit* txtOutputHeight = nullptr;
        QLineEdit* txtAspectAdjWidth = nullptr;
        QLineEdit* txtAspectAdjHeight = nullptr;
        QLineEdit* txtSoften = nullptr;
        forms::UpDown* udSoften = nullptr;
        QCheckBox* chkFixedSize = nullptr;
        QLineEdit* txtBorderLeft = nullptr;
        QLineEdit* txtBorderRight = nullptr;
        QLineEdit* txtBorderTop = nullptr;
        QLineEdit* txtBorderBottom = nullptr;
        QWidget* picBorderColor = nullptr;
        QPushButton* btnSetBorderColor = nullptr;
        QPushButton* btnExport = nullptr;
        QPushButton* btnCancel = nullptr;
        QPushButton* btnHelp = nullptr;
        QPushButton* btnWhatsThis = nullptr;
        QTimer* tmrPreviewWatch = nullptr;
        tessaly::SelectingFolders* SelectingFolders1 = nullptr;
        QProgressBar* ProgressBar1 = nullptr;
        QLabel* lblStatus = nullptr;
        QWidget* picBackground = nullptr;
        QLabel* leadThumb = nullptr;
    };
    const Face& face() const { return f_; }

    // ---- state (read by the host and the tests) ----
    bool CancelRequested() const { return cancelRequested_; }
    bool ExportStarted() const { return exportStarted_; }
    float AspectRatio() const { return aspectRatio_; }
    qint32 SlideWidth() const { return slideWidth_; }
    qint32 SlideHeight() const { return slideHeight_; }
    qint32 UnavailableCount() const { return unavailableCount_; }
    qint32 InvalidFormatCount() const { return invalidFormatCount_; }
    quint32 borderColour() const { return borderColour_; }
    forms::ColorDialog& cdlgOpen() { return cdlgOpen_; }
    // The slide files the last run wrote, in order.
    const QStringList& writtenSlides() const { return written_; }
    // The export folder of the last Export (ends with "/").
    const QString& exportFolder() const { return exportFolder_; }

    // The three public field checks of the chain, for the host's tests: the ratio check
    // and the output location check of the fields; true when the field passes.
    bool checkRatioField();
    bool checkOutputLocationField();
    // The Export button, as a click would press it.
    void pressExport();
    void pressCancel();

    // The slide composition and drawing of the run, open to the tests.
    // soften false: the source was softened already (a picture softened once for all
    // its slides, so that its caption and note are drawn crisp on it).
    bool WriteSlide(imaging::ImageControl& source, const QString& folder, const QString& prefix, const QString& name,
                    bool soften = true);
    // The soften box as an amount -1000..1000 (an error for anything else).
    qint32 softenAmount() const;
    void GenerateTitleSlide(imaging::ImageControl& ctl, const QString& kind, const QString& text);
    void CaptionImage(imaging::ImageControl& ctl, QString& caption);
    qint32 PrintText(imaging::ImageControl& ctl, const QString& text, qint16 draw);
    void ShowPopup(imaging::ImageControl& ctl, const QString& note, qint32& position);
    void GetTextOptions(const QString& part, imaging::ImageControl& ctl);
    void setFontSizeFactor(float f) { fontSizeFactor_ = f; }
    imaging::ImageControl& leadSave() { return *LEADSave_; }
    void SaveFormSettings();
    void RestoreFormSettings();

protected:
    void keyReleaseEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    friend struct ExportForDVDAccess;
    void buildFace();
    void picsurface_Paint();
    void InitializeControl();
    void captionRule();
    void blankCaptionRule();
    void previewTest();
    bool exportChain();
    bool refuseExportFolder(const QString& folder, const QStringList& pictures);
    void ExportSet(bool& OutputToCD);
    bool GetImage(imaging::ImageControl& target);
    bool numericField(QLineEdit* box, const char* message);
    void outputWidthLeft(bool& cancel);
    void btnSetBorderColor_Click();
    void btnImageOutputLocn_Click();
    void btnHelp_Click();
    void showHelpTopic();
    void setBorderColour(quint32 c);
    QWidget* hostForm() const;

    Face f_;
    ExportForDVDEvents* listener_ = nullptr;
    grenlow::ContextCls* userContext_ = nullptr;
    grenlow::ContextCls* settings_ = nullptr;
    scripting::Dictionary* addins_ = nullptr;
    quint32 contrastColor_ = 0;
    quint32 edgeColor_ = 0;
    QList<qint32> pictureIds_;
    QList<qint32> showOrderIds_;
    qint32 whatsThisBase_ = 0;
    bool cancelRequested_ = false;
    bool exportStarted_ = false;
    bool running_ = false;
    qint16 paintGammaBase_ = 100;
    float aspectRatio_ = 4.0f / 3.0f;
    qint32 slideWidth_ = 0;
    qint32 slideHeight_ = 0;
    bool fixedSlideSize_ = false;
    QList<bool> textRequired_;
    QStringList textDescriptor_, textPrefix_, textSeparator_;
    std::shared_ptr<grenlow::TextFormatting> slideTextFormatter_;
    float fontSizeFactor_ = 2.0f;
    qint32 unavailableCount_ = 0;
    qint32 invalidFormatCount_ = 0;
    quint32 borderColour_ = 0;
    forms::ColorDialog cdlgOpen_;
    std::unique_ptr<imaging::ImageControl> LEADTitle_, LEADImage_, LEADSave_;
    qint32 textStyle_ = 0; // the text style of the last GetTextOptions
    // The current picture (host answers, reset before each event).
    QString filename_;
    qint32 rotation_ = 0, sn_ = 0, srcTop_ = 0, srcLeft_ = 0, srcHeight_ = 0, srcWidth_ = 0;
    QString volLab_;
    QStringList written_;
    QString exportFolder_;
    bool outputToCD_ = false;
    bool pendingDelete_ = false;
    QStringList setPictures_; // the set's picture files, asked when earlier files are to go
    scripting::FolderIdentity countedFolder_; // the export folder whose files the user was asked about
};

} // namespace ombrell
