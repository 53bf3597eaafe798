// The design faces and their stand-ins, and captions that get the room they need.

#include "platform/forms/CaptionFit.h"
#include "platform/forms/Fonts.h"
#include "platform/forms/Twips.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QDropEvent>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>

#include <gtest/gtest.h>

using namespace forms;

namespace {

bool installed(const QString& family) { return QFontDatabase::families().contains(family, Qt::CaseInsensitive); }

} // namespace

TEST(DesignFaces, MapToTheirMetricCompatibleStandIns)
{
    if (!installed(QStringLiteral("Liberation Sans")))
        GTEST_SKIP() << "fonts-liberation2 is not installed";
    struct Case {
        const char* design;
        const char* standIn;
    } cases[] = {{"MS Sans Serif", "Liberation Sans"},
                 {"Arial", "Liberation Sans"},
                 {"Arial Rounded MT Bold", "Liberation Sans"},
                 {"Times New Roman", "Liberation Serif"},
                 {"Courier New", "Liberation Mono"}};
    for (const Case& c : cases) {
        const QString design = QLatin1String(c.design);
        EXPECT_TRUE(isDesignFace(design));
        EXPECT_EQ(faceFor(design).toStdString(), c.standIn);
        EXPECT_EQ(faceFor(design.toUpper()).toStdString(), c.standIn);
        // The font keeps the design name (what settings store) and draws with the stand-in.
        const QFont f = designFont(design, 8.25, true);
        EXPECT_EQ(f.family(), design);
        EXPECT_EQ(QFontInfo(f).family().toStdString(), c.standIn);
        EXPECT_TRUE(f.bold());
        EXPECT_DOUBLE_EQ(f.pointSizeF(), 8.25);
        // A design face named anywhere else finds its stand-in too.
        EXPECT_EQ(QFontInfo(QFont(design)).family().toStdString(), c.standIn);
    }
    // Installed faces and other names pass as they are.
    EXPECT_EQ(faceFor(QStringLiteral("DejaVu Sans")), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(faceFor(QStringLiteral("Verdana")), QStringLiteral("Verdana"));
    EXPECT_FALSE(isDesignFace(QStringLiteral("Verdana")));
    // mappedFont keeps size and style.
    QFont italic(QStringLiteral("Courier New"));
    italic.setItalic(true);
    italic.setPointSizeF(7.5);
    const QFont m = mappedFont(italic);
    EXPECT_EQ(QFontInfo(m).family(), QStringLiteral("Liberation Mono"));
    EXPECT_TRUE(m.italic());
    EXPECT_DOUBLE_EQ(m.pointSizeF(), 7.5);
}

TEST(DesignFaces, TheFormFaceIsTheNarrowDesignFaceNotTheDefault)
{
    if (!installed(QStringLiteral("Liberation Sans")))
        GTEST_SKIP() << "fonts-liberation2 is not installed";
    QWidget form;
    useFormFont(&form);
    auto* l = new QLabel(QStringLiteral("Frame Width"), &form);
    EXPECT_EQ(l->font().family(), FormFace);
    EXPECT_DOUBLE_EQ(l->font().pointSizeF(), FormFacePoints);
    EXPECT_EQ(QFontInfo(l->font()).family(), QStringLiteral("Liberation Sans"));
    // 8.25 points are 11 pixels at 96 dpi; the caption measures as in the design face,
    // narrower than the system's default face would draw it.
    EXPECT_EQ(QFontInfo(l->font()).pixelSize(), qRound(FormFacePoints * form.logicalDpiY() / 72.0));
    QFont fallback(QStringLiteral("DejaVu Sans"));
    fallback.setPointSizeF(FormFacePoints);
    EXPECT_LT(QFontMetrics(l->font()).horizontalAdvance(l->text()),
              QFontMetrics(fallback).horizontalAdvance(l->text()));
}

TEST(DesignFaces, FontListsOfferTheDesignNames)
{
    if (!installed(QStringLiteral("Liberation Serif")))
        GTEST_SKIP() << "fonts-liberation2 is not installed";
    const QStringList list = faceList();
    for (const char* name : {"MS Sans Serif", "Arial", "Times New Roman", "Courier New", "Liberation Serif"})
        EXPECT_TRUE(list.contains(QLatin1String(name))) << name;
    EXPECT_EQ(list.size(), QSet<QString>(list.begin(), list.end()).size());
    QStringList sorted = list;
    sorted.sort(Qt::CaseInsensitive);
    EXPECT_EQ(list, sorted);

    // A list with the design name selects it; one with only the stand-in selects that.
    QComboBox withDesign, installedOnly;
    withDesign.addItems(list);
    installedOnly.addItems(QFontDatabase::families());
    EXPECT_TRUE(selectFace(&withDesign, QStringLiteral("Times New Roman")));
    EXPECT_EQ(withDesign.currentText(), QStringLiteral("Times New Roman"));
    EXPECT_TRUE(selectFace(&installedOnly, QStringLiteral("Times New Roman")));
    EXPECT_EQ(installedOnly.currentText(), QStringLiteral("Liberation Serif"));
    installedOnly.setCurrentIndex(0);
    EXPECT_FALSE(selectFace(&installedOnly, QStringLiteral("No Such Face")));
    EXPECT_EQ(installedOnly.currentIndex(), 0);
}

namespace {

// A form of fixed places in the design face, shown.
struct Form {
    QWidget w;
    Form(int width, int height)
    {
        useFormFont(&w);
        w.setFixedSize(width, height);
    }
    template <typename T>
    T* add(T* c, QRect r, QWidget* parent = nullptr)
    {
        c->setParent(parent ? parent : &w);
        c->setGeometry(r);
        return c;
    }
    void show()
    {
        w.show();
        QCoreApplication::processEvents();
    }
};

int need(const QLabel* l) { return QFontMetrics(l->font()).horizontalAdvance(l->text()); }

// The sizes these tests place controls at are for text at 96 dpi. A control made as
// large as its caption needs in the face in use, where its size is less: grown by what
// it lacks.
template <typename T>
T* whole(T* c)
{
    c->resize(c->size() + captionShortfall(c));
    return c;
}

// The height a text box of the form's face needs at the text size in use, at least
// `design` pixels.
int boxHeight(Form& f, int design)
{
    QLineEdit probe(&f.w);
    probe.resize(80, design);
    return design + captionShortfall(&probe).height();
}

// The height a line of a label in the form's face needs, at least `design` pixels.
int lineHeight(Form& f, int design)
{
    QLabel probe(QStringLiteral("Xg"), &f.w);
    probe.resize(80, design);
    return design + captionShortfall(&probe).height();
}

// A frame's title as the style places it, and the last row of the title and the line
// the style draws under it (as far above the contents as they stand in from its side).
struct Heading {
    QRect title;
    int bottom = 0;
};
Heading headingOf(const QGroupBox* frame)
{
    QStyleOptionGroupBox opt;
    opt.initFrom(frame);
    opt.text = frame->title();
    opt.lineWidth = 1;
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QStyle* style = frame->style();
    const QRect title = style->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, frame);
    const QRect contents = style->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxContents, frame);
    return {title, std::max(title.bottom(), contents.top() - std::max(0, contents.left()))};
}

} // namespace

