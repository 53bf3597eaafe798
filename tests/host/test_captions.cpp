// Every form shows its whole text: the forms lumori-host shows, run in-process as it runs
// them, and the dialogs they open, with every caption checked whenever it paints (and
// each dialog once more when it is answered) in the faces this machine has.

#include "tests/common/TestSupport.h"
#include "tests/common/WidgetTestSupport.h"
#include "tests/host/CaptionCheck.h"

#include "controls/browser/KvTNBrowser.h"
#include "controls/fundamentals/Fundamentals.h"
#include "controls/printing/KvPRManager.h"
#include "controls/printing/frmHdrFtr.h"
#include "controls/slideshow/KvPicShow.h"
#include "controls/textsel/KvTextSel.h"
#include "controls/textsel/KvToggleButton.h"
#include "controls/thumbgrid/cell/KvTN.h"
#include "foundation/context/ContextCls.h"
#include "host/BrowserHost.h"
#include "host/BrowserMenuHost.h"
#include "host/DvdExportHost.h"
#include "host/EmailImagesHost.h"
#include "host/ExportHost.h"
#include "host/FileWorkHost.h"
#include "host/GridHost.h"
#include "host/HostSetup.h"
#include "host/PrintHost.h"
#include "host/PrintManagerHost.h"
#include "host/SelectFolderHost.h"
#include "host/ServicesHost.h"
#include "host/SlideShowHost.h"
#include "host/TextSelHost.h"
#include "picfunctions/dvdexport/ExportForDVD.h"
#include "picfunctions/emailimages/EmailImages.h"
#include "picfunctions/picsetexport/ExportPicSet.h"
#include "platform/forms/CaptionFit.h"
#include "platform/forms/DrawSurface.h"
#include "platform/forms/Fonts.h"
#include "platform/forms/MessageBox.h"
#include "platform/forms/Modal.h"
#include "platform/forms/Twips.h"
#include "platform/scripting/Dictionary.h"
#include "platform/settings/Settings.h"
#include "wrapper/MainLoop.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHash>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::IsEmpty;

class Captions : public ::testing::Test {
protected:
    QMainWindow main;
    tessaly::Fundamentals* fundamentals = nullptr;
    captions::CaptionWatch watch;
    QString scratch;
    QString pictures;
    QString runPictures; // the first ten of them: a run's texts count to two digits

    void SetUp() override
    {
        forms::clearAnswers();
        fundamentals = lumorihost::setUpMainWindow(main);
        scratch = testsupport::makeFolder(QStringLiteral("captions"));
        pictures = scratch + QStringLiteral("/pictures");
        // The forms and their texts are the same for small pictures, which cost the
        // sanitizer build far less to convert.
        ASSERT_GT(lumorihost::makeSamplePictures(pictures, 320), 0);
        runPictures = scratch + QStringLiteral("/run pictures");
        ASSERT_EQ(lumorihost::makeSamplePictures(runPictures, 320, 10), 10);
    }
    void TearDown() override { forms::clearAnswers(); }

    QString shot(const char* name) const { return scratch + u'/' + QLatin1String(name) + QStringLiteral(".png"); }

    // The next modal window is checked, then answered with the button `caption`.
    void checkThenClick(const QString& caption)
    {
        forms::queueAnswer([this, caption](QWidget& w) {
            QCoreApplication::processEvents();
            watch.checkNow(&w);
            if (!forms::clickButton(w, caption))
                w.close();
        });
    }

    // Every caption seen was whole (but for what `excused` answers true for), and the
    // controls named were among those seen.
    void expectWhole(const QStringList& seen, const std::function<bool(const QString&)>& excused = {})
    {
        QStringList misfits;
        for (const QString& m : watch.misfits())
            if (!excused || !excused(m))
                misfits << m;
        EXPECT_THAT(misfits, IsEmpty()) << misfits.join(QStringLiteral("\n")).toStdString();
        const QSet<QString> paths = watch.checkedPaths();
        for (const QString& name : seen) {
            bool found = false;
            for (const QString& p : paths)
                found = found || p.contains(name);
            EXPECT_TRUE(found) << "not seen: " << name.toStdString() << "\nseen:\n"
                               << QStringList(paths.values()).join(u'\n').toStdString();
        }
    }
};

// The first pixel row, in the window's picture `shot` (its device pixels), on which the
// first letter of the label's caption leaves dark ink (the top of a capital).
int firstInkRow(const QLabel* l, const QImage& shot)
{
    captions::TextPlace place;
    if (!captions::placeOf(l, place))
        return -1;
    const QRect box = captions::toDevice(
        l->window(), QRect(l->mapTo(l->window(), place.drawn.topLeft()),
                           QSize(QFontMetrics(l->font()).horizontalAdvance(l->text().left(1)), place.drawn.height())))
                          .intersected(shot.rect());
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (qGray(shot.pixel(x, y)) < 96)
                return y;
    return -1;
}

// The control of that type among the window's children.
template <typename T>
T* childOf(QWidget& window)
{
    for (QWidget* w : window.findChildren<QWidget*>())
        if (auto* t = dynamic_cast<T*>(w))
            return t;
    return nullptr;
}

// A face's frames keep a margin from its left and right sides: one that grew for its
// captions is not pushed against the face's edge. What breaks this, a line each.
QStringList framesOffTheMargin(const QWidget* face)
{
    QStringList out;
    for (const QObject* o : face->children())
        if (const auto* g = qobject_cast<const QGroupBox*>(o); g && g->isVisible()) {
            const int right = face->width() - 1 - g->geometry().right();
            if (g->x() < 4 || right < 4)
                out << captions::pathOf(g)
                        + QStringLiteral(" \"%1\" keeps %2 px left and %3 px right of it in a face %4 px wide")
                              .arg(g->title()).arg(g->x()).arg(right).arg(face->width());
        }
    return out;
}

// A label's letters stand clear of the box beside them, where the text runs to it (a
// label placed flush against its box fills up in a larger face). What breaks this, a
// line each.
QStringList lettersAgainstABox(const QWidget* face)
{
    QStringList out;
    for (const QLabel* l : face->findChildren<const QLabel*>()) {
        if (!l->isVisible() || l->text().isEmpty() || l->text().contains(u'\n') || l->wordWrap()
            || (l->alignment() & (Qt::AlignRight | Qt::AlignHCenter)) || !l->pixmap().isNull())
            continue;
        const int inkRight =
            l->x() + l->contentsRect().left() + QFontMetrics(l->font()).tightBoundingRect(l->text()).right();
        for (const QObject* o : l->parentWidget()->children()) {
            const auto* box = qobject_cast<const QWidget*>(o);
            if (!box || !box->isVisible()
                || !(qobject_cast<const QLineEdit*>(box) || qobject_cast<const QComboBox*>(box)
                     || qobject_cast<const QAbstractSpinBox*>(box)))
                continue;
            const QRect g = box->geometry();
            if (g.left() > l->x() && g.top() <= l->geometry().bottom() && g.bottom() >= l->y()
                && g.left() - inkRight - 1 < 3)
                out << captions::pathOf(l) + QStringLiteral(" \"%1\": its letters end %2 px from %3")
                                                  .arg(l->text())
                                                  .arg(g.left() - inkRight - 1)
                                                  .arg(captions::pathOf(box));
        }
    }
    return out;
}

// The text selector's column headings ("Cataloging Information", "Prefix", "Separator")
// stand apart, so that two never read as one: a space or more between the letters of one
// and the next. What breaks this, a line each.
QStringList headingsRunTogether(const QWidget* face)
{
    QStringList out;
    const auto ink = [](const QLabel* l) {
        return QFontMetrics(l->font()).tightBoundingRect(l->text()).translated(l->x() + l->contentsRect().left(), 0);
    };
    QList<const QWidget*> all = face->findChildren<const QWidget*>();
    all << face;
    for (const QWidget* w : all) {
        const auto* sel = dynamic_cast<const tessaly::KvTextSel*>(w);
        if (!sel || !sel->isVisible())
            continue;
        const QLabel* headings[] = {sel->lblInfo, sel->lblPrefix, sel->lblSeparator};
        for (int i = 0; i + 1 < 3; ++i) {
            const QLabel *a = headings[i], *b = headings[i + 1];
            const int gap = ink(b).left() - ink(a).right() - 1;
            const int need = QFontMetrics(a->font()).horizontalAdvance(QLatin1Char(' '));
            if (gap < need)
                out << captions::pathOf(b) + QStringLiteral(" \"%1\" stands %2 px after \"%3\" (%4 px or more)")
                                                 .arg(b->text()).arg(gap).arg(a->text()).arg(need);
        }
    }
    return out;
}

// A short value in a text box (a number, a ratio, a separator: up to five characters)
// shows whole: the box does not scroll it. What breaks this, a line each.
QStringList shortValuesCut(const QWidget* face)
{
    QStringList out;
    for (const QLineEdit* e : face->findChildren<const QLineEdit*>()) {
        if (!e->isVisible() || e->echoMode() != QLineEdit::Normal || e->text().isEmpty() || e->text().size() > 5
            || qobject_cast<const QComboBox*>(e->parentWidget()))
            continue;
        const QRect room = captions::lineEditRoom(e);
        // The box draws its line two pixels in from each side, and the text with the
        // cursor's pixel after it.
        const int need = QFontMetrics(e->font()).horizontalAdvance(e->text()) + 1;
        if (need > room.width() - 4)
            out << captions::pathOf(e) + QStringLiteral(" \"%1\": %2 px of text in a line of %3 px")
                                             .arg(e->text()).arg(need).arg(room.width() - 4);
    }
    return out;
}

