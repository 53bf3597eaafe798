// The print run: pages and passes, events per page, progress, Cancel, the printer-error
// dialog and every ending of a run; the preview's paging; the spool check; the form
// lock; the advice text.

#include "tests/controls/printpages/PrintPagesSupport.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

using namespace printmanager;
using printtest::FakePrinter;

namespace {

// Test fixture that wires a PrintEngine to a FakePrinter, a preview surface and a recording host,
// and hands the engine's PrintForm a hidden progress panel and preview buttons owned by one
// QWidget. Most print tests fill pictureIds, call DetermineLayout on the target before
// PrintDocument, then read the host's event log, the printer's recorded operations and the
// widgets' state. Printer failures are armed through printer.failures, and Msgbox replies are
// queued in scope.services.msgboxAnswers. Every ending of a run is expected to hide the panel
// again and reset currentPass to 0.
struct Run : ::testing::Test {
    printtest::ServicesScope scope;
    FakePrinter printer;
    forms::PictureSurface preview{QSize(204, 264)};
    PrintEngine e;
    printtest::Host host{e};
    QWidget form;
    // These pointers use &form in their initialisers, so form must stay declared above them; form
    // deletes them all as their Qt parent.
    QWidget* panel = new QWidget(&form);
    QLabel* printTo = new QLabel(panel);
    QLabel* pageLine = new QLabel(panel);
    QProgressBar* bar = new QProgressBar(panel);
    QPushButton* cancel = new QPushButton("Cancel", panel);
    QPushButton* prior = new QPushButton(&form);
    QPushButton* next = new QPushButton(&form);
    QWidget* box = new QWidget(&form);

    void SetUp() override
    {
        e.setPrinter(&printer);
        e.setPreview(&preview);
        e.setEvents(&host);
        printtest::halfInchMargins(e);
        e.previewScale = 0.25;
        panel->setObjectName("picPrintStatus");
        cancel->setObjectName("btnPrintCancel");
        // The panel starts hidden so that each test can check a run hid it again, whatever way the
        // run ended.
        panel->hide();
        form.resize(800, 600);
        PrintForm& f = e.form();
        f.form = &form;
        f.picPrintStatus = panel;
        f.lblPrintTo = printTo;
        f.lblPageProgress = pageLine;
        f.prgPrintProgress = bar;
        f.btnPrintCancel = cancel;
        f.btnPreviewPrior = prior;
        f.btnPreviewNext = next;
        f.picPreview = box;
    }
    void ids(int n)
    {
        e.pictureIds.clear();
        for (int i = 0; i < n; ++i)
            e.pictureIds << 100 + i;
    }
    // Keeps one log line per picture the host was asked to supply.
    QStringList fileEvents() const { return host.log.filter("file "); }
};

} // namespace

TEST_F(Run, PreviewPagingAtThreeByTwo)
{
    // Seven pictures at six cells a page gives two pages, with page 2 holding only id 106.
    ids(7);
    e.btnPreview_Click();
    EXPECT_EQ(e.pageCount(), 2);
    EXPECT_FALSE(prior->isEnabled());
    EXPECT_EQ(prior->toolTip(), "");
    EXPECT_TRUE(next->isEnabled());
    EXPECT_EQ(next->toolTip(), "Page 2");
    EXPECT_EQ(box->toolTip(), "Page 1 of 2");
    e.PreviewPage(2);
    EXPECT_EQ(e.previewPage, 2);
    EXPECT_TRUE(prior->isEnabled());
    EXPECT_EQ(prior->toolTip(), "Page 1");
    EXPECT_FALSE(next->isEnabled());
    EXPECT_EQ(box->toolTip(), "Page 2 of 2");
    // The preview asked for page 2's single picture only and never shows the panel.
    EXPECT_EQ(fileEvents().last(), "file 106");
    // removeDuplicates returns how many lines it dropped; size minus one means every "start" line
    // is the same one.
    EXPECT_EQ(host.log.filter("start").removeDuplicates(), host.log.filter("start").size() - 1);
    EXPECT_EQ(host.log.filter("start").first(), "start 0");
    // A preview never touches the printer.
    EXPECT_TRUE(printer.ops.isEmpty());

    // Six pictures fill exactly one page, so both paging buttons end up disabled.
    ids(6);
    e.PreviewPage(1);
    EXPECT_FALSE(prior->isEnabled());
    EXPECT_FALSE(next->isEnabled());
    EXPECT_EQ(box->toolTip(), "Page 1 of 1");
}

