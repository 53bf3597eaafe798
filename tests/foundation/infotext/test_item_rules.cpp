// The item formatting shared by the information texts: codes, separator split, prefix
// alternatives, escaping and the final trim.

#include "foundation/imageinfo/InfoTextSupport.h"

#include <gtest/gtest.h>

using namespace grenlow::infotext;

TEST(ItemRules, FormattingCodes)
{
    struct Case {
        QString text, codes, rest, before, after;
    };
    const Case cases[] = {
        {"\\b\\n", "\\b\\n", "", "«bold»", "«/bold»«br»"},
        {"\\n; ", "\\n", "; ", "", "«br»"},
        {"\\b\\i\\u\\c\\r", "\\b\\i\\u\\c\\r", "", "«bold»«italic»«ul»«center»«right»",
         "«/right»«/center»«/ul»«/italic»«/bold»"},
        {"\\C, ", "\\c", ", ", "«center»", "«/center»"},
        {"\\N", "\\n", "", "", "«br»"},
        {"\\B; ", "", "\\B; ", "", ""},           // upper-case B is no code
        {"\\b\\b, \\b", "\\b", ", ", "«bold»", "«/bold»"}, // counted once, all removed
        {"", "", "", "", ""},
    };
    // ExtractFormatting both returns the recognised codes, lower-cased and each once, and strips
    // every occurrence from the copy. Closing markup mirrors the opening in reverse, so "\b\i"
    // closes italic before bold, and \n adds only "«br»" after.
    for (const Case& c : cases) {
        QString text = c.text;
        const QString codes = ExtractFormatting(text);
        EXPECT_EQ(codes, c.codes) << c.text.toStdString();
        EXPECT_EQ(text, c.rest) << c.text.toStdString();
        EXPECT_EQ(FormatBefore(codes), c.before) << c.text.toStdString();
        EXPECT_EQ(FormatAfter(codes), c.after) << c.text.toStdString();
    }
    // "\C" and "\N" give exactly the markup of "\c" and "\n".
    QString upper = QStringLiteral("\\C\\N"), lower = QStringLiteral("\\c\\n");
    EXPECT_EQ(FormatBefore(ExtractFormatting(upper)) + FormatAfter(QStringLiteral("\\c\\n")),
              FormatBefore(ExtractFormatting(lower)) + FormatAfter(QStringLiteral("\\c\\n")));
}

// With no bar the whole separator serves both between items and at the end. With bars, the first
// part is the item separator and the last part the end separator. In "x|y|z\n" the middle "y" is
// dropped and the last part's \n turns into «br», giving "z«br»". Codes in the first part go to
// itemCodes. listCodes comes from the last part when there are two parts, and from the middle part
// when there are three.
TEST(ItemRules, SeparatorSplit)
{
    struct Case {
        QString sep, itemCodes, listCodes, itemSep, endSep;
    };
    const Case cases[] = {
        {"", "", "", "", ""},
        {"; ", "", "", "; ", "; "},
        {"\\N, |; \\b", "\\n", "\\b", ", ", "; "},
        {"\\N, |\\b|; ", "\\n", "\\b", ", ", "; "},
        {"x|y|z\\n", "", "", "x", "z«br»"},
        {", |", "", "", ", ", ""},
    };
    for (const Case& c : cases) {
        const SeparatorParts p = splitSeparator(c.sep);
        EXPECT_EQ(p.itemCodes, c.itemCodes) << c.sep.toStdString();
        EXPECT_EQ(p.listCodes, c.listCodes) << c.sep.toStdString();
        EXPECT_EQ(p.itemSeparator, c.itemSep) << c.sep.toStdString();
        EXPECT_EQ(p.endSeparator, c.endSep) << c.sep.toStdString();
    }
}

TEST(ItemRules, PrefixAlternativesEscapingAndTrim)
{
    // PickPrefixPart returns the n-th bar-separated alternative, counting from 1. A number past
    // the last alternative, or any number when there is just one alternative, gives "{name bad
    // prefix}" built from the third argument.
    EXPECT_EQ(PickPrefixPart("Yes|No", 1, "Flash"), "Yes");
    EXPECT_EQ(PickPrefixPart("Yes|No", 2, "Flash"), "No");
    EXPECT_EQ(PickPrefixPart("Yes|No", 3, "Flash"), "{Flash bad prefix}");
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(PickPrefixPart("Yes", n, "Date"), "{Date bad prefix}");
    EXPECT_EQ(PickPrefixPart("Writeable|Read Only|Read Only Volume", 3, "Read Only"), "Read Only Volume");

    // Guillemets become the escaped forms shown, a null or invalid variant gives an empty string,
    // and a number gives its decimal text.
    EXPECT_EQ(EscapeMarkup(QStringLiteral("a«b»")), "aµdlt;bµdgt;");
    EXPECT_EQ(EscapeMarkup(QVariant::fromValue(nullptr)), "");
    EXPECT_EQ(EscapeMarkup(QVariant()), "");
    EXPECT_EQ(EscapeMarkup(8), "8");

    // The cases show every trailing run of «br», ";" and "," with blanks is stripped, so "a; «br»;
    // " ends as "a", while a «br» between words stays.
    const std::pair<QString, QString> trims[] = {
        {"Text; «br»", "Text"}, {"a, , ", "a"}, {"«br»«br»", ""}, {";", ""}, {"a; «br»; ", "a"},
        {"a«br»b", "a«br»b"},   {"x", "x"},     {"", ""},
        // The semicolon of an escaped guillemet is no separator.
        {"aµdgt;", "aµdgt;"},   {"aµdlt; ; ", "aµdlt;"},
    };
    for (const auto& [in, out] : trims)
        EXPECT_EQ(TrimTrailingBreaks(in), out) << in.toStdString();
}

TEST(ItemRules, NumberAndDateForms)
{
    // Digits are grouped in threes with commas and padded to the given decimals, so 1640.4 with 2
    // gives "1,640.40".
    EXPECT_EQ(groupedNumber(1640.4, 2), "1,640.40");
    EXPECT_EQ(groupedNumber(1023, 0), "1,023");
    const QDateTime when(QDate(1990, 4, 13), QTime(16, 45, 12));
    // "mmm" gives the month abbreviation, "nn" the minutes, and "am/pm" puts hh on a 12-hour
    // clock, so 16:45 prints as "04:45 pm" and 00:20 on the 1999 date as "12:20 am".
    EXPECT_EQ(formatDate(when, "dd mmm yyyy hh:nn:ss am/pm"), "13 Apr 1990 04:45:12 pm");
    EXPECT_EQ(formatDate(when, "dd mmm yy hh:nn am/pm"), "13 Apr 90 04:45 pm");
    EXPECT_EQ(formatDate(when, "mmm yyyy"), "Apr 1990");
    EXPECT_EQ(formatDate(QDateTime(QDate(1999, 12, 3), QTime(0, 20)), "dd mmm yy hh:nn am/pm"), "03 Dec 99 12:20 am");
}
