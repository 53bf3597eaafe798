// One thumbnail cell: layout, picture, texts, colours, markers and context.
#include "GridFixture.h"

#include "controls/fundamentals/ControlSupport.h"
#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/OleColor.h"
#include "foundation/utilities/LibraryState.h"
#include "platform/forms/Modal.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>

#include <cmath>

using namespace tessaly;
using gridtest::fire;
using gridtest::timer;

namespace {

class CellTest : public ::testing::Test {
protected:
    testsupport::RecordingServices services;
    std::unique_ptr<KvTN> cell;

    void SetUp() override
    {
        services.windowsScheme = true;
        services.helpLocation = QStringLiteral("/help/Lumori.chm");
        cell = std::make_unique<KvTN>();
        cell->SetContext(&services, 1100, 5000, QStringLiteral("Lumori Test"));
        cell->show();
    }
    void TearDown() override
    {
        cell.reset();
        setLibraryFoundation(nullptr);
    }
    QLabel* label(const char* name) const { return cell->findChild<QLabel*>(QString::fromLatin1(name)); }
    QWidget* child(const char* name) const { return cell->findChild<QWidget*>(QString::fromLatin1(name)); }
    // The height of `lines` lines of "Ag" as a label lays them out in that label's font.
    qint32 lineHeight(const char* name, int lines) const
    {
        const QFontMetrics fm(label(name)->font(), cell.get());
        return fm.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), Qt::AlignLeft | Qt::AlignTop,
                               QStringList(lines, QStringLiteral("Ag")).join(u'\n'))
            .height();
    }
};

} // namespace

TEST_F(CellTest, SetSizeLaysTheCellOutFromItsFonts)
{
    const qint32 t = lineHeight("lblSubTitle", 1);
    const qint32 m = qint32(std::lrint(0.1 * t)); // halves to the even neighbour
    for (qint32 lines : {0, 1, 3}) {
        cell->SetSize(true, 80, 60, lines);
        const qint32 d = lineHeight("lblDescription", std::max(1, lines));
        const cellgeometry::Layout expected = cellgeometry::layout(true, 80, 60, t, d);
        EXPECT_EQ(cell->layout().description.height(), d) << lines;
        EXPECT_EQ(cell->size(), expected.cell) << lines;
        EXPECT_EQ(label("lblSubTitle")->geometry(), expected.subTitle);
        EXPECT_EQ(child("imgTN")->geometry(), expected.pictureBox);
        EXPECT_EQ(label("lblDescription")->geometry(), expected.description);
        EXPECT_EQ(cell->Width(), expected.cell.width() * 15);
        EXPECT_EQ(cell->Height(), expected.cell.height() * 15);
    }
    // Zero and one description line reserve the same single line.
    cell->SetSize(true, 80, 60, 0);
    const QSize zero = cell->size();
    cell->SetSize(true, 80, 60, 1);
    EXPECT_EQ(cell->size(), zero);

    // Without the sub-title the picture box sits at (m, m); the sub-title text stays.
    cell->SubTitle(QStringLiteral("Holiday"));
    cell->SetSize(false, 80, 60, 2);
    EXPECT_TRUE(label("lblSubTitle")->isHidden());
    EXPECT_EQ(child("imgTN")->geometry(), QRect(m, m, 80, 60));
    cell->SetSize(true, 80, 60, 2);
    EXPECT_FALSE(label("lblSubTitle")->isHidden());
    EXPECT_EQ(cell->SubTitle(), QStringLiteral("Holiday"));
    EXPECT_EQ(label("lblSubTitle")->text(), QStringLiteral("Holiday"));

    // The flag's bottom-right corner is the cell's.
    QLabel* flag = label("lblFlagged");
    EXPECT_EQ(flag->geometry().bottomRight(), QPoint(cell->width() - 1, cell->height() - 1));
}

TEST_F(CellTest, PictureIsFittedSharedAndRemoved)
{
    cell->SetSize(false, 80, 60, 1);
    const QRect box = cell->layout().pictureBox;
    QWidget* img = child("imgTN");

    QImage small(40, 30, QImage::Format_RGB32);
    small.fill(Qt::red);
    cell->Image(small);
    EXPECT_EQ(img->geometry(), QRect(box.left() + 20, box.top() + 15, 40, 30));
    // Not copied: the cell refers to the same picture data.
    EXPECT_EQ(cell->Image().cacheKey(), small.cacheKey());

    cell->Image(QImage(160, 60, QImage::Format_RGB32));
    EXPECT_EQ(img->geometry(), QRect(box.left(), box.top() + 15, 80, 30));
    cell->Image(QImage(60, 120, QImage::Format_RGB32));
    EXPECT_EQ(img->geometry(), QRect(box.left() + 25, box.top(), 30, 60));

    // None: no picture, the place and size stay.
    const QRect last = img->geometry();
    cell->Image(QImage());
    EXPECT_TRUE(cell->Image().isNull());
    EXPECT_EQ(img->geometry(), last);

    // Before any SetSize a picture fits a 0 x 0 box and shows nothing.
    KvTN fresh;
    fresh.Image(small);
    EXPECT_EQ(fresh.pictureRect().size(), QSizeF(0, 0));
}

