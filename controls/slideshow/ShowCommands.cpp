// KvPicShow: key and mouse commands, feedback texts, the help panel and the pause bars.
#include "controls/slideshow/KvPicShow.h"

#include "controls/fundamentals/ControlSupport.h"
#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/Trapping.h"
#include "controls/modules/Utilities.h"
#include "controls/slideshow/ShowView.h"
#include "platform/forms/Fonts.h"
#include "platform/forms/Twips.h"
#include "platform/forms/Yield.h"
#include "platform/imaging/Effects.h"
#include "platform/settings/Settings.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

namespace tessaly {

namespace {

// A label that tells its clicks (lblDontShow).
class ClickLabel : public QLabel {
public:
    ClickLabel(const QString& text, QWidget* parent, std::function<void()> onClick)
        : QLabel(text, parent), onClick_(std::move(onClick)) {}

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        if (onClick_)
            onClick_();
    }

private:
    std::function<void()> onClick_;
};

// The help panel is laid out in twips for the design faces. Each of its parts keeps its
// design place (HelpTwips, a QRect; an empty size: the part keeps its own size), and each
// text its design room (HelpRoom, a QSize in twips); placeHelpPanel stretches the whole
// layout by as much as the widest and the highest text in this machine's faces need.
constexpr const char* HelpTwips = "helpTwips";
constexpr const char* HelpRoom = "helpRoom";
constexpr const char* HelpLine = "helpLine";

// A rounded rectangle filled with its window colour: the heading's shape shpTitle and
// its shadow Shape5.
class RoundedShape : public QFrame {
public:
    RoundedShape(const QString& name, QWidget* parent, const QRect& twips) : QFrame(parent)
    {
        setObjectName(name);
        setProperty(HelpTwips, twips);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(palette().color(QPalette::Window));
        const qreal r = std::min(width(), height()) / 4.0;
        p.drawRoundedRect(QRectF(rect()), r, r);
    }
};

// A one-pixel line of the panel from x1 to x2 at y (twips), its last pixel row held
// inside the panel's height when it closes the panel (lineSep1, LineSep2).
QWidget* line(QWidget* parent, const QString& name, int x1Twips, int x2Twips, int yTwips, const QColor& colour)
{
    auto* l = new QWidget(parent);
    l->setObjectName(name);
    l->setAutoFillBackground(true);
    QPalette pal = l->palette();
    pal.setColor(QPalette::Window, colour);
    l->setPalette(pal);
    // (One pixel high at any stretch.)
    l->setProperty(HelpTwips, QRect(x1Twips, yTwips, x2Twips - x1Twips, 0));
    l->setProperty(HelpLine, true);
    return l;
}

// A text of its own size at (x, y), with `room` twips for it.
QLabel* label(QWidget* parent, const QString& text, int xTwips, int yTwips, const QFont& font, const QSize& room)
{
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    l->setAttribute(Qt::WA_TranslucentBackground);
    l->adjustSize();
    l->setProperty(HelpTwips, QRect(xTwips, yTwips, 0, 0));
    l->setProperty(HelpRoom, room);
    return l;
}

} // namespace

// ---- keys ----

void KvPicShow::endByUser(const QString& how)
{
    ShowFeedBack(QStringLiteral("closing"));
    if (grenlow::IAppServices* f = LibraryFoundation())
        f->userInteraction(QStringLiteral("Slide Show -"), how);
    qint32 next = position_;
    automation::IdList images{0, ids_};
    ev().SaveSlideShow(next, images);
    endRequested_ = true;
    forms::yield();
    for (QTimer* timer : findChildren<QTimer*>())
        timer->stop();
    // An open message of the application stays in front until it is closed.
    waitWhile([] {
        if (!IsFormLoaded(QStringLiteral("frmMessage"), QString()))
            return false;
        ActivateForm(QStringLiteral("frmMessage"), QString());
        return true;
    });
    tmrEndPictureShow_->start();
}

bool KvPicShow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Close || watched != window() || ended_)
        return QWidget::eventFilter(watched, event);
    // The window closed while the show runs (the window manager's close button): the
    // show ends as Esc ends it, and the window closes once the show has ended.
    event->ignore();
    const bool ending = closingWindow_ || endRequested_;
    closingWindow_ = window();
    if (!ending)
        reporting("KvPicShow/WindowClose", [&](automation::Trap&) { endByUser(QStringLiteral("Window Close")); });
    return true;
}

