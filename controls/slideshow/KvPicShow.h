#pragma once
// KvPicShow: the full-screen slide show.
//
// Start-up: the host places the control on a form of its own and calls SetContext
// (the application-services object; the shared text formatter is taken from its
// object cache), then ctxSSSettings (the "SS" settings, ShowRules.h), ImageFormatAddins,
// ImageArray, the write properties and GraphicsMode in any order, Resize (the control
// and leadShow cover the screen of the host's form) and Vantrel, which starts the show.
//
// The flow of a show: Vantrel asks GetTitleInformation ("{PS}"), hides the pointer,
// holds off the screen saver and runs the Sequencer. Each run of the sequencer does
// what is due in the state chain (picMode), arms the slide timer tmrPics and returns;
// the next run comes from a tmrPics tick or from a command. While one slide is on the
// screen the next picture is asked of the host (GetFileDetails, GetDescriptiveText),
// checked, loaded into the hidden imaging control leadPreLoad, turned, cropped and
// scaled (PrepareNextPic, ShowFeed.cpp); title, subtitle and "The End" slides are
// composed there too (BuildSlideShowTitle, ShowPaint.cpp). ShowPic hands the prepared
// picture to leadShow (ShowView), paints it with its transition, draws the slide text
// (SetupTitle, DrawTitle, PrintText), starts the text timer tmrText and pans across a
// panorama. Keys the host forwards (KeyDown, KeyPress) and mouse buttons on leadShow
// reach the sequencer through its one-slot mailbox (PushEvent, ShowCommands.cpp).
// Esc, a command at "The End", or the end of the list without major titles end the
// show: EndPictureShow shows the play statistics when pictures were unavailable or
// unreadable, gives back the pointer and the screen saver, and raises
// SlideShowFinished. Closing the window the show runs in (the window manager's close,
// a close by the host) ends a running show as Esc does: the window stays until the
// show has ended, then it closes.
//
// Threads: everything runs on the host's user-interface thread; the control starts
// no thread. The message loop gets a turn in the waits of a run, inside a load (the
// progress handler of leadPreLoad) and during the panning paints, so the flags
// endRequested and backRequested are tested after every step that can yield. No wait
// spins: the waits for the full help panel, for a message form at Esc, at the end of
// the show and while a panning paint is paused run nested event loops.
//
// Linux mapping:
// - Screen saver: nothing sends keystrokes or moves the pointer. From Vantrel to the
//   end of the show (on every path that ends it) the control holds the freedesktop
//   screen-saver inhibition on the D-Bus session bus (os::ScreenSaverInhibition),
//   released with UnInhibit; without a session bus or that service only a verbose
//   log line is written.
// - Pointer: CursorHide and CursorShow work on the forms layer's display counter
//   (forms::showCursor); below 0 the application shows a blank pointer.
// - Transitions: every effect code maps by its range to a family and by its number to
//   a variant (platform/imaging/Transitions.h); grain sets the number of steps, delay
//   the pause between frames; ordinary paints show their frames by synchronous
//   repaints, without a message-loop turn.
// - Resize takes the screen of the host's form, ColorDepth its depth; GraphicsMode
//   uses SetDisplayMode.
// - Text styles: "TextStyle" and "TextHiliteColor" of each kind of slide text pick one
//   of the imaging layer's eight text styles and its highlight colour
//   (platform/imaging/Effects.h); without a stored style titles and slide text get a
//   drop shadow, pop-up notes plain text. The feedback text is style 7, a halo.
// - Texts from the host are drawn as plain text by the imaging layer, so ampersands
//   are drawn as they are (no doubling is needed); markup reaches only the slide text,
//   through the shared text formatter.
//
// Mended on the way: the feed's answers (GetFileDetails, the descriptive text, the
// GetSubTitle buffer) start empty at every request; a crop is intersected with the
// turned picture and an empty one means no crop; an unknown or empty "Transition"
// is told once per show and its slides are painted plainly; the slide and play
// counters are 32-bit; every id list is made zero-based; a failing getObject is
// reported by SetContext; "+" and "-" show the new slide time with one decimal when
// it is not a whole second; F is refused on a title, subtitle or end slide; an
// unreadable last picture is counted and shown by the play statistics; an edit
// request (E) that waits for a preparation is raised for the picture that was on the
// screen when E was pressed, not for the one shown by the time it runs.

