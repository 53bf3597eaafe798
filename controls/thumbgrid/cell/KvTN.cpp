#include "controls/thumbgrid/cell/KvTN.h"

#include "controls/fundamentals/ControlSupport.h"
#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/OleColor.h"
#include "controls/fundamentals/Trapping.h"
#include "controls/thumbgrid/Protocol.h"
#include "foundation/utilities/LibraryState.h"
#include "platform/automation/Runtime.h"
#include "platform/forms/Twips.h"
#include "platform/forms/CaptionFit.h"
#include "platform/forms/Fonts.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QTimer>

#include <algorithm>

namespace tessaly {

using automation::toInt32;

namespace {

// The faces of the cell's texts. Faces the system lacks are replaced by its sans face
// of the same size.
QFont sansFont(double points, bool bold = false)
{
    QFont f = forms::designFont(QStringLiteral("MS Sans Serif"), points, bold);
    f.setStyleHint(QFont::SansSerif);
    return f;
}

// The cross and the flag: their faces' own characters are symbol glyphs; the same
// shapes are taken from Unicode so that any face with them (or a fallback) draws them.
const QChar CrossCharacter(0x2718); // heavy ballot X
const QChar FlagCharacter(0x2691);  // black flag

// The height of the sample text "Ag", one per line, laid out in that font as a label
// lays out its lines: each line's full height with the leading between lines. (The
// line spacing times the lines falls short of that by a pixel or two at some sizes,
// which cut the last line's descenders.)
qint32 textHeight(const QFont& font, const QPaintDevice* device, qint32 lines)
{
    const QString sample = QStringList(std::max(1, lines), QStringLiteral("Ag")).join(u'\n');
    const QFontMetrics fm(font, device);
    return fm.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), Qt::AlignLeft | Qt::AlignTop, sample).height();
}

QString displayText(const QString& text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

} // namespace

// imgTN: shows its picture stretched to its own size.
class KvTN::PictureBox : public QWidget {
public:
    explicit PictureBox(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents, false); }
    void setPicture(const QImage& p)
    {
        picture_ = p;
        update();
    }
    const QImage& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (picture_.isNull() || width() <= 0 || height() <= 0)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(rect(), picture_);
    }

private:
    QImage picture_;
};

// lblDescription: a word-wrapping label that draws its caption in the lines the cell
// reserves for it, shortened where it needs more (cellgeometry::descriptionLines). Its
// text stays the whole caption.
class KvTN::DescriptionLabel : public QLabel {
public:
    using QLabel::QLabel;
    void setLines(qint32 lines)
    {
        if (lines != lines_) {
            lines_ = lines;
            update();
        }
    }
    void setFileName(bool fileName)
    {
        if (fileName != fileName_) {
            fileName_ = fileName;
            update();
        }
    }
    QStringList shownLines() const
    {
        return cellgeometry::descriptionLines(text(), font(), contentsRect().width(), lines_, fileName_);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRect r = contentsRect();
        const QFontMetrics fm(font());
        int y = r.top();
        for (const QString& line : shownLines()) {
            style()->drawItemText(&p, QRect(r.left(), y, r.width(), fm.height()),
                                  int(alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop, palette(), isEnabled(),
                                  line, foregroundRole());
            y += fm.lineSpacing();
        }
    }

private:
    qint32 lines_ = 1;
    bool fileName_ = false;
};

KvTN::DescriptionLabel* KvTN::descriptionLabel() const { return static_cast<DescriptionLabel*>(lblDescription_); }

QStringList KvTN::descriptionShown() const { return descriptionLabel()->shownLines(); }

KvTN::KvTN(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("TNi"));
    setFrameStyle(QFrame::NoFrame);
    setAutoFillBackground(true);
    setAcceptDrops(true);
    resize(forms::twipsToPixels(2865), forms::twipsToPixels(2850));

    imgTN_ = new PictureBox(this);
    imgTN_->setObjectName(QStringLiteral("imgTN"));
    imgTN_->setAcceptDrops(true);

    lblSubTitle_ = new QLabel(this);
    lblSubTitle_->setObjectName(QStringLiteral("lblSubTitle"));
    lblSubTitle_->setTextFormat(Qt::PlainText);
    lblSubTitle_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblSubTitle_->setFont(sansFont(8.25, true));
    lblSubTitle_->setAutoFillBackground(true);
    lblSubTitle_->setAcceptDrops(true);

