// MQuickSort: names and dates sorted together, progress, cancel, failures, and a
// depth that stays small however many keys are equal.

#include "controls/fundamentals/Global.h"
#include "controls/modules/MQuickSort.h"
#include "tests/common/RecordingServices.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tessaly;

namespace {

QDateTime day(int n) { return QDateTime(QDate(2004, 1, 1).addDays(n), QTime(12, 0)); }

// A listing whose element k pairs name "file<k>" with day(k).
struct Listing {
    QStringList names;
    QList<QDateTime> dates;
    void add(const QString& name, const QDateTime& date)
    {
        names.append(name);
        dates.append(date);
    }
    // Every name still beside the date it came with.
    bool paired(const QMap<QString, QDateTime>& original) const
    {
        for (int k = 0; k < names.size(); ++k)
            if (original.value(names[k]) != dates[k])
                return false;
        return true;
    }
    QMap<QString, QDateTime> pairs() const
    {
        QMap<QString, QDateTime> m;
        for (int k = 0; k < names.size(); ++k)
            m.insert(names[k], dates[k]);
        return m;
    }
};

Listing shuffled(int n)
{
    Listing l;
    QList<int> order;
    for (int k = 0; k < n; ++k)
        order.append(k);
    std::shuffle(order.begin(), order.end(), *QRandomGenerator::global());
    for (int k : order)
        l.add(QStringLiteral("file%1.jpg").arg(k, 5, 10, QLatin1Char('0')), day(n - k));
    return l;
}

} // namespace

TEST(QuickSort, NamesIgnoringCaseKeepTheirDates)
{
    Listing l;
    l.add("Banana.jpg", day(1));
    l.add("apple.jpg", day(2));
    l.add("cherry.jpg", day(3));
    l.add("Apricot.jpg", day(4));
    l.add("b.jpg", day(5));
    const auto pairs = l.pairs();
    bool cancel = false;
    QuickSort_str(0, l.names.size() - 1, l.names, l.dates, nullptr, cancel);
    EXPECT_EQ(l.names, QStringList({"apple.jpg", "Apricot.jpg", "b.jpg", "Banana.jpg", "cherry.jpg"}));
    EXPECT_TRUE(l.paired(pairs));
}

TEST(QuickSort, EqualNamesIgnoringCaseEndUpTogether)
{
    Listing l;
    l.add("Apple.jpg", day(1));
    l.add("b.jpg", day(2));
    l.add("apple.jpg", day(3));
    l.add("APPLE.jpg", day(4));
    l.add("a.jpg", day(5));
    const auto pairs = l.pairs();
    bool cancel = false;
    QuickSort_str(0, 4, l.names, l.dates, nullptr, cancel);
    EXPECT_EQ(l.names[0], "a.jpg");
    EXPECT_EQ(l.names[1].toLower(), "apple.jpg");
    EXPECT_EQ(l.names[2].toLower(), "apple.jpg");
    EXPECT_EQ(l.names[3].toLower(), "apple.jpg");
    EXPECT_EQ(l.names[4], "b.jpg");
    EXPECT_TRUE(l.paired(pairs));
}

TEST(QuickSort, CaseSensitiveUsesCodeUnits)
{
    Listing l;
    l.add("a.jpg", day(1));
    l.add("B.jpg", day(2));
    l.add("_x.jpg", day(3));
    l.add("Z.jpg", day(4));
    l.add(QString::fromUtf8("é.jpg"), day(5));
    const auto pairs = l.pairs();
    bool cancel = false;
    QuickSort_CaseSensitive(0, 4, l.names, l.dates, nullptr, cancel);
    EXPECT_EQ(l.names, QStringList({"B.jpg", "Z.jpg", "_x.jpg", "a.jpg", QString::fromUtf8("é.jpg")}));
    EXPECT_TRUE(l.paired(pairs));
}

TEST(QuickSort, DatesWithTiesKeepTheirNames)
{
    Listing l;
    l.add("late.jpg", day(9));
    l.add("same1.jpg", day(3));
    l.add("early.jpg", day(1));
    l.add("same2.jpg", day(3));
    const auto pairs = l.pairs();
    bool cancel = false;
    QuickSort_Date(0, 3, l.dates, l.names, nullptr, cancel);
    EXPECT_EQ(l.dates, QList<QDateTime>({day(1), day(3), day(3), day(9)}));
    EXPECT_EQ(l.names[0], "early.jpg");
    EXPECT_EQ(l.names[3], "late.jpg");
    EXPECT_TRUE(l.paired(pairs));
}

