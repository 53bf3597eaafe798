// The worker's flow over the seams: check, install, check again, start or report, the
// key step and the quit, in every outcome.

#include "tests/wrapper/FakeSeams.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The fake's isStartable treats this path as the installer, and runAndWait logs it as "run " plus
// the path with no bracketed arguments.
const std::string kInstaller = "/media/disc/Install/setup";
// FakeSeams::join puts each argument in brackets, so a detached start of the player with "/S" and
// "AUTORUN" logs exactly this line.
const std::string kStartPlayer = "start /media/disc/Pivash [/S] [AUTORUN]";
// The expected entries reuse the worker's own texts and question, so only the prefixes written by
// FakeSeams are fixed here: "plain" stands for Icon::None and "information" for Icon::Information.
const std::string kAsk = "ask: " + vantrel::installerQuestion(kInstaller);
const std::string kAdministrator = std::string("plain: ") + vantrel::kAdministratorText;
const std::string kFailed = std::string("information: ") + vantrel::kInstallationFailedText;
const std::string kException = std::string("plain: ") + vantrel::kEvaluationExceptionText;

// One outcome: setUp alters a fresh FakeSeams before the worker runs, and log is the whole
// sequence of entries the worker must leave, compared in order.
struct Case
{
    const char* name;
    std::function<void(FakeSeams&)> setUp;
    std::vector<std::string> log;
};

} // namespace

TEST(VantrelFlow, EveryOutcomeEndsWithTheKeyStepAndTheQuit)
{
    const auto missingWidgets = [](FakeSeams& s) { s.missing.insert("libQt6Widgets.so.6"); };
    // The installer clears every missing soname, so the second check passes; the inner lambda
    // holds s by reference and runs inside WrapperThread on that same object.
    const auto mends = [](FakeSeams& s) { s.installer = [&s] { s.missing.clear(); }; };
    const Case cases[] = {
        {"all present: no installer, the player starts", [](FakeSeams&) {}, {kStartPlayer, "quit 0"}},
        {"missing, not an administrator",
         [&](FakeSeams& s) {
             missingWidgets(s);
             s.administrator = false;
         },
         {kAdministrator, kFailed, "quit 0"}},
        {"missing, administrator, Yes, the installer mends it",
         [&](FakeSeams& s) {
             missingWidgets(s);
             mends(s);
         },
         {kAsk, "run " + kInstaller, kStartPlayer, "quit 0"}},
        {"too old, the installer brings a newer one",
         [&](FakeSeams& s) {
             // 6.1.0 is below the 6.2 minimum, so the library loads but fails the version rule
             // until the installer swaps its real file for 6.4.2.
             s.widgetsFile = "libQt6Widgets.so.6.1.0";
             s.installer = [&s] { s.widgetsFile = "libQt6Widgets.so.6.4.2"; };
         },
         {kAsk, "run " + kInstaller, kStartPlayer, "quit 0"}},
        {"missing, the installer runs but mends nothing",
         [&](FakeSeams& s) { missingWidgets(s); },
         {kAsk, "run " + kInstaller, kFailed, "quit 0"}},
        {"missing, the user answers No",
         [&](FakeSeams& s) {
             missingWidgets(s);
             mends(s);
             s.answer = false;
         },
         {kAsk, kFailed, "quit 0"}},
        {"missing, the installer is not on the disc",
         [&](FakeSeams& s) {
             missingWidgets(s);
             // With no startable installer the failure text comes straight away, without a
             // question.
             s.installerPresent = false;
         },
         {kFailed, "quit 0"}},
        {"the player is not on the disc: nothing shown",
         [](FakeSeams& s) { s.playerPresent = false; },
         {"quit 0"}},
        {"an exception in the evaluation",
         [](FakeSeams& s) { s.throwOnLoad = true; },
         {kException, "quit 0"}},
        {"an exception in the second check, after the installer",
         [&](FakeSeams& s) {
             missingWidgets(s);
             // The loader throws only from the second check on, so the question and the installer
             // run are logged before the exception text.
             s.installer = [&s] { s.throwOnLoad = true; };
         },
         {kAsk, "run " + kInstaller, kException, "quit 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSeams s;
        c.setUp(s);
        // Whatever the path, the key step must have been done, with the key kept and a note
        // written.
        const vantrel::WorkerOutcome out = vantrel::WrapperThread(s);
        EXPECT_EQ(s.log, c.log);
        EXPECT_TRUE(out.keyStepDone);
        EXPECT_FALSE(out.key.deleted);
        EXPECT_FALSE(out.key.note.empty());
    }
}

TEST(VantrelFlow, TheQuestionNamesTheInstaller)
{
    EXPECT_NE(vantrel::installerQuestion("/media/disc/Install/setup").find("\"/media/disc/Install/setup\""),
              std::string::npos);
}

TEST(VantrelFlow, AdministratorIsTheEffectiveUserId)
{
    // Administrator means an effective user id of 0, so this holds whether the tests run as root
    // or not.
    EXPECT_EQ(vantrel::IsAdministrator(), ::geteuid() == 0);
    EXPECT_NE(vantrel::GetOsClass(), vantrel::kOsClassUnsupported);
}