    lblDescription_ = new DescriptionLabel(this);
    lblDescription_->setObjectName(QStringLiteral("lblDescription"));
    lblDescription_->setTextFormat(Qt::PlainText);
    lblDescription_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblDescription_->setWordWrap(true);
    lblDescription_->setFont(sansFont(8.25));
    lblDescription_->setAcceptDrops(true);
    // The sub-title and description are the picture's data, shown in the lines the grid
    // gives them: no captions to fit.
    for (QLabel* l : {lblSubTitle_, lblDescription_})
        l->setProperty(forms::ClippedContentProperty, true);

    txtDescription_ = new QLineEdit(this);
    txtDescription_->setObjectName(QStringLiteral("txtDescription"));
    txtDescription_->setFont(sansFont(8.25));
    txtDescription_->hide();

    lblExclude_ = new QLabel(this);
    lblExclude_->setObjectName(QStringLiteral("lblExclude"));
    lblExclude_->setTextFormat(Qt::PlainText);
    lblExclude_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    {
        QFont f(QStringLiteral("WingDings"));
        f.setPointSize(72);
        f.setBold(true);
        lblExclude_->setFont(f);
    }
    lblExclude_->setText(QString(CrossCharacter));
    lblExclude_->hide();
    // The cross takes no drops: it takes the drag and refuses it (the no-drop pointer).
    lblExclude_->setAcceptDrops(true);

    lblFlagged_ = new QLabel(this);
    lblFlagged_->setObjectName(QStringLiteral("lblFlagged"));
    lblFlagged_->setTextFormat(Qt::PlainText);
    {
        // The flag's character is drawn at 9 points (a glyph of about 12 pixels), so the
        // marker reads as a flag in the cell's bottom-right corner; the 4.5-point
        // terminal glyph of the design is a dot of two or three pixels on this screen.
        QFont f = sansFont(9, true);
        lblFlagged_->setFont(f);
        lblFlagged_->setAlignment(Qt::AlignCenter);
    }
    lblFlagged_->setText(QString(FlagCharacter));
    lblFlagged_->setToolTip(QStringLiteral("Image is flagged"));
    setPaletteColour(lblFlagged_, QPalette::WindowText, toQColor(0x000000C0u));
    lblFlagged_->setAutoFillBackground(true);
    lblFlagged_->hide();

    lblMarkerHelp_ = new QLabel(QStringLiteral(" Image is in album"), this);
    lblMarkerHelp_->setObjectName(QStringLiteral("lblMarkerHelp"));
    lblMarkerHelp_->setTextFormat(Qt::PlainText);
    lblMarkerHelp_->setFont(sansFont(8.25));
    lblMarkerHelp_->setFrameStyle(QFrame::Box | QFrame::Plain);
    lblMarkerHelp_->setAutoFillBackground(true);
    setTipColours(lblMarkerHelp_);
    lblMarkerHelp_->adjustSize();
    lblMarkerHelp_->hide();

    tmrHover_ = makeTimer(this, "tmrHover", 600);
    connect(tmrHover_, &QTimer::timeout, this, [this] { tmrHover_Timer(); });
    tmrMarkerHelp_ = makeTimer(this, "tmrMarkerHelp", 500);
    connect(tmrMarkerHelp_, &QTimer::timeout, this, [this] { tmrMarkerHelp_Timer(); });
    tmrMarkerHelpRemove_ = makeTimer(this, "tmrMarkerHelpRemove", 1000);
    connect(tmrMarkerHelpRemove_, &QTimer::timeout, this, [this] { tmrMarkerHelpRemove_Timer(); });

    // Relative What's-this ids of the design.
    setDesignWhatsThis(imgTN_, 1);
    setDesignWhatsThis(lblExclude_, 2);
    setDesignWhatsThis(lblDescription_, 3);
    setDesignWhatsThis(txtDescription_, 4);
    setDesignWhatsThis(lblSubTitle_, 5);

    applyBackground(this, backColor_, true);
    applyBackground(lblSubTitle_, 0x00FFFFFFu, true);

