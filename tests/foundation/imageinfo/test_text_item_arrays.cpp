// TextFormatting::GetRequiredTextArrays: the text-selection arrays read from the rows a
// text selector stored in a settings context.

#include "foundation/context/ContextCls.h"
#include "foundation/imageinfo/TextFormatting.h"
#include "tests/common/RecordingServices.h"

#include "platform/automation/Error.h"

#include <gtest/gtest.h>
#include <optional>

using grenlow::ContextCls;
using grenlow::TextFormatting;

namespace {

// One selector row; a value left out is not stored at all.
struct Row {
    std::optional<QString> desc;
    std::optional<QString> shown;
    std::optional<QString> prefix;
    std::optional<QString> separator;
};

// The four arrays GetRequiredTextArrays fills, one element per shown row.
struct Arrays {
    QList<bool> shown;
    QStringList desc;
    QStringList prefix;
    QStringList separator;
};

// Prefix and separator default to empty strings, which are stored; only std::nullopt leaves a
// value out.
Row row(const QString& desc, const QString& shown, const QString& prefix = {}, const QString& sep = {})
{
    return {desc, shown, prefix, sep};
}

// Stores the rows under the tag as the selector does: the values of each id in row
// order, numbered from instance 1.
void store(ContextCls& ctx, const QString& tag, const std::vector<Row>& rows)
{
    // The instance counts only rows that have this value, so a row lacking it shifts the later
    // rows' values down one instance; the case with a missing prefix in the middle rests on this.
    const auto add = [&](const QString& id, const std::optional<QString> Row::*field) {
        qint32 instance = 0;
        for (const Row& r : rows)
            if (r.*field)
                ctx.CloneAdd(tag, id, *(r.*field), ++instance);
    };
    add(QStringLiteral("ShowTextDesc"), &Row::desc);
    add(QStringLiteral("ShowTextInd"), &Row::shown);
    add(QStringLiteral("ShowTextPrefix"), &Row::prefix);
    add(QStringLiteral("ShowTextSep"), &Row::separator);
}

Arrays read(TextFormatting& tf, ContextCls* ctx, const QString& tag)
{
    Arrays a;
    // Earlier contents of the caller's arrays are replaced.
    a.shown = {true, true, true};
    a.desc = {"old", "old", "old"};
    a.prefix = {"old"};
    a.separator = {"old"};
    // Only the context and tag are inputs; the four arrays are outputs.
    tf.GetRequiredTextArrays(ctx, tag, a.shown, a.desc, a.prefix, a.separator);
    return a;
}

// The result when no row is shown: one hidden "Description" with an empty prefix and "; " as
// separator.
const Arrays DefaultArrays{{false}, {"Description"}, {""}, {"; "}};

void expectArrays(const Arrays& got, const Arrays& expected, const std::string& what)
{
    EXPECT_EQ(got.shown, expected.shown) << what;
    EXPECT_EQ(got.desc, expected.desc) << what;
    EXPECT_EQ(got.prefix, expected.prefix) << what;
    EXPECT_EQ(got.separator, expected.separator) << what;
}

} // namespace