// Looks at the face of a control of type T each time it paints while a run shows it in a
// window of its own (the run takes the control away as it ends, and hides the frames
// while it works): what framesOffTheMargin, lettersAgainstABox, shortValuesCut and
// headingsRunTogether found at any paint with the frames shown. (A paint, not a timer: the frames may show for one paint only.)
template <typename T>
class FrameMarginWatch : public QObject {
public:
    explicit FrameMarginWatch(std::function<QWidget*(T&)> face) : face_(std::move(face))
    {
        qApp->installEventFilter(this);
    }
    ~FrameMarginWatch() override { qApp->removeEventFilter(this); }
    void expectKept() const
    {
        EXPECT_TRUE(seen_) << "the face's frames never showed";
        EXPECT_THAT(found_, IsEmpty()) << QStringList(found_.values()).join(u'\n').toStdString();
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::Paint || !o->isWidgetType())
            return false;
        auto* f = static_cast<QWidget*>(o);
        for (QWidget* p = f->parentWidget(); p; p = p->parentWidget())
            if (auto* c = dynamic_cast<T*>(p)) {
                if (face_(*c) == f) {
                    for (const QGroupBox* g : f->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly))
                        seen_ = seen_ || g->isVisible();
                    for (const QString& line : framesOffTheMargin(f) + lettersAgainstABox(f) + shortValuesCut(f)
                                                   + headingsRunTogether(f))
                        found_.insert(line);
                }
                break;
            }
        return false;
    }

private:
    std::function<QWidget*(T&)> face_;
    bool seen_ = false;
    QSet<QString> found_;
};

// Runs the print manager as lumori-host shows it (the pictures of `folder`, the window
// saved to `shot` when one is named) and, once its first preview is drawn, acts on it as
// a user would. True when it acted and the run ended well.
bool withPrintManagerShown(QMainWindow& main, tessaly::Fundamentals& fundamentals, const QString& folder,
                           const QString& shot, const std::function<void(tessaly::KvPRManager&)>& act,
                           bool landscape = false)
{
    QTimer poll;
    bool done = false;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        auto* pm = childOf<tessaly::KvPRManager>(main);
        if (done || !pm || pm->picPreview->toolTip().isEmpty())
            return;
        done = true;
        act(*pm);
    });
    poll.start(20);
    const int rc = lumorihost::runPrintManager(*qApp, main, fundamentals, folder, shot, true, landscape);
    return rc == 0 && done;
}

// Runs the text selector as lumori-host shows it and, once it is shown, acts on it. True
// when it acted and the run ended well.
bool withTextSelectorShown(QMainWindow& main, tessaly::Fundamentals& fundamentals,
                           const std::function<void(tessaly::KvTextSel&)>& act)
{
    QTimer poll;
    bool done = false;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        auto* sel = childOf<tessaly::KvTextSel>(main);
        if (done || !sel || !sel->isVisible())
            return;
        done = true;
        act(*sel);
    });
    poll.start(20);
    const int rc = lumorihost::runTextSel(*qApp, main, fundamentals, QString(), true);
    return rc == 0 && done;
}

// Every shown control of a form and its place.
QMap<QString, QRect> placesIn(const QWidget* form)
{
    QMap<QString, QRect> out;
    for (const QWidget* w : form->findChildren<const QWidget*>())
        if (w->isVisible())
            out.insert(captions::pathOf(w) + QStringLiteral(" \"") + captions::textOf(w).left(20) + QStringLiteral("\" #")
                           + QString::number(quintptr(w), 16),
                       w->geometry());
    // The form's own place is its holder's (a host's layout may move it).
    out.insert(captions::pathOf(form), QRect(QPoint(0, 0), form->size()));
    return out;
}

QString namesOf(const QList<forms::Grown>& grown)
{
    QStringList out;
    for (const forms::Grown& g : grown)
        out << g.name;
    return out.join(QStringLiteral(", "));
}

// Every control has the place it had, and no other control shows.
void expectSamePlaces(const QMap<QString, QRect>& before, const QMap<QString, QRect>& after)
{
    // (QRect prints as bytes: the places as numbers.)
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (after.value(it.key()) != it.value()) {
            const QRect a = after.value(it.key()), b = it.value();
            ADD_FAILURE() << it.key().toStdString() << QStringLiteral(": %1,%2 %3x%4 became %5,%6 %7x%8")
                                                            .arg(b.x()).arg(b.y()).arg(b.width()).arg(b.height())
                                                            .arg(a.x()).arg(a.y()).arg(a.width()).arg(a.height())
                                                            .toStdString();
        }
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!before.contains(it.key()))
            ADD_FAILURE() << it.key().toStdString() << " shows where it did not";
}

// A fitted form is a fixed point: fitting it again changes nothing, and its own layout
// pass after a resize (larger, then back) gives every control the place it had. The
// resize is the form's own, or that of `sized` (the window of a control that its host
// sizes: such a control takes the room its window gives it).
void expectSettled(QWidget* form, QWidget* sized = nullptr)
{
    QCoreApplication::processEvents();
    const QList<forms::Grown> again = forms::fitCaptions(form);
    EXPECT_THAT(again, IsEmpty()) << "a second fit moved " << namesOf(again).toStdString();
    const QMap<QString, QRect> before = placesIn(form);
    if (!sized)
        sized = form;
    const QSize size = sized->size();
    // (Not painted at the larger size, which its window need not have room for.)
    sized->resize(size + QSize(60, 40));
    sized->resize(size);
    QCoreApplication::processEvents();
    forms::fitCaptions(form);
    expectSamePlaces(before, placesIn(form));
}

TEST_F(Captions, PrintManagerInBothOrientationsAndItsHeaderEditor)
{
    // Once the first preview is drawn, as a user would: the header editor, then the
    // landscape arrangement and back.
    EXPECT_TRUE(withPrintManagerShown(main, *fundamentals, pictures, shot("pm"), [&](tessaly::KvPRManager& control) {
        tessaly::KvPRManager* pm = &control;
        // The Margins frame keeps its 60 twips above the control's bottom edge, also
        // when a caption in it made it higher.
        EXPECT_GE(pm->height() - pm->frameMargins->geometry().bottom() - 1, forms::twipsToPixels(60) - 1)
            << "frameMargins ends at row " << pm->frameMargins->geometry().bottom() << " of " << pm->height();
        // The selector's headings stand on one line, whatever heights their labels have.
        const QImage shot = main.grab().toImage();
        const tessaly::KvTextSel* sel = pm->KvTextSel1;
        const int info = firstInkRow(sel->lblInfo, shot);
        EXPECT_GE(info, 0);
        EXPECT_EQ(firstInkRow(sel->lblPrefix, shot), info)
            << "\"Prefix\" beside \"" << sel->lblInfo->text().toStdString() << '"';
        EXPECT_EQ(firstInkRow(sel->lblSeparator, shot), info) << "\"Separator\"";
        checkThenClick(QStringLiteral("Cancel"));
        pm->btnHeader[0]->click();
        watch.checkNow(&main);
        pm->optOrientation[1]->click(); // landscape: the other arrangement
        QCoreApplication::processEvents();
        watch.checkNow(&main);
        pm->optOrientation[0]->click();
        QCoreApplication::processEvents();
    }));
    expectWhole({QStringLiteral("frameMargins/Label17"), QStringLiteral("btnPreview"), QStringLiteral("\"Landscape\""),
                 QStringLiteral("frmHdrFtr/Label21"),
                 QStringLiteral("frmHdrFtr/Shape1"), QStringLiteral("KvTextSel1/QLabel \"Separator\"")});
}

// While a run prints, its status panel lies over the print manager's settings by design,
// as it does at every text size (where larger text made the settings larger, their edges
// show beside it): a caption under the panel is no caption cut, nor are the panel's
// letters drawn over by those under it. True for a misfit the panel makes so.
bool underThePrintPanel(const QString& misfit)
{
    const QString panel = QStringLiteral("KvPRManager/picPrintStatus");
    const auto inPanel = [&](const QString& path) { return path.contains(panel); };
    const QString path = misfit.section(QLatin1Char(' '), 0, 0);
    const int covered = int(misfit.indexOf(QLatin1String(": covered by ")));
    if (covered >= 0 && !inPanel(path) && inPanel(misfit.mid(covered)))
        return true;
    const int over = int(misfit.indexOf(QLatin1String(": drawn over by the letters of ")));
    return over >= 0 && inPanel(path) != inPanel(misfit.mid(over));
}

TEST_F(Captions, PrintRunWithItsPreview)
{
    EXPECT_EQ(lumorihost::runPrint(*qApp, main, *fundamentals, runPictures, scratch + QStringLiteral("/p.pdf"),
                                   shot("print"), true),
              0);
    expectWhole({QStringLiteral("frameIncludedText/Label21"), QStringLiteral("btnPreviewNext")}, underThePrintPanel);
}

// The print preview draws on a picture that maps 15 twips to its pixel: a font's points
// take the pixels its positions' twips do, at every text size of the screen, so the
// preview keeps the page's proportions (a larger screen text size drew its texts larger
// than its page, the title cut at the page's top).
TEST_F(Captions, PreviewTextKeepsThePagesScale)
{
    forms::PictureSurface page(QSize(400, 300));
    page.setFontName(QStringLiteral("Times New Roman"));
    ASSERT_TRUE(page.setFontSize(36));
    QImage at96(1, 1, QImage::Format_RGB32);
    at96.setDotsPerMeterX(3780);
    at96.setDotsPerMeterY(3780);
    const QFontMetricsF fm(page.font(), &at96);
    EXPECT_NEAR(page.textHeight(QStringLiteral("Page")), fm.height() * 15, 15);
    EXPECT_NEAR(page.textWidth(QStringLiteral("Page")), fm.horizontalAdvance(QStringLiteral("Page")) * 15, 15);
}

TEST_F(Captions, TextSelectorAndItsPreview)
{
    EXPECT_EQ(lumorihost::runTextSel(*qApp, main, *fundamentals, shot("textsel"), true), 0);
    expectWhole({QStringLiteral("lblInfo"), QStringLiteral("KvToggleButton1_3/lblButton"),
                 QStringLiteral("KvToggleButton1_4/lblButton")});
}