TEST_F(Run, PreviewNeedsAPrinter)
{
    ids(3);
    // A printer check that fails stops the preview before any host event is raised.
    e.printerChosen = [] { return false; };
    e.previewPage = 1;
    e.btnPreview_Click();
    EXPECT_EQ(scope.prompts(), QStringList({"You must select a printer first."}));
    EXPECT_TRUE(host.log.isEmpty());
}

TEST_F(Run, PreviewOfARangeDrawsItsFirstPage)
{
    ids(20);
    // Page 2 of a range 2 to 4 starts at index 6, so only ids 106 to 111 are drawn, one page's
    // worth.
    e.DetermineLayout(preview);
    e.PrintDocument(preview, 2, 4);
    EXPECT_EQ(fileEvents().first(), "file 106");
    EXPECT_EQ(fileEvents().last(), "file 111");
}

TEST_F(Run, EventsPerPageAndTheJob)
{
    ids(7);
    // The header field is passed to the host as written, "{PS}", not expanded.
    e.settings.hdrContent[1] = "{PS}";
    e.DetermineLayout(printer);
    e.PrintDocument(printer, 1, 2);
    // Each page begins with four title events, then a file and a text event for each of its six
    // pictures.
    const QStringList page1 = {"title {PS}", "title {Lumori}", "title Page 1", "title " + e.expandFields("{Date}", 1, QDateTime::currentDateTime()),
                               "file 100", "text 100", "file 101", "text 101", "file 102", "text 102",
                               "file 103", "text 103", "file 104", "text 104", "file 105", "text 105"};
    ASSERT_GE(host.log.size(), page1.size());
    EXPECT_EQ(host.log.mid(0, page1.size()), page1);
    EXPECT_EQ(host.log.mid(page1.size()).filter("file"), QStringList({"file 106"}));
    // Two pages in one job means a single page break between them.
    EXPECT_EQ(printer.ops, QStringList({"job", "newPage", "endDoc"}));
    EXPECT_EQ(printer.jobPages, QList<int>({2}));
    EXPECT_EQ(e.pictureIds.first(), 100); // the host's write to its copy changed nothing
    EXPECT_EQ(pageLine->text(), "page 2 of 2");
    EXPECT_EQ(printTo->text(), "Printing to: ");
    // The bar's maximum is the smaller of passes x pages x cells and passes x pictures: here min(1
    // x 2 x 6, 1 x 7) = 7.
    EXPECT_EQ(bar->maximum(), 7);
    EXPECT_EQ(bar->value(), 7);
    EXPECT_TRUE(panel->isHidden());
    EXPECT_EQ(e.currentPass, 0);
}

TEST_F(Run, PassesAreSeparateJobs)
{
    ids(12);
    e.passCount = 3;
    e.DetermineLayout(printer);
    e.PrintDocument(printer, 1, 2);
    EXPECT_EQ(printer.jobsStarted, 3);
    EXPECT_EQ(printer.jobPages, QList<int>({2, 2, 2}));
    EXPECT_EQ(bar->maximum(), 36); // 3 passes x 2 pages x 6 cells, within 3 x 12 pictures
    EXPECT_EQ(bar->value(), 36);
    // passCount stays 3 here, so 3 x 2 x 6 = 36 is capped at 3 x 7 = 21.
    ids(7);
    FakePrinter second;
    e.setPrinter(&second);
    e.DetermineLayout(second);
    e.PrintDocument(second, 1, 2);
    EXPECT_EQ(bar->maximum(), 21); // never more than 3 x 7 pictures
}