    // Input: the cell takes the keyboard focus (its children pass it on to it) and sees
    // its children's mouse events and its edit box's keys first.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    for (QWidget* w : std::initializer_list<QWidget*>{imgTN_, lblDescription_, lblSubTitle_, lblExclude_,
                                                      lblMarkerHelp_, lblFlagged_}) {
        w->setFocusPolicy(Qt::NoFocus);
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
    txtDescription_->installEventFilter(this);

    // Start-up: the flag is 1.2 times as large as its character.
    const QFontMetricsF fm(lblFlagged_->font(), lblFlagged_);
    lblFlagged_->resize(toInt32(1.2 * fm.horizontalAdvance(FlagCharacter)), toInt32(1.2 * fm.height()));
}

KvTN::~KvTN() = default;

QWidget* KvTN::pictureWidget() const { return imgTN_; }

void KvTN::applyBackground(QWidget* w, grenlow::OleColor c, bool opaque)
{
    // A page fill sets every cell's colour: a palette is only touched when it changes.
    const QColor colour = toQColor(c);
    if (w->palette().color(QPalette::Window) != colour || !w->testAttribute(Qt::WA_SetPalette))
        setPaletteColour(w, QPalette::Window, colour);
    if (w->autoFillBackground() != opaque)
        w->setAutoFillBackground(opaque);
}

void KvTN::ExcludeFont(const QString& setting)
{
    const QString previous = lblExclude_->font().family();
    try {
        const bool known = forms::faceList().contains(setting, Qt::CaseInsensitive);
        QFont f = lblExclude_->font();
        if (known) {
            forms::setFace(f, setting);
            lblExclude_->setFont(f);
        } else {
            forms::setFace(f, previous);
            lblExclude_->setFont(f);
            FoundationMsgbox(QStringLiteral("Invalid font choice"), 0, QString(), QString(), 0);
        }
        lblExclude_->repaint();
    } catch (...) {
        automation::Err().clear();
    }
}

void KvTN::SetContext(grenlow::IAppServices* FoundationApp, qint32 WhatsThisStartingID, qint32 HelpContextBaseId,
                      const QString& ApplicationName)
{
    // No trap of its own: a failure reaches the caller.
    setLibraryFoundation(FoundationApp);
    whatsThisStartingID_ = WhatsThisStartingID;
    helpContextBaseId_ = HelpContextBaseId;
    applicationName_ = ApplicationName;
    libraryState().applicationTitle = ApplicationName;
    if (!FoundationApp)
        automation::raise(automation::ErrObjectNotSet, QStringLiteral("Tessaly/KvTN/SetContext"));
    libraryState().helpFile = FoundationApp->HelpLocation();
    InitializeControl();
}

void KvTN::InitializeControl()
{
    reporting("Tessaly/KvTN/InitializeControl", [&](automation::Trap& t) {
        t.at(10);
        grenlow::IAppServices* f = LibraryFoundation();
        if (!f)
            automation::raise(automation::ErrObjectNotSet);
        if (!f->WindowsScheme()) {
            t.at(20);
            backColor_ = f->ContrastColor();
            applyBackground(this, backColor_, true);
            applyBackground(lblFlagged_, backColor_, true);
        }
        t.at(30);
        moveWhatsThisIds({imgTN_, lblExclude_, lblDescription_, txtDescription_, lblSubTitle_},
                                    whatsThisStartingID_);
    });
}

bool KvTN::Editing() const { return !txtDescription_->isHidden(); }

void KvTN::DescriptionIsFilename(bool setting)
{
    reporting("Tessaly/KvTN/DescriptionIsFilename", [&](automation::Trap&) {
        fileNameMode_ = setting;
        descriptionLabel()->setFileName(setting); // a file name shortened keeps its start and its end
    });
}

QImage KvTN::Image() const
{
    QImage result;
    reporting("Tessaly/KvTN/Get Image", [&](automation::Trap&) { result = imgTN_->picture(); });
    return result;
}