TEST(CaptionFit, WhatFitsKeepsItsPlace)
{
    Form f(300, 120);
    auto* l = whole(f.add(new QLabel(QStringLiteral("Rows")), QRect(10, 10, 80, 16)));
    auto* b = whole(f.add(new QPushButton(QStringLiteral("OK")), QRect(200, 10, 80, 25)));
    auto* c = whole(f.add(new QCheckBox(QStringLiteral("Collate")), QRect(10, 50, 120, 16)));
    const QRect lAt = l->geometry(), bAt = b->geometry(), cAt = c->geometry();
    f.show();
    EXPECT_TRUE(fitCaptions(&f.w).isEmpty());
    EXPECT_EQ(l->geometry(), lAt);
    EXPECT_EQ(b->geometry(), bAt);
    EXPECT_EQ(c->geometry(), cAt);
    EXPECT_EQ(captionShortfall(l), QSize(0, 0));
}

TEST(CaptionFit, ACaptionGrowsIntoFreeRoomTheWayItsTextRuns)
{
    // (Rows a line of the face in use apart, with room for two more below the last.)
    Form probe(10, 10);
    const int line = lineHeight(probe, 16);
    Form f(300, 60 + 5 * line);
    auto* left = f.add(new QLabel(QStringLiteral("Internal Margin wide")), QRect(10, 10, 40, line));
    auto* right = f.add(new QLabel(QStringLiteral("Right aligned caption")), QRect(200, 20 + line, 40, line));
    right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* tall = f.add(new QLabel(QStringLiteral("Two\nlines")), QRect(10, 30 + 2 * line, 60, line - 2));
    const int tallAt = tall->y();
    f.show();
    EXPECT_GT(captionShortfall(left).width(), 0);
    fitCaptions(&f.w);
    EXPECT_EQ(left->x(), 10); // left-aligned text grows to the right
    EXPECT_GE(left->width(), need(left));
    EXPECT_EQ(right->geometry().right(), 239); // right-aligned text grows to the left
    EXPECT_GE(right->width(), need(right));
    EXPECT_EQ(tall->y(), tallAt);
    EXPECT_GE(tall->height(), 2 * QFontMetrics(tall->font()).height());
    EXPECT_EQ(f.w.size(), QSize(300, 60 + 5 * line));
    for (QLabel* l : {left, right, tall})
        EXPECT_EQ(captionShortfall(l), QSize(0, 0)) << l->text().toStdString();
}

// Free room on a caption's other side is taken only down to the form's margin (4 px, or
// the smaller gap its design left): a caption at 9 px from the edge that lacks 8 does
// not end a pixel from it; the box beside it moves over instead.
TEST(CaptionFit, ACaptionThatGrowsKeepsTheFormsMargin)
{
    Form f(300, 40);
    auto* caption = f.add(new QLabel(QStringLiteral("Region Font:")), QRect(9, 10, 10, 16));
    caption->resize(need(caption) - 8, 16);
    auto* box = f.add(new QLineEdit(QStringLiteral("Times")), QRect(caption->geometry().right() + 1, 8, 100, 20));
    const int boxAt = box->x();
    f.show();
    fitCaptions(&f.w);
    EXPECT_EQ(captionShortfall(caption), QSize(0, 0));
    EXPECT_GE(caption->x(), 4);
    EXPECT_GT(box->x(), boxAt);
    EXPECT_GT(box->x(), caption->geometry().right());
}

// A caption without free room moves its own row over, and the column of boxes its box
// heads; a row of buttons further down, which the growth does not reach, keeps its even
// places (it used to move over from the caption's edge on, whatever row it was in).
TEST(CaptionFit, ACaptionMovesItsRowAndItsColumnsButNoOtherRow)
{
    Form f(400, 140);
    auto* caption = f.add(new QLabel(QStringLiteral("Region Font:")), QRect(8, 10, 10, 16));
    caption->resize(need(caption) - 8, 16);
    const int edge = caption->geometry().right() + 1;
    auto* box = f.add(new QLineEdit(QStringLiteral("Times")), QRect(edge, 8, 100, 20));
    auto* style = f.add(new QLabel(QStringLiteral("Style:")), QRect(edge + 110, 10, 60, 16));
    auto* under = f.add(new QLineEdit(QStringLiteral("Arial")), QRect(edge, 30, 100, 20)); // the box's column
    QPushButton* row[3];
    for (int i = 0; i < 3; ++i)
        row[i] = f.add(new QPushButton(QStringLiteral("Date")), QRect(edge + 10 + 90 * i, 100, 80, 25));
    f.show();
    fitCaptions(&f.w);
    EXPECT_EQ(captionShortfall(caption), QSize(0, 0));
    const int moved = box->x() - edge;
    EXPECT_GT(moved, 0);
    EXPECT_EQ(style->x(), edge + 110 + moved);
    EXPECT_EQ(under->x(), box->x());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(row[i]->x(), edge + 10 + 90 * i) << i;
}