TEST_F(Run, ThePageLineNamesThePageBeingPrinted)
{
    ids(18);
    QStringList seen;
    // Records the page line as each picture is drawn; with 18 pictures at six a page, seen[6] is
    // the first picture of page 2.
    host.afterFile = [&](qint32) { seen << pageLine->text(); };
    e.DetermineLayout(printer);
    e.PrintDocument(printer, 1, 3);
    EXPECT_EQ(seen.first(), "page 1 of 3");
    EXPECT_EQ(seen[6], "page 2 of 3");
    EXPECT_EQ(seen.last(), "page 3 of 3");
}

TEST_F(Run, CancelAfterAPictureKillsTheJob)
{
    ids(12);
    e.passCount = 2;
    // Setting the flag from the host mimics a click handled between pictures; the second pass
    // never starts.
    host.afterFile = [&](qint32 id) {
        if (id == 101)
            e.cancelRequested = true; // as the Cancel button does during the turn
    };
    e.DetermineLayout(printer);
    e.PrintDocument(printer, 1, 2);
    EXPECT_EQ(fileEvents(), QStringList({"file 100", "file 101"}));
    EXPECT_EQ(printer.ops, QStringList({"job", "killDoc", "endDoc"}));
    EXPECT_TRUE(panel->isHidden());
    EXPECT_TRUE(scope.services.linesOf("SessionLogAddVerbose").contains("Tessaly/KvPRManager/PrintPage Cancel Print"));
    // A preview after a cancelled print draws its whole page.
    host.afterFile = nullptr;
    host.log.clear();
    // The cancelled run's flag does not cut this preview short: all six cells of page 1 are drawn.
    e.PreviewPage(1);
    EXPECT_EQ(fileEvents().size(), 6);
}

TEST_F(Run, RetryIgnoreAndAbortOnPrinterErrors)
{
    ids(7);
    e.DetermineLayout(printer);
    // Retry redraws the grid, Ignore goes on after the failed page break.
    printer.failures["draw"] = 1;
    printer.failures["newPage"] = 1;
    scope.services.msgboxAnswers = {4, 5};
    e.PrintDocument(printer, 1, 2);
    QStringList prompts = scope.prompts();
    ASSERT_EQ(prompts.size(), 2);
    EXPECT_EQ(prompts[0], "Printer error while drawing layout lines on page 1\r\n" + PrintEngine::PrinterErrorAdvice());
    EXPECT_EQ(prompts[1], "Printer error while attempting to close off page 1\r\n" + PrintEngine::PrinterErrorAdvice());
    // The second argument is the dialog style and the third its title.
    EXPECT_EQ(scope.services.callsTo("Msgbox")[0].args.mid(1, 2), QStringList({"2", "Printer Error"}));
    // Retrying the grid does not redraw pictures: each of the seven is asked for once.
    EXPECT_EQ(fileEvents().size(), 7);
    EXPECT_EQ(printer.ops.filter("endDoc").size(), 1);

    // Abort at the end of the second pass's job: killed, closed, nothing more.
    FakePrinter second;
    e.setPrinter(&second);
    e.DetermineLayout(second);
    e.passCount = 3;
    scope.services.calls.clear();
    second.failures["endDoc"] = 0;
    host.log.clear();
    int ends = 0;
    // The endDoc failure is armed only the second time id 106 is drawn, so the first pass's job
    // closes normally.
    host.afterFile = [&](qint32 id) {
        if (id == 106 && ++ends == 2)
            second.failures["endDoc"] = 1;
    };
    // Abort: the failed job is killed and closed, and the third pass never starts.
    scope.services.msgboxAnswers = {3};
    e.PrintDocument(second, 1, 2);
    prompts = scope.prompts();
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_TRUE(prompts[0].startsWith("Printer error while attempting to close the print file at end of print job\r\n"
                                      "This error"));
    // Two passes of seven pictures; the recorded jobPages holds only the first pass's job.
    EXPECT_EQ(fileEvents().size(), 14);
    EXPECT_EQ(second.jobPages, QList<int>({2}));
    EXPECT_EQ(second.ops.mid(second.ops.size() - 3), QStringList({"fail endDoc", "killDoc", "endDoc"}));
    EXPECT_TRUE(panel->isHidden());
    EXPECT_EQ(e.currentPass, 0);
}