TEST_F(Captions, PictureSetExport)
{
    FrameMarginWatch<ombrell::ExportPicSet> margins([](ombrell::ExportPicSet& c) { return c.picSurface; });
    EXPECT_EQ(lumorihost::runExport(*qApp, main, *fundamentals, runPictures, scratch + QStringLiteral("/disc"),
                                    shot("export"), true),
              0);
    expectWhole({QStringLiteral("Copyright Protect Images"), QStringLiteral("Export")});
    margins.expectKept();
}

TEST_F(Captions, DvdExport)
{
    FrameMarginWatch<ombrell::ExportForDVD> margins([](ombrell::ExportForDVD& c) { return c.face().picSurface; });
    EXPECT_EQ(lumorihost::runDvdExport(*qApp, main, *fundamentals, runPictures, scratch + QStringLiteral("/dvd"),
                                       shot("dvd")),
              0);
    expectWhole({QStringLiteral("ChkGenerateSubTitles"), QStringLiteral("frameCD")});
    margins.expectKept();
}

// The DVD face's gradient fills the face when it is wider than designed (as where its
// captions needed room): no band of another shade where the design width ended.
TEST_F(Captions, DvdExportGradientFillsAWiderFace)
{
    QWidget form;
    auto* dvd = new ombrell::ExportForDVD(&form);
    dvd->setObjectName(QStringLiteral("ExportForDVD1"));
    grenlow::ContextCls user;
    dvd->UserContext(&user);
    dvd->SetContext(fundamentals, 0, 0, fundamentals->ApplicationName());
    form.resize(dvd->size());
    form.show();
    QCoreApplication::processEvents();
    QWidget* face = dvd->face().picSurface;
    const int design = face->width();
    face->resize(design + 150, face->height());
    QCoreApplication::processEvents();
    const QImage img = face->grab().toImage();
    ASSERT_GE(img.width(), design + 150);
    for (int y : {5, img.height() / 2, img.height() - 5}) {
        const QColor a = img.pixelColor(design - 1, y), b = img.pixelColor(design, y);
        EXPECT_LE(std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()), 12)
            << "at y " << y << ": " << a.name().toStdString() << " then " << b.name().toStdString();
    }
}

TEST_F(Captions, EmailingAndItsTextStyleDialog)
{
    EXPECT_EQ(lumorihost::runEmailImages(*qApp, main, *fundamentals, runPictures, scratch + QStringLiteral("/mail"),
                                         shot("mail")),
              0);
    auto* control = childOf<ombrell::EmailImages>(main);
    ASSERT_NE(control, nullptr);
    // The face's parts all show in the window, the run's preview at its foot as well
    // (the window grows with a face that grew for its captions).
    for (const QObject* o : control->picSurface->children())
        if (const auto* part = qobject_cast<const QWidget*>(o); part && part->isVisible())
            EXPECT_TRUE(main.rect().contains(QRect(part->mapTo(&main, QPoint(0, 0)), part->size())))
                << captions::pathOf(part).toStdString() << " at " << part->y() << " of " << part->height()
                << " px in a window " << main.height() << " px high";
    EXPECT_THAT(framesOffTheMargin(control->picSurface) + lettersAgainstABox(control->picSurface)
                    + shortValuesCut(control->picSurface) + headingsRunTogether(control->picSurface),
                IsEmpty());
    grenlow::ContextCls ctx; // the host's own went with its run
    control->UserContext(&ctx);
    // Each part's colours on the dialog's colour buttons: the description's black text,
    // the sender's white text on a near-black highlight.
    checkThenClick(QStringLiteral("Cancel"));
    control->btnDescFont_Click();
    checkThenClick(QStringLiteral("Cancel"));
    control->btnSourceFont_Click();
    expectWhole({QStringLiteral("frameCD/Label1"), QStringLiteral("TextStyleDialog"), QStringLiteral("\"Text colour\""),
                 QStringLiteral("\"Highlight colour\"")});
}

TEST_F(Captions, FolderDialog)
{
    // (Whether the walk to the start folder ends in time on a busy machine is not what
    // this test looks at: the dialog is checked as it stands when it is answered.)
    lumorihost::runSelectFolder(*qApp, main, *fundamentals, pictures, shot("folder"), true);
    expectWhole({QStringLiteral("frmSelDir/chkSubDir"), QStringLiteral("frmSelDir/lblNewFolders")});
}

TEST_F(Captions, ThumbnailSizeDialog)
{
    EXPECT_EQ(lumorihost::runGridFileWork(*qApp, main, *fundamentals, pictures, -1, true, shot("size"), true), 0);
    expectWhole({QStringLiteral("TNSizeDialog/Label2"), QStringLiteral("TNSizeDialog/lblInfo")});
}

TEST_F(Captions, GridWithItsDetailsBox)
{
    lumorihost::InteractionOptions hover;
    hover.hover = 3;
    EXPECT_EQ(lumorihost::runGrid(*qApp, main, *fundamentals, pictures, shot("grid"), true, hover), 0);
    expectWhole({});
}

TEST_F(Captions, BrowserWithItsTreeMenu)
{
    EXPECT_EQ(lumorihost::runBrowserMenu(*qApp, main, *fundamentals, pictures, QStringLiteral("tree"), shot("tree"),
                                         true),
              0);
    expectWhole({});
}

TEST_F(Captions, RenameAndNewFolderEditors)
{
    EXPECT_EQ(lumorihost::runTreeWork(*qApp, main, *fundamentals, scratch + QStringLiteral("/tree")), 0);
    EXPECT_EQ(lumorihost::runFileWork(*qApp, main, *fundamentals, pictures), 0);
    expectWhole({});
}

TEST_F(Captions, SlideShowHelpPanels)
{
    settings::saveSetting(fundamentals->ApplicationName(), QStringLiteral("PictureShow"), QStringLiteral("ShowHelp"),
                          QStringLiteral("Yes"));
    lumorihost::FolderShowHost host(pictures);
    grenlow::ContextCls ctx;
    ctx.Value(QStringLiteral("SS"), QStringLiteral("PicTime"), QStringLiteral("1"));
    QWidget form;
    auto* show = new tessaly::KvPicShow(&form);
    show->setEventListener(&host);
    show->SetContext(fundamentals, 0, 0, fundamentals->ApplicationName());
    show->ctxSSSettings(&ctx);
    automation::IdList ids;
    ids.lowerBound = 1;
    for (int i = 1; i <= host.files().size(); ++i)
        ids.ids << i;
    show->ImageArray(ids);
    form.showFullScreen();
    show->Resize();
    form.resize(show->size());
    show->Vantrel();
    QWidget* panel = show->helpPanel();
    ASSERT_FALSE(panel->isHidden()); // the full panel
    QCoreApplication::processEvents();
    watch.checkNow(&form);
    // The heading stands inside the rounded shape drawn for it.
    const auto* title = panel->findChild<QWidget*>(QStringLiteral("shpTitle"));
    ASSERT_NE(title, nullptr);
    const QLabel* heading = nullptr;
    for (const QLabel* l : panel->findChildren<QLabel*>())
        if (l->text() == QLatin1String("Slide Show Keyboard Controls"))
            heading = l;
    ASSERT_NE(heading, nullptr);
    captions::TextPlace place;
    ASSERT_TRUE(captions::placeOf(heading, place));
    const QRect ink = place.ink.translated(heading->pos());
    EXPECT_GE(ink.left(), title->geometry().left()) << "heading from " << ink.left() << " to " << ink.right();
    EXPECT_LE(ink.right(), title->geometry().right()) << "heading from " << ink.left() << " to " << ink.right();
    // Every text of the panel is drawn in its design face (through its stand-in), the
    // check box's label and the Close button as well as the key list.
    for (const QWidget* w : panel->findChildren<QWidget*>()) {
        const QString text = captions::textOf(w);
        if (!text.isEmpty()) {
            EXPECT_TRUE(forms::isDesignFace(w->font().family()))
                << '"' << text.toStdString() << "\" in " << w->font().family().toStdString();
        }
    }
    // The panel's foot, the check box with its caption and the Close button, lies in
    // the screen, whole, or comes into view so where the user scrolls the panel to it
    // (a screen lower than the panel).
    auto* close = panel->findChild<QAbstractButton*>(QStringLiteral("btnCloseHelp"));
    ASSERT_NE(close, nullptr);
    for (const char* name : {"btnCloseHelp", "ChkDontShow", "lblDontShow"}) {
        auto* part = panel->findChild<QWidget*>(QLatin1String(name));
        ASSERT_NE(part, nullptr) << name;
        for (QWidget* p = part->parentWidget(); p; p = p->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(p))
                area->ensureWidgetVisible(part, 0, 0);
        QCoreApplication::processEvents();
        EXPECT_TRUE(part->isVisible()) << name;
        const QRect r(part->mapTo(&form, QPoint(0, 0)), part->size());
        EXPECT_EQ(captions::visibleInWindow(part, part->rect()), r)
            << name << " at " << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height() << " on a screen "
            << form.width() << 'x' << form.height();
        watch.checkNow(&form);
    }
    QTimer::singleShot(30, close, [close] { close->click(); });
    qint16 space = 32;
    show->KeyPress(space);
    qint16 f1 = 112;
    show->KeyDown(f1, 0); // the short panel
    QCoreApplication::processEvents();
    watch.checkNow(&form);
    qint16 esc = 27;
    show->KeyDown(esc, 0);
    show->setEventListener(nullptr);
    expectWhole({QStringLiteral("btnCloseHelp")});
}