void KvPicShow::KeyDown(qint16& KeyCode, qint16 Shift)
{
    automation::Trap t(QStringLiteral("KvPicShow/KeyDown"));
    try {
        switch (KeyCode) {
        case 27: // Esc
            endByUser(QStringLiteral("Escape Exit"));
            break;
        case 33: // PgUp
            backRequested_ = true;
            PushEvent(4);
            ShowFeedBack(QStringLiteral("previous"));
            break;
        case 34: // PgDn
            PushEvent(3);
            ShowFeedBack(QStringLiteral("next"));
            break;
        case 112: // F1
            ShowHelp(false);
            KeyCode = 0;
            break;
        default:
            break;
        }
    } catch (...) {
        passOrRethrow(t);
    }
}

void KvPicShow::KeyPress(qint16& KeyAscii)
{
    automation::Trap t(QStringLiteral("KvPicShow/KeyPress"));
    try {
        const QChar c = QChar(ushort(KeyAscii)).toLower();
        const bool changing = sequencerRunning_ && picMode_ == picModeDisplayImage;
        if (c == u'+' || c == u'=') {
            t.section(QStringLiteral("plus"));
            const slideshow::TimeKey k = slideshow::plusKey(ss_.PicTime);
            ss_.PicTime = k.picTime;
            ShowFeedBack(k.feedback);
        } else if (c == u'-' || c == u'_') {
            t.section(QStringLiteral("minus"));
            const slideshow::TimeKey k = slideshow::minusKey(ss_.PicTime);
            ss_.PicTime = k.picTime;
            ShowFeedBack(k.feedback);
        } else if (c == u' ') {
            t.section(QStringLiteral("space"));
            if (paused())
                showPauseBars(false);
            else if (!holdAtTitle_)
                showPauseBars(true, panningActive_);
            PushEvent(2);
        } else if (c == u'e') {
            t.section(QStringLiteral("Key e"));
            if (changing) {
                ShowFeedBack(QStringLiteral("Image Changing: Edit Ignored"));
            } else if (currentPicId_ != 0) {
                // The request may wait for a preparation: it keeps the picture it is for.
                editPicId_ = currentPicId_;
                tmrEditDetails_->setInterval(1);
                tmrEditDetails_->start();
            } else {
                return; // not taken: the host sees the character again
            }
        } else if (c == u'f') {
            t.section(QStringLiteral("Key f"));
            if (changing) {
                ShowFeedBack(QStringLiteral("Image Changing: Flag Ignored"));
            } else if (currentPicId_ > 0 && !titleSlideShown_) {
                // Refused on a title, subtitle or end slide, like the ratings.
                qint32 id = currentPicId_;
                QString eMsg;
                ev().SetFlagged(id, eMsg);
                ShowFeedBack(eMsg.isEmpty() ? QStringLiteral("Flagged") : eMsg);
            }
        } else if (c == u't') {
            t.section(QStringLiteral("Key t"));
            ss_.ShowText = !ss_.ShowText;
        } else if (c == u'm') {
            t.section(QStringLiteral("Key m"));
            if (pointerShown())
                CursorHide();
            else
                CursorShow();
        } else if (c == u'r') {
            t.section(QStringLiteral("Key r"));
            repeat_ = !repeat_;
            ShowFeedBack(repeat_ ? QStringLiteral("Repeat: ON") : QStringLiteral("Repeat: OFF"));
        } else if (c >= u'0' && c <= u'9') {
            t.section(QStringLiteral("Key ") + c);
            if (changing) {
                ShowFeedBack(QStringLiteral("Image Changing: Rating Ignored"));
            } else if (currentPicId_ > 0 && !titleSlideShown_) {
                qint32 id = currentPicId_;
                qint32 rating = c.digitValue();
                QString eMsg;
                ev().SetQualityRating(id, rating, eMsg);
                ShowFeedBack(eMsg.isEmpty() ? QStringLiteral("Rating: ") + c : eMsg);
            }
        }
        KeyAscii = 0;
    } catch (...) {
        const automation::Error e = t.capture();
        if (e.number == automation::ErrOutOfMemory) {
            if (grenlow::IAppServices* f = LibraryFoundation()) {
                f->AppErrorPreserve(t.source(), t.section());
                f->AppErrorLog(true, true);
            }
            automation::Err().clear();
            return;
        }
        passOrRethrow(t);
    }
}

void KvPicShow::QueueMouseCommand(int button)
{
    if (button == 1)
        PushEvent(6);
    else if (button == 2)
        PushEvent(5);
}

