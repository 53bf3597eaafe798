/*
 * Checks the scripting Dictionary. Keys keep the order in which they were first added, and values
 * are replaced in place. Lookups follow either a binary or a text compare mode. Errors come out as
 * numbered automation errors, and copies or moves hold their own entries. Each test builds its own
 * Dictionary, so the tests share no state.
 */
#include "platform/scripting/Dictionary.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

using namespace scripting;
using testsupport::raisedError;

TEST(Dictionary, KeepsInsertionOrderAndReplacesInPlace)
{
    Dictionary d;
    d.Add("zeta", 1);
    d.Add("alpha", QStringLiteral("two"));
    d.setItem("mid", 3.5);           // writing a missing key adds it at the end
    d.setItem("zeta", QStringLiteral("one")); // writing an existing key keeps its place
    EXPECT_EQ(d.Keys(), (QStringList{"zeta", "alpha", "mid"}));
    EXPECT_EQ(d.Items(), (QVariantList{QStringLiteral("one"), QStringLiteral("two"), 3.5}));
    EXPECT_EQ(d.Count(), 3);

    // Removing a key and adding it again puts it at the end, not back in its old slot.
    d.Remove("alpha");
    d.Add("alpha", 9);
    EXPECT_EQ(d.Keys(), (QStringList{"zeta", "mid", "alpha"}));

    // Reading a missing key gives Empty and adds nothing.
    EXPECT_FALSE(d.Item("nothing").isValid());
    EXPECT_FALSE(d.Exists("nothing"));
    EXPECT_EQ(d.Count(), 3);

    d.RemoveAll();
    EXPECT_EQ(d.Count(), 0);
    EXPECT_TRUE(d.Keys().isEmpty());
}

TEST(Dictionary, ErrorsAsTheRunTimeRaisesThem)
{
    Dictionary d;
    d.Add("key", 1);
    // raisedError gives the number of the error the call raised, or 0 when none was raised, as the
    // last check of this test shows. A duplicate Add must also leave that number in
    // automation::Err().
    EXPECT_EQ(raisedError([&] { d.Add("key", 2); }), 457);
    EXPECT_EQ(automation::Err().number, 457);
    EXPECT_EQ(d.Item("key").toInt(), 1) << "a refused Add changes nothing";

    try {
        d.Remove("missing");
        FAIL() << "Remove of a missing key must raise";
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.number, 32811);
        EXPECT_EQ(e.description, "Element not found");
    }
    EXPECT_EQ(raisedError([&] { d.setCompareMode(TextCompare); }), 5) << "mode is fixed once keys exist";
    // Clearing every key is what lets the compare mode be changed again.
    d.RemoveAll();
    EXPECT_EQ(raisedError([&] { d.setCompareMode(TextCompare); }), 0);
}

TEST(Dictionary, CompareModes)
{
    // The default mode compares keys by exact case, so keys that differ only in case are separate
    // entries.
    Dictionary binary;
    binary.Add("jpg", QStringLiteral("a"));
    binary.Add("JPG", QStringLiteral("b"));
    EXPECT_EQ(binary.Count(), 2);
    EXPECT_FALSE(binary.Exists("Jpg"));

    Dictionary text(TextCompare);
    text.Add("Jpg", QStringLiteral("Addin.Jpeg,MemRetain"));
    EXPECT_TRUE(text.Exists("JPG"));
    EXPECT_EQ(text.Item("jpg").toString(), "Addin.Jpeg,MemRetain");
    // storedKey maps any casing of a key to the spelling kept in the table.
    EXPECT_EQ(text.storedKey("jPG"), "Jpg");
    EXPECT_EQ(raisedError([&] { text.Add("JPG", 1); }), 457);
    text.setItem("JPG", QStringLiteral("x"));
    EXPECT_EQ(text.Keys(), QStringList{"Jpg"}) << "the key keeps the spelling it was added with";
    text.Remove("jpg");
    EXPECT_EQ(text.Count(), 0);
}

namespace {
struct Probe : automation::Object {
    QString typeName() const override { return QStringLiteral("Probe"); }
    int value = 7;
};
} // namespace

TEST(Dictionary, ObjectsTravelAsItemsAndCopiesAreIndependent)
{
    auto obj = std::make_shared<Probe>();
    Dictionary d;
    d.Add("obj", objectVariant(obj));
    d.Add("text", QStringLiteral("plain"));
    // The object goes in and comes out as the same instance, not as a copy of it.
    auto back = std::dynamic_pointer_cast<Probe>(variantObject(d.Item("obj")));
    ASSERT_TRUE(back);
    EXPECT_EQ(back.get(), obj.get());
    EXPECT_FALSE(variantObject(d.Item("text")));

    // The copy has its own key list, so removing and rewriting entries in it leaves d untouched.
    Dictionary copy = d;
    copy.Remove("obj");
    copy.setItem("text", QStringLiteral("changed"));
    EXPECT_TRUE(d.Exists("obj"));
    EXPECT_EQ(d.Item("text").toString(), "plain");
    // This is false because the default mode is exact-case: "text" is still in the copy, but
    // "TEXT" does not match it.
    EXPECT_TRUE(copy.Exists("TEXT") == false);

    // The new Dictionary takes over the moved-from copy's entries in their order.
    Dictionary moved = std::move(copy);
    moved.Add("new", 1);
    EXPECT_EQ(moved.Keys(), (QStringList{"text", "new"}));
    EXPECT_EQ(moved.Item("text").toString(), "changed");
}