#include "controls/slideshow/ShowRules.h"
#include "foundation/services/AppServices.h"
#include "platform/automation/Export.h"
#include "platform/automation/IdList.h"
#include "platform/automation/Object.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

class QCheckBox;
class QLabel;
class QMouseEvent;
class QPushButton;
class QTimer;

namespace grenlow {
class ContextCls;
}
namespace imaging {
class ImageControl;
}
namespace os {
class ScreenSaverInhibition;
}
namespace scripting {
class Dictionary;
}

namespace tessaly {

class ShowView;

class LUMORI_EXPORT KvPicShowEvents {
public:
    virtual ~KvPicShowEvents() = default;
    virtual void GetFileDetails(qint32& Id, QString& filename, qint32& rotation, qint32& sn, QString& volLab,
                                qint32& srcTop, qint32& srcLeft, qint32& srcHeight, qint32& srcWidth,
                                QString& PopUpNote, qint32& PopupPosition) {}
    virtual void GetDescriptiveText(qint32 Id, QList<bool>& textRequired, QStringList& textDescriptor,
                                    QStringList& textPrefix, QStringList& textSeparator, QString& displayInfo) {}
    virtual void GetTitleInformation(QString& TitleDetails) {}
    virtual void GetSubTitle(qint32& posn, QString& SubTitleInfo) {}
    virtual void GetTransitionSpeedParameters(qint16& effectIndx, float& userAdj, qint16& grain, qint16& delay) {}
    virtual void UpdateAlbumDetails(qint32& PicId) {}
    virtual void SetQualityRating(qint32& PicId, qint32& QualitySetting, QString& eMsg) {}
    virtual void SetFlagged(qint32& PicId, QString& eMsg) {}
    virtual void SlideShowFinished() {}
    // Declared for the host; never raised.
    virtual void FatalError() {}
    virtual void SaveSlideShow(qint32& nextPic, automation::IdList& images) {}
    virtual void Show() {}
};

class LUMORI_EXPORT KvPicShow : public QWidget, public automation::Object {
    Q_OBJECT
public:
    // States of the sequencer.
    enum PicMode : qint16 {
        PicModeTitle = 1,
        picModeDisplayMainTitle = 2,
        picModeDisplayImage = 3,
        PicModeBuildTitle = 4,
        picModeGetImage = 5,
        picModePopup = 6,
        picModeEnd = 7,
        picModeTerminate = 8,
        picModePreviousImage = 9,
        picModeNextImage = 10,
    };

    explicit KvPicShow(QWidget* parent = nullptr);
    ~KvPicShow() override;

    QString typeName() const override { return QStringLiteral("KvPicShow"); }
    void setEventListener(KvPicShowEvents* listener) { events_ = listener; }

    // ---- the control's interface ----
    void SlideShowRepeat(bool on) { repeat_ = on; }
    void PCSpeedMhz(qint32 mhz) { speedMhz_ = mhz; }
    void NoMajorTitles(bool on) { noMajorTitles_ = on; }
    void SetGammaCorrection(qint16 gamma);
    void ImageFormatAddins(std::shared_ptr<scripting::Dictionary> addins) { addins_ = std::move(addins); }
    void ImageArray(const automation::IdList& imageLst);
    void ctxSSSettings(grenlow::ContextCls* ctx);
    void StartingSlideId(qint32 index) { startingIndex_ = index; }
    qint32 CurrentSlideId() const { return position_ - 1; }
    void Vantrel();
    void GraphicsMode(bool ChangeDisplayMode, const QString& NewMode, const QString& RevertMode);
    void ShowPopup(qint32& PopupPos, QString& PopUpNote);
    void Resize();
    void KeyDown(qint16& KeyCode, qint16 Shift);
    void KeyPress(qint16& KeyAscii);
    void SetContext(grenlow::IAppServices* FoundationApp, qint32 WhatsThisStartingID, qint32 HelpContextBaseId,
                    const QString& ApplicationName);
    qint16 ColorDepth();