TEST_F(Captions, UpdateDialog)
{
    const QString offer = testsupport::writeFile(
        scratch + QStringLiteral("/offer.txt"),
        "<html><body><UPDATE><VERSION>3.1.0</VERSION><SIZE>4718592</SIZE><SCOPE>{\\rtf1\\ansi "
        "Lumori Deluxe 3.1\\par Folders open twice as fast.}</SCOPE></UPDATE></body></html>");
    EXPECT_EQ(lumorihost::runCheckUpdates(*fundamentals, offer, shot("update")), 0);
    // A reply that is no offer: the failure state.
    const QString empty = testsupport::writeFile(scratch + QStringLiteral("/empty.txt"), "<html></html>");
    EXPECT_EQ(lumorihost::runCheckUpdates(*fundamentals, empty, shot("failed")), 0);
    expectWhole({QStringLiteral("Download Update"), QStringLiteral("Skip Update")});
}

TEST_F(Captions, ErrorReportDialog)
{
    EXPECT_EQ(lumorihost::runErrorReport(*fundamentals, scratch + QStringLiteral("/reports"), shot("report")), 0);
    expectWhole({QStringLiteral("This prevents me from using Lumori")});
}

TEST_F(Captions, MessageBoxes)
{
    main.show();
    checkThenClick(QStringLiteral("OK"));
    fundamentals->Msgbox(QStringLiteral("Welcome to Lumori Deluxe.\r\n\r\nThe session log of this run is kept in:\r\n") +
                             fundamentals->GetSessionLogName(),
                         forms::MbOKOnly | forms::MbInformation);
    checkThenClick(QStringLiteral("No"));
    fundamentals->Msgbox(QStringLiteral("Do you want to replace the existing file?"),
                         forms::MbYesNoCancel | forms::MbQuestion | forms::MbMsgBoxHelpButton, QStringLiteral("Replace"));
    checkThenClick(QStringLiteral("Retry"));
    forms::systemMsgBox(QStringLiteral("The session log cannot be written."), forms::MbAbortRetryIgnore,
                        QStringLiteral("Session Log"));
    expectWhole({QStringLiteral("frmMessage/btns_0"), QStringLiteral("\"Retry\"")});
}

TEST_F(Captions, VantrelDialog)
{
    // The question before the installer runs, the longest of the program's texts.
    vantrel::Request question;
    question.text = vantrel::installerQuestion("/media/disc/Install/setup");
    question.icon = vantrel::Icon::Question;
    question.question = true;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [this] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            watch.checkNow(box);
            box->done(QMessageBox::No);
        }
    });
    poll.start(20);
    EXPECT_FALSE(vantrel::makeDialogPresenter()->present(question));
    expectWhole({QStringLiteral("\"&No\""), QStringLiteral("setup")});
}

TEST_F(Captions, PrintManagerFitIsAFixedPoint)
{
    EXPECT_TRUE(withPrintManagerShown(main, *fundamentals, pictures, QString(), [&](tessaly::KvPRManager& pm) {
        for (int orientation : {0, 1}) {
            SCOPED_TRACE(orientation == 0 ? "portrait" : "landscape");
            pm.optOrientation[orientation]->click();
            expectSettled(&pm, &main);
            watch.checkNow(&main);
            EXPECT_THAT(lettersAgainstABox(&pm) + shortValuesCut(&pm) + headingsRunTogether(&pm), IsEmpty());
        }
    }));
    expectWhole({QStringLiteral("frameMargins/Label17"), QStringLiteral("\"Landscape\"")});
}

// Opened in landscape, as `lumori-host --print-manager --landscape` opens it: the window
// holds the whole control, also where a larger face made the control wider than the
// size the window took at first.
TEST_F(Captions, PrintManagerOpenedInLandscapeShowsWhole)
{
    EXPECT_TRUE(withPrintManagerShown(
        main, *fundamentals, pictures, QString(),
        [&](tessaly::KvPRManager& pm) {
            ASSERT_TRUE(pm.optOrientation[1]->isChecked());
            const QRect control(pm.mapTo(&main, QPoint(0, 0)), pm.size());
            EXPECT_TRUE(main.rect().contains(control)) << "control at " << control.x() << ',' << control.y() << ' '
                                                       << control.width() << 'x' << control.height() << " in a window "
                                                       << main.width() << 'x' << main.height();
            watch.checkNow(&main);
        },
        true));
    expectWhole({QStringLiteral("frameMargins/Label17"), QStringLiteral("\"Landscape\"")});
}

// Where the print manager's preview does not show its whole page: the preview box (it
// takes the page's proportions) reaching out of the control, or a frame or button over
// it. What breaks this, a line each.
QStringList pageHidden(const tessaly::KvPRManager& pm)
{
    QStringList out;
    const QRect page = pm.picPreview->geometry();
    if (!pm.rect().contains(page))
        out << QStringLiteral("the page at %1,%2 %3x%4 reaches out of the control, %5x%6")
                   .arg(page.x()).arg(page.y()).arg(page.width()).arg(page.height())
                   .arg(pm.width()).arg(pm.height());
    for (const QObject* o : pm.children())
        if (const auto* w = qobject_cast<const QWidget*>(o);
            w && w != pm.picPreview && w->isVisible() && w->geometry().intersects(page))
            out << captions::pathOf(w) + QStringLiteral(" \"") + captions::textOf(w).left(20)
                    + QStringLiteral("\" lies over the page");
    return out;
}

// The window opens at the print manager's optimal size, gives the control its whole
// area and holds it, at that size or more, however often the orientation changes and
// after a resize of the window larger and back; the next page and a print run leave its
// size as it was; at the window's least size the preview shows the whole page in either
// orientation.
TEST_F(Captions, WindowHoldsThePrintManager)
{
    EXPECT_TRUE(withPrintManagerShown(main, *fundamentals, runPictures, QString(), [&](tessaly::KvPRManager& pm) {
        const auto holds = [&](const char* when) {
            QCoreApplication::processEvents();
            const QRect control(pm.mapTo(&main, QPoint(0, 0)), pm.size());
            EXPECT_EQ(pm.geometry(), main.centralWidget()->rect()) << when;
            EXPECT_TRUE(main.rect().contains(control))
                << when << ": control at " << control.x() << ',' << control.y() << ' ' << control.width() << 'x'
                << control.height() << " in a window " << main.width() << 'x' << main.height();
            const QSize least = pm.minimumSizeHint();
            EXPECT_GE(pm.width(), least.width()) << when;
            EXPECT_GE(pm.height(), least.height()) << when;
        };
        holds("shown");
        qint32 w = 0, h = 0;
        pm.GetOptimalSize(w, h);
        const QSize optimal(int(std::ceil(w / 15.0)), int(std::ceil(h / 15.0)));
        EXPECT_EQ(main.size(), optimal) << "a window " << main.width() << 'x' << main.height()
                                        << " for an optimal size of " << w << " x " << h << " twips";
        const QSize opened = main.size();
        pm.btnPreviewNext->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(main.size(), opened) << "after \"»\": " << main.width() << 'x' << main.height();
        pm.btnPrint->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(main.size(), opened) << "after printing: " << main.width() << 'x' << main.height();
        holds("printed");
        for (int i = 0; i < 3; ++i) {
            pm.optOrientation[1]->click();
            holds("in landscape");
            pm.optOrientation[0]->click();
            holds("in portrait");
        }
        for (const int orientation : {0, 1}) {
            pm.optOrientation[orientation]->click();
            main.resize(main.minimumSizeHint());
            holds("at the least size");
            EXPECT_EQ(main.size(), optimal);
            EXPECT_THAT(pageHidden(pm), IsEmpty()) << (orientation == 0 ? "portrait" : "landscape");
        }
        const QSize size = main.size();
        main.resize(size + QSize(80, 60));
        holds("larger");
        main.resize(size);
        holds("back");
        watch.checkNow(&main);
    }));
    expectWhole({QStringLiteral("frameMargins/Label17"), QStringLiteral("btnClose")}, underThePrintPanel);
}

// The text selector's window holds the selector with three rows to see between its
// column headings and its buttons, and the headings stand apart, at every text size.
TEST_F(Captions, SelectorWindowShowsThreeRows)
{
    EXPECT_TRUE(withTextSelectorShown(main, *fundamentals, [&](tessaly::KvTextSel& sel) {
        QCoreApplication::processEvents();
        // The row area inside its sunken border of two pixels a side.
        const int inner = sel.picContainer->height() - 4;
        EXPECT_GE(inner / sel.row(0)->height(), 3)
            << "a row area " << inner << " px high for rows of " << sel.row(0)->height() << " px";
        EXPECT_TRUE(main.rect().contains(QRect(sel.mapTo(&main, QPoint(0, 0)), sel.size())));
        EXPECT_THAT(headingsRunTogether(&sel), IsEmpty());
        watch.checkNow(&main);
    }));
    expectWhole({QStringLiteral("lblInfo")});
}

// The fitted selector is a fixed point, also once a saved layout is loaded into it as it
// stands: in its own window, where a host's Save takes the rows into its settings and its
// Load hands them back (the offer again, then the saved rows), and in the print manager,
// where the user saves a layout and loads it again (its selector given the room of three
// rows, which a row a pixel lower than the pitch would push into a scroll bar). Every
// control keeps its place.
TEST_F(Captions, TextSelectorFitIsAFixedPoint)
{
    EXPECT_TRUE(withTextSelectorShown(main, *fundamentals, [&](tessaly::KvTextSel& sel) {
        expectSettled(&sel);
        watch.checkNow(&main);
        EXPECT_THAT(headingsRunTogether(&sel), IsEmpty());
        const QMap<QString, QRect> shown = placesIn(&sel);
        grenlow::ContextCls layout;
        layout.SetApplicationContext(fundamentals);
        sel.setNewSettings(layout);
        scripting::Dictionary offer;
        for (int i = 0; i < sel.filledRows(); ++i)
            offer.Add(sel.row(i)->caption(), QStringLiteral("[]; "));
        sel.DefaultOptions(&offer);
        sel.setPreviousSettings(layout);
        sel.DefaultOptions(nullptr);
        QCoreApplication::processEvents();
        SCOPED_TRACE("its own window, the saved layout loaded");
        expectSamePlaces(shown, placesIn(&sel));
        expectSettled(&sel);
    }));
    EXPECT_TRUE(withPrintManagerShown(main, *fundamentals, pictures, QString(), [&](tessaly::KvPRManager& pm) {
        QCoreApplication::processEvents();
        tessaly::KvTextSel* sel = pm.KvTextSel1;
        const QMap<QString, QRect> shown = placesIn(sel);
        pm.cmbPrintConfig->setEditText(QStringLiteral("Three rows"));
        pm.btnSavePrintConfig->click();
        pm.btnLoadPrintConfig->click();
        QCoreApplication::processEvents();
        SCOPED_TRACE("the print manager, the saved layout loaded");
        expectSamePlaces(shown, placesIn(sel));
        expectSettled(sel);
        watch.checkNow(&main);
    }));
    // (The next print manager shown opens without the layout.)
    settings::saveSetting(fundamentals->ApplicationName(), QStringLiteral("Preference Settings"),
                          QStringLiteral("LastPrintConfig"), QString());
    expectWhole({QStringLiteral("KvToggleButton1_0/lblButton")});
}