TEST(QuickSort, LargeListingsAndSections)
{
    Listing l = shuffled(2000);
    const auto pairs = l.pairs();
    bool cancel = false;
    // Only the section 100..1899 is sorted.
    const QStringList before = l.names;
    QuickSort_CaseSensitive(100, 1899, l.names, l.dates, nullptr, cancel);
    EXPECT_EQ(l.names.mid(0, 100), before.mid(0, 100));
    EXPECT_EQ(l.names.mid(1900), before.mid(1900));
    QStringList section = before.mid(100, 1800);
    std::sort(section.begin(), section.end());
    EXPECT_EQ(l.names.mid(100, 1800), section);
    EXPECT_TRUE(l.paired(pairs));

    QuickSort_Date(0, 1999, l.dates, l.names, nullptr, cancel);
    EXPECT_TRUE(std::is_sorted(l.dates.begin(), l.dates.end()));
    EXPECT_TRUE(l.paired(pairs));
}

TEST(QuickSort, ProgressMovesOncePerExchange)
{
    QProgressBar bar;
    bar.setRange(0, 100);
    bar.setValue(10);
    bool cancel = false;

    struct Case {
        const char* what;
        QStringList names;
        qint32 lo, hi;
        int moves;
    } cases[] = {
        {"lo = hi", {"b", "a"}, 1, 1, 0},
        {"lo > hi", {"b", "a"}, 1, 0, 0},
        {"two in order", {"a", "b"}, 0, 1, 0},
        {"two out of order", {"b", "a"}, 0, 1, 1},
    };
    for (const Case& c : cases) {
        QStringList names = c.names;
        QList<QDateTime> dates = {day(1), day(2)};
        const int start = bar.value();
        QuickSort_str(c.lo, c.hi, names, dates, &bar, cancel);
        EXPECT_EQ(bar.value() - start, c.moves) << c.what;
    }

    // At its maximum the bar goes back to 0 at the next exchange.
    bar.setValue(100);
    QStringList names = {"b", "a"};
    QList<QDateTime> dates = {day(1), day(2)};
    QuickSort_str(0, 1, names, dates, &bar, cancel);
    EXPECT_EQ(bar.value(), 0);
    EXPECT_EQ(names, QStringList({"a", "b"}));
    EXPECT_EQ(dates, QList<QDateTime>({day(2), day(1)}));

    // A longer sort moves it at least once per element out of place.
    Listing l = shuffled(300);
    bar.setRange(0, 1000000);
    bar.setValue(0);
    QuickSort_CaseSensitive(0, 299, l.names, l.dates, &bar, cancel);
    EXPECT_GT(bar.value(), 100);
}

TEST(QuickSort, CancelledBeforeTheStart)
{
    Listing l = shuffled(50);
    const Listing before = l;
    QProgressBar bar;
    bar.setRange(0, 100);
    bar.setValue(5);
    bool cancel = true;
    QuickSort_str(0, 49, l.names, l.dates, &bar, cancel);
    QuickSort_Date(0, 49, l.dates, l.names, &bar, cancel);
    EXPECT_EQ(l.names, before.names);
    EXPECT_EQ(l.dates, before.dates);
    EXPECT_EQ(bar.value(), 5);
}

TEST(QuickSort, CancelledDuringAMessageLoopTurn)
{
    Listing l = shuffled(3000);
    const auto pairs = l.pairs();
    bool cancel = false;
    // An event of the message loop sets the flag at the first turn (the sort's first
    // partition pass always gives one; later turns come at most every 10 ms).
    int turns = 0;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++turns == 1)
            cancel = true;
    });
    timer.start();
    QuickSort_CaseSensitive(0, 2999, l.names, l.dates, nullptr, cancel);
    timer.stop();
    EXPECT_TRUE(cancel);
    EXPECT_EQ(turns, 1); // it stopped at the next test of the flag
    EXPECT_FALSE(std::is_sorted(l.names.begin(), l.names.end()));
    EXPECT_EQ(l.names.size(), 3000);
    EXPECT_TRUE(l.paired(pairs));
}