    // ---- for hosts and tests ----
    const slideshow::ShowSettings& settings() const { return ss_; }
    bool showActive() const { return showActive_; }
    qint16 picMode() const { return picMode_; }
    bool sequencerRunning() const { return sequencerRunning_; }
    bool paused() const;
    bool holdAtTitle() const { return holdAtTitle_; }
    qint32 unavailableCount() const { return unavailableCount_; }
    qint32 invalidCount() const { return invalidCount_; }
    qint32 displayedCount() const { return displayedCount_; }
    qint32 slidesPainted() const { return slidesPainted_; }
    qint32 currentPicId() const { return currentPicId_; }
    qint32 showPosition() const { return position_; }
    const QList<qint32>& pictureList() const { return ids_; }
    QString lastSlideText() const { return lastDrawnText_; }
    bool titleSlideShown() const { return titleSlideShown_; }
    bool feedbackShown() const { return feedbackShown_; }
    QString feedbackText() const { return feedbackText_; }
    qint32 lastEffect() const { return lastEffect_; }
    ShowView* screenControl() const { return leadShow_; }
    imaging::ImageControl& preloadControl() const;
    QWidget* helpPanel() const { return PicHelpText_; }
    os::ScreenSaverInhibition& screenSaver() const { return *inhibition_; }
    // The random numbers of the transition draws (tests seed their own).
    void setRandomSource(slideshow::Random rnd) { rnd_ = std::move(rnd); }
    // The mouse command: button 1 previous slide, 2 next slide.
    void QueueMouseCommand(int button);


    // Library-wide pointer state (MMouseCursor).
    static void CursorHide();
    static void CursorShow();
    static bool pointerShown();

protected:
    // The control's own mouse-down (its surface and the pause bars): QueueMouseCommand.
    void mousePressEvent(QMouseEvent* event) override;
    // The close of the window the show runs in.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend struct PicShowAccess;

    // ---- settings and layout (KvPicShow.cpp) ----
    void InitializeControl();
    void GetTextOptions(const QString& style, imaging::ImageControl& ctrl);
    // The text style an imaging control draws in (its last GetTextOptions, or the
    // feedback's), and its text drawn in that style.
    qint32 textStyleOf(const imaging::ImageControl& ctrl) const;
    void drawStyled(imaging::ImageControl& ctrl, const QString& text);
    QSize formSize() const;

    // ---- feed (ShowFeed.cpp) ----
    void PrepareNextPic();
    bool breakOff() const { return endRequested_ || backRequested_; }

    // ---- transitions and painting (ShowPaint.cpp) ----
    void initializeSymEffects();
    void getTransitionParameters(const QString& name, qint16& effect, qint16& grain, qint16& delay, qint16& index);
    void ShowPic(QString& text);
    qint16 SetupTitle(const QString& text);
    void DrawTitle(QString text);
    qint32 PrintText(imaging::ImageControl& ctrl, const QString& text, bool draw);
    void BuildSlideShowTitle(const QString& text, bool major);
    bool progressTick();

    // ---- sequencer (Sequencer.cpp) ----
    void Sequencer(QString& title);
    void runStates(QString& title, bool& stop);
    void SetWaitTime(double startTime);
    double MilliSecDiff(double startTime);
    void PushEvent(qint16 code);
    qint16 PopEvent();
    bool AreEvents() const { return pendingCommand_ != 0; }
    void StartSequencer();
    void EndPictureShow();
    void tmrPics_Timer();
    void tmrText_Timer();
    void tmrEndPictureShow_Timer();
    void tmrEditDetails_Timer();
    // Runs a step under the Abort/Retry/Ignore protocol; false when the show ended.
    bool guarded(const char* section, const std::function<void()>& step);
    void waitWhile(const std::function<bool()>& condition, int maxMs = -1);

    // ---- commands (ShowCommands.cpp) ----
    // The end the user asks for (Esc, the window's close); `how` goes to the
    // interaction log.
    void endByUser(const QString& how);
    void ShowFeedBack(const QString& text);
    void ShowHelp(bool full);
    void buildHelpPanel();
    // Places the help panel's parts, stretched where a text needs more than its design
    // room; helpPanelHeight gives the full or the short panel's height then.
    void placeHelpPanel();
    int helpPanelHeight(bool full) const;
    // Sizes the panel for its face inside the control, scrolling the face where the
    // control has less room than the face needs.
    void fitHelpPanel();
    void showPauseBars(bool show, bool behind = false);
    void tmrHelp_Timer();
    void btnCloseHelp_Click();
    void ChkDontShow_Click();

