// The empty-folder hint pictures: when the grid has nothing to show, the picture for
// the first milestone the user has not reached is shown centred over the grid, or the
// logo once all are reached. The host records the milestones (settings of application
// "Lumori", section "Standard Checks"; a key is reached when its value is not empty);
// they are read afresh for each choice. The pictures are drawn here on the key colour
// magenta, which stays transparent; a picture wider than the grid is not shown.
//
// The picture appears with a short fade-in. Now and then (a draw of at most 0.01, not
// before the host's first Resizing(false)) the host is asked whether to show the vote
// button; the button opens the project's fixed vote page and nothing else.
#include "controls/browser/BrowserInternals.h"
#include "controls/browser/ImagingView.h"
#include "controls/browser/KvTNBrowser.h"
#include "controls/modules/LaunchAppl.h"
#include "controls/thumbgrid/grid/KvTNContainer.h"
#include "platform/automation/Error.h"
#include "platform/settings/Settings.h"

#include <QDateTime>
#include <QFont>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>

#include <chrono>

namespace tessaly {

using browser::px;

namespace {

constexpr imaging::Color KeyColour = imaging::rgb(255, 0, 255);
constexpr int LogoIndex = 7;

// The milestones in the order of the hint pictures after the first: imgHelp(k + 1)
// is shown when key k is the first one not reached (the two menu keys share the first
// picture while neither is reached).
const QString MilestoneApp = QStringLiteral("Lumori");
const QString MilestoneSection = QStringLiteral("Standard Checks");

struct HintText {
    const char* title;
    const char* line;
};

// What each hint picture tells.
const HintText HintTexts[7] = {
    {"Right-click for more", "Right-click a folder in the tree or a picture in the grid to see what you can do."},
    {"Right-click a picture", "A picture's menu views, copies, renames, flags and prints the selected pictures."},
    {"Right-click a folder", "A folder's menu copies, renames and adds whole folders to an album."},
    {"Create an album", "An album keeps your pictures with their captions, flags and dates."},
    {"Open an album", "Open an album to add pictures to it and see which of them it already holds."},
    {"Make a picture show", "Turn the pictures of a folder or an album into a slide show with transitions."},
    {"Take the tour", "The tutorial shows the rest of Lumori step by step."},
};

// A hint picture: a rounded panel on the key colour with a numbered badge, a title and
// a line of text, 312 x 149 pixels.
QImage drawHint(int index, const QFont& base)
{
    const int w = browser::px(4680), h = browser::px(2235);
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(imaging::toQColor(KeyColour));
    QPainter p(&img);
    // No smoothing at the panel's edge: its pixels must not blend with the key colour.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(110, 125, 150), 1));
    p.setBrush(QColor(250, 250, 252));
    p.drawRoundedRect(QRect(0, 0, w - 1, h - 1), 12, 12);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // The badge: the step's number in a circle.
    const QRect badge(14, 14, 34, 34);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromHsv((200 + index * 23) % 360, 150, 200));
    p.drawEllipse(badge);
    QFont number = base;
    number.setBold(true);
    number.setPixelSize(18);
    p.setFont(number);
    p.setPen(Qt::white);
    p.drawText(badge, Qt::AlignCenter, QString::number(index + 1));
    // A pointer towards the grid for the menu hints, a book for the others.
    p.setPen(QPen(QColor(90, 100, 120), 2));
    p.setBrush(Qt::NoBrush);
    if (index < 3) {
        QPainterPath arrow;
        arrow.moveTo(w - 40, 20);
        arrow.lineTo(w - 40, 44);
        arrow.lineTo(w - 34, 38);
        arrow.lineTo(w - 28, 50);
        arrow.lineTo(w - 24, 48);
        arrow.lineTo(w - 30, 36);
        arrow.lineTo(w - 22, 36);
        arrow.closeSubpath();
        p.setBrush(Qt::white);
        p.drawPath(arrow);
    } else {
        p.drawRect(QRect(w - 46, 18, 24, 30));
        p.drawLine(w - 40, 18, w - 40, 48);
    }
    QFont title = base;
    title.setBold(true);
    title.setPixelSize(17);
    p.setFont(title);
    p.setPen(QColor(40, 50, 70));
    p.drawText(QRect(58, 14, w - 120, 34), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(HintTexts[index].title));
    QFont body = base;
    body.setPixelSize(13);
    p.setFont(body);
    p.setPen(QColor(80, 90, 110));
    p.drawText(QRect(18, 60, w - 36, h - 74), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               QString::fromUtf8(HintTexts[index].line));
    return img;
}

// The logo: the product's name under a lens of three overlapping discs, on the key
// colour, 316 x 322 pixels.
QImage drawLogo(const QFont& base)
{
    const int w = browser::px(4740), h = browser::px(4830);
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(imaging::toQColor(KeyColour));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    const QColor colours[3] = {QColor(230, 90, 60), QColor(70, 170, 90), QColor(60, 110, 210)};
    const int r = w / 5;
    const QPoint centre(w / 2, h * 2 / 5);
    const QPoint offsets[3] = {QPoint(0, -r / 2), QPoint(-r / 2, r / 3), QPoint(r / 2, r / 3)};
    for (int k = 0; k < 3; ++k) {
        p.setBrush(colours[k]);
        p.drawEllipse(centre + offsets[k], r, r);
    }
    p.setBrush(QColor(250, 250, 250));
    p.drawEllipse(centre, r / 3, r / 3);
    QFont name = base;
    name.setBold(true);
    name.setPixelSize(40);
    // Smoothed letters would blend with the key colour at their edges.
    name.setStyleStrategy(QFont::NoAntialias);
    p.setFont(name);
    p.setPen(QColor(45, 55, 80));
    p.drawText(QRect(0, h * 3 / 4 - 10, w, 50), Qt::AlignCenter, QStringLiteral("Lumori"));
    return img;
}

// The vote button's picture: a ballot with a tick and the words "Vote now".
QPixmap drawVoteButton(const QFont& base, QSize size)
{
    QPixmap pm(size);
    pm.fill(QColor(255, 248, 220));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(200, 150, 40), 2));
    p.drawRect(QRectF(1, 1, size.width() - 2, size.height() - 2));
    const QRectF ballot(8, size.height() / 2.0 - 12, 20, 24);
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(80, 80, 80), 1.5));
    p.drawRect(ballot);
    p.setPen(QPen(QColor(30, 150, 60), 3));
    p.drawLine(QPointF(ballot.left() + 4, ballot.center().y()), QPointF(ballot.left() + 9, ballot.bottom() - 5));
    p.drawLine(QPointF(ballot.left() + 9, ballot.bottom() - 5), QPointF(ballot.right() - 2, ballot.top() + 3));
    QFont f = base;
    f.setBold(true);
    f.setPixelSize(14);
    p.setFont(f);
    p.setPen(QColor(90, 60, 10));
    p.drawText(QRectF(32, 0, size.width() - 36, size.height()), Qt::AlignCenter | Qt::TextWordWrap,
               QStringLiteral("Vote now"));
    return pm;
}