// A check box or an option grows away from its box or circle, which stays in the column
// of its neighbours' and clear of its frame's border: with free room only on its left, its
// neighbour on the right moves over instead (it used to move left, its box with it).
TEST(CaptionFit, ACheckBoxGrowsAwayFromItsBox)
{
    for (const bool option : {false, true}) {
        SCOPED_TRACE(option ? "option" : "check box");
        Form f(400, 40);
        const int y = 5;
        QAbstractButton* box = option ? static_cast<QAbstractButton*>(new QRadioButton(QStringLiteral("Manual Advance")))
                                      : new QCheckBox(QStringLiteral("Suppress Transitions"));
        whole(f.add(box, QRect(40, y, 20, 20)));
        box->resize(box->width() - 10, box->height());
        ASSERT_EQ(captionShortfall(box).width(), 10);
        auto* beside = f.add(new QLineEdit(QStringLiteral("50")), QRect(box->geometry().right() + 2, y, 40, box->height()));
        const int besideAt = beside->x();
        f.show();
        fitCaptions(&f.w);
        EXPECT_EQ(captionShortfall(box), QSize(0, 0));
        EXPECT_EQ(box->x(), 40);
        EXPECT_EQ(beside->x(), besideAt + 10);
    }
}

// Controls the design stacked a line apart overlap by a pixel or two where their twips
// round: one that lacks room grows on along the edge it shares with its neighbour (into
// the free room on its right), not away to its left as if the neighbour were in the way.
TEST(CaptionFit, AControlStackedIntoItsNeighbourGrowsAlongTheSharedEdge)
{
    Form probe(10, 10);
    const int line = lineHeight(probe, 16);
    Form f(400, 20 + 3 * line);
    auto* above = f.add(new QLabel(QStringLiteral("Show slide descriptions in full")), QRect(40, 10, 300, line));
    auto* below = f.add(new QLabel(QStringLiteral("Manual Advance")), QRect(40, 10 + line - 1, 1, line));
    below->resize(1 + captionShortfall(below).width() - 10, line);
    ASSERT_EQ(captionShortfall(below).width(), 10);
    f.show();
    fitCaptions(&f.w);
    EXPECT_EQ(captionShortfall(below), QSize(0, 0));
    EXPECT_EQ(below->x(), 40);
    EXPECT_EQ(above->geometry(), QRect(40, 10, 300, line));
}

// A caption that grows down where there is no free room moves the rows below it down, the
// control that shares its bottom edge by the design's rounding with them (it used to stay
// and be covered), and the form grows so that the last row keeps the form's margin below
// it (it used to end on the form's edge).
TEST(CaptionFit, AGrowthDownMovesTheRowsBelowAndKeepsTheFormsMargin)
{
    Form probe(10, 10);
    const int line = lineHeight(probe, 16);
    Form f(300, 300);
    // (A pixel into the caption above it, drawn under it.)
    auto* shared = whole(f.add(new QCheckBox(QStringLiteral("Export")), QRect(10, 10 + line - 1, 100, line)));
    auto* tall = f.add(new QLabel(QStringLiteral("Percent\nof time\nto show")), QRect(10, 10, 100, line));
    auto* last = whole(f.add(new QPushButton(QStringLiteral("OK")), QRect(10, shared->geometry().bottom() + 6, 80, 25)));
    f.w.setFixedSize(300, last->geometry().bottom() + 1 + 8);
    const int sharedAt = shared->y(), gapBelow = last->y() - shared->geometry().bottom();
    f.show();
    fitCaptions(&f.w);
    EXPECT_EQ(captionShortfall(tall), QSize(0, 0));
    const int grown = tall->height() - line;
    ASSERT_GT(grown, 0);
    EXPECT_EQ(tall->y(), 10);
    EXPECT_EQ(shared->y(), sharedAt + grown);
    EXPECT_EQ(last->y() - shared->geometry().bottom(), gapBelow);
    EXPECT_GE(f.w.height() - 1 - last->geometry().bottom(), 4);
}

// A caption cut at the form's top or left edge because a container of it stands out of
// the form moves in by the cut where it stays inside its container (a container placed a
// pixel above the form); where the container stands out further than the caption has
// room in it (a frame a form's pass put off the form's left while the form was narrow),
// the caption keeps its place in its column rather than move out of its container.
TEST(CaptionFit, ACaptionCutByAContainerOfItMovesInOnlyWithinThatContainer)
{
    Form probe(10, 10);
    const int line = lineHeight(probe, 16);
    Form f(300, 10 + 8 * line);
    auto* surface = f.add(new QWidget, QRect(0, -1, 300, 3 * line));
    // (Two lines at its top: their box is what must show.)
    auto* help = f.add(new QLabel(QStringLiteral("Help\nOn Form")), QRect(10, 0, 80, 2 * line));
    help->setParent(surface);
    help->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    whole(help);
    // (A frame that cannot move in itself: a box stands beside it.)
    auto* frame = f.add(new QGroupBox(QStringLiteral("Image Layout")), QRect(-120, 4 * line, 160, 3 * line));
    f.add(new QLineEdit(QStringLiteral("3")), QRect(42, 4 * line, 60, line + 4));
    auto* box = whole(f.add(new QCheckBox(QStringLiteral("Drop Shadow")), QRect(7, line + 8, 140, 16), frame));
    const QRect boxAt = box->geometry();
    f.show();
    fitCaptions(&f.w);
    EXPECT_EQ(help->pos(), QPoint(10, 1));
    EXPECT_EQ(box->geometry(), boxAt);
}

