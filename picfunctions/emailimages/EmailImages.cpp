// EmailImages: the face, set-up, settings, enabling, description mode, preview watch,
// Cancel, help keys and the surface's size.

#include "picfunctions/emailimages/EmailImages.h"

#include "controls/fundamentals/ControlSupport.h"
#include "controls/foldertree/SelectingFolders.h"
#include "controls/textsel/KvTextSel.h"
#include "foundation/context/ContextCls.h"
#include "foundation/imageinfo/TextFormatting.h"
#include "foundation/utilities/LibraryState.h"
#include "picfunctions/emailimages/EmailInternal.h"
#include "picfunctions/emailimages/EmailRules.h"
#include "platform/forms/OleColor.h"
#include "platform/scripting/Dictionary.h"
#include "platform/forms/Fonts.h"
#include "platform/forms/CaptionFit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QWhatsThis>

namespace ombrell {

namespace {

// Design coordinates in this file are in twips and are divided by this factor to get pixels, so
// the surface's 9450 by 8145 twips become 630 by 543 pixels.
constexpr double TwipsPerPixel = 15.0;

// Each value is rounded on its own, and width and height are held to at least one pixel so that a
// very small design size never gives an empty widget. For example, the help button's 4230, 0, 252,
// 252 becomes 282, 0, 17, 17, because 252 / 15 = 16.8 rounds to 17.
void place(QWidget* w, double l, double t, double wd, double h)
{
    w->setGeometry(qRound(l / TwipsPerPixel), qRound(t / TwipsPerPixel), qMax(1, qRound(wd / TwipsPerPixel)),
                   qMax(1, qRound(h / TwipsPerPixel)));
}

// This function-local static is shared by every EmailImages on the process. It stays empty until a
// SetContext call gets a TextFormatting object from the host, and sharedFormatter hands out copies
// of it.
std::shared_ptr<grenlow::TextFormatting>& formatterRef()
{
    static std::shared_ptr<grenlow::TextFormatting> ref;
    return ref;
}

// Booleans are stored as "True" or "False" text, which is the form storedTrue reads back.
QString boolText(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

// Only "True" in any letter case, or "-1", counts as true, so a stored "1" reads as false. This is
// why the Resize setting uses its own "1"/"0" form and is read with toInt instead.
bool storedTrue(const QString& s) { return s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || s == QLatin1String("-1"); }

// findText gives -1 when no item matches exactly, and setCurrentIndex(-1) then clears the
// selection instead of keeping the old one.
void selectComboValue(QComboBox* box, const QString& value)
{
    box->setCurrentIndex(box->findText(value, Qt::MatchExactly));
}

} // namespace

// ---- LeadView ----

LeadView::LeadView(const QString& name, QWidget* parent) : QWidget(parent), imaging::ImageControl(name)
{
    setObjectName(name);
}

void LeadView::setBackColor(quint32 c)
{
    // update() only schedules a repaint, so several colour changes in a row give a single paint.
    backColor_ = c;
    update();
}

void LeadView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The background is filled first so that any part the picture leaves bare shows the chosen
    // colour. The picture, if there is one, is then drawn over the whole widget rectangle.
    p.fillRect(rect(), imaging::toQColor(backColor_));
    if (hasPicture())
        paint(p, QRectF(rect()));
}

// This is the inverse of place: pixel geometry times 15. The round trip is not exact, because 252
// twips goes to 17 pixels and comes back as 255.
QRect twipsRect(const QWidget* w)
{
    const QRect g = w->geometry();
    return QRect(qRound(g.x() * TwipsPerPixel), qRound(g.y() * TwipsPerPixel), qRound(g.width() * TwipsPerPixel),
                 qRound(g.height() * TwipsPerPixel));
}

std::shared_ptr<grenlow::TextFormatting> EmailImages::sharedFormatter() { return formatterRef(); }

// ---- the face ----

EmailImages::EmailImages(QWidget* parent) : QWidget(parent), styles_(std::make_unique<Styles>())
{
    // libraryControlStarted is paired with the libraryControlEnded call in the destructor, so each
    // built control is counted once and released once.
    libraryControlStarted();
    buildFace();
    picSurface->move(0, 0);
    // The control takes the drawn surface's size, and resizeEvent keeps it at that size from then
    // on.
    resize(picSurface->size());
    forms::keepCaptionsWhole(this);
}

EmailImages::~EmailImages()
{
    // Quitting a nested wait loop that is still running lets the code blocked in it return before
    // the widgets are torn down.
    if (waitLoop_)
        waitLoop_->quit();
    // The text selector's preview is taken down here, since the focus and timer paths that
    // normally remove it will not run after destruction.
    if (KvTextSel1)
        KvTextSel1->RemovePreview();
    libraryControlEnded();
}

QString EmailImages::app() const
{
    // The host's name comes first when a foundation is set. Otherwise the name saved by SetContext
    // is used, which is empty until that call.
    if (grenlow::IAppServices* f = LibraryFoundation())
        return f->ApplicationName();
    return applicationName_;
}

void EmailImages::buildFace()
{
    picSurface = new QWidget(this);
    // The captions are laid out for the form's design face.
    forms::useFormFont(picSurface);
    picSurface->setObjectName(QStringLiteral("picSurface"));
    // Every widget below is positioned in twips relative to its parent (the surface or a frame)
    // and converted by place.
    place(picSurface, 0, 0, 9450, 8145);
    // The filter on the surface lets eventFilter run fadeFace before each paint of the surface.
    picSurface->installEventFilter(this);
    auto label = [](QWidget* parent, const char* name, const QString& text) {
        auto* l = new QLabel(text, parent);
        l->setObjectName(QLatin1String(name));
        l->setTextFormat(Qt::PlainText);
        return l;
    };
    auto button = [](QWidget* parent, const char* name, const QString& text) {
        auto* b = new QPushButton(text, parent);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    auto group = [](QWidget* parent, const char* name, const QString& text) {
        auto* g = new QGroupBox(text, parent);
        g->setObjectName(QLatin1String(name));
        return g;
    };

    frameCD = group(picSurface, "frameCD", QStringLiteral("EMail Work Area"));
    place(frameCD, 210, 225, 8868, 1164);
    Label1 = label(frameCD, "Label1", QStringLiteral("Assembly Area"));
    place(Label1, 195, 330, 1140, 210);
    txtEmailWorkArea = new QLineEdit(frameCD);
    txtEmailWorkArea->setObjectName(QStringLiteral("txtEmailWorkArea"));
    place(txtEmailWorkArea, 1368, 264, 6360, 300);
    btnWorkArea = button(frameCD, "btnWorkArea", QStringLiteral("Browse"));
    place(btnWorkArea, 7920, 285, 732, 372);
    Label2 = label(frameCD, "Label2", QStringLiteral("Note:"));
    place(Label2, 180, 735, 495, 285);
    Label3 = label(frameCD, "Label3",
                   QStringLiteral("Copies of the pictures (picture name.png or .jpg) are made in this folder. "
                                  "The copies made by the previous sending are replaced; other files stay."));
    Label3->setWordWrap(true);
    Label3->setFont(forms::designFont(QStringLiteral("MS Sans Serif"), 8.25, false, true));
    place(Label3, 648, 732, 8016, 336);

    Label4 = label(picSurface, "Label4", QStringLiteral("Email Subject:"));
    place(Label4, 195, 1515, 1110, 285);
    txtEmailSubject = new QLineEdit(picSurface);
    txtEmailSubject->setObjectName(QStringLiteral("txtEmailSubject"));
    place(txtEmailSubject, 1590, 1485, 7470, 345);

    frameOutputSize = group(picSurface, "frameOutputSize", QStringLiteral("Output Image Resolution"));
    place(frameOutputSize, 180, 1905, 3828, 930);
    Label7 = label(frameOutputSize, "Label7", QStringLiteral("Maximum resolution"));
    place(Label7, 150, 285, 1575, 225);
    cmbImageSize = new QComboBox(frameOutputSize);
    cmbImageSize->setObjectName(QStringLiteral("cmbImageSize"));
    cmbImageSize->addItems({"160 x 120", "320 x 240", "640 x 480", "800 x 600", "1024 x 768", "1280 x 960",
                            "1600 x 1200", "2000 x 1500"});
    // addItems selects the first entry, so the selection is cleared again and currentText stays
    // empty until RestoreFormSettings or the user picks a size. The change signals are connected
    // only at the end of buildFace, so no click handlers fire during this set-up.
    cmbImageSize->setCurrentIndex(-1);
    place(cmbImageSize, 2016, 288, 1596, 315);
    chkResize = new QCheckBox(QStringLiteral("Reduce larger images"), frameOutputSize);
    chkResize->setObjectName(QStringLiteral("chkResize"));
    chkResize->setChecked(true);
    place(chkResize, 180, 615, 2172, 228);

    frameOutputFormat = group(picSurface, "frameOutputFormat", QStringLiteral("Output Image Format"));
    place(frameOutputFormat, 195, 2940, 3825, 1275);
    optImageFormat[0] = new QRadioButton(QStringLiteral("Use PNG (lossless)"), frameOutputFormat);
    place(optImageFormat[0], 144, 285, 1815, 228);
    optImageFormat[1] = new QRadioButton(QStringLiteral("Use JPEG"), frameOutputFormat);
    place(optImageFormat[1], 144, 576, 1092, 228);
    optImageFormat[0]->setObjectName(QStringLiteral("optImageFormat0"));
    optImageFormat[1]->setObjectName(QStringLiteral("optImageFormat1"));
    // PNG is the default. That is why the JPEG quality label and list below start disabled.
    optImageFormat[0]->setChecked(true);
    Label8 = label(frameOutputFormat, "Label8", QStringLiteral("JPEG quality to use"));
    place(Label8, 1290, 915, 1455, 225);
    Label8->setEnabled(false);
    cmbJpegQual = new QComboBox(frameOutputFormat);
    cmbJpegQual->setObjectName(QStringLiteral("cmbJpegQual"));
    cmbJpegQual->addItems({"100", "95", "90", "85", "80", "75", "70", "65", "60"});
    cmbJpegQual->setCurrentIndex(-1);
    cmbJpegQual->setEnabled(false);
    place(cmbJpegQual, 2865, 840, 804, 315);

    lblExpectedSize = label(picSurface, "lblExpectedSize", QStringLiteral("Expected output size"));
    lblExpectedSize->setWordWrap(true);
    place(lblExpectedSize, 195, 4245, 3810, 540);

    frmDescription = group(picSurface, "frmDescription", QStringLiteral("Image Descriptions"));
    place(frmDescription, 4125, 1905, 4935, 2940);
    const char* modes[] = {"Manual", "None", "Set below"};
    const double modeLeft[] = {240, 1710, 2940}, modeWidth[] = {990, 945, 1215};
    // Each button sits at its own left offset and width from the two arrays, and index i is the
    // mode index passed to optDescription_Click.
    for (int i = 0; i < 3; ++i) {
        optDescription[i] = new QRadioButton(QLatin1String(modes[i]), frmDescription);
        optDescription[i]->setObjectName(QStringLiteral("optDescription%1").arg(i));
        place(optDescription[i], modeLeft[i], 285, modeWidth[i], 225);
    }
    // "Set below" (index 2) is the default mode, and it is the only mode that enables the text
    // selector.
    optDescription[2]->setChecked(true);
    KvTextSel1 = new tessaly::KvTextSel(frmDescription);
    KvTextSel1->setObjectName(QStringLiteral("KvTextSel1"));
    place(KvTextSel1, 120, 540, 4695, 1830);
    // The filter on the selector drives the preview. Focus-in shows it and starts the watch timer,
    // and focus-out removes it.
    KvTextSel1->installEventFilter(this);
    leadDescSample = new LeadView(QStringLiteral("leadDescSample"), frmDescription);
    place(leadDescSample, 120, 2415, 2115, 405);
    leadDescSample->setBackColor(imaging::rgb(255, 255, 255));
    btnChgDescBack = button(frmDescription, "btnChgDescBack", QStringLiteral("Background"));
    place(btnChgDescBack, 2310, 2430, 1050, 372);
    btnDescFont = button(frmDescription, "btnDescFont", QStringLiteral("Font"));
    btnDescFont->setToolTip(QStringLiteral("Set title font style and size"));
    place(btnDescFont, 3465, 2430, 465, 372);

    lblSource = label(picSurface, "lblSource", QStringLiteral("Sender Details (leave blank to suppress)"));
    place(lblSource, 240, 4920, 5925, 270);
    txtSource = new QLineEdit(picSurface);
    txtSource->setObjectName(QStringLiteral("txtSource"));
    txtSource->setText(QStringLiteral("Sent with Lumori"));
    place(txtSource, 225, 5160, 8880, 300);
    leadSourceSample = new LeadView(QStringLiteral("leadSourceSample"), picSurface);
    place(leadSourceSample, 2775, 5654, 1950, 405);
    leadSourceSample->setBackColor(imaging::rgb(64, 64, 64));
    btnChgSourceBack = button(picSurface, "btnChgSourceBack", QStringLiteral("Background"));
    place(btnChgSourceBack, 4830, 5670, 1080, 372);
    btnSourceFont = button(picSurface, "btnSourceFont", QStringLiteral("Font"));
    btnSourceFont->setToolTip(QStringLiteral("Set title font style and size"));
    place(btnSourceFont, 6000, 5670, 465, 372);
    btnEmail = button(picSurface, "btnEmail", QStringLiteral("Send"));
    place(btnEmail, 6825, 5670, 948, 588);
    btnCancel = button(picSurface, "btnCancel", QStringLiteral("Cancel"));
    place(btnCancel, 8145, 5655, 948, 588);
    btnHelp = new QToolButton(picSurface);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnHelp->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
    btnHelp->setToolTip(QStringLiteral("Help On Form      F3"));
    place(btnHelp, 4230, 0, 252, 252);
    btnWhatsThis = new QToolButton(picSurface);
    btnWhatsThis->setObjectName(QStringLiteral("btnWhatsThis"));
    btnWhatsThis->setText(QStringLiteral("?"));
    btnWhatsThis->setToolTip(QStringLiteral("What's this help on fields      F1"));
    place(btnWhatsThis, 4500, 0, 240, 252);

    // Everything from here to btnGo is created hidden, and nothing in this file shows it again.
    picBackground = new QFrame(picSurface);
    picBackground->setObjectName(QStringLiteral("picBackground"));
    picBackground->setAutoFillBackground(true);
    place(picBackground, 210, 5550, 2475, 2325);
    picBackground->hide();
    leadThumb = new LeadView(QStringLiteral("leadThumb"), picBackground);
    place(leadThumb, 0, 0, 372, 300);
    leadThumb->hide();
    ProgressBar1 = new QProgressBar(picSurface);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    place(ProgressBar1, 2760, 6225, 3690, 180);
    ProgressBar1->hide();
    lblStatus = label(picSurface, "lblStatus", QStringLiteral("status and time remaining"));
    place(lblStatus, 2760, 6405, 3675, 300);
    lblStatus->hide();
    lblImageText = label(picSurface, "lblImageText", QStringLiteral("Image Text"));
    place(lblImageText, 4890, 6855, 990, 210);
    lblImageText->hide();
    txtDescription = new QTextEdit(picSurface);
    txtDescription->setObjectName(QStringLiteral("txtDescription"));
    txtDescription->setAcceptRichText(false);
    txtDescription->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    place(txtDescription, 2790, 7095, 5175, 825);
    txtDescription->hide();
    btnGo = button(picSurface, "btnGo", QStringLiteral("Go"));
    place(btnGo, 8055, 7215, 555, 510);
    btnGo->hide();

    // The preview watch timer is only started from eventFilter, when the text selector gets focus.
    tmrPreviewWatch = tessaly::makeTimer(this, "tmrPreviewWatch", 250);
    SelectingFolders1 = new tessaly::SelectingFolders(this);
    SelectingFolders1->setObjectName(QStringLiteral("SelectingFolders1"));
    SelectingFolders1->hide();

    // Relative What's-this ids of the inputs (moved into the host's range at set-up).
    qint32 id = 1;
    // The ids are relative, from 1 to 18 in this list's order, so btnCancel gets 18.
    // InitializeControl later shifts them by the host's starting id, which means reordering this
    // list changes which help entry each input shows.
    for (QWidget* w : std::initializer_list<QWidget*>{txtEmailWorkArea, btnWorkArea, txtEmailSubject, cmbImageSize,
                                                      chkResize, optImageFormat[0], optImageFormat[1], cmbJpegQual,
                                                      optDescription[0], optDescription[1], optDescription[2],
                                                      btnChgDescBack, btnDescFont, txtSource, btnChgSourceBack,
                                                      btnSourceFont, btnEmail, btnCancel})
        tessaly::setDesignWhatsThis(w, id++);

    connect(btnWorkArea, &QPushButton::clicked, this, [this] { btnWorkArea_Click(); });
    connect(cmbImageSize, &QComboBox::currentIndexChanged, this, [this](int) { cmbImageSize_Click(); });
    connect(cmbJpegQual, &QComboBox::currentIndexChanged, this, [this](int) { cmbJpegQual_Click(); });
    // toggled fires both for the button that turns off and for the one that turns on. Acting only
    // on the "on" signal gives one handler call per change.
    for (int i = 0; i < 2; ++i)
        connect(optImageFormat[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                optImageFormat_Click(i);
        });
    // Same "on"-only filtering as the format buttons, so optDescription_Click runs once with the
    // newly chosen mode.
    for (int i = 0; i < 3; ++i)
        connect(optDescription[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                optDescription_Click(i);
        });
    connect(btnChgDescBack, &QPushButton::clicked, this, [this] { btnChgDescBack_Click(); });
    connect(btnChgSourceBack, &QPushButton::clicked, this, [this] { btnChgSourceBack_Click(); });
    connect(btnDescFont, &QPushButton::clicked, this, [this] { btnDescFont_Click(); });
    connect(btnSourceFont, &QPushButton::clicked, this, [this] { btnSourceFont_Click(); });
    connect(btnGo, &QPushButton::clicked, this, [this] { btnGo_Click(); });
    connect(btnEmail, &QPushButton::clicked, this, [this] { btnEmail_Click(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancel_Click(); });
    connect(btnHelp, &QToolButton::clicked, this, [this] { btnHelp_Click(); });
    connect(btnWhatsThis, &QToolButton::clicked, this, [this] { btnWhatsThis_Click(); });
    connect(tmrPreviewWatch, &QTimer::timeout, this, [this] { tmrPreviewWatch_Timer(); });

    // The control previews the keys released in its children.
    for (QWidget* w : picSurface->findChildren<QWidget*>())
        w->installEventFilter(this);
}

// ---- set-up ----

void EmailImages::SetContext(grenlow::IAppServices* FoundationApp, qint32 WhatsThisStartingID,
                             qint32 HelpContextBaseId, const QString& ApplicationName)
{
    // The foundation is stored before the null check, so a null argument is saved and then
    // reported as an error.
    setLibraryFoundation(FoundationApp);
    automation::Trap t(emailSource("SetContext"), QStringLiteral("Shared Objects"));
    try {
        if (!FoundationApp)
            automation::raise(automation::ErrObjectNotSet, emailSource("SetContext"));
        // The at() marks record how far set-up got, so a reported failure shows the last step
        // reached.
        t.at(10);
        // The current shared formatter is passed in, and the shared one is replaced only if the
        // host returns a TextFormatting. Otherwise the earlier value is kept.
        automation::ObjectPtr obj = formatterRef();
        QString eMsg;
        FoundationApp->getObject(obj, QStringLiteral("Grenlow.TextFormatting"), eMsg);
        if (auto tf = std::dynamic_pointer_cast<grenlow::TextFormatting>(obj))
            formatterRef() = tf;
        t.at(20);
        whatsThisStart_ = WhatsThisStartingID;
        helpBase_ = HelpContextBaseId;
        applicationName_ = ApplicationName;
        libraryState().applicationTitle = ApplicationName;
        libraryState().helpFile = FoundationApp->HelpLocation();
        t.at(30);
        KvTextSel1->SetContext(FoundationApp, 30800, HelpContextBaseId, ApplicationName);
        t.at(40);
        QWidget* hostForm = window();
        // The control named "emailimages1" on the host form is the one whose offset is measured.
        // Without it, set-up stops with an error before InitializeControl runs.
        QWidget* placed = objectName() == QLatin1String("emailimages1")
            ? this
            : hostForm->findChild<QWidget*>(QStringLiteral("emailimages1"));
        if (!placed)
            automation::raise(automation::ErrNoSuchMember, emailSource("SetContext"),
                              QStringLiteral("The host form has no control named emailimages1"));
        // The offset of the placed control inside the host form is turned into twips for the
        // selector. For example, a control at 10, 20 pixels gives 150, 300.
        const QPoint at = placed == hostForm ? QPoint(0, 0) : placed->mapTo(hostForm, QPoint(0, 0));
        KvTextSel1->ParentFormAndOffSet(hostForm, qint32(at.x() * TwipsPerPixel), qint32(at.y() * TwipsPerPixel));
        // The picture surface is pinned at 0,0, so the selector's place in the form is its
        // position in the description frame plus the frame's position. From the design values that
        // is 8,36 plus 275,127, giving 283,163 pixels.
        const QPoint inFrame = KvTextSel1->pos() + frmDescription->pos();
        // The difference between the outer frame and the client size is the host window's border
        // and title height. It is added so the selector's offsets count from the window's outer
        // corner.
        const QSize border = hostForm->frameGeometry().size() - hostForm->size();
        KvTextSel1->LeftOffset(qint32((border.width() + inFrame.x()) * TwipsPerPixel));
        KvTextSel1->TopOffset(qint32((border.height() + inFrame.y()) * TwipsPerPixel));
        KvTextSel1->FormattingOptions(255);
        t.at(50);
        // InitializeControl runs last, once the foundation, help values and selector context are
        // all set. A failure in any earlier step is reported and skips it.
        InitializeControl();
    } catch (...) {
        reportEmail(t);
    }
}

void EmailImages::InitializeControl()
{
    automation::Trap t(emailSource("InitializeControl"));
    // initialising_ stays true while the settings are restored, including the handler calls that
    // restoring sets off. Every exit path clears it again.
    initialising_ = true;
    cancel_ = false;
    busy_ = false;
    try {
        grenlow::IAppServices* f = LibraryFoundation();
        t.at(10);
        // With a non-Windows scheme, the listed surfaces fill with the host's contrast colour.
        // Otherwise only the hidden background frame gets the system button colour.
        if (f && !f->WindowsScheme()) {
            for (QWidget* w : std::initializer_list<QWidget*>{
                     picSurface, frameCD, frameOutputFormat, frameOutputSize, frmDescription, chkResize,
                     optImageFormat[0], optImageFormat[1], optDescription[0], optDescription[1], optDescription[2],
                     picBackground, lblStatus, lblExpectedSize}) {
                w->setAutoFillBackground(true);
                tessaly::setPaletteColour(w, QPalette::Window, forms::toQColor(f->ContrastColor()));
            }
        } else {
            tessaly::setPaletteColour(picBackground, QPalette::Window, forms::toQColor(forms::SysButtonFace));
        }
        t.at(20);
        scripting::Dictionary fields;
        // Without an events_ object, the selector gets an empty field list.
        if (events_)
            events_->GetAvailableTextFields(fields);
        t.at(30);
        if (!context_)
            automation::raise(automation::ErrObjectNotSet, emailSource("InitializeControl"));
        KvTextSel1->ContextTag(EmailTag);
        KvTextSel1->TextInfo(QStringLiteral("Image Description"));
        KvTextSel1->DefaultOptions(&fields);
        KvTextSel1->setPreviousSettings(*context_);
        t.at(40);
        for (const char* part : {"Desc", "Source"}) {
            const QString p = QLatin1String(part);
            // Default fonts (Verdana, size 8) are written only when no font name is stored, so a
            // saved choice is never overwritten. This happens before RestoreFormSettings draws the
            // samples.
            if (context_->Value(EmailTag, p + QStringLiteral("FontName")).isEmpty()) {
                context_->Value(EmailTag, p + QStringLiteral("FontName"), QStringLiteral("Verdana"));
                context_->Value(EmailTag, p + QStringLiteral("FontSize"), QStringLiteral("8"));
            }
        }
        t.at(50);
        lblSource->setText(QStringLiteral("Sender Details (leave blank to suppress)"));
        txtSource->setEnabled(true);
        btnChgSourceBack->setEnabled(true);
        btnSourceFont->setEnabled(true);
    } catch (const automation::Error& e) {
        initialising_ = false;
        // Out-of-memory is thrown on with this method added to its source chain. Every other
        // failure is reported, and the method returns without restoring settings.
        if (e.number == automation::ErrOutOfMemory)
            automation::raise(e.number, e.source + QStringLiteral(" -> ") + emailSource("InitializeControl"),
                              e.description);
        reportEmail(t);
        return;
    } catch (...) {
        initialising_ = false;
        reportEmail(t);
        return;
    }
    // From here on failures are ignored (RestoreFormSettings has logged its own).
    try {
        for (QWidget* w : picSurface->findChildren<QWidget*>())
            tessaly::moveWhatsThisId(w, whatsThisStart_);
    } catch (...) {
        automation::Err().clear();
    }
    try {
        RestoreFormSettings();
    } catch (...) {
        automation::Err().clear();
    }
    try {
        if (grenlow::IAppServices* f = LibraryFoundation())
            f->Tutorial(window(), QStringLiteral("frmEmail"), QStringLiteral("Load"));
    } catch (...) {
        automation::Err().clear();
    }
    initialising_ = false;
}

void EmailImages::ids(const QList<qint32>& PictureIDs, qint32 lowerBound)
{
    Q_UNUSED(lowerBound); // the list is kept from index 0 whatever the caller's first index
    // The list is copied as given and the size estimate is redone at once, so the expected-size
    // label follows each new selection of pictures.
    pictureIds_ = PictureIDs;
    EstimateSize();
}

// ---- settings ----

void EmailImages::SaveFormSettings()
{
    automation::Trap t(emailSource("SaveFormSettings"));
    try {
        if (!context_)
            automation::raise(automation::ErrObjectNotSet, emailSource("SaveFormSettings"));
        // Each control maps to one key under EmailTag. The combo entries store their current text,
        // which is empty if nothing was ever picked. Resize is stored as "1"/"0", while the radio
        // buttons are stored as True/False.
        grenlow::ContextCls& c = *context_;
        c.Value(EmailTag, QStringLiteral("EmailWorkArea"), txtEmailWorkArea->text());
        c.Value(EmailTag, QStringLiteral("EmailSubject"), txtEmailSubject->text());
        c.Value(EmailTag, QStringLiteral("DescBackColor"), QString::number(leadDescSample->BackColor()));
        for (int i = 0; i < 3; ++i)
            c.Value(EmailTag, QStringLiteral("optDescription(%1)").arg(i), boolText(optDescription[i]->isChecked()));
        c.Value(EmailTag, QStringLiteral("Source"), txtSource->text());
        c.Value(EmailTag, QStringLiteral("SourceBackColor"), QString::number(leadSourceSample->BackColor()));
        c.Value(EmailTag, QStringLiteral("PNG"), boolText(optImageFormat[0]->isChecked()));
        c.Value(EmailTag, QStringLiteral("JPEG"), boolText(optImageFormat[1]->isChecked()));
        c.Value(EmailTag, QStringLiteral("JpegQual"), cmbJpegQual->currentText());
        c.Value(EmailTag, QStringLiteral("ImageSize"), cmbImageSize->currentText());
        c.Value(EmailTag, QStringLiteral("Resize"), BoxChecked(chkResize) ? QStringLiteral("1") : QStringLiteral("0"));
        // Nothing stored above is kept until Save is called, so it must come after all the Value
        // calls.
        c.Save(QString());
    } catch (...) {
        passEmail(t);
    }
}

void EmailImages::RestoreFormSettings()
{
    // A missing (empty) value leaves the control as it is, so on a first run the defaults from
    // buildFace stay in place.
    automation::Trap t(emailSource("RestoreFormSettings"));
    try {
        if (!context_)
            automation::raise(automation::ErrObjectNotSet, emailSource("RestoreFormSettings"));
        grenlow::ContextCls& c = *context_;
        auto value = [&](const char* id) { return c.Value(EmailTag, QLatin1String(id)); };
        txtEmailWorkArea->setText(value("EmailWorkArea"));
        txtEmailSubject->setText(value("EmailSubject"));
        for (int i = 0; i < 3; ++i) {
            const QString v = c.Value(EmailTag, QStringLiteral("optDescription(%1)").arg(i));
            // Only a true value checks a button, and checking one in the group unchecks the
            // others. If more than one is stored true, the highest index wins. Each check also
            // fires optDescription_Click through the toggled signal.
            if (!v.isEmpty() && storedTrue(v))
                optDescription[i]->setChecked(true);
        }
        QString v = value("DescBackColor");
        // toLongLong gives 0 for text that is not a number, so a bad value turns the sample
        // background to colour 0 instead of leaving it as it was.
        if (!v.isEmpty())
            leadDescSample->setBackColor(quint32(v.toLongLong()));
        v = value("Source");
        if (!v.isEmpty())
            txtSource->setText(v);
        v = value("SourceBackColor");
        if (!v.isEmpty())
            leadSourceSample->setBackColor(quint32(v.toLongLong()));
        v = value("PNG");
        // PNG is checked before JPEG, so if both are stored true, JPEG ends up selected.
        if (!v.isEmpty() && storedTrue(v))
            optImageFormat[0]->setChecked(true);
        v = value("JPEG");
        if (!v.isEmpty() && storedTrue(v))
            optImageFormat[1]->setChecked(true);
        v = value("JpegQual");
        // A stored value that is not in the list clears the selection, because selectComboValue
        // passes -1 on.
        if (!v.isEmpty())
            selectComboValue(cmbJpegQual, v);
        v = value("ImageSize");
        if (!v.isEmpty())
            selectComboValue(cmbImageSize, v);
        v = value("Resize");
        // Any non-zero number checks the box. Text such as "True" gives 0 and unchecks it.
        if (!v.isEmpty())
            chkResize->setChecked(v.toInt() != 0);
        // The samples are drawn after the background colours are set, so they show the restored
        // colours and fonts.
        ShowTextSample(*leadDescSample, QStringLiteral("Desc"));
        ShowTextSample(*leadSourceSample, QStringLiteral("Source"));
    } catch (...) {
        passEmail(t);
    }
}

void EmailImages::EnableDisableControls(bool enabled)
{
    automation::Trap t(emailSource("EnableDisableControls"));
    try {
        // Every listed input is set to the same state first. The two checks below then disable the
        // parts the current choices make useless.
        for (QWidget* w : std::initializer_list<QWidget*>{
                 txtEmailWorkArea, txtEmailSubject, btnChgDescBack, btnDescFont, optDescription[0], optDescription[1],
                 optDescription[2], txtSource, btnChgSourceBack, btnSourceFont, optImageFormat[0], optImageFormat[1],
                 cmbJpegQual, cmbImageSize, chkResize, btnEmail, btnWorkArea})
            w->setEnabled(enabled);
        KvTextSel1->Enabled(enabled);
        // The quality list follows the format again once the inputs come back.
        if (enabled && !optImageFormat[1]->isChecked())
            cmbJpegQual->setEnabled(false);
        // The selector is re-enabled only in the "Set below" mode, matching optDescription_Click.
        if (enabled && !optDescription[2]->isChecked())
            KvTextSel1->Enabled(false);
    } catch (...) {
        passEmail(t);
    }
}

void EmailImages::optDescription_Click(int index)
{
    // Only mode 2 ("Set below") uses the text selector. "Manual" and "None" disable it.
    KvTextSel1->Enabled(index == 2);
}

// ---- Cancel, help, keys, preview watch ----

void EmailImages::btnCancel_Click()
{
    automation::Trap t(emailSource("btnCancel_Click"));
    try {
        // The flag is set first so that work waiting in the nested loop sees the cancel when the
        // loop quits.
        cancel_ = true;
        if (waitLoop_)
            waitLoop_->quit();
        // When no sending is under way, the host is told at once that the form is done. While
        // busy_ is set, only the flag and the loop quit happen here.
        if (!busy_ && events_)
            events_->Completed();
    } catch (...) {
        reportEmail(t);
    }
}

void EmailImages::btnHelp_Click()
{
    automation::Trap t(emailSource("btnHelp_Click"));
    try {
        if (grenlow::IAppServices* f = LibraryFoundation()) {
            f->userInteraction(QStringLiteral("Help -"), QStringLiteral("Display Topic"));
            // Topic 1 "main" is shown within the help context range given by helpBase_ at
            // SetContext.
            f->HTMLShowTopicID(this, 1, QStringLiteral("main"), helpBase_);
        }
    } catch (...) {
        reportEmail(t);
    }
}

void EmailImages::btnWhatsThis_Click()
{
    automation::Trap t(emailSource("btnWhatsThis_Click"));
    try {
        if (grenlow::IAppServices* f = LibraryFoundation())
            f->userInteraction(QStringLiteral("Help -"), QStringLiteral("What's This"));
        // After logging the request, Qt's What's-this mode is entered, so the next click shows the
        // help text set for that widget.
        QWhatsThis::enterWhatsThisMode();
    } catch (...) {
        reportEmail(t);
    }
}

void EmailImages::Form_KeyUp(int keyCode, Qt::KeyboardModifiers)
{
    automation::Trap t(emailSource("Form_KeyUp"));
    try {
        // Every key release is logged as a help-key use. Only code 114, which both key callers
        // produce for F3, opens the help topic.
        if (grenlow::IAppServices* f = LibraryFoundation()) {
            f->userInteraction(QStringLiteral("Help -"), QStringLiteral("Key Activate"));
            if (keyCode == 114)
                f->HTMLShowTopicID(window(), 1, QStringLiteral("main"), helpBase_);
        }
    } catch (...) {
        reportEmail(t);
    }
}

void EmailImages::keyReleaseEvent(QKeyEvent* e)
{
    // F3 is mapped to 114. For other keys, the platform's native key code is used when there is
    // one, and otherwise Qt's key value.
    Form_KeyUp(e->key() == Qt::Key_F3 ? 114 : e->nativeVirtualKey() ? int(e->nativeVirtualKey()) : e->key(),
               e->modifiers());
    QWidget::keyReleaseEvent(e);
}

bool EmailImages::eventFilter(QObject* o, QEvent* e)
{
    // Key releases from any filtered child other than the control itself are handled here,
    // ignoring auto-repeat. Returning false lets the child still process the key.
    if (e->type() == QEvent::KeyRelease && o != this && static_cast<QKeyEvent*>(e)->isAutoRepeat() == false) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Unlike keyReleaseEvent, this passes Qt's key value rather than the native code for keys
        // other than F3.
        Form_KeyUp(k->key() == Qt::Key_F3 ? 114 : k->key(), k->modifiers());
        return false;
    }
    if (o == KvTextSel1) {
        if (e->type() == QEvent::FocusIn) {
            KvTextSel1->ShowPreview();
            tmrPreviewWatch->start();
        } else if (e->type() == QEvent::FocusOut) {
            QWidget* active = QApplication::focusWidget();
            // The preview is kept when focus moves inside the selector. It is removed only when
            // focus goes somewhere else or to no widget.
            if (!(active && (active == KvTextSel1 || KvTextSel1->isAncestorOf(active)))) {
                tmrPreviewWatch->stop();
                KvTextSel1->RemovePreview();
            }
        }
    }
    // The filter runs before the surface paints itself, so fadeFace acts before the surface's own
    // drawing.
    if (o == picSurface && e->type() == QEvent::Paint)
        fadeFace(picSurface);
    return QWidget::eventFilter(o, e);
}

void EmailImages::tmrPreviewWatch_Timer()
{
    // Each tick is written to the session log in verbose mode while the watch runs.
    if (grenlow::IAppServices* f = LibraryFoundation())
        f->SessionLogAddVerbose(emailSource("tmrPreviewWatch_Timer"));
    QWidget* active = QApplication::focusWidget();
    // The branch in eventFilter reacts only to focus-out on the selector itself. Focus leaving
    // from one of the selector's children is therefore caught here on the next tick, which stops
    // the watch and removes the preview.
    if (active && (active == KvTextSel1 || KvTextSel1->isAncestorOf(active)))
        return;
    tmrPreviewWatch->stop();
    KvTextSel1->RemovePreview();
}

void EmailImages::focusOutEvent(QFocusEvent* e)
{
    // The preview is removed whenever the control as a whole loses focus, whatever the timer's
    // state.
    KvTextSel1->RemovePreview();
    QWidget::focusOutEvent(e);
}

void EmailImages::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The surface is pinned to the origin and the control forced back to the surface's size, so a
    // host resize is undone. The resize() call raises one more resize event, in which the sizes
    // match and nothing more happens.
    if (picSurface->pos() != QPoint(0, 0))
        picSurface->move(0, 0);
    if (size() != picSurface->size())
        resize(picSurface->size());
}

} // namespace ombrell