TEST_F(Run, PageTextsNameThePassFromTheSecond)
{
    ids(7);
    e.passCount = 2;
    e.DetermineLayout(printer);
    int pictures = 0;
    host.afterFile = [&](qint32) {
        // With seven pictures in a pass, the eighth picture is the second one of pass 2.
        if (++pictures == 8)
            printer.failures["draw"] = 1; // the second picture of pass 2
    };
    scope.services.msgboxAnswers = {5};
    e.settings.headerImage.clear();
    host.files[101] = "/nonexistent/x.jpg";
    e.PrintDocument(printer, 1, 2);
    ASSERT_EQ(scope.prompts().size(), 1);
    // The blank line comes from the advice text, which itself starts with a line break.
    EXPECT_TRUE(scope.prompts()[0].startsWith("Printer error while rendering an image on page 1 Pass 2\r\n\r\n"));
}

TEST_F(Run, AnyOtherErrorEndsTheRunAndPassesOn)
{
    ids(7);
    e.DetermineLayout(printer);
    // A non-numeric font size raises an error that isn't a printer error, so no prompt appears;
    // the run ends and the error reaches the caller.
    e.settings.fontSize = "big"; // the text block cannot read it
    host.texts[100] = "a caption";
    const automation::Error err = testsupport::errorRaisedBy([&] { e.PrintDocument(printer, 1, 2); });
    EXPECT_EQ(err.number, 60001);
    // The open job is still killed and closed before the error leaves PrintDocument.
    EXPECT_EQ(printer.ops, QStringList({"job", "killDoc", "endDoc"}));
    EXPECT_TRUE(panel->isHidden());
    EXPECT_EQ(e.currentPass, 0);
}

TEST_F(Run, PrinterErrorAdviceByteForByte)
{
    const QByteArray expected =
        "\r\nThis error has the following cause and solution:\r\n\r\n"
        "An error occurred at the printer or spooler, but no other information was returned.\r\n"
        "If you cancelled the print through the Windows spooler no further action is required.\r\n"
        "You must check the printer status:\r\n"
        "  - check the printer is online\r\n"
        "  - check the physical printer for errors (jammed, out of paper ...)\r\n"
        "  - check any network server driving the printer\r\n"
        "  - check availability of free disk storage on this computer\r\n"
        "  - check availability of free disk storage on any network server driving the printer\r\n\r\n"
        "After checking you may click 'Abort' to abandon the print, 'Retry' to try the erroring operation again "
        "or 'Ignore' to continue ingoring the error.";
    // The comparison is on UTF-8 bytes, so any change to the wording or line breaks fails.
    EXPECT_EQ(PrintEngine::PrinterErrorAdvice().toUtf8(), expected);
}

