// The help members and the usage guide: what reaches the help viewer, the guide's page
// numbers from the host's index, its four-page limit and its failures.
#include "FundamentalsFixture.h"

#include "controls/fundamentals/DiscoveryGuide.h"
#include "platform/help/Help.h"
#include "platform/system/Desktop.h"

#include <QPaintEvent>
#include <QVariant>
#include <QWidget>

using namespace fundtest;
using tessaly::Fundamentals;

namespace {

// The application folder with its help file "Lumori.chm" and the pages beside it.
struct HelpFolder {
    QString dir;
    QString chm;
};

// Builds a folder holding Lumori.chm and a Lumori.help folder of pages. Requests are expected to
// resolve to pages inside that folder.
HelpFolder makeHelpFolder(const QString& name)
{
    HelpFolder h;
    h.dir = testsupport::makeFolder(name);
    h.chm = testsupport::writeFile(h.dir + "/Lumori.chm", "help");
    const QString pages = h.dir + "/Lumori.help/";
    // topics.map gives pages for context ids. Requests for 2900 and 55 resolve through it, while
    // an id such as 77 finds no page.
    testsupport::writeFile(pages + "topics.map", "; context ids\n2900=errors.htm\n55=ctx55.htm\n");
    for (const char* page : {"index.htm", "keywords.htm", "errors.htm", "ctx55.htm", "howto.htm", "frmEmail_Load_1.htm",
                             "frmEmail_Load_2.htm", "frmSelDir_Load_1.htm", "WhatsThis.txt"})
        testsupport::writeFile(pages + page, "<html></html>");
    return h;
}

// With location false, HelpLocation stays empty. The "::/WhatsThis.txt" suffix checks that only
// the file part reaches the viewer.
std::unique_ptr<Fundamentals> withHelp(const HelpFolder& h, bool location = true)
{
    auto f = makeFundamentals(h.dir); // "Lumori Deluxe": short name "Lumori"
    f->SessionLogCreate("Lumori", ".txt", 5);
    if (location)
        f->HelpLocation(h.chm + "::/WhatsThis.txt");
    // The help, launch and shown-message logs are process-wide, so they are cleared for each case.
    help::closeAll(); // no window left open by another case of the process
    help::clearRequests();
    os::clearLaunchRequests();
    forms::clearShownLog();
    automation::Err().clear();
    return f;
}

// The host's guide index: answers page numbers by "<form>_<event>" and records the calls.
class FakeGuide : public tessaly::IDiscoveryGuide {
public:
    // The answer isOn gives, varied by IsOnDecidesTheOrdinaryPath.
    QVariant on = true;
    // Form and event pairs missing from the map answer 0, which opens nothing.
    QMap<QString, QVariant> pages; // "<form>_<event>" -> answer
    struct Call {
        QString key, form, event;
    };
    QList<Call> calls;
    int isOnReads = 0;
    // When set, Index throws it, so Tutorial's handling of index failures can be checked.
    std::optional<automation::Error> fail;

    QVariant isOn() override
    {
        ++isOnReads;
        return on;
    }
    QVariant Index(QString& key, QString& formName, QString& pastEvent) override
    {
        calls.append({key, formName, pastEvent});
        if (fail)
            throw *fail;
        // The lookup uses the form and event as passed, not the derived key.
        return pages.value(formName + "_" + pastEvent, 0);
    }
};

// Topics of DisplayTopic requests in order, the command the usage guide's pages use.
QStringList topicsAsked()
{
    QStringList out;
    for (const help::Request& r : help::requests())
        if (r.command == help::DisplayTopic)
            out.append(r.topic);
    return out;
}

// Counts CloseAll requests, whether from closing the guide or from the help members.
int closeAlls()
{
    int n = 0;
    for (const help::Request& r : help::requests())
        n += r.command == help::CloseAll;
    return n;
}

// Counts paints, so a test can see that Tutorial refreshes the calling form.
class PaintCounter : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

} // namespace