TEST(TextItemArrays, Cases)
{
    struct Case {
        std::string name;
        std::vector<Row> rows;
        Arrays expected;
    };
    // Rows 2, 3 and 5 are shown, so only their description, prefix and separator come out, in row
    // order.
    std::vector<Row> five;
    for (int k = 1; k <= 5; ++k)
        five.push_back(row("Item " + QString::number(k), (k == 2 || k == 3 || k == 5) ? "True" : "False",
                           "P" + QString::number(k), "S" + QString::number(k)));
    // All 25 rows are shown, so every one must appear.
    std::vector<Row> twentyFive;
    Arrays twentyFiveExpected;
    for (int k = 1; k <= 25; ++k) {
        twentyFive.push_back(row("Item" + QString::number(k), "True", "p", "s"));
        twentyFiveExpected.shown << true;
        twentyFiveExpected.desc << "Item" + QString::number(k);
        twentyFiveExpected.prefix << "p";
        twentyFiveExpected.separator << "s";
    }

    // In the descriptor case EXIF Exposure Time and EXIF F-Number come out as field names while
    // the other two pass unchanged and prefix and separator codes stay as written; in the truth
    // case "true", "TRUE" and "-1" show a row while "0", "yes" and "" hide it.
    const std::vector<Case> cases = {
        {"no rows", {}, DefaultArrays},
        {"none shown", {row("Description", "False"), row("Keywords", "False")}, DefaultArrays},
        {"second, third and fifth of five", five,
         {{true, true, true}, {"Item 2", "Item 3", "Item 5"}, {"P2", "P3", "P5"}, {"S2", "S3", "S5"}}},
        {"25 rows", twentyFive, twentyFiveExpected},
        {"descriptors become field names; codes and parts unchanged",
         {row("EXIF Exposure Time", "True", "Exp: |Exposure ", "\\b, |\\n|\\C."),
          row("EXIF F-Number", "True", "", "; "), row("'Keywords' HEADER", "True", "\\i", "\\N"),
          row("Dscr. + Date", "True", "x", "y")},
         {{true, true, true, true},
          {"EXIF_ExposureTime", "EXIF_fNumber", "'Keywords' HEADER", "Dscr. + Date"},
          {"Exp: |Exposure ", "", "\\i", "x"},
          {"\\b, |\\n|\\C.", "; ", "\\N", "y"}}},
        {"truth values in any spelling",
         {row("A", "true"), row("B", "TRUE"), row("C", "-1"), row("D", "0"), row("E", "yes"), row("F", "")},
         {{true, true, true}, {"A", "B", "C"}, {"", "", ""}, {"", "", ""}}},
        {"a row without a shown value is not shown",
         {row("A", "True", "a", "1"), row("B", "True", "b", "2"), {QString("C"), std::nullopt, QString("c"), QString("3")}},
         {{true, true}, {"A", "B"}, {"a", "b"}, {"1", "2"}}},
        {"a missing separator counts as empty and the walk goes on",
         {row("A", "True", "a", "1"), row("B", "True", "b", "2"), {QString("C"), QString("True"), QString("c"), std::nullopt}},
         {{true, true, true}, {"A", "B", "C"}, {"a", "b", "c"}, {"1", "2", ""}}},
        {"a missing prefix in the middle",
         {row("A", "True", "a", "1"), {QString("B"), QString("True"), std::nullopt, QString("2")},
          row("C", "True", "c", "3")},
         // The prefix values are taken in order: B gets C's, and C has none.
         {{true, true, true}, {"A", "B", "C"}, {"a", "c", ""}, {"1", "2", "3"}}},
        {"a single row without its separator",
         {{QString("Description"), QString("True"), QString("x"), std::nullopt}},
         {{true}, {"Description"}, {"x"}, {""}}},
    };

    // Every case runs once without and once with services on the TextFormatting; the context
    // always has them.
    for (const Case& c : cases) {
        for (const bool withServices : {false, true}) {
            testsupport::RecordingServices services;
            ContextCls ctx;
            ctx.SetApplicationContext(&services);
            store(ctx, "SS", c.rows);
            // Rows under another tag must not reach the arrays.
            ctx.CloneAdd("Other", "ShowTextDesc", "Not mine", 1);
            ctx.CloneAdd("Other", "ShowTextInd", "True", 1);
            TextFormatting tf;
            if (withServices)
                tf.SetApplicationContext(&services);
            expectArrays(read(tf, &ctx, "SS"), c.expected, c.name + (withServices ? " (services)" : ""));
            // No case raises an error, so nothing is preserved.
            EXPECT_EQ(services.count("AppErrorPreserve"), 0) << c.name;
        }
    }
}

// The last row lacks its separator: with services the gap is logged once with that row's
// descriptor and one error is set; without them the separator is just empty.
TEST(TextItemArrays, AMissingValueIsLoggedWithServicesOnly)
{
    const std::vector<Row> rows = {row("A", "True", "a", "1"),
                                   {QString("EXIF F-Number"), QString("True"), QString("b"), std::nullopt}};
    {
        testsupport::RecordingServices services;
        ContextCls ctx;
        ctx.SetApplicationContext(&services);
        store(ctx, "SS", rows);
        TextFormatting tf;
        tf.SetApplicationContext(&services);
        read(tf, &ctx, "SS");
        EXPECT_EQ(services.logLines,
                  QStringList{"Grenlow/TextFormatting/GetRequiredTextArraysPremature EOF on Prefix or Separator for : "
                              "EXIF F-Number"});
        EXPECT_EQ(services.count("SetError"), 1);
    }
    {
        testsupport::RecordingServices contextServices;
        ContextCls ctx;
        ctx.SetApplicationContext(&contextServices);
        store(ctx, "SS", rows);
        TextFormatting tf; // the shared instance has no services object
        const Arrays a = read(tf, &ctx, "SS");
        // The missing separator comes out empty even with no services to log it.
        EXPECT_EQ(a.separator, (QStringList{"1", ""}));
        EXPECT_TRUE(contextServices.logLines.isEmpty());
        EXPECT_EQ(contextServices.count("SetError"), 0);
    }
}

// A null context raises ErrObjectNotSet either way; only with services is the description prefixed
// "91 - " and the error preserved and cleared through them.
TEST(TextItemArrays, ErrorsAreRaisedWithTheirOwnNumber)
{
    TextFormatting tf;
    Arrays a;
    try {
        tf.GetRequiredTextArrays(nullptr, "SS", a.shown, a.desc, a.prefix, a.separator);
        FAIL() << "nothing raised";
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.number, automation::ErrObjectNotSet);
        EXPECT_FALSE(e.description.startsWith("91 - "));
    }

    testsupport::RecordingServices services;
    tf.SetApplicationContext(&services);
    try {
        tf.GetRequiredTextArrays(nullptr, "SS", a.shown, a.desc, a.prefix, a.separator);
        FAIL() << "nothing raised";
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.number, automation::ErrObjectNotSet);
        EXPECT_TRUE(e.description.startsWith("91 - ")) << e.description.toStdString();
    }
    // The services see one preserve naming the method and the section "Initialize", and one clear.
    const auto preserved = services.callsTo("AppErrorPreserve");
    ASSERT_EQ(preserved.size(), 1);
    EXPECT_EQ(preserved[0].args[0], "Grenlow/TextFormatting/GetRequiredTextArrays");
    EXPECT_EQ(preserved[0].args[1], "Initialize");
    EXPECT_EQ(services.count("AppErrorClear"), 1);
    // The arrays are left as far as they were filled: 21 empty elements.
    EXPECT_EQ(a.shown.size(), 21);
}