void KvPicShow::mousePressEvent(QMouseEvent* event)
{
    // A press on the control's surface or on a pause bar (which takes no mouse event of its
    // own) is the control's; the help panel and the pictures have their own, which the
    // control leaves alone. leadShow tells its presses itself.
    QWidget* under = childAt(event->position().toPoint());
    if (under && under != shape1_ && under != shape2_ && under != shape3_) {
        event->ignore();
        return;
    }
    QueueMouseCommand(event->button() == Qt::LeftButton ? 1 : event->button() == Qt::RightButton ? 2 : 4);
}

// ---- feedback ----

void KvPicShow::ShowFeedBack(const QString& text)
{
    automation::Trap t(QStringLiteral("KvPicShow/ShowFeedBack"));
    try {
        if (feedbackShown_)
            leadShow_->Refresh();
        imaging::ImageControl& c = leadShow_->screen();
        imaging::TextSettings& ts = c.text();
        ts.textColor = imaging::rgb(0xF0, 0xF0, 0xF0);
        ts.rect = QRect(qRound(0.1 * SW_), qRound(0.1 * SH_), qRound(0.8 * SW_), qRound(0.87 * SH_));
        ts.alignment = Qt::AlignHCenter | Qt::AlignTop;
        ts.wordWrap = true;
        ts.font = forms::designFont(QStringLiteral("Arial Rounded MT Bold"), 36, true);
        ts.hiliteColor = imaging::rgb(0, 0, 0x80);
        textStyles_[&c] = imaging::TextGlow; // text style 7: a halo in the highlight colour
        ts.shadowColor = imaging::rgb(0x40, 0x40, 0x40);
        ts.shadowXDepth = 3;
        ts.shadowYDepth = 3;
        drawStyled(c, text);
        leadShow_->update();
        feedbackShown_ = true;
        feedbackText_ = text;
    } catch (...) {
        passOrRethrow(t);
    }
}

// ---- help panel ----

