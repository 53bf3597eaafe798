#include "controls/modules/MQuickSort.h"

#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/Trapping.h"
#include "platform/automation/Trap.h"
#include "platform/forms/Yield.h"

#include <QCollator>
#include <QProgressBar>
#include <QTime>

#include <cmath>
#include <cstdint>
#include <vector>

namespace tessaly {

namespace {

// The routines' random generator (splitmix64), re-seeded from the time of day at
// every call; the previous state is mixed in, so that calls within one clock tick
// still differ. Small enough that a re-seed per call costs nothing.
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
    const auto ms = static_cast<std::uint64_t>(QTime::currentTime().msecsSinceStartOfDay());
    generatorState() = next() ^ (ms * 0xD1B54A32D192ED03ull);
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
                // Each pass would start again from both ends of the section; the keys
                // it would walk over again are the ones the previous pass walked over
                // (none of them stops a scan), so the passes go on from where the last
                // one stopped: the same exchanges, passes and turns, without walking
                // the section again for every exchange.
                qint32 i = lo;
                qint32 j = hi;
                t.at(50);
                do {
                    while (!(at(i) > pivot) && i < j)
                        ++i;
                    while (!(at(j) < pivot) && j > i)
                        --j;
                    if (i < j)
                        exchange(i, j);
                    turn_();
                    if (cancel_)
                        return;
                } while (i < j);
                t.at(60);
                exchange(i, hi);
                if (cancel_)
                    return;
                turn_();
                t.at(70);
                if ((i - lo) < (hi - i)) {
                    sort(lo, i - 1);
                    if (cancel_)
                        return;
                    turn_();
                    lo = i + 1;
                } else {
                    sort(i + 1, hi);
                    if (cancel_)
                        return;
                    turn_();
                    hi = i - 1;
                }
                ++pendingTurns;
            }
            // The closing turns of the levels that sorted their larger part here.
            t.at(80);
            while (pendingTurns-- > 0) {
                if (cancel_)
                    return;
                turn_();
            }
        } catch (...) {
            passOrRethrow(t);
        }
    }

private:
    const CmpKey& at(qint32 k) const { return cmp_[size_t(k - base_)]; }
    bool after(qint32 a, qint32 b) const { return at(a) > at(b); }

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
        if (!progress_)
            return;
        if (progress_->maximum() > progress_->value())
            progress_->setValue(progress_->value() + 1);
        else
            progress_->setValue(0);
    }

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
                cmp.push_back(makeKey(keys[k]));
        } catch (...) {
            passOrRethrow(t);
        }
    }
    Sorter<Key, Partner, CmpKey>(source, keys, partners, cmp, lo, progress, cancel).sort(lo, hi);
}

// A collation key that orders as the user's locale does with letter case ignored.
struct FoldedKey {
    QCollatorSortKey key;
    bool operator<(const FoldedKey& o) const { return key.compare(o.key) < 0; }
    bool operator>(const FoldedKey& o) const { return key.compare(o.key) > 0; }
};

} // namespace

void QuickSort_str(qint32 lo, qint32 hi, QStringList& names, QList<QDateTime>& dates, QProgressBar* progress,
                   const bool& cancel)
{
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    run<QString, QDateTime, FoldedKey>(QStringLiteral("Tessaly/MQuickSort/QuickSort_str"), lo, hi, names, dates,
                                       progress, cancel, [&](const QString& s) {
                                           return FoldedKey{collator.sortKey(s.toCaseFolded())};
                                       });
}

void QuickSort_CaseSensitive(qint32 lo, qint32 hi, QStringList& names, QList<QDateTime>& dates,
                             QProgressBar* progress, const bool& cancel)
{
    run<QString, QDateTime, QString>(QStringLiteral("Tessaly/MQuickSort/QuickSort_CaseSensitive"), lo, hi, names,
                                     dates, progress, cancel, [](const QString& s) { return s; });
}

void QuickSort_Date(qint32 lo, qint32 hi, QList<QDateTime>& dates, QStringList& names, QProgressBar* progress,
                    const bool& cancel)
{
    run<QDateTime, QString, QDateTime>(QStringLiteral("Tessaly/MQuickSort/QuickSort_Date"), lo, hi, dates, names,
                                       progress, cancel, [](const QDateTime& d) { return d; });
}

} // namespace tessaly