TEST_F(CellTest, TextsKeepAmpersandsAndLineBreaks)
{
    cell->description(QStringLiteral("Fish & Chips"));
    EXPECT_EQ(cell->description(), QStringLiteral("Fish & Chips"));
    EXPECT_EQ(label("lblDescription")->text(), QStringLiteral("Fish & Chips"));
    EXPECT_EQ(label("lblDescription")->textFormat(), Qt::PlainText);

    cell->description(QStringLiteral("line one\r\nline two"));
    EXPECT_EQ(cell->description(), QStringLiteral("line one\r\nline two"));
    EXPECT_EQ(label("lblDescription")->toolTip(), QStringLiteral("line one line two"));

    cell->SubTitle(QStringLiteral("A && B <b>"));
    EXPECT_EQ(cell->SubTitle(), QStringLiteral("A && B <b>"));

    // Reading the description ends a running edit with the caption in the editor.
    auto* editor = cell->findChild<QLineEdit*>(QStringLiteral("txtDescription"));
    editor->setText(QStringLiteral("typing"));
    editor->show();
    EXPECT_TRUE(cell->Editing());
    EXPECT_EQ(cell->description(), QStringLiteral("line one\r\nline two"));
    EXPECT_FALSE(cell->Editing());
    EXPECT_EQ(editor->text(), QStringLiteral("line one\r\nline two"));
}

TEST_F(CellTest, MarkersShowCrossFlagAndCorner)
{
    cell->SetSize(false, 80, 60, 1);
    cell->BackColor(0x00FFFFFFu);
    cell->Image(QImage(80, 30, QImage::Format_RGB32));
    QLabel* cross = label("lblExclude");
    QLabel* flag = label("lblFlagged");

    struct Case { qint32 bits; bool cross, flag, corner; } cases[] = {
        {3, true, false, true},
        {4, false, true, false},
        {7, true, true, true},
        {8, false, false, false}, // other bits draw nothing but are kept
        {0, false, false, false},
    };
    const QColor markerColour(0, 0, 255);
    cell->SetMarkerColor(0x00FF0000u); // blue
    for (const auto& c : cases) {
        cell->marker(c.bits);
        EXPECT_EQ(cell->marker(), c.bits);
        EXPECT_EQ(!cross->isHidden(), c.cross) << c.bits;
        EXPECT_EQ(!flag->isHidden(), c.flag) << c.bits;
        const QImage shot = cell->grab().toImage();
        const QColor corner = shot.pixelColor(0, shot.height() - 1);
        EXPECT_EQ(corner == markerColour, c.corner) << c.bits;
        if (c.cross) {
            // The cross stands across the cell from the fitted picture's top.
            EXPECT_EQ(cross->y(), child("imgTN")->y());
            EXPECT_EQ(cross->width(), cell->width());
            EXPECT_EQ(cross->height(), qRound(80 * 0.75));
        }
    }
    // The colour shows at the next drawing, and BackColor redraws the corner on the new
    // background.
    cell->marker(1);
    cell->SetMarkerColor(0x000000FFu); // red
    cell->BackColor(0x0000FF00u);
    const QImage shot = cell->grab().toImage();
    EXPECT_EQ(shot.pixelColor(0, shot.height() - 1), QColor(255, 0, 0));
    EXPECT_EQ(shot.pixelColor(shot.width() - 2, 0), QColor(0, 255, 0));
}

TEST_F(CellTest, MarkerHelpShowsOnlyForAlbumPictures)
{
    cell->SetSize(false, 80, 60, 1);
    QLabel* help = label("lblMarkerHelp");
    QTimer* arm = timer(cell.get(), "tmrMarkerHelp");
    QTimer* remove = timer(cell.get(), "tmrMarkerHelpRemove");

    cell->marker(2);
    arm->start(500);
    fire(arm);
    EXPECT_TRUE(help->isHidden());
    EXPECT_FALSE(arm->isActive());

    cell->marker(1);
    arm->start(500);
    fire(arm);
    EXPECT_FALSE(help->isHidden());
    EXPECT_EQ(help->text(), QStringLiteral(" Image is in album"));
    EXPECT_EQ(help->geometry().bottom(), cell->height() - 1 - 5);
    EXPECT_EQ(help->x(), 5);
    EXPECT_TRUE(remove->isActive());
    // marker 0 leaves a shown help until its timer hides it.
    cell->marker(0);
    EXPECT_FALSE(help->isHidden());
    fire(remove);
    EXPECT_TRUE(help->isHidden());
    EXPECT_FALSE(remove->isActive());
    EXPECT_TRUE(services.logLines.contains(QStringLiteral("Tessaly/KvTN/tmrMarkerHelp_Timer")));
    EXPECT_TRUE(services.logLines.contains(QStringLiteral("Tessaly/KvTN/tmrMarkerHelpRemove_Timer")));
}