TEST(CaptionFit, WithoutFreeRoomTheContainerAndTheFormMakeIt)
{
    Form f(200, 80);
    auto* frame = f.add(new QGroupBox(QStringLiteral("Margins")), QRect(5, 5, 120, 60));
    auto* beside = f.add(new QPushButton(QStringLiteral("Close")), QRect(130, 20, 60, 25));
    auto* caption = f.add(new QLabel(QStringLiteral("Internal Margin")), QRect(8, 20, 30, 16), frame);
    auto* box = f.add(new QLineEdit(QStringLiteral("0.15")), QRect(40, 20, 70, 20), frame);
    caption->setProperty(TwipsRectProperty, QRectF(120, 300, 450, 240));
    const int lack = captionShortfall(caption).width();
    ASSERT_GT(lack, 0);
    f.show();
    const QList<Grown> grown = fitCaptions(&f.w);
    EXPECT_FALSE(grown.isEmpty());
    // (It may also take a pixel on its left, to keep its letters clear of the box.)
    EXPECT_GE(caption->width(), 30 + lack);
    EXPECT_GE(caption->x(), 2);
    EXPECT_EQ(box->x(), 40 + lack); // the box beside it moved over
    EXPECT_GE(frame->width(), box->geometry().right() + 1);
    EXPECT_EQ(beside->x(), 130 + frame->width() - 120); // the frame's neighbour too
    EXPECT_GE(f.w.width(), beside->geometry().right() + 1);
    // The designed place in twips follows, so a form's own layout pass keeps the room.
    EXPECT_DOUBLE_EQ(caption->property(TwipsRectProperty).toRectF().width(),
                     450 + (caption->width() - 30) * TwipsPerPixel);
    EXPECT_DOUBLE_EQ(caption->property(TwipsRectProperty).toRectF().left(), 120 + (caption->x() - 8) * TwipsPerPixel);
}

// A frame that grows for its captions keeps its left, where the frames of its form line
// up, and its margin from the form's sides: with too little room to its right it does not
// take the room to its left, the form grows instead.
TEST(CaptionFit, AGrowingFrameKeepsItsLeftAndItsMargin)
{
    Form f(200, 80);
    auto* frame = f.add(new QGroupBox(QStringLiteral("Settings")), QRect(20, 5, 170, 60));
    auto* caption = f.add(new QLabel(QStringLiteral("Internal Margin")), QRect(8, 20, 30, 16), frame);
    f.add(new QLineEdit(QStringLiteral("0.15")), QRect(40, 20, 121, 20), frame);
    // The caption lacks 20 px: the box beside it reaches 13 px past the frame's inside, 3
    // more than the room to the frame's right, less than the room to its left.
    caption->resize(30 + captionShortfall(caption).width() - 20, 16);
    ASSERT_EQ(captionShortfall(caption).width(), 20);
    f.show();
    fitCaptions(&f.w);
    EXPECT_EQ(captionShortfall(caption), QSize(0, 0));
    EXPECT_EQ(frame->x(), 20);
    EXPECT_GE(frame->width(), 170 + 13);
    EXPECT_GE(f.w.width() - 1 - frame->geometry().right(), 4);
}

// A label placed flush against a box keeps its letters clear of the box: where they reach
// the box's edge (a face larger than designed fills the label), the label takes free room
// on its other side, or the box moves over; one with room to spare stays as it is.
TEST(CaptionFit, ACaptionsLettersKeepClearOfTheBoxBesideIt)
{
    // (Rows as high as a text box of the face in use needs.)
    Form probe(10, 10);
    const int row = boxHeight(probe, 20);
    Form f(300, 30 + 2 * row), g(300, 20 + row);
    // A label with just its letters' room, flush against a box.
    const auto flush = [row](Form& form, const QString& text, int x, int y) {
        auto* l = form.add(new QLabel(text), QRect(x, y, 1, row));
        l->resize(1 + captionShortfall(l).width(), row);
        auto* box = form.add(new QLineEdit(QStringLiteral("1.0")), QRect(l->geometry().right() + 1, y, 40, row));
        return std::pair{l, box};
    };
    const auto [free, freeBox] = flush(f, QStringLiteral("Width"), 60, 5); // room on its left
    const QRect roomyAt(0, 15 + row, 90, row), roomyBoxAt(200, 15 + row, 40, row);
    auto* roomy = f.add(new QLabel(QStringLiteral("Height")), roomyAt);
    auto* roomyBox = f.add(new QLineEdit(QStringLiteral("540")), roomyBoxAt);
    const auto [edge, edgeBox] = flush(g, QStringLiteral("H"), 0, 5); // none: at the form's edge
    const QRect freeBoxAt = freeBox->geometry(), edgeAt = edge->geometry(), edgeBoxAt = edgeBox->geometry();
    f.show();
    g.show();
    fitCaptions(&f.w);
    fitCaptions(&g.w);
    // Letters end where the tight bounds of the text end; three clear pixels to the box.
    const auto clear = [](const QLabel* l, const QWidget* box) {
        return box->x() - (l->x() + QFontMetrics(l->font()).tightBoundingRect(l->text()).right()) - 1;
    };
    EXPECT_GE(clear(free, freeBox), 3);
    EXPECT_EQ(freeBox->geometry(), freeBoxAt);
    EXPECT_LT(free->x(), 60);
    EXPECT_GE(clear(edge, edgeBox), 3);
    EXPECT_EQ(edge->geometry().topLeft(), edgeAt.topLeft());
    EXPECT_GT(edgeBox->x(), edgeBoxAt.x());
    EXPECT_EQ(roomy->geometry(), roomyAt);
    EXPECT_EQ(roomyBox->geometry(), roomyBoxAt);
    EXPECT_TRUE(fitCaptions(&f.w).isEmpty());
    EXPECT_TRUE(fitCaptions(&g.w).isEmpty());
}