// Where a raised toggle button's letters touch its edge: the pixels just inside its
// light lines (top, left) and its shadow lines (bottom, right) in the window's picture
// `shot` must all show the button's face. The lines take the label's first two columns and
// first row, and its last two columns and rows; the picture has the window's device
// pixels, and the pixels looked at are the first ones wholly inside the lines at that
// ratio. Empty when they show the face.
QString lettersOnTheEdge(const tessaly::KvToggleButton* b, const QImage& shot)
{
    const QLabel* face = b->label();
    const QRgb plain = face->palette().color(QPalette::Window).rgb();
    const QPoint o = face->mapTo(face->window(), QPoint(0, 0));
    const int W = face->width(), H = face->height();
    const qreal dpr = shot.devicePixelRatio();
    const int left = int(std::ceil((o.x() + 2) * dpr)), right = int(std::floor((o.x() + W - 2) * dpr)) - 1;
    const int top = int(std::ceil((o.y() + 1) * dpr)), bottom = int(std::floor((o.y() + H - 2) * dpr)) - 1;
    QStringList out;
    const auto look = [&](const char* side, int x, int y) {
        if (shot.rect().contains(x, y) && shot.pixel(x, y) != plain)
            out << QStringLiteral("%1 at %2,%3").arg(QLatin1String(side)).arg(x).arg(y);
    };
    for (int y = top; y <= bottom; ++y) {
        look("left", left, y);
        look("right", right, y);
    }
    for (int x = left; x <= right; ++x) {
        look("top", x, top);
        look("bottom", x, bottom);
    }
    return out.isEmpty() ? QString()
                         : b->caption() + QStringLiteral(" (device pixels): ") + out.mid(0, 6).join(QStringLiteral(", "));
}

TEST_F(Captions, HeaderEditorFieldButtonsStandClearOfTheirEdges)
{
    // The editor as the print manager's header button opens it.
    EXPECT_TRUE(withPrintManagerShown(main, *fundamentals, pictures, QString(), [&](tessaly::KvPRManager& pm) {
        bool answered = false;
        forms::queueAnswer([&](QWidget& w) {
            answered = true;
            auto& dlg = static_cast<tessaly::frmHdrFtr&>(w);
            QCoreApplication::processEvents();
            watch.checkNow(&dlg);
            const QImage shot = dlg.grab().toImage();
            QRect last;
            QList<int> gaps;
            for (const tessaly::KvToggleButton* b : dlg.KvToggleButton1) {
                ASSERT_FALSE(b->state());
                EXPECT_EQ(lettersOnTheEdge(b, shot), QString()) << b->width() << 'x' << b->height();
                // One row, each button 4 px or more clear of the one before it (two
                // never read as one) and inside the window.
                const QRect g = b->geometry();
                if (!last.isNull()) {
                    EXPECT_GE(g.left() - last.right() - 1, 4) << b->caption().toStdString();
                    gaps << g.left() - last.right() - 1;
                    EXPECT_EQ(g.top(), last.top()) << b->caption().toStdString();
                }
                EXPECT_TRUE(dlg.rect().contains(g)) << b->caption().toStdString();
                last = g;
            }
            // The gaps are even (a growth in another row moves none of the buttons).
            ASSERT_EQ(gaps.size(), 4);
            EXPECT_LE(*std::max_element(gaps.cbegin(), gaps.cend()) - *std::min_element(gaps.cbegin(), gaps.cend()), 1)
                << gaps[0] << ' ' << gaps[1] << ' ' << gaps[2] << ' ' << gaps[3];
            // The row keeps a margin of 4 px at least from the dialog's right edge, and the
            // bands that head the dialog's parts run across its whole width.
            EXPECT_LE(last.right() + 1 + 4, dlg.width());
            for (const char* name : {"Shape4", "Shape3", "Shape2", "Shape5", "Shape1"}) {
                const auto* band = dlg.findChild<const QLabel*>(QLatin1String(name));
                ASSERT_NE(band, nullptr) << name;
                EXPECT_EQ(band->geometry(), QRect(0, band->y(), dlg.width(), band->height()))
                    << band->text().toStdString();
            }
            // A region's sample in its own font (the centre's "My Picture Set" in 24
            // points) is cut at its preview's edges, as on the page: the preview keeps
            // its place inside its focus rectangle.
            dlg.txtHdr[1]->setText(QStringLiteral("{PS}"));
            dlg.txtFontSize->setText(QStringLiteral("24"));
            dlg.repaint();
            QCoreApplication::processEvents();
            for (int i = 0; i < 3; ++i)
                EXPECT_TRUE(dlg.shpFocusRect[i]->geometry().contains(dlg.lblSample[i]->geometry()))
                    << dlg.lblSample[i]->text().toStdString();
            EXPECT_THAT(forms::fitCaptions(&dlg), IsEmpty());
            dlg.btnCancel->click();
        });
        pm.btnHeader[1]->click();
        EXPECT_TRUE(answered);
    }));
    // (The print manager under it is another test's.)
    QStringList editor;
    for (const QString& m : watch.misfits())
        if (m.startsWith(QLatin1String("frmHdrFtr")))
            editor << m;
    EXPECT_THAT(editor, IsEmpty()) << editor.join(u'\n').toStdString();
    const QStringList seen = watch.checkedPaths().values();
    EXPECT_FALSE(seen.filter(QStringLiteral("frmHdrFtr/KvToggleButton1(1)/lblButton")).isEmpty());
}

// A form whose own pass keeps a frame by its right edge, reaching past it (as the print
// manager places its image layout frame where the text is wider than designed): the fit
// makes the window grow for the frame once, and a fit after it changes nothing, where
// the pass would otherwise put the frame off the window again at every growth.
TEST(CaptionFit, AFormThatKeepsAFrameOffItsWindowGrowsOnce)
{
    class Form : public QWidget {
    public:
        QGroupBox* frame = new QGroupBox(QStringLiteral("Image Layout"), this);
        Form()
        {
            // (Wide and high enough for its title in the face in use, with the 10 px it
            // reaches past the form to spare, where the size given is less.)
            frame->resize(140, 60);
            frame->resize(frame->size() + QSize(10, 0) + forms::captionShortfall(frame));
            resize(400, 120);
        }

    protected:
        void resizeEvent(QResizeEvent*) override { frame->move(width() - frame->width() + 10, 20); }
    } form;
    form.show();
    QCoreApplication::processEvents();
    const int width = form.width();
    forms::fitCaptions(&form);
    EXPECT_LE(form.width(), width + 10) << "grew from " << width << " to " << form.width();
    const QList<forms::Grown> again = forms::fitCaptions(&form);
    EXPECT_THAT(again, IsEmpty()) << "a second fit moved " << namesOf(again).toStdString();
}

// A check box or option holds its indicator whole, which the style sizes by the text's
// resolution, where its letters need less height (a small face): the fit grows it to
// hold the indicator, and a fit after it changes nothing.
TEST(CaptionFit, ACheckBoxOrOptionGrowsToHoldItsIndicator)
{
    const struct {
        bool option;
        const char* text;
        int width;
    } cases[] = {{false, "Collate:", 120}, {true, "Portrait", 120}};
    for (const auto& c : cases) {
        const bool option = c.option;
        SCOPED_TRACE(std::string(option ? "option " : "check box ") + c.text);
        QWidget form;
        form.resize(200, 80);
        QAbstractButton* box = option ? static_cast<QAbstractButton*>(new QRadioButton(QString::fromLatin1(c.text), &form))
                                      : new QCheckBox(QString::fromLatin1(c.text), &form);
        QFont face = box->font();
        face.setPixelSize(6);
        box->setFont(face);
        box->setGeometry(10, 10, c.width, 8);
        form.show();
        QCoreApplication::processEvents();
        forms::fitCaptions(&form);
        QStyleOptionButton opt;
        opt.initFrom(box);
        opt.text = box->text();
        const QRect mark = box->style()->subElementRect(
            option ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &opt, box);
        EXPECT_TRUE(box->rect().contains(mark)) << "indicator " << mark.height() << " px in " << box->height();
        EXPECT_THAT(forms::fitCaptions(&form), IsEmpty());
    }
}