TEST(HelpMembers, RequestsReachTheViewerWithTheFileBeforeTheFirstSeparator)
{
    const HelpFolder h = makeHelpFolder("help-requests");
    auto f = withHelp(h);
    QWidget form;
    const QString pages = h.dir + "/Lumori.help/";

    // Each member resolves a page in Lumori.help. The contents go to index.htm, the index to
    // keywords.htm, a named topic to its own file, and a context id through topics.map.
    f->HTMLHelpContents(1, "main");
    f->HTMLHelpIndex(2, "main");
    f->HTMLShowTopic(&form, 1, "main", "howto.htm");
    f->HTMLShowTopicID(&form, 2, "main", 55);
    // Topic id 0 makes no request, which the size check of four relies on.
    f->HTMLShowTopicID(&form, 1, "main", 0); // topic 0: nothing

    struct Want {
        qint32 command;
        QString topic;
        QString page;
    };
    const QList<Want> want = {
        {help::DisplayToc, "index.htm", pages + "index.htm"},
        {help::DisplayIndex, "keywords.htm", pages + "keywords.htm"},
        {help::DisplayTopic, "howto.htm", pages + "howto.htm"},
        {help::HelpContext, "ctx55.htm", pages + "ctx55.htm"},
    };
    ASSERT_EQ(help::requests().size(), want.size());
    for (int i = 0; i < want.size(); ++i) {
        const help::Request& r = help::requests().at(i);
        EXPECT_EQ(r.command, want[i].command) << i;
        EXPECT_EQ(r.helpFile, h.chm) << i; // "::/WhatsThis.txt" left off
        EXPECT_EQ(r.window, "main") << i;
        EXPECT_EQ(r.topic, want[i].topic) << i;
        EXPECT_TRUE(r.opened) << i;
        EXPECT_EQ(r.page, want[i].page) << i;
    }
    EXPECT_EQ(help::requests().at(3).contextId, 55);
    // Each opened page is launched once, so four requests give four launches.
    EXPECT_EQ(os::launchRequests().size(), 4);
    // All requests named the window "main", so just one window is open.
    EXPECT_EQ(help::openWindows(), QStringList{"main"});

    // Help files other than 1 and 2 name no file: asked for, nothing opens.
    help::clearRequests();
    // Help files 0 and 3 each record two requests with an empty file, and nothing opens.
    for (qint16 file : {0, 3}) {
        f->HTMLHelpContents(file, "main");
        f->HTMLShowTopicID(&form, file, "main", 55);
    }
    ASSERT_EQ(help::requests().size(), 4);
    for (const help::Request& r : help::requests()) {
        EXPECT_EQ(r.helpFile, "");
        EXPECT_EQ(r.window, "main");
        EXPECT_FALSE(r.opened);
    }

    // Closing: every help window; both members.
    help::clearRequests();
    // HTMLHelpClose closes every open window. It and CloseHelp each send one CloseAll request.
    f->HTMLHelpClose();
    EXPECT_TRUE(help::openWindows().isEmpty());
    f->CloseHelp();
    EXPECT_EQ(closeAlls(), 2);
    EXPECT_FALSE(automation::Err().isSet());
}

TEST(HelpMembers, NothingOpensWithoutAHelpLocationButTheHelpCheck)
{
    const HelpFolder h = makeHelpFolder("help-empty");
    auto f = withHelp(h, false);
    ASSERT_EQ(f->HelpLocation(), "");
    QWidget form;

    f->HTMLHelpContents(1, "main");
    f->HTMLHelpIndex(1, "main");
    f->HTMLShowTopic(&form, 1, "main", "howto.htm");
    f->HTMLShowTopicID(&form, 1, "main", 2900);
    // With no help location the members return before using the form, so even a null form raises
    // nothing.
    f->HTMLShowTopic(nullptr, 1, "main", "howto.htm"); // the form is not even looked at
    EXPECT_TRUE(help::requests().isEmpty());

    // The application's own help file: ApplicationPath, the short name and ".chm".
    f->HTMLHelpCheck(&form, "main", 2900);
    ASSERT_EQ(help::requests().size(), 1);
    const help::Request& r = help::requests().first();
    EXPECT_EQ(r.command, help::HelpContext);
    EXPECT_EQ(r.helpFile, h.dir + "/Lumori.chm");
    EXPECT_EQ(r.window, "main");
    EXPECT_EQ(r.contextId, 2900);
    EXPECT_TRUE(r.opened);
    EXPECT_EQ(r.page, h.dir + "/Lumori.help/errors.htm");

    // A context the help does not know: asked for, nothing opens, nothing raised.
    f->HTMLHelpCheck(&form, "main", 77);
    ASSERT_EQ(help::requests().size(), 2);
    EXPECT_FALSE(help::requests().last().opened);
    EXPECT_FALSE(automation::Err().isSet());
}

