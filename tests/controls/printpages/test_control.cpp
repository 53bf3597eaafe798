// The page machinery inside the print manager control: the preview box shows the page,
// the Print command prints to the chosen destination with the form locked, Cancel
// from the progress panel ends the job.

#include "tests/controls/printing/PrManagerFixture.h"
#include "tests/controls/printpages/PrintPagesSupport.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

struct FileHost : printtest::RecordingHost {
    tessaly::KvPRManager* pm = nullptr;
    QStringList files;
    std::function<void(qint32)> during;
    void GetFileDetails(qint32& Id, QString& filename, qint32&, qint32&, QString&, qint32&, qint32&, qint32&,
                        qint32&, QString&, qint32&) override
    {
        filename = files.value(Id);
        if (during)
            during(Id);
    }
    void RequireDescriptiveText(qint32 Id, QList<bool>&, QStringList&, QStringList&, QStringList&) override
    {
        pm->SetDescriptiveText(QStringLiteral("Picture %1").arg(Id));
    }
};

struct Wiring : printtest::PrManagerTest {
    FileHost files;
    QString pdf;

    void prepare(int count)
    {
        pdf = addPdf("Alpha-PDF");
        setUpControl();
        files.pm = pm;
        pm->setEvents(&files);
        choosePrinter("Alpha-PDF");
        const QString dir = testsupport::makeFolder("wiring");
        QList<qint32> ids;
        for (int i = 0; i < count; ++i) {
            files.files << printtest::writeJpeg(dir + QStringLiteral("/w%1.jpg").arg(i), 300, 200, QColor(230, 30, 30));
            ids << i;
        }
        pm->ImageArray(ids);
    }
};

} // namespace

TEST_F(Wiring, PreviewShowsThePageInTheBox)
{
    prepare(7);
    pm->Show();
    const QPixmap shown = pm->picPreview->pixmap();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.size(), pm->picPreview->size());
    const QImage img = shown.toImage();
    int red = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            red += c.red() > 180 && c.green() < 90;
        }
    EXPECT_GT(red, 100);
    EXPECT_EQ(pm->picPreview->toolTip(), "Page 1 of 2");
    EXPECT_TRUE(pm->btnPreviewNext->isEnabled());
    pm->btnPreviewNext_Click();
    EXPECT_EQ(pm->state().CurrentPreviewPage, 2);
    EXPECT_EQ(pm->picPreview->toolTip(), "Page 2 of 2");
}

TEST_F(Wiring, PrintCommandPrintsWithTheFormLocked)
{
    if (QStandardPaths::findExecutable("pdfinfo").isEmpty())
        GTEST_SKIP() << "poppler-utils is not installed";
    prepare(7);
    bool printLocked = false, cancelUsable = false;
    files.during = [&](qint32) {
        printLocked = !pm->btnPrint->isEnabled();
        cancelUsable = pm->btnPrintCancel->isEnabled() && !pm->picPrintStatus->isHidden();
    };
    pm->btnPrint_Click();
    EXPECT_TRUE(printLocked);
    EXPECT_TRUE(cancelUsable);
    EXPECT_TRUE(pm->btnPrint->isEnabled());
    EXPECT_TRUE(pm->picPrintStatus->isHidden());
    const QString info = printtest::runTool("pdfinfo", {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+2\\n"))) << qPrintable(info);
    EXPECT_EQ(pm->prgPrintProgress->value(), 7);
}

// After a print every control of the form is as it was: each row of the text selector
// (all name their boxes "txtPrefix" and "txtText") is editable again, not only the first.
TEST_F(Wiring, APrintGivesBackEveryControlItLocked)
{
    prepare(3);
    form->show();
    ASSERT_GE(pm->KvTextSel1->filledRows(), 3);
    const auto snapshot = [&] {
        QStringList s;
        for (QWidget* w : pm->findChildren<QWidget*>()) {
            auto* e = qobject_cast<QLineEdit*>(w);
            s << QStringLiteral("%1 %2 %3").arg(w->objectName()).arg(w->testAttribute(Qt::WA_Disabled)).arg(
                e && e->isReadOnly());
        }
        s.sort(); // the progress panel is raised: the children's order changes
        return s;
    };
    const QStringList before = snapshot();
    QList<bool> rowsLocked;
    files.during = [&](qint32) {
        if (!rowsLocked.isEmpty())
            return;
        for (int r = 0; r < pm->KvTextSel1->filledRows(); ++r)
            rowsLocked << (pm->KvTextSel1->row(r)->txtPrefix->isReadOnly()
                           && pm->KvTextSel1->row(r)->txtText->isReadOnly());
    };
    pm->btnPrint_Click();
    EXPECT_EQ(rowsLocked, QList<bool>(pm->KvTextSel1->filledRows(), true));
    EXPECT_EQ(snapshot(), before);
    for (int r = 0; r < pm->KvTextSel1->filledRows(); ++r) {
        EXPECT_FALSE(pm->KvTextSel1->row(r)->txtText->isReadOnly()) << r;
        EXPECT_FALSE(pm->KvTextSel1->row(r)->txtPrefix->isReadOnly()) << r;
        EXPECT_TRUE(pm->KvTextSel1->row(r)->chkValue->isEnabled()) << r;
    }
    // A second print locks and gives back the same way.
    rowsLocked.clear();
    pm->btnPrint_Click();
    EXPECT_EQ(rowsLocked, QList<bool>(pm->KvTextSel1->filledRows(), true));
    EXPECT_EQ(snapshot(), before);
}

// A header banner that cannot be read is told once per preview run (from "Update
// Preview" over the pages the paging buttons show) and once per print, in words that fit.
TEST_F(Wiring, AnUnreadableBannerIsToldOncePerPreviewAndPerPrint)
{
    prepare(24); // 4 pages at 3 x 2
    pm->txtHeaderImage->setText(testsupport::makeFolder("banner") + "/gone.png");
    const auto told = [&] {
        QStringList out;
        for (const QString& p : msgboxPrompts())
            if (p.startsWith("Could not open header image."))
                out << p;
        return out;
    };
    services.calls.clear();
    pm->Show();
    for (int i = 0; i < 3; ++i)
        pm->btnPreviewNext_Click();
    EXPECT_EQ(pm->state().CurrentPreviewPage, 4);
    pm->btnPreviewPrior_Click();
    EXPECT_EQ(told(), QStringList{"Could not open header image. It is left out of the preview."});
    services.calls.clear();
    pm->btnPreview_Click();
    EXPECT_EQ(told().size(), 1);
    services.calls.clear();
    pm->btnPrint_Click();
    EXPECT_EQ(told(), QStringList{"Could not open header image. It is left out of this print."});
    EXPECT_EQ(pm->txtHeaderImage->text(), testsupport::makeFolder("banner") + "/gone.png");
    EXPECT_EQ(testsupport::errorMessages(services), 0);
}

TEST_F(Wiring, CancelFromThePanelEndsTheJob)
{
    prepare(7);
    files.during = [&](qint32 id) {
        if (id == 2)
            pm->btnPrintCancel_Click();
    };
    pm->btnPrint_Click();
    EXPECT_FALSE(QFileInfo::exists(pdf)); // the killed job leaves no file
    EXPECT_TRUE(pm->btnPrint->isEnabled());
    EXPECT_TRUE(pm->picPrintStatus->isHidden());
}
