// The empty-folder hint picture: shown centred over the grid when it has nothing to
// show. The choice among several hint pictures by the host's milestones, and the
// vote button, come later; this is the plain hint.
#include "controls/browser/BrowserInternals.h"
#include "controls/browser/ImagingView.h"
#include "controls/browser/KvTNBrowser.h"
#include "controls/thumbgrid/grid/KvTNContainer.h"

#include <QFont>
#include <QPainter>
#include <QPushButton>

namespace tessaly {

namespace {

constexpr imaging::Color KeyColour = imaging::rgb(255, 0, 255);

// The hint: a rounded panel with two lines of text on the key colour.
QImage hintPicture(const QFont& base)
{
    QFont title = base;
    title.setPointSizeF(base.pointSizeF() * 1.25);
    title.setBold(true);
    const QString line1 = QStringLiteral("No pictures to show in this folder");
    const QString line2 = QStringLiteral("Choose a folder with pictures in the tree on the left.");
    const QFontMetrics m1(title), m2(base);
    const int w = std::max(m1.horizontalAdvance(line1), m2.horizontalAdvance(line2)) + 48;
    const int h = m1.height() + m2.height() + 40;
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(imaging::toQColor(KeyColour));
    QPainter p(&img);
    // No smoothing at the panel's edge: its pixels must not blend with the key colour.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(120, 130, 150), 1));
    p.setBrush(QColor(248, 248, 250));
    p.drawRoundedRect(QRect(0, 0, w - 1, h - 1), 10, 10);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setPen(QColor(50, 60, 80));
    p.setFont(title);
    p.drawText(QRect(0, 14, w, m1.height()), Qt::AlignHCenter | Qt::AlignVCenter, line1);
    p.setFont(base);
    p.setPen(QColor(90, 100, 120));
    p.drawText(QRect(0, 22 + m1.height(), w, m2.height()), Qt::AlignHCenter | Qt::AlignVCenter, line2);
    return img;
}

} // namespace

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
        LEAD1_->show();
        LEAD1_->raise();
    } catch (...) {
        passOrRethrow(t);
    }
}

void KvTNBrowser::SetupLogo()
{
    automation::Trap t(QStringLiteral("Tessaly/KvTNBrowser/SetupLogo"));
    try {
        t.at(10);
        LEAD1_->setPicture(hintPicture(font()));
        t.at(20);
        LEAD1_->QWidget::resize(LEAD1_->bitmapWidth(), LEAD1_->bitmapHeight());
        LEAD1_->setKeyColor(KeyColour);
        centreHint();
    } catch (...) {
        passOrRethrow(t);
    }
}

void KvTNBrowser::centreHint()
{
    const QRect g = TNContainer1_->geometry();
    LEAD1_->move(g.x() + (g.width() - LEAD1_->width()) / 2, g.y() + (g.height() - LEAD1_->height()) / 2);
}

void KvTNBrowser::HideLogo()
{
    LEAD1_->hide();
    btnVoteNow_->hide();
}

} // namespace tessaly