TEST(HelpMembers, FailuresPassWithTheNumberInHexadecimalWhenNotPositive)
{
    const HelpFolder h = makeHelpFolder("help-fail");
    auto f = withHelp(h);

    // With a location set, the null form fails. The failure passes as ErrPassed with 91 in the
    // description.
    const automation::Error e = errorRaisedBy([&] { f->HTMLShowTopic(nullptr, 1, "main", "howto.htm"); });
    EXPECT_EQ(e.number, automation::ErrPassed);
    EXPECT_EQ(e.helpContext, 2900);
    EXPECT_EQ(e.source, "Tessaly/Fundamentals/HTMLShowTopic");
    EXPECT_EQ(e.description, "91 - Object variable or With block variable not set");
    const automation::Error c = errorRaisedBy([&] { f->HTMLHelpCheck(nullptr, "main", 1); });
    EXPECT_EQ(c.source, "Tessaly/Fundamentals/HTMLHelpCheck");
    EXPECT_TRUE(help::requests().isEmpty());

    // Logged without a message, the record cleared.
    EXPECT_EQ(f->errorRecord().number, 0);
    const QString log = logLines(f->GetSessionLogName()).join("\n");
    EXPECT_TRUE(log.contains("Tessaly/Fundamentals/HTMLShowTopic")) << log;
    EXPECT_TRUE(forms::shownLog().isEmpty());
}

TEST(HelpMembers, HelpShowingFollowsTheGuideWindowsTitle)
{
    const HelpFolder h = makeHelpFolder("help-showing");
    auto f = withHelp(h);
    // isHelpShowing looks for any widget titled "<short name> Discovery Guide", shown or hidden. A
    // title with " (old)" added does not match.
    EXPECT_FALSE(f->isHelpShowing());
    {
        QWidget other;
        other.setWindowTitle("Lumori Discovery Guide (old)");
        QWidget guide;
        guide.setWindowTitle("Lumori Discovery Guide");
        EXPECT_TRUE(f->isHelpShowing()); // hidden or shown, whoever made it
        guide.show();
        EXPECT_TRUE(f->isHelpShowing());
    }
    // Both widgets are destroyed at the end of the block, so nothing matches any more.
    EXPECT_FALSE(f->isHelpShowing());
    // The title follows the short name.
    QWidget renamed;
    renamed.setWindowTitle("Lumori Discovery Guide");
    // After the rename the short name is "Pictor", so the remaining widget's title no longer
    // matches.
    f->ApplicationName("Pictor Studio");
    EXPECT_FALSE(f->isHelpShowing());
}