    void raiseShow();

    KvPicShowEvents* events_ = nullptr;
    KvPicShowEvents noEvents_;
    KvPicShowEvents& ev() { return events_ ? *events_ : noEvents_; }

    // configuration
    QList<qint32> ids_;
    qint32 startingIndex_ = 0;
    bool repeat_ = false;
    qint32 speedMhz_ = 450;
    bool noMajorTitles_ = false;
    qint16 gamma_ = 0;
    std::shared_ptr<scripting::Dictionary> addins_;
    grenlow::ContextCls* ctx_ = nullptr;
    slideshow::ShowSettings ss_;
    QList<bool> textRequired_;
    QStringList textDescriptor_, textPrefix_, textSeparator_;
    bool changeDisplayMode_ = false;
    QString newMode_, revertMode_;
    qint32 whatsThisStart_ = 0;
    qint32 helpContextBase_ = 0;
    QString applicationName_;
    double SW_ = 0, SH_ = 0;
    std::map<const imaging::ImageControl*, qint32> textStyles_; // by drawing control

    // children
    ShowView* leadShow_ = nullptr;
    std::unique_ptr<imaging::ImageControl> leadPreLoad_;
    QWidget* PicHelpText_ = nullptr; // the panel: a scroll area showing helpFace_
    QWidget* helpFace_ = nullptr;     // its key list, headings, check box and Close button
    QPushButton* btnCloseHelp_ = nullptr;
    QCheckBox* ChkDontShow_ = nullptr;
    QLabel* lblDontShow_ = nullptr;
    double helpStretchY_ = 1;
    QWidget* imgGo_ = nullptr;
    QWidget* imgStop_ = nullptr;
    QWidget* shape1_ = nullptr;
    QWidget* shape2_ = nullptr;
    QWidget* shape3_ = nullptr;
    QTimer* tmrEditDetails_ = nullptr;
    QTimer* tmrEndPictureShow_ = nullptr;
    QTimer* tmrHelp_ = nullptr;
    QTimer* tmrPics_ = nullptr;
    QTimer* tmrText_ = nullptr;

    // transitions
    slideshow::Random rnd_;
    bool transitionTold_ = false;
    qint32 lastEffect_ = 0;

    // sequencer state
    qint16 picMode_ = 0;
    bool sequencerRunning_ = false;
    bool showActive_ = false;
    bool holdAtTitle_ = false;
    bool runAgain_ = false;
    qint16 pendingCommand_ = 0;
    bool endRequested_ = false;
    bool backRequested_ = false;
    QPointer<QWidget> closingWindow_; // its close waits for the end of the show
    bool plainNextTransition_ = false;
    bool titleSlidePrepared_ = false;
    bool titleSlideShown_ = false;
    QString preparedText_;
    QString slideText_;
    QString subTitleText_;
    qint32 subtitleShownAt_ = 0;
    QString pendingPopupNote_;
    qint32 pendingPopupPosition_ = 0;
    QString popupNote_;
    qint32 popupPosition_ = 0;
    qint32 currentPicId_ = 0;
    qint32 editPicId_ = 0; // the picture on the screen when E was pressed
    qint32 preparedPicId_ = 0;
    qint32 extraTextTime_ = 0;
    qint32 slideTimeLeft_ = 0;
    qint32 textTimeLeft_ = 0;
    bool slideTimeUp_ = false;
    bool ended_ = true;
    qint32 unavailableCount_ = 0;
    qint32 invalidCount_ = 0;
    qint32 displayedCount_ = 0;
    QString savedHelpFile_;
    qint32 position_ = 0;
    slideshow::FeedRecord prepared_;
    bool loadCancel_ = false;
    double runStart_ = 0;

    // painting
    qint32 slidesPainted_ = 0;
    bool panningActive_ = false;
    bool feedbackShown_ = false;
    QString feedbackText_;
    QString lastDrawnText_;

    std::unique_ptr<os::ScreenSaverInhibition> inhibition_;
};

} // namespace tessaly
