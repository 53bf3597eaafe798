// The print manager on real CUPS destinations of a private scheduler: the lists, the
// user's default in the test HOME's lpoptions and its restoring, the profile entry of a
// queue, and the print dialog.

#include "PrManagerFixture.h"
#include "PrivateCups.h"

#include "controls/printing/MsetDefaultPrinter.h"
#include "tests/common/Allowance.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QThread>
#include <QPrintDialog>
#include <QRadioButton>
#include <QSpinBox>

using namespace printtest;

namespace {

// Runs the print manager fixture against a private CUPS scheduler, so the control lists real
// destinations such as Capture-One and Capture-Two.
class CupsManagerTest : public PrManagerTest {
protected:
    PrivateCups cups;
    void SetUp() override
    {
        PrManagerTest::SetUp();
        // GTEST_SKIP returns from SetUp, so a start that fails with a skip reason skips the test;
        // a start that fails without one fails it.
        if (!cups.start()) {
            if (!cups.skipReason.isEmpty())
                GTEST_SKIP() << cups.skipReason.toStdString();
            FAIL() << "the private scheduler did not start";
        }
    }
    void TearDown() override
    {
        // The base teardown runs first, while the scheduler is still up, and only then is the
        // scheduler stopped.
        PrManagerTest::TearDown();
        cups.stop();
    }
};

} // namespace

TEST_F(CupsManagerTest, TheListsShowTheQueuesAndAChoiceIsGivenBackAtTheEnd)
{
    // The "Default" line in the test HOME's lpoptions is written before set-up, so the control
    // starts with Capture-One as the user's default.
    testsupport::writeFile(printing::userOptionsFile(), "Default Capture-One\n");
    setUpControl();
    EXPECT_EQ(pm->cmbUsePrinter->count(), 2);
    EXPECT_EQ(pm->cmbUsePrinter->itemText(0), "Capture-One");
    EXPECT_EQ(pm->cmbUsePrinter->itemText(1), "Capture-Two");
    EXPECT_EQ(pm->cmbUsePrinter->currentText(), "Capture-One");
    EXPECT_EQ(pm->cmbRevertPrinter->currentText(), "Capture-One");
    // Set-up reads the options file but leaves its contents unchanged.
    EXPECT_EQ(testsupport::readFile(printing::userOptionsFile()), "Default Capture-One\n");
    EXPECT_FALSE(pm->lblInfo[2]->text().isEmpty());

    // Choosing a printer both writes it as the user's default and makes it the printer object's
    // device.
    choosePrinter("Capture-Two");
    EXPECT_EQ(printing::userDefaultPrinter(), "Capture-Two");
    EXPECT_EQ(printing::printerObject().deviceName(), "Capture-Two");
    // Destroying the form gives back the default that cmbRevertPrinter recorded at set-up.
    form.reset();
    EXPECT_EQ(printing::userDefaultPrinter(), "Capture-One");
}

TEST_F(CupsManagerTest, AQueuesProfileEntryNamesItsDeviceAndAChoiceWithoutADefaultIsUndone)
{
    QString driver, port;
    // The port part names the capture backend's output folder under the scheduler's root.
    tessaly::SplitDriverAndPort(tessaly::PrinterPortsEntry("Capture-Two") + ",", driver, port);
    EXPECT_FALSE(driver.isEmpty());
    EXPECT_EQ(port, "capture:" + cups.root + "/out");
    // A queue the scheduler does not know yields an empty entry.
    EXPECT_EQ(tessaly::PrinterPortsEntry("Capture-Three"), "");

    // With no Default line, nothing is selected, so the current index is -1.
    setUpControl(); // no default at all
    EXPECT_EQ(pm->cmbUsePrinter->currentIndex(), -1);
    choosePrinter("Capture-One");
    EXPECT_EQ(printing::userDefaultPrinter(), "Capture-One");
    form.reset();
    // The choice is undone by leaving no user default at all, because there was none at set-up.
    EXPECT_EQ(printing::userDefaultPrinter(), "");
}