TEST(UsageGuide, KeysFromTheFormAndEventNames)
{
    const HelpFolder h = makeHelpFolder("guide-keys");
    auto f = withHelp(h);
    auto guide = std::make_shared<FakeGuide>();
    f->discoveryObj(guide);
    QWidget form;

    const struct {
        QString form, event, key;
    } cases[] = {
        {"a", "b", "192400"},
        {"frmEmail", "Load", "802500"},
        {"FRMEMAIL", "LOAD", "802500"}, // lower case first
        {"", "", "442225"},             // "_": 95 x 7 = 665, 665^2 = 442225
    };
    // The key is derived from the text with the form lower-cased first. The form and event reach
    // Index unchanged.
    for (const auto& c : cases) {
        guide->calls.clear();
        f->Tutorial(&form, c.form, c.event, false, true);
        ASSERT_EQ(guide->calls.size(), 1) << c.form;
        EXPECT_EQ(guide->calls.first().key, c.key) << c.form;
        EXPECT_EQ(guide->calls.first().form, c.form);
        EXPECT_EQ(guide->calls.first().event, c.event);
    }
    // Characters of the Windows code page count with their code there ("€" is 128).
    guide->calls.clear();
    // The key keeps the last six digits of the squared sum: 30813601 gives "813601".
    f->Tutorial(&form, QString::fromUtf8("\u20AC"), "", false, true);
    // "€_": 128 x 7 + 95 x 49 = 5551, 5551^2 = 30813601
    EXPECT_EQ(guide->calls.first().key, "813601");
    // Every answer was 0, so nothing opened and nothing was counted.
    EXPECT_EQ(f->guideCount(), 0); // the index answered 0 throughout
}

TEST(UsageGuide, OrdinaryPathOpensAtMostFourPages)
{
    const HelpFolder h = makeHelpFolder("guide-four");
    auto f = withHelp(h);
    auto guide = std::make_shared<FakeGuide>();
    // frmOther is never reached on the ordinary path.
    guide->pages = {{"frmEmail_Load", 2}, {"frmExport_CD", 1}, {"frmSelDir_Load", 3}, {"frmOther_Load", 1}};
    f->discoveryObj(guide);
    QWidget form;

    // Each ordinary call opens "<form>_<event>_<page>.htm" in the "UsageGuide" window of the
    // location's file, adds one to the count and records the form. A repeated form counts again.
    f->Tutorial(&form, "frmEmail", "Load");
    f->Tutorial(&form, "frmExport", "CD");
    f->Tutorial(&form, "frmEmail", "Load");
    f->Tutorial(&form, "frmSelDir", "Load");
    EXPECT_EQ(f->guideCount(), 4);
    EXPECT_EQ(f->guideLastForm(), "frmSelDir");
    EXPECT_EQ(topicsAsked(), (QStringList{"frmEmail_Load_2.htm", "frmExport_CD_1.htm", "frmEmail_Load_2.htm",
                                          "frmSelDir_Load_3.htm"}));
    for (const help::Request& r : help::requests()) {
        EXPECT_EQ(r.helpFile, h.chm);
        EXPECT_EQ(r.window, "UsageGuide");
    }
    EXPECT_TRUE(help::requests().first().opened);

    // The fifth does nothing, also for a form never seen; the index is not asked.
    const int asked = guide->calls.size();
    const int reads = guide->isOnReads;
    // At a count of 4 the ordinary path stops before reading isOn or calling Index.
    f->Tutorial(&form, "frmOther", "Load");
    EXPECT_EQ(guide->calls.size(), asked);
    EXPECT_EQ(guide->isOnReads, reads);
    EXPECT_EQ(f->guideCount(), 4);

    // Playing regardless still opens page 1 and counts; playing once regardless asks
    // the index whatever the count and isOn say.
    guide->on = false;
    // With the fourth argument true, neither isOn nor Index is read. Page 1 opens and the count
    // goes past 4.
    f->Tutorial(&form, "frmSelDir", "Load", true);
    EXPECT_EQ(topicsAsked().last(), "frmSelDir_Load_1.htm");
    EXPECT_EQ(f->guideCount(), 5);
    EXPECT_EQ(guide->calls.size(), asked);
    // With the fifth argument true, Index is asked despite a count of 6 and isOn false, and its
    // page 2 opens.
    f->Tutorial(&form, "frmEmail", "Load", false, true);
    EXPECT_EQ(topicsAsked().last(), "frmEmail_Load_2.htm");
    EXPECT_EQ(f->guideCount(), 6);
    EXPECT_FALSE(automation::Err().isSet());
}

