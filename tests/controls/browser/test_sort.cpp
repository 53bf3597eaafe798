// The listing sort: the three orders, names and dates kept together, many equal keys,
// progress, message-loop turns and cancel.

#include "BrowserFixture.h"

#include "controls/browser/BrowserRules.h"

#include <QCollator>
#include <QProgressBar>
#include <QRandomGenerator>
#include <algorithm>

using tessaly::browser::ListingOrder;
using tessaly::browser::sortListing;

namespace {

// Noon, n days after a fixed first day, so these dates order as their n do: day(2) sorts before
// day(5).
QDateTime day(int n) { return QDateTime(QDate(2004, 1, 1).addDays(n), QTime(12, 0)); }

// Names "n<k>" paired with dates: whatever the order, element k of both lists belongs
// together.
struct Listing {
    QStringList names;
    QList<QDateTime> dates;
    // Maps each name to its date. Names must be unique, or a later duplicate would overwrite an
    // earlier pair.
    QMap<QString, QDateTime> pairs() const
    {
        QMap<QString, QDateTime> m;
        for (qsizetype k = 0; k < names.size(); ++k)
            m.insert(names[k], dates[k]);
        return m;
    }
    // Checks that each name still carries its own date. A name absent from the original map looks
    // up a default QDateTime, which matches only an invalid date.
    bool paired(const QMap<QString, QDateTime>& original) const
    {
        for (qsizetype k = 0; k < names.size(); ++k)
            if (original.value(names[k]) != dates[k])
                return false;
        return true;
    }
};

// About half the names get an uppercase "X" prefix, so the case-sensitive and case-ignoring orders
// differ. The dates take only distinctDates values, which gives many equal keys, for example
// 50,000 names over 3 dates.
Listing randomListing(int n, int distinctDates)
{
    Listing l;
    auto* rng = QRandomGenerator::global();
    for (int k = 0; k < n; ++k) {
        QString name = QStringLiteral("%1img%2.jpg").arg(rng->bounded(2) ? "" : "X").arg(rng->bounded(1000000));
        name += QString::number(k); // unique
        l.names.append(name);
        l.dates.append(day(int(rng->bounded(distinctDates))));
    }
    return l;
}

} // namespace

TEST(ListingSort, TheThreeOrders)
{
    // Ignoring case interleaves apple, Banana, cherry, Date. Case-sensitive order puts the
    // capitals first. Date order follows the dates: the invalid date first, then day 2, 5 and 9.
    for (const auto& [order, expect] :
         {std::pair{ListingOrder::NameIgnoringCase, QStringList({"apple.jpg", "Banana.jpg", "cherry.jpg", "Date.jpg"})},
          std::pair{ListingOrder::NameCaseSensitive, QStringList({"Banana.jpg", "Date.jpg", "apple.jpg", "cherry.jpg"})},
          std::pair{ListingOrder::Date, QStringList({"Date.jpg", "cherry.jpg", "apple.jpg", "Banana.jpg"})}}) {
        Listing l;
        l.names = {"cherry.jpg", "Banana.jpg", "apple.jpg", "Date.jpg"};
        l.dates = {day(2), day(9), day(5), QDateTime()}; // an unread date sorts first
        const auto original = l.pairs();
        bool cancel = false;
        sortListing(order, l.names, l.dates, nullptr, cancel);
        EXPECT_EQ(l.names, expect) << int(order);
        EXPECT_TRUE(l.paired(original));
    }
}

TEST(ListingSort, LargeListingsWithManyEqualKeys)
{
    // 50,000 names over 3 dates: ordered like a reference sort, still paired.
    Listing l = randomListing(50000, 3);
    const auto original = l.pairs();
    bool cancel = false;
    Listing byName = l;
    sortListing(ListingOrder::NameCaseSensitive, byName.names, byName.dates, nullptr, cancel);
    QStringList reference = l.names;
    // std::sort compares QStrings by UTF-16 code units, which is the case-sensitive order
    // expected. The names are unique, so ties cannot reorder them.
    std::sort(reference.begin(), reference.end());
    EXPECT_EQ(byName.names, reference);
    EXPECT_TRUE(byName.paired(original));

    Listing dated = l;
    sortListing(ListingOrder::Date, dated.names, dated.dates, nullptr, cancel);
    // Only the dates are checked here, because names that share a date may come in any order;
    // pairing is checked separately.
    EXPECT_TRUE(std::is_sorted(dated.dates.begin(), dated.dates.end()));
    EXPECT_TRUE(dated.paired(original));

    // Ignoring case, as the user's locale orders.
    Listing folded = randomListing(3000, 10);
    const auto foldedPairs = folded.pairs();
    sortListing(ListingOrder::NameIgnoringCase, folded.names, folded.dates, nullptr, cancel);
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (qsizetype k = 1; k < folded.names.size(); ++k)
        EXPECT_LE(collator.compare(folded.names[k - 1].toCaseFolded(), folded.names[k].toCaseFolded()), 0) << k;
    EXPECT_TRUE(folded.paired(foldedPairs));
}

TEST(ListingSort, ProgressWrapsWithinTheBar)
{
    Listing l = randomListing(2000, 50);
    QProgressBar bar;
    bar.setRange(0, 100); // far fewer than the exchanges: the value wraps
    QList<int> values;
    QObject::connect(&bar, &QProgressBar::valueChanged, [&](int v) { values.append(v); });
    bool cancel = false;
    sortListing(ListingOrder::NameCaseSensitive, l.names, l.dates, &bar, cancel);
    // More than 10 value changes show that progress is reported throughout the sort, not once at
    // the end.
    EXPECT_GT(values.size(), 10);
    for (int v : values) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 100);
    }
    EXPECT_TRUE(std::is_sorted(l.names.begin(), l.names.end()));
}

TEST(ListingSort, ACancelDuringATurnStopsTheSort)
{
    Listing l = randomListing(20000, 1000);
    const auto original = l.pairs();
    bool cancel = false;
    int turns = 0;
    // Arrives at the first message-loop turn (the first partition always gives one).
    QTimer::singleShot(0, [&] {
        ++turns;
        cancel = true;
    });
    sortListing(ListingOrder::NameCaseSensitive, l.names, l.dates, nullptr, cancel);
    // Exactly one turn means the sort stopped at its first message-loop turn and did not reach
    // another.
    EXPECT_EQ(turns, 1);
    EXPECT_EQ(l.names.size(), 20000);
    // The sort stopped part-way, so the list is left unsorted, yet every name keeps its date.
    EXPECT_FALSE(std::is_sorted(l.names.begin(), l.names.end()));
    EXPECT_TRUE(l.paired(original));

    // Cancelled before the start: nothing moves.
    Listing m = randomListing(100, 10);
    const QStringList before = m.names;
    // cancel is still true from the sort above, so this call must leave the listing as it was.
    sortListing(ListingOrder::Date, m.names, m.dates, nullptr, cancel);
    EXPECT_EQ(m.names, before);
}