void KvTN::Image(const QImage& imgImage)
{
    hoverShown_ = false;
    if (imgImage.isNull()) {
        imgTN_->setPicture(QImage());
        return;
    }
    QRectF placed;
    bool fitted = false;
    try {
        fitted = cellgeometry::fitPicture(QSizeF(imgImage.size()), layout_.pictureBox, placed);
    } catch (...) {
        fitted = false;
        automation::Err().clear();
    }
    if (!fitted) {
        // A picture that cannot be fitted is not shown, and nothing is reported.
        imgTN_->setPicture(QImage());
        return;
    }
    reporting("Tessaly/KvTN/Image", [&](automation::Trap& t) {
        t.at(10);
        pictureRect_ = placed;
        imgTN_->setGeometry(toInt32(placed.left()), toInt32(placed.top()), toInt32(placed.width()),
                            toInt32(placed.height()));
        t.at(20);
        imgTN_->setPicture(imgImage);
    });
}

void KvTN::closeEditor(const QString& text)
{
    if (txtDescription_->isHidden())
        return;
    txtDescription_->setText(text);
    txtDescription_->hide();
}

QString KvTN::description()
{
    QString result;
    reporting("Tessaly/KvTN/Get description", [&](automation::Trap&) {
        result = descriptionText_;
        closeEditor(result);
    });
    return result;
}

void KvTN::description(const QString& lblDesc)
{
    reporting("Tessaly/KvTN/Let description", [&](automation::Trap&) {
        descriptionText_ = lblDesc;
        lblDescription_->setText(displayText(lblDesc));
        closeEditor(renameOriginalCaption_);
        QString tip = lblDesc;
        tip.replace(QLatin1String("\r\n"), QLatin1String(" "));
        lblDescription_->setToolTip(tip);
    });
}

QString KvTN::SubTitle() const
{
    QString result;
    reporting("Tessaly/KvTN/Get SubTitle", [&](automation::Trap&) { result = subTitleText_; });
    return result;
}

void KvTN::SubTitle(const QString& lblSubTit)
{
    reporting("Tessaly/KvTN/Let SubTitle", [&](automation::Trap&) {
        subTitleText_ = lblSubTit;
        lblSubTitle_->setText(displayText(lblSubTit));
        closeEditor(editOriginalText_);
    });
}

void KvTN::BackColor(grenlow::OleColor color)
{
    reporting("Tessaly/KvTN/Let BackColor", [&](automation::Trap& t) {
        t.at(10);
        backColor_ = color;
        applyBackground(this, color, true);
        applyBackground(lblDescription_, color, false);
        applyBackground(lblSubTitle_, color, true);
        applyBackground(lblFlagged_, color, true);
        t.at(20);
        if (markerBits_ != 0)
            MarkTN(markerBits_);
        else
            update();
    });
}

void KvTN::marker(qint32 setting)
{
    reporting("Tessaly/KvTN/Let marker", [&](automation::Trap&) {
        markerBits_ = setting;
        if (markerBits_ != 0) {
            MarkTN(markerBits_);
        } else {
            update();
            lblExclude_->hide();
            lblFlagged_->hide();
        }
    });
}

void KvTN::SetMarkerColor(grenlow::OleColor setting)
{
    // Nothing is redrawn: the new colour shows at the next drawing.
    reporting("Tessaly/KvTN/SetMarkerColor", [&](automation::Trap&) { markerColor_ = setting; });
}

void KvTN::MarkTN(qint32 flags)
{
    automation::Trap t(QStringLiteral("Tessaly/KvTN/MarkTN"));
    try {
        // The corner is drawn whenever the cell paints (paintEvent); without bit 1 the
        // surface is drawn clear.
        t.at(10);
        update();
        t.at(20);
        if (flags & protocol::MarkerExcluded) {
            const qint32 pbw = layout_.pictureBox.width();
            QFont f(QStringLiteral("WingDings"));
            f.setBold(false);
            f.setPointSizeF(std::max(1.0, 0.8 * pbw * 72.0 / 96.0));
            lblExclude_->setFont(f);
            QPalette p = lblExclude_->palette();
            p.setColor(QPalette::WindowText, toQColor(0x0000FFFFu));
            p.setColor(QPalette::Window, toQColor(SysButtonFace));
            lblExclude_->setPalette(p);
            lblExclude_->setAutoFillBackground(true);
            lblExclude_->setText(QString(CrossCharacter));
            lblExclude_->setGeometry(0, imgTN_->y(), width(), toInt32(pbw * 72.0 / 96.0));
            lblExclude_->show();
            lblExclude_->raise();
        } else {
            lblExclude_->hide();
        }
        t.at(30);
        lblFlagged_->setVisible((flags & protocol::MarkerFlagged) != 0);
        if (flags & protocol::MarkerFlagged)
            lblFlagged_->raise();
    } catch (...) {
        passTrapped(t);
    }
}