TEST_F(CupsManagerTest, ThePrintDialogSetsRangeCopiesCollationAndPrinter)
{
    testsupport::writeFile(printing::userOptionsFile(), "Default Capture-One\n");
    setUpControl();
    QList<qint32> ids;
    for (int i = 0; i < 20; ++i)
        ids << i;
    pm->ImageArray(ids);
    // 20 images at 3 x 2 = 6 per page need 4 pages, since 20 / 6 rounds up to 4; the dialog's
    // maxPage must match this.
    pm->Show(); // lays out: 3 x 2 per page, 4 pages
    ASSERT_EQ(pm->pageCount(), 4);
    bool shown = false;
    // The queued answer runs when the dialog opens, finds its widgets by object name and accepts
    // it.
    forms::queueAnswer([&](QWidget& w) {
        auto* dlg = qobject_cast<QPrintDialog*>(&w);
        ASSERT_NE(dlg, nullptr);
        shown = true;
        EXPECT_EQ(dlg->windowTitle(), "Printer Setup");
        EXPECT_EQ(dlg->maxPage(), 4);
        auto* range = dlg->findChild<QRadioButton*>("printRange");
        auto* from = dlg->findChild<QSpinBox*>("from");
        auto* to = dlg->findChild<QSpinBox*>("to");
        auto* copies = dlg->findChild<QSpinBox*>("copies");
        auto* collate = dlg->findChild<QCheckBox*>("collate");
        auto* printers = dlg->findChild<QComboBox*>("printers");
        ASSERT_TRUE(range && from && to && copies && collate && printers);
        printers->setCurrentIndex(printers->findText("Capture-Two"));
        range->setChecked(true);
        from->setValue(2);
        to->setValue(3);
        copies->setValue(3);
        collate->setChecked(true);
        QMetaObject::invokeMethod(dlg, "accept");
    });
    pm->btnPrinterSetup_Click();
    ASSERT_TRUE(shown);
    EXPECT_EQ(pm->txtPrintRange->text(), "2 - 3");
    EXPECT_FALSE(pm->state().PrintAllPages);
    EXPECT_EQ(pm->state().PrintFromPage, 2);
    EXPECT_EQ(pm->state().PrintToPage, 3);
    EXPECT_TRUE(pm->chkCollate->isChecked());
    // The copy count is only checked when the printer makes the copies itself.
    if (pm->state().PrinterDoesCopies) {
        EXPECT_EQ(pm->txtCopies->text(), "3");
    }
    EXPECT_EQ(pm->cmbUsePrinter->currentText(), "Capture-Two");
    EXPECT_EQ(printing::printerObject().deviceName(), "Capture-Two");
    EXPECT_EQ(printing::userDefaultPrinter(), "Capture-Two");
    // Field events must be on again once the dialog's values have been copied into the form.
    EXPECT_FALSE(pm->state().SuppressFieldEvents);

    // Cancel changes nothing.
    forms::queueClick("Cancel");
    // Cancel leaves the range and printer exactly as the earlier accept set them.
    pm->btnPrinterSetup_Click();
    EXPECT_EQ(pm->txtPrintRange->text(), "2 - 3");
    EXPECT_EQ(pm->cmbUsePrinter->currentText(), "Capture-Two");
    EXPECT_EQ(testsupport::errorMessages(services), 0);
}

// Copies go to a queue that takes a count as one job with that count (CUPS makes them,
// collated), not as one job per copy.
TEST_F(CupsManagerTest, CopiesGoToTheQueueAsOneJobWithTheirCount)
{
    testsupport::writeFile(printing::userOptionsFile(), "Default Capture-One\n");
    setUpControl();
    ASSERT_EQ(pm->cmbUsePrinter->currentText(), "Capture-One");
    if (!pm->state().PrinterDoesCopies)
        GTEST_SKIP() << "the queue takes no copy count";
    pm->ImageArray({0, 1, 2});
    pm->txtCopies->setText("3");
    pm->chkCollate->setChecked(true);
    pm->btnPrint_Click();
    // A queue that takes a copy count needs a single pass, not one pass per copy.
    EXPECT_EQ(pm->state().PrintPasses, 1);
    EXPECT_EQ(testsupport::errorMessages(services), 0);
    const QDir out(cups.root + "/out");
    QStringList jobs;
    // Jobs reach the output folder asynchronously, so the test waits for the first job file.
    testsupport::waitUntil([&] {
        jobs = out.entryList({"job-*.out"}, QDir::Files);
        return !jobs.isEmpty();
    });
    QThread::msleep(500); // a second job, were there one, would be there by now
    jobs = out.entryList({"job-*.out"}, QDir::Files);
    ASSERT_EQ(jobs.size(), 1);
    // The capture backend writes each job's copy count beside it, so job-N.out is paired with
    // job-N.copies.
    const QString copies = QString(jobs[0]).replace(".out", ".copies");
    EXPECT_EQ(testsupport::readFile(out.filePath(copies)), "3");
}