// A label designed wider than the gap to its box runs on under the box: where its last
// letter reaches the box's first column, the letters still get their clear pixels, from
// free room on the label's left or, at the form's edge, by the box moving over. The fit
// settles at once.
TEST(CaptionFit, ACaptionRunningUnderItsBoxKeepsItsLettersClear)
{
    // (A row as high as a text box of the face in use needs.)
    Form probe(10, 10);
    const int row = boxHeight(probe, 20);
    const auto underBox = [row](Form& form, int x) {
        auto* l = form.add(new QLabel(QStringLiteral("Font")), QRect(x, 5, 60, row));
        const int inkRight = x + l->contentsRect().left() + QFontMetrics(l->font()).tightBoundingRect(l->text()).right();
        auto* box = form.add(new QLineEdit(QStringLiteral("Arial")), QRect(inkRight, 5, 80, row));
        return std::pair{l, box};
    };
    Form f(300, 10 + row), g(300, 10 + row);
    const auto [roomy, roomyBox] = underBox(f, 20);
    const auto [edge, edgeBox] = underBox(g, 0);
    const QRect roomyBoxAt = roomyBox->geometry(), edgeBoxAt = edgeBox->geometry();
    f.show();
    g.show();
    fitCaptions(&f.w);
    fitCaptions(&g.w);
    const auto clear = [](const QLabel* l, const QWidget* box) {
        return box->x() - (l->x() + l->contentsRect().left() + QFontMetrics(l->font()).tightBoundingRect(l->text()).right())
            - 1;
    };
    EXPECT_GE(clear(roomy, roomyBox), 3);
    EXPECT_LT(roomy->x(), 20);
    EXPECT_GE(roomy->x(), 4);
    // (The box moves off the column of the letter it covered, no further.)
    EXPECT_LE(roomyBox->x(), roomyBoxAt.x() + 1);
    EXPECT_GE(clear(edge, edgeBox), 3);
    EXPECT_GT(edgeBox->x(), edgeBoxAt.x());
    EXPECT_LE(edgeBox->x(), edgeBoxAt.x() + 8); // moved by what the letters lack, not by the label's width
    for (const QLabel* l : {roomy, edge})
        EXPECT_EQ(captionShortfall(l), QSize(0, 0));
    EXPECT_TRUE(fitCaptions(&f.w).isEmpty());
    EXPECT_TRUE(fitCaptions(&g.w).isEmpty());
}

TEST(CaptionFit, DataAControlClipsByItsOwnRulesIsLeftAlone)
{
    Form f(200, 60);
    auto* cell = f.add(new QLabel(QStringLiteral("a-very-long-picture-name.jpg")), QRect(10, 10, 60, 14));
    cell->setProperty(ClippedContentProperty, true);
    f.show();
    EXPECT_TRUE(fitCaptions(&f.w).isEmpty());
    EXPECT_EQ(cell->geometry(), QRect(10, 10, 60, 14));
}

// A form its host has given less room than its own pass needs stands as its pass placed
// it (its frames over each other): no fit, its own or its window's, grows or moves
// anything in it, nor the form; once it has its room, its captions are fitted.
TEST(CaptionFit, AFormWaitingForItsRoomIsLeftAsItsPassPlacedIt)
{
    Form f(300, 120);
    auto* inner = f.add(new QWidget, QRect(10, 10, 200, 60));
    auto* frame = f.add(new QGroupBox(QStringLiteral("Margins")), QRect(0, 0, 120, 60), inner);
    auto* over = f.add(new QGroupBox(QStringLiteral("Text")), QRect(0, 30, 120, 30), inner);
    auto* caption = f.add(new QLabel(QStringLiteral("Internal Margin")), QRect(8, 20, 30, 16), frame);
    inner->setProperty(FitDeferredProperty, true);
    f.show();
    ASSERT_GT(captionShortfall(caption).width(), 0);
    EXPECT_TRUE(fitCaptions(inner).isEmpty());
    EXPECT_TRUE(fitCaptions(&f.w).isEmpty());
    EXPECT_EQ(caption->geometry(), QRect(8, 20, 30, 16));
    EXPECT_EQ(over->geometry(), QRect(0, 30, 120, 30));
    EXPECT_EQ(inner->geometry(), QRect(10, 10, 200, 60));
    inner->setProperty(FitDeferredProperty, false);
    EXPECT_FALSE(fitCaptions(inner).isEmpty());
    EXPECT_EQ(captionShortfall(caption), QSize(0, 0));
}

// A panel its owner shows over the form by design (OverlayProperty, a run's progress
// panel over the settings it locks) covers no caption: the fit moves nothing out from
// under it and the form keeps its size, a caption under it grows into the room there
// without moving the box beyond, and the panel's own caption is fitted inside it: where
// the caption needs more than the panel's width (a larger text size), the panel keeps its
// place and grows to the right by what the caption lacks, keeping its margin of 4 px
// beside the caption, over the siblings it lies over, which stay where they are.
TEST(CaptionFit, APanelShownOverTheFormByDesignMovesNothing)
{
    Form probe(10, 10);
    const int line = lineHeight(probe, 16);
    // (Wide enough for the panel's growth at any text size: the form keeps its size.)
    auto* measured = probe.add(new QLabel(QStringLiteral("Printing to: Lumori-PDF")), QRect(0, 0, 40, line));
    const int captionWidth = captionNeed(measured).width();
    Form f(std::max(320, 40 + 10 + captionWidth + 4 + 10), 60 + 10 * line);
    auto* frame = f.add(new QGroupBox(QStringLiteral("Image Layout")), QRect(150, 10, 160, 4 * line));
    auto* beside = f.add(new QLabel(QStringLiteral("Update Preview now")), QRect(10, 20 + 5 * line, 40, line));
    const int lack = captionShortfall(beside).width();
    auto* box = f.add(new QLineEdit(QStringLiteral("1")), QRect(60 + lack, 18 + 5 * line, 40, line + 4));
    auto* panel = f.add(new QFrame, QRect(40, 5, 180, 8 * line));
    panel->setAutoFillBackground(true);
    panel->setProperty(OverlayProperty, true);
    auto* printing = f.add(new QLabel(QStringLiteral("Printing to: Lumori-PDF")), QRect(10, 10, 40, line), panel);
    const QRect frameAt = frame->geometry(), boxAt = box->geometry(), panelAt = panel->geometry();
    const QSize formSize = f.w.size();
    f.show();
    ASSERT_GT(lack, 0);
    ASSERT_GT(captionShortfall(printing).width(), 0);
    ASSERT_EQ(captionNeed(printing).width(), captionWidth);
    fitCaptions(&f.w);
    EXPECT_EQ(frame->geometry(), frameAt);
    EXPECT_EQ(panel->pos(), panelAt.topLeft());
    EXPECT_EQ(panel->size(), QSize(std::max(panelAt.width(), 10 + captionWidth + 4), panelAt.height()));
    EXPECT_EQ(f.w.size(), formSize);
    EXPECT_EQ(beside->x(), 10);
    EXPECT_EQ(captionShortfall(beside), QSize(0, 0));
    EXPECT_EQ(box->geometry(), boxAt);
    EXPECT_EQ(printing->pos(), QPoint(10, 10));
    EXPECT_EQ(captionShortfall(printing), QSize(0, 0));
    EXPECT_TRUE(fitCaptions(&f.w).isEmpty());
}