// One step of a 64-bit generator (splitmix64) and its value in [0, 1).
double nextDraw(quint64& state)
{
    quint64 z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return double(z >> 11) * (1.0 / 9007199254740992.0);
}

} // namespace

const QString& KvTNBrowser::VoteAddress()
{
    static const QString address = QStringLiteral("https://www.quorax.example/lumori/vote");
    return address;
}

void KvTNBrowser::makeHintPictures()
{
    for (int k = 0; k < 7; ++k) {
        auto* holder = new QLabel(this);
        holder->setObjectName(QStringLiteral("imgHelp_%1").arg(k));
        holder->setPixmap(QPixmap::fromImage(drawHint(k, font())));
        holder->resize(px(4680), px(2235));
        holder->hide();
        imgHelp_.append(holder);
    }
    picLogo_ = new QLabel(this);
    picLogo_->setObjectName(QStringLiteral("picLogo"));
    picLogo_->setPixmap(QPixmap::fromImage(drawLogo(font())));
    picLogo_->resize(picLogo_->pixmap().size());
    picLogo_->hide();
    btnVoteNow_->setIcon(drawVoteButton(font(), btnVoteNow_->size() - QSize(6, 6)));
    btnVoteNow_->setIconSize(btnVoteNow_->size() - QSize(6, 6));
    btnVoteNow_->setToolTip(QStringLiteral("Vote for Lumori"));
}