void KvPicShow::buildHelpPanel()
{
    // The panel shows its parts on a face of their own, which it scrolls where the
    // control is lower (or narrower) than the face: the Close button and the check box
    // at its foot stay within reach on any screen.
    auto* view = new QScrollArea(this);
    view->setObjectName(QStringLiteral("PicHelpText"));
    view->setFrameShape(QFrame::NoFrame);
    view->setFocusPolicy(Qt::NoFocus); // the keys stay the show's
    view->setProperty(HelpTwips, QRect(108, 24, 5532, 6564));
    PicHelpText_ = view;
    helpFace_ = new QFrame;
    helpFace_->setObjectName(QStringLiteral("picHelpFace"));
    helpFace_->setAutoFillBackground(true);
    setPaletteColour(helpFace_, QPalette::Window, QColor(0xFF, 0xFF, 0xC0));
    setPaletteColour(view, QPalette::Window, QColor(0xFF, 0xFF, 0xC0));
    view->setWidget(helpFace_);
    const QFont heading = forms::designFont(QStringLiteral("Arial Rounded MT Bold"), 13.5, true);
    const QFont body = forms::designFont(QStringLiteral("Times New Roman"), 12);

    // The heading's rounded shape over its dark grey shadow, with two lines under the
    // heading's text.
    const QColor shadow(0x40, 0x40, 0x40);
    auto* shape5 = new RoundedShape(QStringLiteral("Shape5"), helpFace_, QRect(468 + 36, 156 + 48, 4332, 444));
    setPaletteColour(shape5, QPalette::Window, shadow);
    new RoundedShape(QStringLiteral("shpTitle"), helpFace_, QRect(468, 156, 4332, 444));
    line(helpFace_, QStringLiteral("Line1"), 468 + 216, 468 + 4332 - 216, 216, shadow);
    line(helpFace_, QStringLiteral("Line2"), 468 + 216, 468 + 4332 - 216, 552, shadow);
    // A heading centred across the panel; the first stands inside the title's shape,
    // clear of its rounded ends (a quarter of its height).
    auto centred = [&](const QString& text, int y, int roomWidth) {
        auto* l = new QLabel(text, helpFace_);
        l->setFont(heading);
        l->setAlignment(Qt::AlignHCenter);
        l->setProperty(HelpTwips, QRect(0, y, 5340, 360));
        l->setProperty(HelpRoom, QSize(roomWidth, 360));
        l->setAttribute(Qt::WA_TranslucentBackground);
    };
    centred(QStringLiteral("Slide Show Keyboard Controls"), 204, 4332 - 444 / 2);
    struct Row {
        int y;
        const char* key;
        const char* text;
    };
    const Row rows[] = {{684, "F1", "this display"},
                        {983, "Space", "pause and resume slide show"},
                        {1282, "Esc", "stop show and close form"},
                        {1581, " +", "increase time between slides by 1 second"},
                        {1880, " -", "decrease time between slides by 1 second"},
                        {2179, "PgDn", "next slide"},
                        {2478, "PgUp", "previous slide"},
                        {2777, "E", "edit image registration details"},
                        {3076, "F", "flag toggle (add/remove keyword '$flag$')"},
                        {3375, "M", "toggle mouse pointer visibility"},
                        {3674, "R", "repeat slide show indefinitely"},
                        {3973, "T", "toggle image description display on / off"},
                        {4272, "0 - 9", "set ratings (0 - poor, 9 - good)"}};
    // Each key and its text on its row (299 twips apart, the last 276 above the next
    // heading), the key in its column up to the texts' column (with a gap of 60 twips),
    // the text up to the panel's 5340.
    for (const Row& r : rows) {
        label(helpFace_, QString::fromLatin1(r.key), 324, r.y, body, QSize(1164 - 324 - 60, 276));
        label(helpFace_, QString::fromLatin1(r.text), 1164, r.y, body, QSize(5340 - 1164, 276));
    }
    centred(QStringLiteral("Mouse Controls"), 4548, 5340);
    const Row mouse[] = {{4896, "Right btn", "next slide"}, {5184, "Left btn", "previous slide"}};
    for (const Row& r : mouse) {
        label(helpFace_, QString::fromLatin1(r.key), 1248, r.y, body, QSize(2724 - 1248 - 60, 288));
        label(helpFace_, QString::fromLatin1(r.text), 2724, r.y, body, QSize(5340 - 2724, 288));
    }
    // The separators that close the short panel and the full one.
    line(helpFace_, QStringLiteral("lineSep1"), 108, 5340, 5628, shadow);
    line(helpFace_, QStringLiteral("LineSep2"), 108, 5340, 6495, shadow);

    ChkDontShow_ = new QCheckBox(helpFace_);
    ChkDontShow_->setObjectName(QStringLiteral("ChkDontShow"));
    ChkDontShow_->setProperty(HelpTwips, QRect(648, 5700, 0, 0));
    connect(ChkDontShow_, &QCheckBox::clicked, this, [this] { ChkDontShow_Click(); });
    lblDontShow_ = new ClickLabel(QStringLiteral("Stop showing this help box at the start of slide shows"), helpFace_,
                                  [this] {
                                      ChkDontShow_->setChecked(!ChkDontShow_->isChecked());
                                      ChkDontShow_Click();
                                  });
    lblDontShow_->setObjectName(QStringLiteral("lblDontShow"));
    // The check box's label and the Close button name no face of their own: they are
    // in the form's caption face.
    const QFont caption = forms::designFont(forms::FormFace, forms::FormFacePoints);
    lblDontShow_->setFont(caption);
    lblDontShow_->setWordWrap(true);
    lblDontShow_->setProperty(HelpTwips, QRect(1224, 5676, 2772, 612));
    btnCloseHelp_ = new QPushButton(QStringLiteral("Close"), helpFace_);
    btnCloseHelp_->setObjectName(QStringLiteral("btnCloseHelp"));
    btnCloseHelp_->setFont(caption);
    btnCloseHelp_->setProperty(HelpTwips, QRect(4560, 5700, 732, 492));
    connect(btnCloseHelp_, &QPushButton::clicked, this, [this] { btnCloseHelp_Click(); });
    placeHelpPanel();
    PicHelpText_->hide();
}

void KvPicShow::placeHelpPanel()
{
    // The stretch across and down: 1 where every text has its design room, else as much
    // as the text that lacks the most room needs.
    double fx = 1, fy = 1;
    for (const QLabel* l : helpFace_->findChildren<QLabel*>()) {
        const QSize room = l->property(HelpRoom).toSize();
        if (room.isEmpty())
            continue;
        // (Stretched, a pixel more: the places are rounded to whole pixels.)
        const QSize text = QFontMetrics(l->font()).size(0, l->text());
        const auto stretch = [](int pixels, int roomTwips) {
            const double f = double(pixels) * forms::TwipsPerPixel / roomTwips;
            return f > 1 ? double(pixels + 1) * forms::TwipsPerPixel / roomTwips : 1.0;
        };
        fx = std::max(fx, stretch(text.width(), room.width()));
        fy = std::max(fy, stretch(text.height(), room.height()));
    }
    helpStretchY_ = fy;
    const auto place = [&](QWidget* w) {
        const QRect t = w->property(HelpTwips).toRect();
        const QPoint at(forms::twipsToPixels(t.x() * fx), forms::twipsToPixels(t.y() * fy));
        if (t.size().isNull()) {
            w->move(at);
            return;
        }
        QSize size = w->size();
        if (t.width() > 0)
            size.setWidth(forms::twipsToPixels(t.width() * fx));
        if (t.height() > 0)
            size.setHeight(forms::twipsToPixels(t.height() * fy));
        w->setGeometry(QRect(at, size));
    };
    place(PicHelpText_);
    helpFace_->resize(PicHelpText_->size());
    for (QWidget* w : helpFace_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->property(HelpTwips).isValid()) {
            place(w);
            // A line: one pixel high, its last row inside the panel where it closes it.
            if (w->property(HelpLine).toBool())
                w->setGeometry(w->x(), std::max(0, w->y() - 1), w->width(), 1);
        }
}