TEST(CaptionFit, AKeptFormFitsACaptionChangedLaterBeforeItPaints)
{
    Form f(300, 60);
    auto* status = f.add(new QLabel(QStringLiteral("Ready")), QRect(10, 10, 60, 16));
    keepCaptionsWhole(&f.w);
    // Nothing moves while the form is hidden: its own layout has not run yet.
    status->setText(QStringLiteral("Commencing generation of export images"));
    QCoreApplication::processEvents();
    EXPECT_EQ(status->width(), 60);
    f.show();
    f.w.grab(); // a paint
    QCoreApplication::processEvents();
    EXPECT_EQ(captionShortfall(status), QSize(0, 0));
    status->setText(QStringLiteral("Commencing generation of export images, picture 1 of 24"));
    QCoreApplication::processEvents();
    EXPECT_EQ(captionShortfall(status), QSize(0, 0));
    EXPECT_EQ(status->x(), 10);
}

// A text box without the focus shows its text from its start, but a drag over it shows
// where a drop would go, and a dropped text goes there; a drag that leaves without a
// drop gives the start back.
TEST(CaptionFit, ATextDroppedOnAKeptTextBoxGoesWhereItWasDropped)
{
    Form f(300, 60);
    auto* focused = f.add(new QLineEdit(QStringLiteral("elsewhere")), QRect(10, 5, 200, 22));
    auto* box = f.add(new QLineEdit(QStringLiteral("Hello world")), QRect(10, 30, 200, 22));
    f.show();
    QPoint beforeWorld(0, box->height() / 2);
    while (beforeWorld.x() < box->width() && box->cursorPositionAt(beforeWorld) != 6)
        beforeWorld.rx()++;
    ASSERT_EQ(box->cursorPositionAt(beforeWorld), 6);
    keepCaptionsWhole(&f.w);
    focused->setFocus();
    QCoreApplication::processEvents();
    QMimeData text;
    text.setText(QStringLiteral("big "));
    auto dragTo = [&](QEvent::Type type) {
        if (type == QEvent::DragLeave) {
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(box, &leave);
        } else if (type == QEvent::Drop) {
            QDropEvent drop(QPointF(beforeWorld), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(box, &drop);
        } else {
            QDragMoveEvent move(beforeWorld, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier, type);
            QCoreApplication::sendEvent(box, &move);
        }
    };
    dragTo(QEvent::DragEnter);
    dragTo(QEvent::DragMove);
    EXPECT_EQ(box->cursorPosition(), 6) << "the place a drop would go";
    dragTo(QEvent::DragLeave);
    QCoreApplication::processEvents();
    EXPECT_EQ(box->cursorPosition(), 0);
    dragTo(QEvent::DragEnter);
    dragTo(QEvent::DragMove);
    dragTo(QEvent::Drop);
    QCoreApplication::processEvents();
    EXPECT_EQ(box->text(), QStringLiteral("Hello big world"));
    EXPECT_FALSE(box->hasFocus());
}

TEST(CaptionFit, AGrownButtonAPassPlacesOverItsNeighbourGrowsAgainClearOfIt)
{
    // A form's pass right-aligns the button by its (grown) width, as a layout pass does
    // that keeps a button's right edge at the form's edge: the growth now reaches over
    // the frame at its left. With room at its right it grows there; without, the form
    // makes the room.
    struct Case {
        int formWidth;
        int right; // the right edge the pass gives the button
    };
    for (const Case c : {Case{400, 260}, Case{268, 260}}) {
        Form f(c.formWidth, 80);
        auto* frame = f.add(new QGroupBox(QStringLiteral("Text")), QRect(5, 5, 205, 70));
        auto* button = f.add(new QPushButton(QStringLiteral("Update Preview")), QRect(221, 40, 40, 25));
        f.show();
        fitCaptions(&f.w);
        const int width = button->width();
        ASSERT_GT(width, 40);
        ASSERT_EQ(captionShortfall(button), QSize(0, 0));
        button->setGeometry(c.right - width + 1, 40, width, 25); // the pass
        ASSERT_TRUE(button->geometry().intersects(frame->geometry()));
        EXPECT_FALSE(fitCaptions(&f.w).isEmpty());
        EXPECT_FALSE(button->geometry().intersects(frame->geometry())) << c.formWidth;
        EXPECT_EQ(button->width(), width);
        EXPECT_EQ(frame->geometry(), QRect(5, 5, 205, 70));
        EXPECT_GE(f.w.width(), button->geometry().right() + 1);
        // Placed clear, it stays where it is.
        EXPECT_TRUE(fitCaptions(&f.w).isEmpty());
    }
}

namespace {

// A form with a layout pass of its own, run on every resize as the forms' passes are:
// the button keeps its right edge 5 pixels in from the form's and the caption its design
// width (the pass sets both from its design places, the button's width from what the
// caption's fit gave it), and the pass asks for a fit at its end.
class PassingForm : public QWidget {
public:
    QGroupBox* frame;
    QPushButton* button;
    QLabel* caption;
    int passes = 0;
    PassingForm()
    {
        useFormFont(this);
        frame = new QGroupBox(QStringLiteral("Text"), this);
        frame->setGeometry(5, 5, 205, 70);
        button = new QPushButton(QStringLiteral("Update Preview"), this);
        button->setGeometry(221, 40, 40, 25);
        caption = new QLabel(QStringLiteral("Internal Margin"), frame);
        caption->setGeometry(8, 20, 30, 16);
        resize(268, 80);
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        ++passes;
        button->move(width() - 5 - button->width(), 40);
        caption->setGeometry(8, 20, 30, 16);
        fitCaptions(this);
    }
};

} // namespace

TEST(CaptionFit, AFormsPassAndTheFitSettleAtAFixedPoint)
{
    PassingForm f;
    f.show();
    QCoreApplication::processEvents();
    const int lack = captionShortfall(f.caption).width();
    ASSERT_GT(lack, 0);
    fitCaptions(&f);
    const QSize size = f.size();
    // A pass that sets the caption back to its design width: the fit gives it the same
    // growth again, not the growth on top of the last.
    f.resize(size);
    f.caption->setGeometry(8, 20, 30, 16);
    fitCaptions(&f);
    EXPECT_EQ(f.caption->width(), 30 + lack);
    EXPECT_EQ(captionShortfall(f.button), QSize(0, 0));
    // The form grew at most once for the button's growth, however often its pass put
    // the button back over the frame.
    EXPECT_LE(f.width(), 268 + f.button->width());
    const int passes = f.passes;
    const QRect button = f.button->geometry(), caption = f.caption->geometry();
    // A fit run twice changes nothing the second time.
    EXPECT_TRUE(fitCaptions(&f).isEmpty());
    EXPECT_EQ(f.size(), size);
    EXPECT_EQ(f.button->geometry(), button);
    EXPECT_EQ(f.caption->geometry(), caption);
    EXPECT_EQ(f.passes, passes);
}

TEST(CaptionFit, ANeighbourTouchingTheControlMovesOverWithIt)
{
    // A number box with its arrows touching it at the right, and a caption touching the
    // box at its left: each grows clear of what touches it.
    Form f(200, 60);
    auto* caption = f.add(new QLabel(QStringLiteral("Frame Width")), QRect(10, 10, 30, 20));
    auto* box = f.add(new QLineEdit(QStringLiteral("0")), QRect(40, 10, 24, 20));
    auto* arrows = f.add(new QWidget, QRect(64, 10, 16, 20));
    box->setProperty(WholeValueProperty, QStringLiteral("72000"));
    f.show();
    ASSERT_GT(captionShortfall(caption).width(), 0);
    ASSERT_GT(captionShortfall(box).width(), 0);
    fitCaptions(&f.w);
    EXPECT_EQ(captionShortfall(caption), QSize(0, 0));
    EXPECT_EQ(captionShortfall(box), QSize(0, 0));
    EXPECT_FALSE(caption->geometry().intersects(box->geometry()));
    EXPECT_FALSE(box->geometry().intersects(arrows->geometry()));
    EXPECT_EQ(arrows->x(), box->geometry().right() + 1); // still attached
    EXPECT_TRUE(fitCaptions(&f.w).isEmpty());
}

TEST(CaptionFit, TextBoxesAndListsGetTheHeightOfALine)
{
    Form f(200, 100);
    auto* box = f.add(new QLineEdit(QStringLiteral("0.25")), QRect(10, 10, 80, 6));
    auto* list = f.add(new QComboBox, QRect(10, 40, 80, 6));
    list->addItem(QStringLiteral("inches"));
    f.show();
    ASSERT_GT(captionShortfall(box).height(), 0);
    ASSERT_GT(captionShortfall(list).height(), 0);
    fitCaptions(&f.w);
    EXPECT_EQ(captionShortfall(box), QSize(0, 0));
    EXPECT_EQ(captionShortfall(list), QSize(0, 0));
    EXPECT_EQ(box->width(), 80); // its text scrolls across
    EXPECT_FALSE(box->geometry().intersects(list->geometry()));
}

// A list that is not editable draws its entry a pixel in from each side of its field:
// the fit gives the field that much more than the entry's width.
TEST(CaptionFit, AListsEntryIsWholeInsideItsField)
{
    Form f(300, 60);
    auto* list = f.add(new QComboBox, QRect(10, 10, 80, 22));
    list->addItem(QStringLiteral("Times New Roman"));
    QStyleOptionComboBox opt;
    opt.initFrom(list);
    opt.subControls = QStyle::SC_All;
    const auto field = [&] {
        opt.rect = list->rect();
        return list->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, list);
    };
    const int entry = QFontMetrics(list->font()).horizontalAdvance(list->currentText());
    // The field exactly as wide as the entry: still a pixel short on each side.
    list->resize(list->width() + entry - field().width(), list->height());
    ASSERT_EQ(field().width(), entry);
    f.show();
    EXPECT_EQ(captionShortfall(list).width(), 2);
    fitCaptions(&f.w);
    EXPECT_EQ(field().width(), entry + 2);
    EXPECT_TRUE(fitCaptions(&f.w).isEmpty());
}