TEST(UsageGuide, IsOnDecidesTheOrdinaryPath)
{
    const HelpFolder h = makeHelpFolder("guide-ison");
    // isOn counts as on for true, Null, -1 and "True". false, Empty, 0, 1 and "yes" stop the
    // ordinary path before Index.
    const struct {
        QVariant on;
        bool goesOn;
    } cases[] = {
        {true, true},
        {QVariant::fromValue(nullptr), true}, // Null
        {-1, true},
        {QStringLiteral("True"), true},
        {false, false},
        {QVariant(), false}, // Empty
        {0, false},
        {1, false},
        {QStringLiteral("yes"), false},
    };
    int i = 0;
    for (const auto& c : cases) {
        // A new object for each case, so the count starts at 0.
        auto f = withHelp(h);
        auto guide = std::make_shared<FakeGuide>();
        guide->on = c.on;
        guide->pages = {{"frmEmail_Load", 1}};
        f->discoveryObj(guide);
        QWidget form;
        f->Tutorial(&form, "frmEmail", "Load");
        EXPECT_EQ(guide->calls.size(), c.goesOn ? 1 : 0) << i;
        EXPECT_EQ(f->guideCount(), c.goesOn ? 1 : 0) << i;
        ++i;
    }
}

TEST(UsageGuide, NoPageChangesNothing)
{
    const HelpFolder h = makeHelpFolder("guide-nopage");
    auto f = withHelp(h);
    auto guide = std::make_shared<FakeGuide>();
    // -3 and 0 both mean no page. Nothing is requested, and the count and last form are kept.
    guide->pages = {{"frmEmail_Load", 1}, {"frmExport_CD", -3}, {"frmZero_Load", 0}};
    f->discoveryObj(guide);
    QWidget form;
    f->Tutorial(&form, "frmEmail", "Load");
    help::clearRequests();
    f->Tutorial(&form, "frmExport", "CD");
    f->Tutorial(&form, "frmZero", "Load", false, true);
    EXPECT_TRUE(help::requests().isEmpty());
    EXPECT_EQ(f->guideCount(), 1);
    EXPECT_EQ(f->guideLastForm(), "frmEmail");
}

TEST(UsageGuide, AnotherFormClosesTheOpenGuideFirst)
{
    const HelpFolder h = makeHelpFolder("guide-close");
    auto f = withHelp(h);
    auto guide = std::make_shared<FakeGuide>();
    guide->pages = {{"frmEmail_Load", 1}, {"frmExport_CD", 1}};
    f->discoveryObj(guide);
    PaintCounter form;
    form.resize(40, 40);
    form.show();
    QWidget guideWindow;
    guideWindow.setWindowTitle("Lumori Discovery Guide");

    // The guide's window exists and the form differs from the last one recorded (none yet), so one
    // CloseAll is sent. The form is then repainted.
    f->Tutorial(&form, "frmEmail", "Load"); // a new form: the guide's window is closed first
    EXPECT_EQ(closeAlls(), 1);
    const int painted = form.paints;
    EXPECT_GE(painted, 1); // the caller was refreshed
    // This form was the last one, so nothing is closed, but the form is still repainted.
    f->Tutorial(&form, "frmEmail", "Load", true); // the same form: nothing closed
    EXPECT_EQ(closeAlls(), 1);
    EXPECT_GT(form.paints, painted);
    f->Tutorial(&form, "frmExport", "CD");
    EXPECT_EQ(closeAlls(), 2);
    EXPECT_EQ(help::requests().last().command, help::DisplayTopic);

    // Without the guide's window nothing is closed.
    guideWindow.setWindowTitle("Something else");
    // No window carries the guide's title, so nothing is closed even for a new form.
    f->Tutorial(&form, "frmEmail", "Load");
    EXPECT_EQ(closeAlls(), 2);
}