TEST(QuickSort, ManyEqualKeysNeedLittleStack)
{
    // Thousands of files of the same date: sorted on a small stack, which a sort
    // recursing into both parts would overflow.
    Listing l;
    for (int k = 0; k < 4000; ++k)
        l.add(QStringLiteral("f%1").arg(k), day(k % 3 == 0 ? 1 : 0));
    const auto pairs = l.pairs();
    bool cancel = false;
    bool finished = false;
    QThread* worker = QThread::create([&] {
        QuickSort_Date(0, 3999, l.dates, l.names, nullptr, cancel);
        finished = true;
    });
    worker->setStackSize(256 * 1024);
    worker->start();
    ASSERT_TRUE(worker->wait());
    delete worker;
    ASSERT_TRUE(finished);
    EXPECT_TRUE(std::is_sorted(l.dates.begin(), l.dates.end()));
    EXPECT_TRUE(l.paired(pairs));
}

TEST(QuickSort, FailuresArePassedOnAs60001)
{
    testsupport::RecordingServices services;
    setLibraryFoundation(&services);
    Listing l = shuffled(10);
    bool cancel = false;

    QStringList shortNames = l.names.mid(0, 5); // a partner list that is too short
    struct Case {
        const char* routine;
        std::function<void()> call;
    } cases[] = {
        {"QuickSort_str", [&] { QuickSort_str(0, 10, l.names, l.dates, nullptr, cancel); }},
        {"QuickSort_CaseSensitive", [&] { QuickSort_CaseSensitive(-1, 5, l.names, l.dates, nullptr, cancel); }},
        {"QuickSort_Date", [&] { QuickSort_Date(0, 9, l.dates, shortNames, nullptr, cancel); }},
    };

    for (const Case& c : cases) {
        services.clear();
        try {
            c.call();
            ADD_FAILURE() << c.routine << " raised nothing";
        } catch (const automation::Error& e) {
            EXPECT_EQ(e.number, 60001) << c.routine;
            EXPECT_EQ(e.helpContext, 2900);
            EXPECT_EQ(e.description, "9 - Subscript out of range") << c.routine;
            EXPECT_EQ(e.source, QStringLiteral("Tessaly/MQuickSort/") + c.routine);
        }
        ASSERT_EQ(services.callsTo("AppErrorPreserve").size(), 1) << c.routine;
        EXPECT_EQ(services.callsTo("AppErrorPreserve")[0].args.mid(0, 2),
                  QStringList({QStringLiteral("Tessaly/MQuickSort/") + c.routine, "Initialize"}));
        EXPECT_EQ(services.count("AppErrorLog"), 1);
        EXPECT_EQ(services.callsTo("AppErrorLog")[0].args.value(0), "False");
        EXPECT_EQ(services.count("AppErrorClear"), 1);
    }
    setLibraryFoundation(nullptr);
}

// A run of equal keys (an unpacked archive: thousands of pictures of one date, or names
// equal but for letter case) costs no more comparisons than distinct keys; a two-way
// partition makes such a run quadratic.
TEST(QuickSort, EqualKeysCostNoMoreThanDistinctOnes)
{
    bool cancel = false;
    auto comparisonsFor = [&](const QStringList& names) {
        QStringList n = names;
        QList<QDateTime> d(n.size(), day(0));
        const quint64 before = quickSortComparisons();
        QuickSort_CaseSensitive(0, qint32(n.size() - 1), n, d, nullptr, cancel);
        EXPECT_TRUE(std::is_sorted(n.begin(), n.end()));
        return quickSortComparisons() - before;
    };
    const int n = 20000;
    const Listing distinct = shuffled(n);
    QStringList halves;
    for (int k = 0; k < n; ++k)
        halves.append(k % 2 ? QStringLiteral("b.jpg") : QStringLiteral("a.jpg"));
    const quint64 cDistinct = comparisonsFor(distinct.names);
    EXPECT_LE(comparisonsFor(QStringList(n, QStringLiteral("same.jpg"))), cDistinct);
    EXPECT_LE(comparisonsFor(halves), cDistinct);

    // Letter case ignored: names equal but for case.
    QStringList cased;
    QList<QDateTime> d;
    for (int k = 0; k < n; ++k) {
        cased.append(k % 3 ? QStringLiteral("IMG.JPG") : QStringLiteral("img.jpg"));
        d.append(day(k));
    }
    const quint64 before = quickSortComparisons();
    QuickSort_str(0, n - 1, cased, d, nullptr, cancel);
    EXPECT_LE(quickSortComparisons() - before, cDistinct);
}