// A frame's title keeps its band: a caption that needs another line, with a control
// right below it, does not grow up into the title; the control below moves down and
// the frame grows.
TEST(CaptionFit, ACaptionGrowsDownPastItsNeighbourNotIntoItsFramesTitle)
{
    Form f(300, 200);
    auto* frame = f.add(new QGroupBox(QStringLiteral("Text Orientation")), QRect(5, 5, 200, 80));
    const QRect title = headingOf(frame).title;
    const int line = QFontMetrics(frame->font()).height();
    const int top = title.bottom() + 2;
    ASSERT_GE(top, line); // room enough above to grow up into the title
    auto* caption = f.add(new QLabel(QStringLiteral("Text position\nrelative to image")), QRect(8, top, 150, line), frame);
    auto* below = f.add(new QCheckBox(QStringLiteral("Above")), QRect(8, top + line, 100, line), frame);
    f.show();
    ASSERT_GT(captionShortfall(caption).height(), 0);
    fitCaptions(&f.w);
    EXPECT_GT(caption->y(), title.bottom()) << caption->y();
    EXPECT_EQ(captionShortfall(caption), QSize(0, 0));
    EXPECT_GT(below->y(), caption->geometry().bottom());
    EXPECT_GE(frame->height(), below->geometry().bottom() + 1);
    EXPECT_TRUE(fitCaptions(&f.w).isEmpty());
}