// A drop-down list whose chosen entry changes after the form was fitted (a stored
// choice set once the form shows) is fitted again to the entry it shows.
TEST(CaptionFit, ADropDownListIsFittedAgainWhenItsEntryChanges)
{
    QWidget form;
    form.resize(400, 80);
    auto* list = new QComboBox(&form);
    list->addItems({QStringLiteral("Arial"), QStringLiteral("Times New Roman Condensed Italic")});
    list->setGeometry(10, 10, 90, 24);
    forms::keepCaptionsWhole(&form);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QCoreApplication::processEvents();
    ASSERT_EQ(forms::captionShortfall(list), QSize(0, 0));
    list->setCurrentIndex(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(forms::captionShortfall(list), QSize(0, 0)) << "width " << list->width();
    EXPECT_THAT(forms::fitCaptions(&form), IsEmpty());
}

// The fit measures a caption in the face and with the text it has at the time: a label
// given a larger face, or a longer text, after a fit falls short of it, and the next fit
// grows it for it.
TEST(CaptionFit, ACaptionIsMeasuredInTheFaceAndWithTheTextItHasNow)
{
    QWidget form;
    form.resize(600, 200);
    auto* label = new QLabel(&form);
    label->setGeometry(10, 10, 20, 10);
    form.show();
    QCoreApplication::processEvents();
    const struct {
        int pixels;
        const char* text;
    } steps[] = {{11, "Caption"}, {22, "Caption"}, {22, "A much longer caption"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(std::to_string(step.pixels) + " px: " + step.text);
        QFont face = label->font();
        face.setPixelSize(step.pixels);
        label->setFont(face);
        label->setText(QString::fromLatin1(step.text));
        EXPECT_NE(forms::captionShortfall(label), QSize(0, 0)) << label->width() << " x " << label->height();
        forms::fitCaptions(&form);
        EXPECT_EQ(forms::captionShortfall(label), QSize(0, 0));
        EXPECT_GE(label->width(), QFontMetrics(face).horizontalAdvance(label->text()));
    }
}

// The check finds each kind of fault in a damaged copy of a real form: the damage is
// done once the form is shown and fitted, and the form is checked as the damage leaves
// it (before the caption keeper fits again), then repainted.
struct Damage {
    const char* name;
    std::function<void(QWidget& form)> damage; // on the form shown
    const char* found;                         // in the misfit seen
};

class DamagedForms : public Captions, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedForms, AreFound)
{
    const Damage& d = GetParam();
    QTimer poll;
    bool done = false;
    const bool printManager = QByteArray(d.name).startsWith("PrintManager");
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        QWidget* form = printManager ? static_cast<QWidget*>(childOf<tessaly::KvPRManager>(main))
                                     : static_cast<QWidget*>(childOf<tessaly::KvTextSel>(main));
        if (done || !form || !form->isVisible())
            return;
        if (auto* pm = dynamic_cast<tessaly::KvPRManager*>(form); pm && pm->picPreview->toolTip().isEmpty())
            return;
        done = true;
        // The form as shown passes; then the damage.
        QCoreApplication::processEvents();
        EXPECT_THAT(watch.misfits(), IsEmpty());
        d.damage(*form);
        // Looked at as the damage leaves it: the caption keeper fits again before
        // the next paint, and may mend some damage (a child moved off a frame's
        // title) before the paint is seen.
        watch.checkNow(form->window());
        form->window()->repaint();
        QCoreApplication::processEvents();
    });
    poll.start(20);
    if (printManager)
        EXPECT_EQ(lumorihost::runPrintManager(*qApp, main, *fundamentals, pictures, QString(), true), 0);
    else
        EXPECT_EQ(lumorihost::runTextSel(*qApp, main, *fundamentals, QString(), true), 0);
    EXPECT_TRUE(done);
    const QString seen = watch.misfits().join(u'\n');
    EXPECT_TRUE(seen.contains(QLatin1String(d.found))) << seen.toStdString();
}

const Damage Damages[] = {
    {"LabelOverLabel",
     [](QWidget& form) {
         auto& sel = static_cast<tessaly::KvTextSel&>(form);
         sel.lblPrefix->move(sel.lblInfo->pos());
     },
     "drawn over by the letters of"},
    {"PictureOverCaption",
     [](QWidget& form) {
         auto& sel = static_cast<tessaly::KvTextSel&>(form);
         auto* picture = new forms::PictureBox(&sel);
         picture->setObjectName(QStringLiteral("picture"));
         picture->setGeometry(sel.lblInfo->geometry().adjusted(0, 0, -sel.lblInfo->width() / 2, 0));
         picture->show();
     },
     "covered by QMainWindow/QWidget/KvTextSel/picture"},
    {"FaintCaption",
     [](QWidget& form) {
         auto& sel = static_cast<tessaly::KvTextSel&>(form);
         QPalette pal = sel.lblInfo->palette();
         pal.setColor(QPalette::WindowText, sel.palette().color(QPalette::Window));
         sel.lblInfo->setPalette(pal);
     },
     "letters stand out"},
    {"PrintManagerNumberCut",
     [](QWidget& form) {
         auto& pm = static_cast<tessaly::KvPRManager&>(form);
         QLineEdit* rows = pm.txtRows[0];
         rows->setProperty(forms::WholeValueProperty, QVariant());
         rows->setText(QStringLiteral("20"));
         rows->resize(QFontMetrics(rows->font()).horizontalAdvance(QStringLiteral("2")) + 6, rows->height());
     },
     "txtRows(0) \"20\": text"},
    {"PrintManagerChildOverFrameTitle",
     [](QWidget& form) {
         auto& pm = static_cast<tessaly::KvPRManager&>(form);
         auto* picture = new forms::PictureBox(pm.frameMargins);
         picture->setObjectName(QStringLiteral("picture"));
         captions::TextPlace title;
         captions::placeOf(pm.frameMargins, title);
         picture->setGeometry(title.drawn.adjusted(0, 0, -title.drawn.width() / 2, 0));
         picture->show();
     },
     "frameMargins \"Margins\": title drawn over by its child QMainWindow/QWidget/KvPRManager/frameMargins/picture"},
    {"PrintManagerLineThroughLabel",
     [](QWidget& form) {
         // "Units" raised onto the line under the Margins frame's title: the first row of
         // its letters on the line, in device pixels as drawn.
         auto& pm = static_cast<tessaly::KvPRManager&>(form);
         captions::TextPlace title, units;
         captions::placeOf(pm.frameMargins, title);
         captions::placeOf(pm.Label16, units);
         const QRect line = captions::lineUnderTitle(pm.frameMargins);
         ASSERT_TRUE(line.isValid());
         const qreal dpr = pm.frameMargins->devicePixelRatioF();
         const int top = int(std::ceil(line.top() / dpr)); // the form's first row on the line
         ASSERT_LE(int(std::floor(top * dpr)), line.bottom());
         const QRect letters = captions::lettersOf(pm.Label16, units);
         pm.Label16->move(pm.Label16->x(), top - letters.top());
         // (Clear of the title's letters: the line is what runs through them.)
         const QRect raised = captions::toDevice(pm.frameMargins, letters.translated(pm.Label16->pos()));
         ASSERT_FALSE(raised.intersects(captions::toDevice(pm.frameMargins, captions::lettersOf(pm.frameMargins, title))));
     },
     "frameMargins \"Margins\": line under its title runs through its child QMainWindow/QWidget/KvPRManager/frameMargins/Label16"},
    {"TextBoxScrolledToItsEnd",
     [](QWidget& form) {
         // A prefix longer than its box, set where the form's caption keeper no longer
         // keeps the box (one without the focus): it shows its end.
         QLineEdit* box = nullptr;
         for (QLineEdit* e : form.findChildren<QLineEdit*>(QStringLiteral("txtPrefix")))
             if (!box && e->isVisible() && e->window()->focusWidget() != e)
                 box = e;
         ASSERT_NE(box, nullptr);
         for (QObject* keeper : form.window()->findChildren<QObject*>(QStringLiteral("captionKeeper")))
             QObject::disconnect(box, nullptr, keeper, nullptr);
         box->setText(QStringLiteral("Changed on the day it was taken: "));
     },
     "txtPrefix \"Changed on the day it was taken: \": shows its text from character 33 of 33 on"},
    {"PrintManagerCaptionsOnOneLine",
     [](QWidget& form) {
         // "Columns", a line below "Rows" in the design, beside it on its line.
         auto& pm = static_cast<tessaly::KvPRManager&>(form);
         pm.Label5->move(pm.Label4->geometry().right() + 10, pm.Label4->y());
     },
     "Label4 \"Rows\": shares a line with \"Columns\""},
    {"ButtonOffTheWindow",
     [](QWidget& form) {
         // (Beside the form, where its fit does not reach.)
         QWidget* window = form.window();
         auto* button = new QPushButton(QStringLiteral("Off"), window);
         button->setObjectName(QStringLiteral("offEdge"));
         button->setGeometry(window->width() - 100, 8, 160, 30);
         button->show();
     },
     "offEdge \"Off\": runs 60 px off the window's right edge"},
};

INSTANTIATE_TEST_SUITE_P(Captions, DamagedForms, ::testing::ValuesIn(Damages),
                         [](const ::testing::TestParamInfo<Damage>& i) { return std::string(i.param.name); });

// Runs `look` on every widget as it paints, while the test runs a form, keeping the
// distinct lines it reports (a run's forms come and go: a paint is when they are seen).
class PaintLook : public QObject {
public:
    explicit PaintLook(std::function<QStringList(QWidget&)> look) : look_(std::move(look))
    {
        qApp->installEventFilter(this);
    }
    ~PaintLook() override { qApp->removeEventFilter(this); }
    // Lines found, and whether `look` ever looked (answered for a widget it knows).
    QStringList found() const { return QStringList(found_.values()); }
    bool looked = false;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && o->isWidgetType()) {
            for (const QString& line : look_(*static_cast<QWidget*>(o))) {
                if (line.isEmpty())
                    looked = true;
                else
                    found_.insert(line);
            }
        }
        return false;
    }

private:
    std::function<QStringList(QWidget&)> look_;
    QSet<QString> found_;
};