// Pictures sharing one date (a copied memory card) are ordered by name among
// themselves, letter case ignored, and cost no more than pictures of distinct dates.
TEST(QuickSort, EqualDatesKeepNameOrder)
{
    Listing l;
    const int n = 20000;
    QList<int> order;
    for (int k = 0; k < n; ++k)
        order.append(k);
    std::shuffle(order.begin(), order.end(), *QRandomGenerator::global());
    for (int k : order)
        l.add((k % 2 ? QStringLiteral("IMG_%1.JPG") : QStringLiteral("img_%1.jpg")).arg(k, 5, 10, QLatin1Char('0')),
              day(0));
    l.add(QStringLiteral("later.jpg"), day(1));
    l.add(QStringLiteral("earlier.jpg"), day(-1));
    const auto pairs = l.pairs();
    bool cancel = false;
    const quint64 before = quickSortComparisons();
    QuickSort_Date(0, qint32(l.names.size() - 1), l.dates, l.names, nullptr, cancel);
    const quint64 equalDates = quickSortComparisons() - before;
    EXPECT_TRUE(l.paired(pairs));
    EXPECT_EQ(l.names.first(), QStringLiteral("earlier.jpg"));
    EXPECT_EQ(l.names.last(), QStringLiteral("later.jpg"));
    for (int k = 1; k <= n; ++k)
        EXPECT_EQ(l.names[k].toLower(), QStringLiteral("img_%1.jpg").arg(k - 1, 5, 10, QLatin1Char('0')));

    Listing distinct = shuffled(n + 2);
    const quint64 mid = quickSortComparisons();
    QuickSort_Date(0, n + 1, distinct.dates, distinct.names, nullptr, cancel);
    EXPECT_LE(equalDates, (quickSortComparisons() - mid) * 3 / 2);
}

// Names of one date from other programs and other languages: ordered as their
// case-folded forms compare by code units, then by their own code units, without a
// folded copy of a name that differs from the others within ASCII.
TEST(QuickSort, EqualDatesOrderNamesAsTheirFoldedForms)
{
    const QStringList wild = {
        QStringLiteral("IMG_0001.JPG"), QStringLiteral("img_0001.jpg"), QStringLiteral("Img_0002.jpg"),
        QStringLiteral("img_000"), QStringLiteral("[1].jpg"), QStringLiteral("a.jpg"), QStringLiteral("A.JPG"),
        QString::fromUtf8("\xc3\xa9t\xc3\xa9.jpg"), QString::fromUtf8("\xc3\x89T\xc3\x89.jpg"),
        QString::fromUtf8("stra\xc3\x9f" "e.jpg"), QStringLiteral("STRASSE.jpg"),
        QString::fromUtf8("\xe2\x84\xaa.jpg"), QStringLiteral("k.jpg"), QStringLiteral("K.jpg"), // Kelvin sign
        QString::fromUtf8("\xf0\x90\x90\x80.jpg"), QString::fromUtf8("\xf0\x90\x90\xa8.jpg"), // Deseret
        QString::fromUtf8("\xf0\x90\x90\x81.jpg"),
        QStringLiteral("x") + QChar(0xD801) + QStringLiteral(".jpg"), // a lone surrogate
        QStringLiteral("x") + QChar(0xD801), QStringLiteral("x"), QStringLiteral(""),
        QString::fromUtf8("\xce\xa3\xce\xb1\xcf\x82.jpg"), QString::fromUtf8("\xcf\x83\xce\xb1\xcf\x83.jpg"),
    };
    QStringList expected = wild;
    std::sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) {
        const int c = QtPrivate::compareStrings(a.toCaseFolded(), b.toCaseFolded(), Qt::CaseSensitive);
        return c != 0 ? c < 0 : QtPrivate::compareStrings(a, b, Qt::CaseSensitive) < 0;
    });
    for (int round = 0; round < 20; ++round) {
        Listing l;
        QStringList order = wild;
        std::shuffle(order.begin(), order.end(), *QRandomGenerator::global());
        for (const QString& n : order)
            l.add(n, day(0));
        bool cancel = false;
        QuickSort_Date(0, qint32(l.names.size() - 1), l.dates, l.names, nullptr, cancel);
        ASSERT_EQ(l.names, expected) << "round " << round;
    }

    // A card's worth of ASCII names of one date: none is folded into a copy.
    Listing card = shuffled(5000);
    for (QDateTime& d : card.dates)
        d = day(0);
    bool cancel = false;
    const quint64 before = quickSortFoldedNames();
    QuickSort_Date(0, 4999, card.dates, card.names, nullptr, cancel);
    EXPECT_EQ(quickSortFoldedNames() - before, 0u);
    EXPECT_EQ(card.names.first(), QStringLiteral("file00000.jpg"));
    EXPECT_EQ(card.names.last(), QStringLiteral("file04999.jpg"));
}
