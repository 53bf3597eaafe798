// The picture-functions library itself: it loads, answers its four exports, registers
// its classes under its type-library name, and keeps library-wide state of its own
// beside that of the control library.

#include "tests/common/RecordingServices.h"
#include "controls/fundamentals/Global.h"
#include "foundation/utilities/LibraryState.h"
#include "picfunctions/Global.h"
#include "picfunctions/Ombrell30.h"
#include "platform/automation/Error.h"
#include "platform/automation/Object.h"
#include "platform/settings/Settings.h"

#include <QFileInfo>
#include <QLibrary>
#include <gtest/gtest.h>

namespace {

class Probe : public automation::Object {
public:
    QString typeName() const override { return QStringLiteral("Probe"); }
};

} // namespace

TEST(OmbrellLibrary, LoadsAndAnswersItsFourExports)
{
    QLibrary lib(QStringLiteral(OMBRELL30_FILE));
    ASSERT_TRUE(lib.load()) << qPrintable(lib.errorString());
    auto reg = reinterpret_cast<long (*)()>(lib.resolve("DllRegisterServer"));
    auto unreg = reinterpret_cast<long (*)()>(lib.resolve("DllUnregisterServer"));
    auto get = reinterpret_cast<automation::GetClassObjectFn>(lib.resolve("DllGetClassObject"));
    auto canUnload = reinterpret_cast<long (*)()>(lib.resolve("DllCanUnloadNow"));
    ASSERT_TRUE(reg && unreg && get && canUnload);

    // A class in the library's table is registered under its ProgID, naming this
    // library's file and its type-library name, and is built through the export.
    ombrell::classTable().add(QStringLiteral("Ombrell30a.Probe"), [] { return std::make_shared<Probe>(); });
    EXPECT_EQ(reg(), automation::S_Ok);
    auto file = settings::queryValue(settings::Root::ClassesRoot, QStringLiteral("Ombrell30a.Probe\\InprocServer32"), {});
    ASSERT_TRUE(file);
    EXPECT_EQ(QFileInfo(file->text).canonicalFilePath(), QFileInfo(QStringLiteral(OMBRELL30_FILE)).canonicalFilePath());
    auto name = settings::queryValue(settings::Root::ClassesRoot, QStringLiteral("Ombrell30a.Probe\\InprocServer32"),
                                     QStringLiteral("Library"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text, QStringLiteral("Ombrell30a"));

    automation::Factory factory;
    EXPECT_EQ(get(u"Ombrell30a.Probe", &factory), automation::S_Ok);
    ASSERT_TRUE(factory);
    automation::ObjectPtr made = factory();
    EXPECT_EQ(made->typeName(), QStringLiteral("Probe"));
    EXPECT_EQ(canUnload(), automation::S_False);
    made.reset();
    EXPECT_EQ(canUnload(), automation::S_Ok);
    // Exact letter case, and nothing of another library.
    EXPECT_EQ(get(u"ombrell30a.probe", &factory), automation::ClassNotAvailable);
    EXPECT_EQ(get(u"Tessaly30.KvTNBrowser", &factory), automation::ClassNotAvailable);

    EXPECT_EQ(unreg(), automation::S_Ok);
    EXPECT_FALSE(settings::keyExists(settings::Root::ClassesRoot, QStringLiteral("Ombrell30a.Probe")));
}

TEST(OmbrellLibrary, KeepsItsOwnLibraryWideState)
{
    testsupport::RecordingServices mine, theirs;
    ombrell::setLibraryFoundation(&mine);
    tessaly::setLibraryFoundation(&theirs);
    EXPECT_EQ(ombrell::LibraryFoundation(), &mine);
    EXPECT_EQ(tessaly::LibraryFoundation(), &theirs);

    // Each library has its own copy of the shared utilities' state.
    utilities::LibraryState& o = ombrell::libraryState();
    utilities::LibraryState& t = tessaly::libraryState();
    EXPECT_NE(&o, &t);
    o.applicationTitle = QStringLiteral("Export");
    o.helpFile = QStringLiteral("export.chm");
    ombrell::setRunningInDevelopment(true);
    EXPECT_NE(t.applicationTitle, QStringLiteral("Export"));
    EXPECT_NE(t.helpFile, QStringLiteral("export.chm"));
    EXPECT_FALSE(tessaly::RunningInDevelopment());
    EXPECT_TRUE(ombrell::RunningInDevelopment());
    ombrell::setRunningInDevelopment(false);

    // The shared routines in each library ask through that library's own reference.
    ASSERT_NE(o.messageBoxForwarder, nullptr);
    ASSERT_NE(t.messageBoxForwarder, nullptr);
    EXPECT_NE(o.messageBoxForwarder, t.messageBoxForwarder);
    mine.msgboxAnswers.push_back(6);
    EXPECT_EQ(o.messageBoxForwarder(QStringLiteral("Replace?"), 4, QStringLiteral("Export"), {}, 0), 6);
    EXPECT_EQ(mine.count(QStringLiteral("Msgbox")), 1);
    EXPECT_EQ(theirs.count(QStringLiteral("Msgbox")), 0);

    // With no object given, the caller gets error 91.
    ombrell::setLibraryFoundation(nullptr);
    try {
        ombrell::FoundationMsgbox(QStringLiteral("x"), 0, {}, {}, 0);
        FAIL();
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.number, automation::ErrObjectNotSet);
    }
    tessaly::setLibraryFoundation(nullptr);
}

TEST(OmbrellLibrary, SharedRoutinesAreEachLibrarysOwn)
{
    // The forwarder, the reference and the combo routine are one source set with a
    // copy in each control library: each asks through its own object.
    testsupport::RecordingServices mine, theirs;
    ombrell::setLibraryFoundation(&mine);
    tessaly::setLibraryFoundation(&theirs);
    ombrell::FoundationMsgbox(QStringLiteral("picture functions"), 0, {}, {}, 0);
    tessaly::FoundationMsgbox(QStringLiteral("controls"), 0, {}, {}, 0);
    ASSERT_EQ(mine.count(QStringLiteral("Msgbox")), 1);
    ASSERT_EQ(theirs.count(QStringLiteral("Msgbox")), 1);
    EXPECT_EQ(mine.callsTo(QStringLiteral("Msgbox")).first().args.value(0), QStringLiteral("picture functions"));
    EXPECT_EQ(theirs.callsTo(QStringLiteral("Msgbox")).first().args.value(0), QStringLiteral("controls"));
    tessaly::setLibraryFoundation(nullptr);
    EXPECT_EQ(ombrell::LibraryFoundation(), &mine);
    EXPECT_FALSE(tessaly::InDevelopmentEnvironment());
    ombrell::setLibraryFoundation(nullptr);
}