// The browser takes the room its window gives it at every text size: it stays the
// window's width and lays its grid out in it (fewer thumbnails a row), the sort-order
// box and the file count inside the window.
TEST_F(Captions, BrowserTakesTheRoomOfItsWindow)
{
    PaintLook look([&](QWidget& w) -> QStringList {
        auto* b = dynamic_cast<tessaly::KvTNBrowser*>(&w);
        if (!b || !b->isVisible() || b->PictureCount() <= 0)
            return {};
        QStringList out{QString()};
        const QWidget* window = b->window();
        const auto inWindow = [&](const QWidget* c, const char* name) {
            const QRect r(c->mapTo(window, QPoint(0, 0)), c->size());
            if (!window->rect().contains(r))
                out << QStringLiteral("%1 at %2,%3 %4x%5 in a window %6x%7")
                           .arg(QLatin1String(name)).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())
                           .arg(window->width()).arg(window->height());
        };
        inWindow(b, "the browser");
        inWindow(b->TNContainer1(), "the grid");
        inWindow(b->chkSortOrder(), "the sort-order box");
        if (b->lblFileCount()->isVisible())
            inWindow(b->lblFileCount(), "the file count");
        if (window->size() != QSize(1024, 700))
            out << QStringLiteral("the window grew to %1x%2").arg(window->width()).arg(window->height());
        return out;
    });
    EXPECT_EQ(lumorihost::runBrowser(*qApp, main, *fundamentals, pictures, shot("browser"), true), 0);
    EXPECT_TRUE(look.looked);
    EXPECT_THAT(look.found(), IsEmpty()) << look.found().join(u'\n').toStdString();
    expectWhole({QStringLiteral("KvTNBrowser")});
}

// The grid as lumori-host shows it names each picture in the one line it reserves under
// it: where a name needs more room (a larger text size, a long name), the line shows the
// name's start and its end, as many characters of each, around an ellipsis in its middle,
// as desktop file managers cut a name, within the label's width. Names that differ at
// their start (a number before the name) are told apart at every size, as are those whose
// start or end differ within what the line keeps (it used to keep the end only, and two
// names numbered at their start read alike).
TEST_F(Captions, GridTellsItsPicturesApartByName)
{
    // Two names that differ only at their start, long enough to be cut at every size.
    const QStringList samples = QDir(pictures).entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(samples.isEmpty());
    for (const char* name : {"01 Wedding day by the lake.jpg", "02 Wedding day by the lake.jpg"})
        ASSERT_TRUE(QFile::copy(pictures + u'/' + samples.first(), pictures + u'/' + QString::fromUtf8(name)));
    // Each name and the lines its label drew, in the label's face and width, as the cells
    // paint.
    struct Shown {
        QStringList lines;
        QFont font;
        int width = 0;
    };
    QMap<QString, Shown> cells;
    PaintLook look([&](QWidget& w) -> QStringList {
        auto* cell = qobject_cast<tessaly::KvTN*>(w.parentWidget());
        if (!cell || w.objectName() != QLatin1String("lblDescription") || !w.isVisible())
            return {};
        const QString name = cell->description();
        if (!name.isEmpty())
            cells.insert(name, {cell->descriptionShown(), w.font(), w.contentsRect().width()});
        return {QString()};
    });
    EXPECT_EQ(lumorihost::runGrid(*qApp, main, *fundamentals, pictures, QString(), true), 0);
    EXPECT_TRUE(look.looked);
    ASSERT_GE(cells.size(), 6);
    for (const char* name : {"01 Wedding day by the lake.jpg", "02 Wedding day by the lake.jpg"})
        EXPECT_TRUE(cells.contains(QString::fromUtf8(name))) << name;
    const QChar ellipsis(0x2026);
    for (auto it = cells.cbegin(); it != cells.cend(); ++it) {
        const QString& name = it.key();
        const QStringList& lines = it.value().lines;
        ASSERT_EQ(lines.size(), 1) << name.toStdString();
        const QString shown = lines.first();
        // The whole name, or its start and its end, as many characters of each, around
        // one ellipsis.
        const qsizetype cut = shown.indexOf(ellipsis);
        const QString start = shown.left(cut), end = shown.mid(cut + 1);
        EXPECT_TRUE(shown == name
                    || (cut > 0 && !end.isEmpty() && shown.count(ellipsis) == 1 && name.startsWith(start)
                        && name.endsWith(end) && start.size() == end.size()))
            << name.toStdString() << " shows \"" << shown.toStdString() << '"';
        EXPECT_LE(QFontMetrics(it.value().font).horizontalAdvance(shown), it.value().width)
            << name.toStdString() << ": \"" << shown.toStdString() << '"';
    }
    const QStringList first = cells.value(QStringLiteral("01 Wedding day by the lake.jpg")).lines;
    const QStringList second = cells.value(QStringLiteral("02 Wedding day by the lake.jpg")).lines;
    EXPECT_NE(first, second) << first.join(u'|').toStdString();
}