int KvPicShow::helpPanelHeight(bool full) const
{
    return forms::twipsToPixels((full ? 6495 : 5628) * helpStretchY_);
}

void KvPicShow::fitHelpPanel()
{
    // The panel shows its whole face where the control has the room below and right of
    // the panel's place; where it has not, the panel ends at the control's edge and
    // scrolls its face, a scroll bar beside it (the room it takes is the panel's too).
    const QSize face = helpFace_->size();
    const QSize room(std::max(1, width() - PicHelpText_->x()), std::max(1, height() - PicHelpText_->y()));
    const int bar = PicHelpText_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, PicHelpText_);
    bool down = face.height() > room.height();
    const bool across = face.width() + (down ? bar : 0) > room.width();
    down = down || face.height() + (across ? bar : 0) > room.height();
    PicHelpText_->resize(std::min(face.width() + (down ? bar : 0), room.width()),
                         std::min(face.height() + (across ? bar : 0), room.height()));
    auto* view = static_cast<QScrollArea*>(PicHelpText_);
    view->verticalScrollBar()->setValue(0);
    view->horizontalScrollBar()->setValue(0);
}

void KvPicShow::ShowHelp(bool full)
{
    automation::Trap t(QStringLiteral("KvPicShow/ShowHelp"));
    try {
        int height;
        if (full) {
            CursorShow();
            btnCloseHelp_->show();
            ChkDontShow_->show();
            lblDontShow_->show();
            height = helpPanelHeight(true);
        } else {
            btnCloseHelp_->hide();
            ChkDontShow_->hide();
            lblDontShow_->hide();
            height = helpPanelHeight(false);
            tmrHelp_->setInterval(5000);
            tmrHelp_->start();
            tmrPics_->stop();
        }
        helpFace_->resize(helpFace_->width(), height);
        fitHelpPanel();
        if (grenlow::IAppServices* f = LibraryFoundation()) {
            f->FadeForm(helpFace_);
            if (auto* shp = helpFace_->findChild<QFrame*>(QStringLiteral("shpTitle")))
                setPaletteColour(shp, QPalette::Window, toQColor(ShadeColor(f->ContrastColor(), 0.9f)));
            setPaletteColour(ChkDontShow_, QPalette::Window, toQColor(f->ContrastColor()));
        }
        PicHelpText_->raise();
        PicHelpText_->show();
        PicHelpText_->update();
        forms::yield();
    } catch (...) {
        passOrRethrow(t);
    }
}

void KvPicShow::tmrHelp_Timer()
{
    reporting("KvPicShow/tmrHelp_Timer", [&](automation::Trap&) {
        verboseLine(QStringLiteral("KvPicShow/tmrHelp_Timer"));
        tmrHelp_->stop();
        if (!paused() && showActive_ && tmrPics_->interval() > 0)
            tmrPics_->start();
        PicHelpText_->hide();
        CursorHide();
    });
}

void KvPicShow::btnCloseHelp_Click()
{
    reporting("KvPicShow/btnCloseHelp_Click", [&](automation::Trap&) {
        PicHelpText_->hide();
        CursorHide();
    });
}

void KvPicShow::ChkDontShow_Click()
{
    reporting("KvPicShow/ChkDontShow_Click", [&](automation::Trap&) {
        settings::saveSetting(applicationName_, QStringLiteral("PictureShow"), QStringLiteral("ShowHelp"),
                              ChkDontShow_->isChecked() ? QStringLiteral("No") : QStringLiteral("Yes"));
    });
}

// ---- pause bars ----

void KvPicShow::showPauseBars(bool show, bool behind)
{
    for (QWidget* bar : {shape1_, shape2_, shape3_}) {
        bar->setVisible(show);
        if (show) {
            if (behind)
                bar->stackUnder(leadShow_);
            else
                bar->raise();
            bar->update();
        }
    }
}

} // namespace tessaly