TEST_F(CellTest, ContextColoursAndHelpIds)
{
    EXPECT_EQ(LibraryFoundation(), &services);
    EXPECT_EQ(libraryState().applicationTitle, QStringLiteral("Lumori Test"));
    EXPECT_EQ(libraryState().helpFile, QStringLiteral("/help/Lumori.chm"));
    // Picture, cross, description, editor and sub-title: base + 1 ... + 5.
    EXPECT_EQ(child("imgTN")->property(WhatsThisProperty).toInt(), 1101);
    EXPECT_EQ(child("lblExclude")->property(WhatsThisProperty).toInt(), 1102);
    EXPECT_EQ(child("lblDescription")->property(WhatsThisProperty).toInt(), 1103);
    EXPECT_EQ(child("txtDescription")->property(WhatsThisProperty).toInt(), 1104);
    EXPECT_EQ(child("lblSubTitle")->property(WhatsThisProperty).toInt(), 1105);
    // A second hand-over computes the ids again from the design: they do not pile up.
    cell->SetContext(&services, 1100, 5000, QStringLiteral("Lumori Test"));
    EXPECT_EQ(child("imgTN")->property(WhatsThisProperty).toInt(), 1101);

    // Under the application's own colours the cell takes the contrast colour.
    services.windowsScheme = false;
    services.contrastColor = 0x00F8F0E8u;
    cell->SetContext(&services, 1100, 5000, QStringLiteral("Lumori Test"));
    EXPECT_EQ(cell->BackColor(), 0x00F8F0E8u);
    EXPECT_EQ(cell->palette().color(QPalette::Window), toQColor(0x00F8F0E8u));

    // The focus border.
    cell->HasFocus(true);
    EXPECT_EQ(cell->frameShape(), QFrame::Box);
    cell->RemoveFocusIndicator();
    EXPECT_EQ(cell->frameShape(), QFrame::NoFrame);
}

TEST_F(CellTest, ExcludeFontRefusesUnknownFaces)
{
    QLabel* cross = label("lblExclude");
    const QString before = cross->font().family();
    services.msgboxAnswers.push_back(1);
    cell->ExcludeFont(QStringLiteral("No Such Face 12345"));
    EXPECT_EQ(cross->font().family(), before);
    ASSERT_EQ(services.count(QStringLiteral("Msgbox")), 1);
    EXPECT_EQ(services.callsTo(QStringLiteral("Msgbox")).front().args.front(), QStringLiteral("Invalid font choice"));
}

// The description reserves room for its lines as the label lays them out, and the
// sub-title for its one line, at every font size: no descender of the last line is cut.
TEST_F(CellTest, LabelsHoldTheirWrappedLinesAtEveryFontSize)
{
    QLabel* description = label("lblDescription");
    QLabel* subTitle = label("lblSubTitle");
    const QFont designDescription = description->font();
    const QFont designSubTitle = subTitle->font();
    for (double points : {8.25, 9.0, 9.75, 11.25, 12.0, 14.25}) {
        QFont d = designDescription;
        d.setPointSizeF(points);
        description->setFont(d);
        QFont s = designSubTitle;
        s.setPointSizeF(points);
        subTitle->setFont(s);
        for (qint32 lines : {1, 2, 3}) {
            cell->SetSize(true, 120, 90, lines);
            // Words that each fill most of a line, so the text wraps to one line a word.
            const QFontMetrics fm(d, description);
            const QString letters = QStringLiteral("gjpqy");
            QString word;
            while (fm.horizontalAdvance(word + letters.at(word.size() % 5)) < description->width() * 3 / 4)
                word += letters.at(word.size() % 5);
            QStringList words;
            for (qint32 i = 0; i < lines; ++i)
                words << word;
            description->setText(words.join(u' '));
            const int needed = description->heightForWidth(description->width());
            ASSERT_GT(needed, (lines - 1) * fm.height()) << points << " pt: the text does not wrap to " << lines;
            EXPECT_LE(needed, description->height()) << points << " pt, " << lines << " lines";
            subTitle->setText(QStringLiteral("Agjpq"));
            EXPECT_LE(subTitle->sizeHint().height(), subTitle->height()) << points << " pt sub-title";
        }
    }
}