qint32 KvTN::Width() const
{
    qint32 result = 0;
    reporting("Tessaly/KvTN/Get Width", [&](automation::Trap&) { result = forms::pixelsToTwips(width()); });
    return result;
}

qint32 KvTN::Height() const
{
    qint32 result = 0;
    reporting("Tessaly/KvTN/Get height", [&](automation::Trap&) { result = forms::pixelsToTwips(height()); });
    return result;
}

void KvTN::SetSize(bool blnSubTitle, qint32 lngTNWidth, qint32 lngTNHeight, qint32 lngDescLines)
{
    reporting("Tessaly/KvTN/SetSize", [&](automation::Trap& t) {
        t.at(10);
        const qint32 tLine = textHeight(lblSubTitle_->font(), this, 1);
        const qint32 d = textHeight(lblDescription_->font(), this, lngDescLines);
        layout_ = cellgeometry::layout(blnSubTitle, lngTNWidth, lngTNHeight, tLine, d);
        t.at(20);
        if (layout_.subTitleShown) {
            lblSubTitle_->setGeometry(layout_.subTitle);
            lblSubTitle_->show();
        } else {
            lblSubTitle_->hide();
        }
        t.at(30);
        imgTN_->setGeometry(layout_.pictureBox);
        lblDescription_->setGeometry(layout_.description);
        descriptionLabel()->setLines(std::max<qint32>(1, lngDescLines));
        t.at(40);
        resize(layout_.cell);
        update();
        lblFlagged_->move(width() - lblFlagged_->width(), height() - lblFlagged_->height());
    });
}

void KvTN::HoverReset()
{
    reporting("Tessaly/KvTN/HoverReset", [&](automation::Trap&) {
        hoverShown_ = false;
        tmrHover_->stop();
    });
}

void KvTN::Refresh()
{
    reporting("Tessaly/KvTN/Refresh", [&](automation::Trap&) {
        imgTN_->repaint();
        if (!lblSubTitle_->isHidden())
            lblSubTitle_->repaint();
        txtDescription_->repaint();
        repaint();
    });
}

void KvTN::RemoveFocusIndicator()
{
    reporting("Tessaly/KvTN/RemoveFocusIndicator", [&](automation::Trap&) { setFrameStyle(QFrame::NoFrame); });
}

void KvTN::HasFocus(bool setting)
{
    if (setting) {
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(1);
    } else {
        setFrameStyle(QFrame::NoFrame);
    }
}

void KvTN::tmrMarkerHelp_Timer()
{
    verboseLine(QStringLiteral("Tessaly/KvTN/tmrMarkerHelp_Timer"));
    reporting("Tessaly/KvTN/tmrMarkerHelp_Timer", [&](automation::Trap&) {
        if (markerBits_ & protocol::MarkerInAlbum) {
            lblMarkerHelp_->move(5, height() - lblMarkerHelp_->height() - 5);
            lblMarkerHelp_->show();
            lblMarkerHelp_->raise();
            tmrMarkerHelpRemove_->start(1000);
        }
        tmrMarkerHelp_->stop();
    });
}

void KvTN::tmrMarkerHelpRemove_Timer()
{
    verboseLine(QStringLiteral("Tessaly/KvTN/tmrMarkerHelpRemove_Timer"));
    reporting("Tessaly/KvTN/tmrMarkerHelpRemove_Timer", [&](automation::Trap&) {
        lblMarkerHelp_->hide();
        tmrMarkerHelpRemove_->stop();
    });
}

void KvTN::paintEvent(QPaintEvent* e)
{
    QFrame::paintEvent(e);
    if (!(markerBits_ & protocol::MarkerInAlbum))
        return;
    // A failure while painting is dropped: painting must never end the program.
    try {
        QPainter p(this);
        p.setPen(QPen(toQColor(markerColor_), 1));
        const QList<QLine> lines = cellgeometry::albumCornerLines(width(), height());
        p.drawLines(lines);
    } catch (...) {
        automation::Err().clear();
    }
}

} // namespace tessaly
