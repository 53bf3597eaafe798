#include "controls/modules/MQuickSort.h"

#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/Trapping.h"
#include "platform/automation/Trap.h"
#include "platform/forms/Yield.h"

#include <QCollator>
#include <QProgressBar>
#include <QtAlgorithms>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tessaly {

namespace {

// The routines' random generator (splitmix64), re-seeded from the monotonic clock at
// every call; the previous state is mixed in, so that calls within one clock tick
// still differ. The monotonic clock is read without a system call and without the
// time-zone look-up that reading the time of day costs, so a re-seed per partition
// pass costs nothing.
std::uint64_t& generatorState()
{
    thread_local std::uint64_t state = 0x9E3779B97F4A7C15ull;
    return state;
}

std::uint64_t next()
{
    std::uint64_t z = (generatorState() += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

void reseed()
{
    const auto ns = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    generatorState() = next() ^ (ns * 0xD1B54A32D192ED03ull);
}

quint64& comparisons()
{
    thread_local quint64 count = 0;
    return count;
}

quint64& foldedNames()
{
    thread_local quint64 count = 0;
    return count;
}

// Uniform in [0, 1): the top 53 bits of the next value.
double uniform() { return double(next() >> 11) * 0x1.0p-53; }

// One sort: the key list, its partner list, the comparison keys (kept in step with the
// key list, from index base on), the progress bar and the cancel flag.
template <typename Key, typename Partner, typename CmpKey>
class Sorter {
public:
    Sorter(QString source, QList<Key>& keys, QList<Partner>& partners, std::vector<CmpKey>& cmp, qint32 base,
           QProgressBar* progress, const bool& cancel)
        : source_(std::move(source)), keys_(keys), partners_(partners), cmp_(cmp), base_(base),
          progress_(progress), cancel_(cancel)
    {
        turn_.start();
    }

    void sort(qint32 lo, qint32 hi)
    {
        automation::Trap t(source_);
        try {
            t.at(10);
            qint32 pendingTurns = 0; // levels whose larger part this loop is sorting
            for (;;) {
                t.at(20);
                if (cancel_)
                    return;
                reseed();
                if (lo >= hi)
                    break;
                t.at(30);
                checkBounds(lo, hi);
                if (hi - lo == 1) {
                    if (after(lo, hi))
                        exchange(lo, hi);
                    break;
                }
                t.at(40);
                const qint32 p = lo + static_cast<qint32>(std::floor(uniform() * double(hi - lo + 1)));
                exchange(p, hi);
                const CmpKey pivot = at(hi);
                // Three-way partition (Bentley and McIlroy): the scans stop at keys equal
                // to the pivot, which are gathered at both ends of the section as the
                // scans meet them and moved beside the pivot afterwards. The section
                // then splits into keys before the pivot, keys equal to it (done) and
                // keys after it, so a run of equal keys (thousands of files of one
                // date) costs no more than distinct keys. Each pass of the scans is a
                // step with its message-loop turn and cancel test.
                qint32 i = lo - 1;
                qint32 j = hi;
                qint32 eqLo = lo - 1; // at(lo..eqLo) equal the pivot
                qint32 eqHi = hi;     // at(eqHi..hi - 1) equal the pivot
                t.at(50);
                for (;;) {
                    while (less(at(++i), pivot)) {
                    }
                    while (less(pivot, at(--j)))
                        if (j == lo)
                            break;
                    if (i >= j)
                        break;
                    exchange(i, j);
                    // The scans stopped at i and j: neither key is on the wrong side, so
                    // one comparison tells each whether it equals the pivot.
                    // (at(i) is at most the pivot, at(j) at least.)
                    if (!less(at(i), pivot))
                        exchange(++eqLo, i);
                    if (!less(pivot, at(j)))
                        exchange(--eqHi, j);
                    turn();
                    if (cancel_)
                        return;
                }
                t.at(60);
                exchange(i, hi);
                // The equal keys from both ends to beside the pivot: the section is then
                // lo..lessEnd before it, lessEnd + 1 .. greaterStart - 1 equal to it, and
                // greaterStart..hi after it. Where the equal keys outnumber the others
                // the exchanges stop in the middle (the rest would exchange equal keys).
                const qint32 lessEnd = i - 1 - (eqLo - lo + 1);
                const qint32 greaterStart = i + 1 + (hi - eqHi);
                for (qint32 a = lo, b = i - 1; a <= eqLo && a < b; ++a, --b)
                    exchange(a, b);
                for (qint32 a = hi - 1, b = i + 1; a >= eqHi && a > b; --a, ++b)
                    exchange(a, b);
                if (cancel_)
                    return;
                turn();
                t.at(70);
                if ((lessEnd - lo) < (hi - greaterStart)) {
                    sort(lo, lessEnd);
                    if (cancel_)
                        return;
                    turn();
                    lo = greaterStart;
                } else {
                    sort(greaterStart, hi);
                    if (cancel_)
                        return;
                    turn();
                    hi = lessEnd;
                }
                ++pendingTurns;
            }
            // The closing turns of the levels that sorted their larger part here.
            t.at(80);
            while (pendingTurns-- > 0) {
                if (cancel_)
                    return;
                turn();
            }
        } catch (...) {
            passOrRethrow(t);
        }
    }

private:
    const CmpKey& at(qint32 k) const { return cmp_[size_t(k - base_)]; }
    // Counted here and added to the thread's count with the progress (a thread-local
    // count per comparison costs a look-up of the thread's storage each).
    bool less(const CmpKey& a, const CmpKey& b)
    {
        ++compared_;
        return a < b;
    }
    bool after(qint32 a, qint32 b) { return less(at(b), at(a)); }

    void checkBounds(qint32 lo, qint32 hi) const
    {
        if (lo < base_ || hi >= keys_.size() || hi >= partners_.size() || size_t(hi - base_) >= cmp_.size())
            automation::raise(automation::ErrSubscript);
    }

    void exchange(qint32 a, qint32 b)
    {
        keys_.swapItemsAt(a, b);
        partners_.swapItemsAt(a, b);
        std::swap(cmp_[size_t(a - base_)], cmp_[size_t(b - base_)]);
        if (++pendingSteps_ >= 64)
            flushProgress();
    }

public:
    // The bar advanced by the exchanges made since it was last brought up to date: one
    // per exchange, back to 0 after its maximum. It is brought up to date every 64
    // exchanges, before every message-loop turn (the only moments it can be seen) and
    // when the sort ends, which shows the same values as setting it at every exchange
    // without paying a bar update (a signal, and a repaint of a visible bar) for each.
    // The thread's count of comparisons is brought up to date at the same moments.
    void flushProgress()
    {
        comparisons() += compared_;
        compared_ = 0;
        const quint64 steps = pendingSteps_;
        pendingSteps_ = 0;
        if (!progress_ || steps == 0)
            return;
        const qint64 max = progress_->maximum();
        const qint64 value = progress_->value();
        if (progress_->minimum() == 0 && max >= 0 && value >= 0 && value <= max) {
            progress_->setValue(int((quint64(value) + steps) % quint64(max + 1)));
            return;
        }
        for (quint64 k = 0; k < steps; ++k) {
            if (progress_->maximum() > progress_->value())
                progress_->setValue(progress_->value() + 1);
            else
                progress_->setValue(0);
        }
    }

private:
    void turn()
    {
        if (!turn_.due())
            return;
        flushProgress();
        turn_();
    }

    quint64 pendingSteps_ = 0;
    quint64 compared_ = 0;

    QString source_;
    QList<Key>& keys_;
    QList<Partner>& partners_;
    std::vector<CmpKey>& cmp_;
    qint32 base_;
    QProgressBar* progress_;
    const bool& cancel_;
    // The message loop's turns of one whole sort: the first one always, then at most
    // one every 10 ms, so that a turn per pass costs nothing while no time has passed.
    forms::StepTurn turn_;
};

// The comparison keys of the section lo..hi; raises 9 when the section lies outside
// either list.
template <typename Key, typename Partner, typename CmpKey, typename MakeKey>
void run(const QString& source, qint32 lo, qint32 hi, QList<Key>& keys, QList<Partner>& partners,
         QProgressBar* progress, const bool& cancel, MakeKey makeKey)
{
    std::vector<CmpKey> cmp;
    if (lo < hi && !cancel) {
        automation::Trap t(source);
        try {
            t.at(10);
            if (lo < 0 || hi >= keys.size() || hi >= partners.size())
                automation::raise(automation::ErrSubscript);
            cmp.reserve(size_t(hi - lo + 1));
            for (qint32 k = lo; k <= hi; ++k)
                cmp.push_back(makeKey(keys[k], partners[k]));
        } catch (...) {
            passOrRethrow(t);
        }
    }
    Sorter<Key, Partner, CmpKey> sorter(source, keys, partners, cmp, lo, progress, cancel);
    struct Flush {
        Sorter<Key, Partner, CmpKey>& s;
        ~Flush() { s.flushProgress(); }
    } flush{sorter};
    sorter.sort(lo, hi);
}

// The rests of two names from unit `from` on (moved back to the start of a code point
// the units before it began), case-folded and compared by code units.
Q_NEVER_INLINE int compareFoldedRests(const QString& a, const QString& b, qsizetype from)
{
    ++foldedNames();
    if (from > 0 && a.at(from - 1).isHighSurrogate())
        --from;
    return QtPrivate::compareStrings(QStringView(a).mid(from).toString().toCaseFolded(),
                                     QStringView(b).mid(from).toString().toCaseFolded(), Qt::CaseSensitive);
}

// Names compared with letter case ignored, exactly as their case-folded forms compare
// by code units, without making the folded copies: the units the names share are
// skipped (four at a time), ASCII letters fold on the way (the folded form of an ASCII
// letter is its lower case, of any other ASCII unit the unit itself), and from the
// first differing code point that is not ASCII on either side the rests are folded and
// compared (folding goes code point by code point, so the rests decide as the whole
// names would). Names of pictures are mostly ASCII, and most pairs differ before any
// other letter.
inline int compareFolded(const QString& a, const QString& b)
{
    const char16_t* p = reinterpret_cast<const char16_t*>(a.constData());
    const char16_t* q = reinterpret_cast<const char16_t*>(b.constData());
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype i = 0;
    for (;;) {
        // The first unit that differs, four units at a time.
        bool found = false;
        while (i + 4 <= n) {
            quint64 x, y;
            std::memcpy(&x, p + i, sizeof x);
            std::memcpy(&y, q + i, sizeof y);
            if (x != y) {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
                i += qCountTrailingZeroBits(x ^ y) / 16;
#else
                i += qCountLeadingZeroBits(x ^ y) / 16;
#endif
                found = true;
                break;
            }
            i += 4;
        }
        if (!found) {
            while (i < n && p[i] == q[i])
                ++i;
            if (i == n)
                break;
        }
        char16_t x = p[i], y = q[i];
        if ((x | y) >= 0x80)
            return compareFoldedRests(a, b, i);
        if (x >= u'A' && x <= u'Z')
            x += 32;
        if (y >= u'A' && y <= u'Z')
            y += 32;
        if (x != y)
            return x < y ? -1 : 1;
        ++i;
    }
    if (a.size() == b.size())
        return 0;
    // One is the other's start; a code point cut at the end is compared whole.
    if (n > 0 && QChar::isHighSurrogate(p[n - 1]))
        return compareFoldedRests(a, b, n);
    return a.size() < b.size() ? -1 : 1;
}

// A date with its file's name: dates as whole milliseconds (a comparison of two local
// date-times would convert both to the instant they stand for, a time-zone look-up
// each), files of the same date in name order (letter case ignored, then code units).
// The names of a folder differ, so no two keys are equal. The key shares the name
// with the list, as the name sort's key does.
struct DateKey {
    qint64 ms = 0;
    QString name;
    bool valid = false;
    int compare(const DateKey& o) const
    {
        if (valid != o.valid)
            return valid ? 1 : -1; // a missing date first
        if (ms != o.ms)
            return ms < o.ms ? -1 : 1;
        const int c = compareFolded(name, o.name);
        return c != 0 ? c : QtPrivate::compareStrings(name, o.name, Qt::CaseSensitive);
    }
    bool operator<(const DateKey& o) const { return compare(o) < 0; }
    bool operator>(const DateKey& o) const { return compare(o) > 0; }
};

// A collation key that orders as the user's locale does with letter case ignored.
struct FoldedKey {
    QCollatorSortKey key;
    bool operator<(const FoldedKey& o) const { return key.compare(o.key) < 0; }
    bool operator>(const FoldedKey& o) const { return key.compare(o.key) > 0; }
};

} // namespace

quint64 quickSortComparisons() { return comparisons(); }

quint64 quickSortFoldedNames() { return foldedNames(); }

void QuickSort_str(qint32 lo, qint32 hi, QStringList& names, QList<QDateTime>& dates, QProgressBar* progress,
                   const bool& cancel)
{
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    run<QString, QDateTime, FoldedKey>(QStringLiteral("Tessaly/MQuickSort/QuickSort_str"), lo, hi, names, dates,
                                       progress, cancel, [&](const QString& s, const QDateTime&) {
                                           return FoldedKey{collator.sortKey(s.toCaseFolded())};
                                       });
}

void QuickSort_CaseSensitive(qint32 lo, qint32 hi, QStringList& names, QList<QDateTime>& dates,
                             QProgressBar* progress, const bool& cancel)
{
    run<QString, QDateTime, QString>(QStringLiteral("Tessaly/MQuickSort/QuickSort_CaseSensitive"), lo, hi, names,
                                     dates, progress, cancel, [](const QString& s, const QDateTime&) { return s; });
}

void QuickSort_Date(qint32 lo, qint32 hi, QList<QDateTime>& dates, QStringList& names, QProgressBar* progress,
                    const bool& cancel)
{
    // The instant of a local date-time costs a time-zone look-up; files of one folder
    // share dates in runs (a card copied at once), so the last one is remembered.
    struct Instants {
        QDateTime last;
        qint64 lastMs = 0;
        qint64 of(const QDateTime& d)
        {
            if (d.timeSpec() != Qt::LocalTime)
                return d.toMSecsSinceEpoch();
            // Two local date-times of the same daylight-saving state compare by their
            // fields, without a look-up.
            if (!last.isValid() || !(d == last)) {
                last = d;
                lastMs = d.toMSecsSinceEpoch();
            }
            return lastMs;
        }
    } instants;
    run<QDateTime, QString, DateKey>(QStringLiteral("Tessaly/MQuickSort/QuickSort_Date"), lo, hi, dates, names,
                                     progress, cancel, [&](const QDateTime& d, const QString& name) {
                                         return DateKey{d.isValid() ? instants.of(d) : 0, name, d.isValid()};
                                     });
}

} // namespace tessaly