// The picture-set export's face at every text size: the slide show's check boxes stand
// in their column, clear of their frame's border, and each number box beside its caption
// (a caption that grew to more lines moves the rows below it, not itself away).
TEST_F(Captions, PictureSetExportKeepsItsColumns)
{
    PaintLook look([&](QWidget& w) -> QStringList {
        ombrell::ExportPicSet* x = nullptr;
        for (QWidget* p = &w; p && !x; p = p->parentWidget())
            x = dynamic_cast<ombrell::ExportPicSet*>(p);
        if (!x || &w != x->picSurface || !x->frameSlideShow->isVisible())
            return {};
        QStringList out{QString()};
        int column = -1;
        for (const QCheckBox* c : x->frameSlideShow->findChildren<QCheckBox*>(Qt::FindDirectChildrenOnly)) {
            if (!c->isVisible())
                continue;
            if (column < 0)
                column = c->x();
            if (c->x() != column || c->x() < 2 + 4)
                out << captions::pathOf(c) + QStringLiteral(" \"%1\" at x %2 (its column %3)").arg(c->text()).arg(c->x()).arg(column);
        }
        for (const QLineEdit* e : {x->txtDisplayTime, x->txtPerDesc}) {
            const QLabel* caption = nullptr;
            for (const QLabel* l : x->frameSlideShow->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
                if (l->isVisible() && l->geometry().right() < e->x()
                    && (!caption || l->geometry().right() > caption->geometry().right()
                        || std::abs(l->geometry().center().y() - e->geometry().center().y())
                            < std::abs(caption->geometry().center().y() - e->geometry().center().y())))
                    if (l->text().startsWith(e == x->txtPerDesc ? QLatin1String("Percent") : QLatin1String("Slide time")))
                        caption = l;
            if (caption && (e->geometry().top() > caption->geometry().bottom() || e->geometry().bottom() < caption->y()))
                out << captions::pathOf(e) + QStringLiteral(" \"%1\" at rows %2-%3 beside \"%4\" at rows %5-%6")
                           .arg(e->text()).arg(e->y()).arg(e->geometry().bottom()).arg(caption->text())
                           .arg(caption->y()).arg(caption->geometry().bottom());
        }
        return out;
    });
    EXPECT_EQ(lumorihost::runExport(*qApp, main, *fundamentals, pictures, scratch + QStringLiteral("/disc"),
                                    QString(), true),
              0);
    EXPECT_TRUE(look.looked);
    EXPECT_THAT(look.found(), IsEmpty()) << look.found().join(u'\n').toStdString();
}

// The thumbnail size dialog at every text size: its controls keep a margin of 4 px or
// more from the dialog's bottom edge (a caption that grew moves the rows below it, and
// the dialog grows by their margin as well).
TEST_F(Captions, ThumbnailSizeDialogKeepsItsBottomMargin)
{
    PaintLook look([&](QWidget& w) -> QStringList {
        QWidget* dlg = w.window();
        if (dlg->objectName() != QLatin1String("TNSizeDialog") || !dlg->isVisible())
            return {};
        QStringList out{QString()};
        for (const QWidget* c : dlg->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (c->isVisible() && dlg->height() - 1 - c->geometry().bottom() < 4)
                out << captions::pathOf(c) + QStringLiteral(" \"%1\" ends %2 px above the dialog's bottom edge")
                           .arg(captions::textOf(c)).arg(dlg->height() - 1 - c->geometry().bottom());
        return out;
    });
    EXPECT_EQ(lumorihost::runGridFileWork(*qApp, main, *fundamentals, pictures, -1, true, QString(), true), 0);
    EXPECT_TRUE(look.looked);
    EXPECT_THAT(look.found(), IsEmpty()) << look.found().join(u'\n').toStdString();
}

// The header editor's centre sample, "My Picture Set" in 18 points, shows whole in its
// preview at every text size: the preview is drawn at the page's proportions, so what
// fits the band at the designed text size fits it at any (its letters touch neither side
// of the preview; 24 points are cut at both, as on the page, another test's).
TEST_F(Captions, HeaderEditorShowsAnEighteenPointSampleWhole)
{
    EXPECT_TRUE(withPrintManagerShown(main, *fundamentals, pictures, QString(), [&](tessaly::KvPRManager& pm) {
        bool answered = false;
        forms::queueAnswer([&](QWidget& w) {
            answered = true;
            auto& dlg = static_cast<tessaly::frmHdrFtr&>(w);
            QCoreApplication::processEvents();
            dlg.txtHdr[1]->setFocus();
            dlg.txtHdr[1]->setText(QStringLiteral("{PS}"));
            dlg.txtFontSize->setText(QStringLiteral("18"));
            QCoreApplication::processEvents();
            const QLabel* sample = dlg.lblSample[1];
            ASSERT_EQ(sample->text(), QStringLiteral("My Picture Set"));
            ASSERT_DOUBLE_EQ(sample->font().pointSizeF(), 18);
            // The letters: pixels clearly darker than the preview's paper, in device pixels.
            const QImage img = const_cast<QLabel*>(sample)->grab().toImage();
            const QRgb paper = sample->palette().color(QPalette::Window).rgb();
            int left = img.width(), right = -1;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    if (qGray(img.pixel(x, y)) < qGray(paper) - 80) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
            ASSERT_GE(right, 0);
            EXPECT_GT(left, 0) << "letters from " << left << " to " << right << " in " << img.width();
            EXPECT_LT(right, img.width() - 1) << "letters from " << left << " to " << right << " in " << img.width();
            dlg.btnCancel->click();
        });
        pm.btnHeader[1]->click();
        EXPECT_TRUE(answered);
    }));
}

// The forms at larger text sizes, with Qt's scaling whole-numbered or off. Each form test
// that a size concerns runs at that size as a case of its own, in a test process of its
// own (the text size is set as the process starts). Where this program runs several of
// these cases, their processes run side by side, as many at a time as the machine has
// processors.
struct TextSize {
    const char* name;
    const char* dpi;
    bool scalingOff; // else scale factors are rounded to whole numbers
};

const TextSize TextSizes[] = {
    {"Dpi110ScalingOff", "110", true}, {"Dpi110Rounded", "110", false},
    {"Dpi120ScalingOff", "120", true}, {"Dpi120Rounded", "120", false},
    {"Dpi144ScalingOff", "144", true}, {"Dpi144Rounded", "144", false},
    {"Dpi168ScalingOff", "168", true}, {"Dpi192ScalingOff", "192", true},
};

// The Captions tests that hold at every text size, each run at each size.
struct AtEverySize {
    const char* test;
};

const AtEverySize TestsAtEverySize[] = {
    {"TextSelectorAndItsPreview"},
    {"TextSelectorFitIsAFixedPoint"},
    {"SelectorWindowShowsThreeRows"},
    {"PictureSetExport"},
    {"PictureSetExportKeepsItsColumns"},
    {"DvdExport"},
    {"EmailingAndItsTextStyleDialog"},
    {"PrintManagerFitIsAFixedPoint"},
    {"PrintManagerOpenedInLandscapeShowsWhole"},
    {"WindowHoldsThePrintManager"},
    {"HeaderEditorFieldButtonsStandClearOfTheirEdges"},
    {"HeaderEditorShowsAnEighteenPointSampleWhole"},
    {"PreviewTextKeepsThePagesScale"},
    {"RenameAndNewFolderEditors"},
    {"BrowserWithItsTreeMenu"},
    {"BrowserTakesTheRoomOfItsWindow"},
    {"ErrorReportDialog"},
    {"ThumbnailSizeDialog"},
    {"ThumbnailSizeDialogKeepsItsBottomMargin"},
    {"SlideShowHelpPanels"},
    {"GridTellsItsPicturesApartByName"},
};

// One form test at one text size.
struct SizeRun {
    const TextSize* size;
    const char* test;
    std::string name() const { return std::string(size->name) + '_' + test; }
};

void PrintTo(const SizeRun& r, std::ostream* os) { *os << r.name(); }

std::vector<SizeRun> sizeRuns()
{
    std::vector<SizeRun> out;
    for (const TextSize& t : TextSizes)
        for (const AtEverySize& a : TestsAtEverySize)
            out.push_back({&t, a.test});
    return out;
}

// The environment of a test process at the text size: the size's own text size and
// scale, whatever the environment it is made from sets for them (a scale inherited
// from the run that starts it would stack on the size's).
QProcessEnvironment sizeEnvironment(const TextSize& t, QProcessEnvironment env)
{
    for (const char* name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_USE_PHYSICAL_DPI",
                             "QT_DPI_ADJUSTMENT_POLICY", "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_AUTO_SCREEN_SCALE_FACTOR",
                             "QT_DEVICE_PIXEL_RATIO"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("QT_FONT_DPI"), QLatin1String(t.dpi));
    env.insert(QStringLiteral("QT_ENABLE_HIGHDPI_SCALING"), t.scalingOff ? QStringLiteral("0") : QStringLiteral("1"));
    if (!t.scalingOff)
        env.insert(QStringLiteral("QT_SCALE_FACTOR_ROUNDING_POLICY"), QStringLiteral("Round"));
    return env;
}

// The test processes of the cases this program runs: started in the order of the cases,
// a few at a time, each waited for when its case comes.
class SizeRuns {
public:
    void plan(const std::vector<SizeRun>& runs)
    {
        planned_ = runs;
        startMore();
    }
    struct Result {
        bool ended = false;
        QProcess::ExitStatus status = QProcess::CrashExit;
        int code = -1;
        QString out;
    };
    Result take(const SizeRun& r)
    {
        const QString key = QString::fromStdString(r.name());
        if (!runs_.contains(key))
            start(r);
        QProcess& child = *runs_[key];
        Result out;
        out.ended = child.waitForFinished(testsupport::ChildProgramAllowanceMs);
        if (!out.ended)
            child.kill();
        out.status = child.exitStatus();
        out.code = child.exitCode();
        out.out = QString::fromLocal8Bit(child.readAll());
        runs_.remove(key);
        startMore();
        return out;
    }

private:
    void start(const SizeRun& r)
    {
        auto child = std::make_shared<QProcess>();
        child->setProcessEnvironment(sizeEnvironment(*r.size, QProcessEnvironment::systemEnvironment()));
        child->setProcessChannelMode(QProcess::MergedChannels);
        child->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_filter=Captions.") + QLatin1String(r.test)});
        runs_.insert(QString::fromStdString(r.name()), child);
        std::erase_if(planned_, [&](const SizeRun& p) { return p.name() == r.name(); });
    }
    // Keeps as many running as the machine has processors (at least one).
    void startMore()
    {
        const int most = std::max(1, QThread::idealThreadCount());
        while (!planned_.empty() && runs_.size() < most)
            start(planned_.front());
    }
    std::vector<SizeRun> planned_;
    QHash<QString, std::shared_ptr<QProcess>> runs_;
};

// A whole-program run of this program (scripts/test-whole, after ctest ran each case in
// a process of its own) leaves the cases at the text sizes out: each only starts a test
// process of its own, which would do again just what it did under ctest.
bool inWholeRun() { return qEnvironmentVariableIsSet("LUMORI_WHOLE_RUN"); }

class CaptionsAtTextSize : public ::testing::TestWithParam<SizeRun> {
protected:
    static SizeRuns& runs()
    {
        static SizeRuns r;
        return r;
    }
    // The cases of this suite that this process runs start now, side by side.
    static void SetUpTestSuite()
    {
        if (inWholeRun())
            return;
        const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
        std::vector<SizeRun> chosen;
        for (int i = 0; i < unit.total_test_suite_count(); ++i) {
            const ::testing::TestSuite& suite = *unit.GetTestSuite(i);
            if (!QByteArray(suite.name()).endsWith("/CaptionsAtTextSize"))
                continue;
            for (int j = 0; j < suite.total_test_count(); ++j)
                if (suite.GetTestInfo(j)->should_run())
                    for (const SizeRun& r : sizeRuns())
                        if (QByteArray(suite.GetTestInfo(j)->name()).endsWith(QByteArray("/") + r.name().c_str()))
                            chosen.push_back(r);
        }
        runs().plan(chosen);
    }
};

TEST_P(CaptionsAtTextSize, FormsAreWholeAndSettle)
{
    if (inWholeRun())
        GTEST_SKIP() << "run under ctest, in a test process of its own";
    const SizeRun& run = GetParam();
    const SizeRuns::Result r = runs().take(run);
    ASSERT_TRUE(r.ended) << "still running after the allowance\n" << r.out.toStdString();
    EXPECT_EQ(r.status, QProcess::NormalExit) << r.out.toStdString();
    EXPECT_EQ(r.code, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("[  PASSED  ] 1 test."))) << r.out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Captions, CaptionsAtTextSize, ::testing::ValuesIn(sizeRuns()),
                         [](const ::testing::TestParamInfo<SizeRun>& i) { return i.param.name(); });

// A test process at a text size takes that size's text size and scale whatever the
// environment of the run that starts it says of them.
TEST(CaptionsAtTextSizeEnvironment, IsTheSizesOwnWhateverTheRunInherits)
{
    // A run scaled every way Qt reads, at a text size of its own.
    const std::pair<const char*, const char*> scale[] = {
        {"QT_SCALE_FACTOR", "1.5"},
        {"QT_SCREEN_SCALE_FACTORS", "2"},
        {"QT_USE_PHYSICAL_DPI", "1"},
        {"QT_ENABLE_HIGHDPI_SCALING", "1"},
        {"QT_SCALE_FACTOR_ROUNDING_POLICY", "PassThrough"},
        {"QT_FONT_DPI", "96"},
    };
    QProcessEnvironment scaled;
    QStringList scaleNames;
    for (const auto& [name, value] : scale) {
        scaled.insert(QLatin1String(name), QLatin1String(value));
        scaleNames << QLatin1String(name);
    }
    scaled.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const TextSize& t : TextSizes) {
        SCOPED_TRACE(t.name);
        // The same whether the run inherits a scale or nothing of the kind.
        const QProcessEnvironment own = sizeEnvironment(t, QProcessEnvironment());
        const QProcessEnvironment fromScaled = sizeEnvironment(t, scaled);
        for (const QString& name : scaleNames) {
            EXPECT_EQ(fromScaled.contains(name), own.contains(name)) << name.toStdString();
            EXPECT_EQ(fromScaled.value(name), own.value(name)) << name.toStdString();
        }
        EXPECT_EQ(own.value(QStringLiteral("QT_FONT_DPI")), QLatin1String(t.dpi));
        EXPECT_EQ(own.value(QStringLiteral("QT_ENABLE_HIGHDPI_SCALING")), t.scalingOff ? "0" : "1");
        EXPECT_EQ(own.value(QStringLiteral("QT_SCALE_FACTOR_ROUNDING_POLICY")), t.scalingOff ? "" : "Round");
        // What else the run has goes on.
        EXPECT_EQ(fromScaled.value(QStringLiteral("QT_QPA_PLATFORM")), QStringLiteral("offscreen"));
    }
}

} // namespace