// A frame's first caption that needs more lines than its box holds, where a larger face
// makes the frame's title reach its box, grows first and then stands right under the
// title: its lines start where the title leaves room, with no blank band between (the
// text too large for the box, centred on it, used to be taken for letters on the title,
// and the caption moved down by half its overflow before growing).
TEST(CaptionFit, AFramesFirstCaptionThatGrowsStandsRightUnderTheTitle)
{
    Form f(300, 240);
    auto* frame = f.add(new QGroupBox(QStringLiteral("Text Orientation")), QRect(5, 5, 200, 200));
    const int heading = headingOf(frame).bottom;
    const int line = QFontMetrics(frame->font()).height();
    // Two lines of text in a box of one, reaching a pixel into the title.
    auto* caption =
        f.add(new QLabel(QStringLiteral("Text position relative to image")), QRect(8, heading, 10, line), frame);
    caption->setWordWrap(true);
    caption->resize(QFontMetrics(caption->font()).horizontalAdvance(QStringLiteral("relative to image")) + 4, line);
    auto* below = f.add(new QRadioButton(QStringLiteral("Above")), QRect(8, heading + line + 2, 100, line), frame);
    f.show();
    ASSERT_GE(captionShortfall(caption).height(), line - 2);
    fitCaptions(&f.w);
    EXPECT_EQ(captionShortfall(caption), QSize(0, 0));
    EXPECT_EQ(caption->y(), heading + 1);
    EXPECT_GT(below->y(), caption->geometry().bottom());
    EXPECT_TRUE(fitCaptions(&f.w).isEmpty());
}

// Rows the design staggered stay on their lines as their captions grow: an option's
// caption and, beside it, a caption half a line lower with its box (an image format
// option and the quality beside it) in a face twice the design's. The option grows down
// and the caption beside it, a line lower, moves down with its box (it used to stay, and
// to grow up, until the two captions stood on one line and read as one).
TEST(CaptionFit, CaptionsTheDesignStaggeredStayOnTheirLines)
{
    Form probe(10, 10);
    const int line = lineHeight(probe, 16);
    Form f(400, 40 + 12 * line);
    auto* option = whole(f.add(new QRadioButton(QStringLiteral("Use JPEG")), QRect(10, 10, 20, line)));
    const int x = option->geometry().right() + 20;
    auto* quality =
        whole(f.add(new QLabel(QStringLiteral("JPEG quality to use")), QRect(x, 10 + 2 * line / 3, 20, line)));
    auto* box = f.add(new QComboBox, QRect(quality->geometry().right() + 6, quality->y(), 60, line + 4));
    box->addItem(QStringLiteral("90"));
    QFont face = f.w.font();
    face.setPointSizeF(face.pointSizeF() * 2);
    f.w.setFont(face);
    f.show();
    ASSERT_GT(captionShortfall(option).height(), 0);
    ASSERT_GT(captionShortfall(quality).height(), 0);
    fitCaptions(&f.w);
    // The letters' rows, their line centred in the control.
    const auto letters = [](const QWidget* w, const QString& text) {
        const QFontMetrics fm(w->font());
        const int baseline = w->y() + (w->height() - fm.height()) / 2 + fm.ascent();
        const QRect ink = fm.tightBoundingRect(text);
        return std::pair<int, int>(baseline + ink.top(), baseline + ink.bottom());
    };
    const auto [optionTop, optionBottom] = letters(option, option->text());
    const auto [qualityTop, qualityBottom] = letters(quality, quality->text());
    EXPECT_GT(qualityTop, optionBottom) << "option letters at rows " << optionTop << "-" << optionBottom
                                        << ", quality at " << qualityTop << "-" << qualityBottom;
    EXPECT_EQ(box->y(), quality->y());
    EXPECT_EQ(option->pos(), QPoint(10, 10));
    EXPECT_TRUE(fitCaptions(&f.w).isEmpty());
}

// A check box or an option without a caption, placed smaller than the style draws its box
// at this text size, grows to hold the box whole; one that holds it stays as it is.
TEST(CaptionFit, ABoxWithoutACaptionHoldsItsIndicatorWhole)
{
    // (Three times the box's size apart, and the roomy one that much in size, at the
    // text size in use.)
    QCheckBox probe;
    useFormFont(&probe);
    QStyleOptionButton probeOpt;
    probeOpt.initFrom(&probe);
    const int step = 3 * probe.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &probeOpt, &probe).width();
    Form f(10 + 4 * step, 20 + step);
    auto* small = f.add(new QCheckBox, QRect(10, 10, 6, 6));
    auto* option = f.add(new QRadioButton, QRect(10 + step, 10, 6, 6));
    const QRect roomyAt(10 + 2 * step, 10, step, step);
    auto* roomy = f.add(new QCheckBox, roomyAt);
    f.show();
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{small, option, roomy}) {
        QStyleOptionButton opt;
        opt.initFrom(b);
        const bool check = qobject_cast<QCheckBox*>(b);
        const QSize mark = b->style()
                               ->subElementRect(check ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator,
                                                &opt, b)
                               .size();
        ASSERT_GT(mark.width(), 6);
        if (b != roomy)
            ASSERT_NE(captionShortfall(b), QSize(0, 0));
    }
    fitCaptions(&f.w);
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{small, option}) {
        QStyleOptionButton opt;
        opt.initFrom(b);
        const bool check = qobject_cast<QCheckBox*>(b);
        const QRect mark = b->style()->subElementRect(
            check ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &opt, b);
        EXPECT_TRUE(b->rect().contains(mark)) << b->width() << "x" << b->height();
        EXPECT_EQ(b->pos(), QPoint(b == small ? 10 : 10 + step, 10));
    }
    EXPECT_EQ(roomy->geometry(), roomyAt);
    EXPECT_TRUE(fitCaptions(&f.w).isEmpty());
}