TEST_F(Run, SpoolEstimates)
{
    ids(100);
    e.settings.rows = "10";
    e.settings.columns = "10";
    e.DetermineLayout(printer);
    // At 15 units a pixel each cell is 1200 x 1800 pixels, and 100 cells fill the one page.
    e.cellLayout.pictureRect = {0, 0, 1200 * 15, 1800 * 15}; // 1200 x 1800 printer pixels
    double free = 100e6;
    e.freeSpace = [&](const QString&) { return free; };
    // 1200 x 1800 x 3 = 6.48e6 a cell, times 100 cells, gives 648e6.
    EXPECT_DOUBLE_EQ(e.spoolEstimate(1, 1), 648e6);
    scope.services.msgboxAnswers = {6};
    EXPECT_TRUE(e.checkSpoolSpace(1, 1));
    ASSERT_EQ(scope.prompts().size(), 1);
    // Sizes are shown in units of 1e9 to two decimals: 100e6 as 0.10 and 648e6 as 0.65.
    EXPECT_TRUE(scope.prompts()[0].contains(" is only 0.10 Gb. The print is estimated to take 0.65 Gb.\r\n\r\n"
                                            "Do you wish to continue?"));
    // Here the dialog style differs from the printer-error one; answer 6 continues and 7 declines.
    EXPECT_EQ(scope.services.callsTo("Msgbox")[0].args.mid(1, 2), QStringList({"4", "Print Spooling Space Check"}));
    scope.services.msgboxAnswers = {7};
    EXPECT_FALSE(e.checkSpoolSpace(1, 1));

    // With collate on, the estimate is multiplied by the pass count: 3 x 648e6 shows as 1.94.
    e.settings.collate = true;
    e.passCount = 3;
    scope.services.calls.clear();
    scope.services.msgboxAnswers = {7};
    e.checkSpoolSpace(1, 1);
    EXPECT_TRUE(scope.prompts()[0].contains("estimated to take 1.94 Gb."));
    e.settings.collate = false;

    // Equal space asks nothing.
    free = 648e6;
    scope.services.calls.clear();
    EXPECT_TRUE(e.checkSpoolSpace(1, 1));
    EXPECT_TRUE(scope.prompts().isEmpty());

    // Only the pages printed count: 2 pages of 1 picture each at 1 x 1.
    e.settings.rows = "1";
    e.settings.columns = "1";
    e.DetermineLayout(printer);
    e.cellLayout.pictureRect = {0, 0, 1200 * 15, 1800 * 15};
    // At one picture a page, pages 3 to 4 are two pages; the range 99 to 200 is clipped to the
    // last page, 100, so it too counts two.
    EXPECT_DOUBLE_EQ(e.spoolEstimate(3, 4), 2 * 6.48e6);
    EXPECT_DOUBLE_EQ(e.spoolEstimate(99, 200), 2 * 6.48e6);

    // A failing check asks the user.
    e.freeSpace = [](const QString&) -> double { automation::raise(71, "Drive", "Disk not ready"); };
    scope.services.calls.clear();
    scope.services.msgboxAnswers = {7};
    EXPECT_FALSE(e.checkSpoolSpace(1, 1));
    ASSERT_EQ(scope.prompts().size(), 1);
    EXPECT_TRUE(scope.prompts()[0].contains("could not be checked (71 - Disk not ready)"));
}

TEST_F(Run, SpoolFolderIsTheSettingElseCupsElseTemporary)
{
    // The outcome depends on the machine running the test, because no spool folder is set here.
    const QString folder = PrintEngine::spoolFolder();
    if (QDir("/var/spool/cups").exists())
        EXPECT_EQ(folder, "/var/spool/cups");
    else
        EXPECT_EQ(folder, QDir::tempPath());
}