void KvTNBrowser::seedVoteDraw(std::optional<quint64> seed)
{
    voteSeed_ = seed;
    if (seed)
        voteState_ = *seed;
}

double KvTNBrowser::drawVote()
{
    // Unseeded: a new seed from the clock at each showing.
    if (!voteSeed_)
        voteState_ = quint64(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                     quint64(QDateTime::currentMSecsSinceEpoch());
    return nextDraw(voteState_);
}

void KvTNBrowser::ShowLogo()
{
    automation::Trap t(QStringLiteral("Tessaly/KvTNBrowser/ShowLogo"));
    try {
        t.at(10);
        centreHint();
        if (LEAD1_->isVisible())
            return;
        t.at(20);
        SetupLogo();
        t.at(30);
        // A picture wider than the grid is not shown.
        if (TNContainer1_->x() > LEAD1_->x())
            return;
        t.at(40);
        fadeInHint();
        t.at(50);
        if (drawVote() <= 0.01 && !HintPending_) {
            bool Status = false;
            host().ShowVoteButton(Status);
            if (Status) {
                const QRect g = TNContainer1_->geometry();
                btnVoteNow_->move(g.x() + int(g.width() * 0.05), g.y() + int(g.height() * 0.05));
                btnVoteNow_->show();
                btnVoteNow_->raise();
            }
        }
    } catch (...) {
        passOrRethrow(t);
    }
}

void KvTNBrowser::SetupLogo()
{
    automation::Trap t(QStringLiteral("Tessaly/KvTNBrowser/SetupLogo"));
    try {
        t.at(10);
        auto reached = [](const char* key) {
            return !settings::getSetting(MilestoneApp, MilestoneSection, QString::fromLatin1(key)).isEmpty();
        };
        const bool fld = reached("MenuFldHit");
        const bool tn = reached("MenuTNHit");
        int chosen = LogoIndex;
        if (!fld && !tn)
            chosen = 0;
        else if (!tn)
            chosen = 1;
        else if (!fld)
            chosen = 2;
        else if (!reached("New_Album_Done"))
            chosen = 3;
        else if (!reached("Open_Album_Done"))
            chosen = 4;
        else if (!reached("PS_Done"))
            chosen = 5;
        else if (!reached("Tutorial_Accessed"))
            chosen = 6;
        t.at(20);
        const QLabel* holder = chosen == LogoIndex ? picLogo_ : imgHelp_.at(chosen);
        LEAD1_->setKeyColor(KeyColour);
        LEAD1_->setPicture(holder->pixmap().toImage());
        chosenHint_ = chosen;
        t.at(30);
        LEAD1_->QWidget::resize(LEAD1_->bitmapWidth(), LEAD1_->bitmapHeight());
        centreHint();
    } catch (...) {
        passOrRethrow(t);
    }
}

// The picture appears over a quarter of a second; the effect is removed at the end, so
// the picture is then painted as it is.
void KvTNBrowser::fadeInHint()
{
    auto* effect = new QGraphicsOpacityEffect(LEAD1_);
    effect->setOpacity(0.0);
    LEAD1_->setGraphicsEffect(effect);
    LEAD1_->show();
    LEAD1_->raise();
    auto* fade = new QPropertyAnimation(effect, "opacity", effect);
    fade->setDuration(250);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    connect(fade, &QPropertyAnimation::finished, LEAD1_, [view = LEAD1_] { view->setGraphicsEffect(nullptr); });
    fade->start();
}

void KvTNBrowser::centreHint()
{
    const QRect g = TNContainer1_->geometry();
    LEAD1_->move(g.x() + (g.width() - LEAD1_->width()) / 2, g.y() + (g.height() - LEAD1_->height()) / 2);
}

void KvTNBrowser::HideLogo()
{
    // A fade under way ends with the picture hidden.
    LEAD1_->setGraphicsEffect(nullptr);
    LEAD1_->hide();
    btnVoteNow_->hide();
}

// Opens the vote page (only this fixed address); the button stays.
void KvTNBrowser::btnVoteNow_Click()
{
    try {
        LaunchApp(VoteAddress());
    } catch (const automation::Error&) {
        automation::Err().clear();
    }
}

} // namespace tessaly
