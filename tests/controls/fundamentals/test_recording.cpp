// The recording stand-in that later components' tests use in place of Fundamentals.
#include "FundamentalsFixture.h"

#include "foundation/services/ErrorProtocol.h"
#include "platform/automation/Object.h"
#include "tests/common/RecordingServices.h"

// The inner catch acts as a procedure's error handler. The Trap records the step "Read" and
// captures the raised error, and passError has to rethrow it as an automation::Error. Reaching
// FAIL would mean passError returned normally.
TEST(RecordingServices, PassingProcedureThroughTheStandIn)
{
    testsupport::RecordingServices s;
    automation::Trap t("Grenlow/Test/Step");
    try {
        try {
            t.at(30, "Read");
            automation::raise(automation::ErrFileNotFound, "Grenlow/Test/Step");
        } catch (...) {
            t.capture();
            grenlow::passError(&s, t);
        }
        FAIL() << "expected 60001";
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.number, 60001);
        EXPECT_EQ(e.helpContext, 2900);
        EXPECT_EQ(e.description, "53 - File not found");
    }
    QStringList order;
    for (const auto& c : s.calls)
        order.append(c.member);
    EXPECT_EQ(order, (QStringList{"AppErrorPreserve", "AppErrorLog", "AppErrorClear"}));
    EXPECT_EQ(s.callsTo("AppErrorPreserve")[0].args, (QStringList{"Grenlow/Test/Step", "Read", "53", "File not found"}));
    EXPECT_FALSE(s.hasRecord());
}

TEST(RecordingServices, AnswersAndCache)
{
    testsupport::RecordingServices s;
    // Queued answers are used in order. Once both are gone, Msgbox returns msgboxDefault, so the
    // third call gives 2.
    s.msgboxAnswers = {6, 7};
    s.msgboxDefault = 2;
    EXPECT_EQ(s.Msgbox("a", 4), 6);
    EXPECT_EQ(s.Msgbox("b", 4), 7);
    EXPECT_EQ(s.Msgbox("c", 1), 2);
    EXPECT_EQ(s.callsTo("Msgbox")[2].args, (QStringList{"c", "1", "", "", "0"}));

    auto obj = automation::createObject("Tessaly30.UtilityFunctions"); // keeps the library's classes loaded
    ASSERT_TRUE(obj);
    automation::ObjectPtr a, b;
    QString msg;
    EXPECT_TRUE(s.getObject(a, "Tessaly30.UtilityFunctions", msg));
    EXPECT_TRUE(s.getObject(b, "Tessaly30.UtilityFunctions", msg));
    EXPECT_EQ(a, b);
    EXPECT_FALSE(s.getObject(a, "No.Such", msg));
    EXPECT_EQ(msg, "getObject, Function: Create failed with error 429 ActiveX component can't create object");
}