TEST(UsageGuide, WithoutAHelpLocationItStillCountsAndRecords)
{
    const HelpFolder h = makeHelpFolder("guide-nolocation");
    auto f = withHelp(h, false);
    auto guide = std::make_shared<FakeGuide>();
    guide->pages = {{"frmEmail_Load", 1}, {"frmExport_CD", 2}};
    f->discoveryObj(guide);
    QWidget form;
    QWidget guideWindow;
    guideWindow.setWindowTitle("Lumori Discovery Guide");

    // Without a help location nothing is displayed, but closing, counting and recording still
    // happen.
    f->Tutorial(&form, "frmEmail", "Load");
    f->Tutorial(&form, "frmExport", "CD");
    EXPECT_TRUE(topicsAsked().isEmpty());
    EXPECT_EQ(closeAlls(), 2);
    EXPECT_EQ(f->guideCount(), 2);
    EXPECT_EQ(f->guideLastForm(), "frmExport");
    // Without a form: nothing opens, so nothing needs it.
    f->Tutorial(nullptr, "frmEmail", "Load");
    EXPECT_EQ(f->guideCount(), 3);
    EXPECT_FALSE(automation::Err().isSet());
}

TEST(UsageGuide, FailuresPassWithTheNumberInDecimal)
{
    const HelpFolder h = makeHelpFolder("guide-fail");
    auto f = withHelp(h);
    QWidget form;

    // No guide object: the ordinary path fails in the usage guide itself, playing
    // once regardless in the index call; playing regardless does not need it.
    automation::Error e = errorRaisedBy([&] { f->Tutorial(&form, "frmEmail", "Load"); });
    EXPECT_EQ(e.number, automation::ErrPassed);
    EXPECT_EQ(e.helpContext, 2900);
    EXPECT_EQ(e.source, "Tessaly/Fundamentals/Tutorial");
    EXPECT_EQ(e.description, "91 - Object variable or With block variable not set");
    // Playing once regardless reaches the index call, whose failure is wrapped as "60001 - ".
    e = errorRaisedBy([&] { f->Tutorial(&form, "frmEmail", "Load", false, true); });
    EXPECT_EQ(e.description, "60001 - 91 - Object variable or With block variable not set");
    // Playing regardless needs no guide object: there is no error and page 1 opens.
    e = errorRaisedBy([&] { f->Tutorial(&form, "frmSelDir", "Load", true); });
    EXPECT_EQ(e.number, 0);
    EXPECT_EQ(topicsAsked(), QStringList{"frmSelDir_Load_1.htm"});

    // An object of another kind has no such members.
    f->discoveryObj(std::make_shared<automation::Object>());
    e = errorRaisedBy([&] { f->Tutorial(&form, "frmEmail", "Load"); });
    EXPECT_TRUE(e.description.startsWith("438 - ")) << e.description;

    // The index's failures and answers out of range pass through the page number,
    // their numbers in decimal also when negative.
    auto guide = std::make_shared<FakeGuide>();
    f->discoveryObj(guide);
    // The thrown number appears in decimal, negative sign included.
    guide->fail = automation::Error(-2147221504, "Index failed");
    e = errorRaisedBy([&] { f->Tutorial(&form, "frmEmail", "Load"); });
    EXPECT_EQ(e.description, "60001 - -2147221504 - Index failed");
    guide->fail.reset();
    // 40000 overflows the page number and Null cannot be one. Both are wrapped as "60001 - ".
    guide->pages = {{"frmEmail_Load", 40000}, {"frmNull_Load", QVariant::fromValue(nullptr)}};
    e = errorRaisedBy([&] { f->Tutorial(&form, "frmEmail", "Load"); });
    EXPECT_EQ(e.description, "60001 - 6 - Overflow");
    e = errorRaisedBy([&] { f->Tutorial(&form, "frmNull", "Load"); });
    EXPECT_EQ(e.description, "60001 - 94 - Invalid use of Null");
    // Only the earlier call that played regardless was counted. The failed calls add nothing.
    EXPECT_EQ(f->guideCount(), 1);
    EXPECT_EQ(f->errorRecord().number, 0);
    EXPECT_TRUE(forms::shownLog().isEmpty());
}