TEST_F(Run, LockFormRoundTrip)
{
    // Gives a widget a name and, if an index is given, an "index" property; without one, LockForm
    // records the index as -1.
    auto named = [](QWidget* w, const char* name, int index = -1) {
        w->setObjectName(name);
        if (index >= 0)
            w->setProperty("index", index);
        return w;
    };
    auto* rows0 = static_cast<QLineEdit*>(named(new QLineEdit(&form), "txtRows", 0));
    auto* rows1 = static_cast<QLineEdit*>(named(new QLineEdit(&form), "txtRows", 1));
    auto* readOnly = static_cast<QLineEdit*>(named(new QLineEdit(&form), "txtHFDisplay"));
    readOnly->setReadOnly(true);
    auto* printBtn = named(new QPushButton("Print", &form), "btnPrint");
    auto* offBtn = named(new QPushButton("Off", &form), "btnPreviewNext");
    // A button that starts disabled isn't recorded, so UnLockForm leaves it disabled.
    offBtn->setEnabled(false);
    auto* combo = static_cast<QComboBox*>(named(new QComboBox(&form), "cmbUnits"));
    auto* hidden = static_cast<QLineEdit*>(named(new QLineEdit(&form), "txtHdrContent", 0));
    // A hidden field isn't locked or recorded.
    hidden->hide();
    auto* grid = named(new QCheckBox("Display Layout Grid", &form), "chkDisplyGrid");
    // Two rows of a selector: the same names, no index.
    auto* sepRow0 = static_cast<QLineEdit*>(named(new QLineEdit(&form), "txtText"));
    auto* sepRow1 = static_cast<QLineEdit*>(named(new QLineEdit(&form), "txtText"));
    // These names belong to widgets on the progress panel, which must stay usable while the form
    // is locked.
    named(printTo, "lblPrintTo");
    named(bar, "prgPrintProgress");
    // The form is shown so that every widget but the hidden edit counts as visible.
    form.show();

    e.LockForm();
    EXPECT_TRUE(rows0->isReadOnly());
    EXPECT_TRUE(rows1->isReadOnly());
    EXPECT_FALSE(printBtn->isEnabled());
    EXPECT_FALSE(grid->isEnabled());
    EXPECT_FALSE(combo->isEnabled());
    EXPECT_FALSE(hidden->isReadOnly());
    // The progress panel and everything on it stay usable.
    EXPECT_TRUE(cancel->isEnabled());
    EXPECT_TRUE(printTo->isEnabled());
    EXPECT_TRUE(bar->isEnabled());
    QStringList recorded;
    for (const LockedControlEntry& en : e.lockedControls)
        recorded << QStringLiteral("%1 %2 %3").arg(en.Name, en.Kind).arg(en.Index);
    // Entries follow creation order; already read-only or disabled controls are absent, so
    // unlocking restores only what locking changed.
    EXPECT_EQ(recorded, QStringList({"txtRows Locked 0", "txtRows Locked 1", "btnPrint Enabled -1",
                                     "cmbUnits Locked -1", "chkDisplyGrid Enabled -1", "txtText Locked -1",
                                     "txtText Locked -1"}));
    // Both rows share one name and no index, yet each is locked and later unlocked.
    EXPECT_TRUE(sepRow0->isReadOnly());
    EXPECT_TRUE(sepRow1->isReadOnly());

    e.UnLockForm();
    EXPECT_FALSE(rows0->isReadOnly());
    EXPECT_FALSE(rows1->isReadOnly());
    EXPECT_TRUE(readOnly->isReadOnly());
    EXPECT_TRUE(printBtn->isEnabled());
    EXPECT_FALSE(offBtn->isEnabled());
    EXPECT_TRUE(combo->isEnabled());
    EXPECT_TRUE(grid->isEnabled());
    EXPECT_FALSE(sepRow0->isReadOnly());
    EXPECT_FALSE(sepRow1->isReadOnly());
    EXPECT_TRUE(e.lockedControls.isEmpty());
}

TEST_F(Run, RunPrintUnlocksOnEveryEnding)
{
    auto* printBtn = new QPushButton("Print", &form);
    printBtn->setObjectName("btnPrint");
    form.show();
    ids(3);
    // Free space is set high enough that the spool check never asks.
    e.freeSpace = [](const QString&) { return 1e15; };
    e.RunPrint(1, 1);
    EXPECT_TRUE(printBtn->isEnabled());
    EXPECT_EQ(printer.jobPages, QList<int>({1}));

    // A non-numeric row count makes the run raise 60001; the form must still be unlocked
    // afterwards.
    e.settings.rows = "many";
    EXPECT_EQ(testsupport::raisedError([&] { e.RunPrint(1, 1); }), 60001);
    EXPECT_TRUE(printBtn->isEnabled());
}
