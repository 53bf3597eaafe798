#pragma once
// The grid's selection: a set of picture ids that keeps the order in which they were
// added. Membership, adding and removing cost the same whatever the list's length.
// Selecting every picture of a list (Ctrl+A) is kept as the range 0 .. count - 1
// without a member per picture until a change needs them one by one, so that it
// costs nothing on a list of millions.

#include <QList>
#include <QSet>
#include <QtGlobal>

namespace tessaly {

class GridSelection {
public:
    bool contains(qint32 id) const { return all_ > 0 ? (id >= 0 && id < all_) : set_.contains(id); }
    qint64 size() const { return all_ > 0 ? all_ : order_.size(); }
    bool isEmpty() const { return size() == 0; }
    // True when the selection is the whole range 0 .. count - 1 kept as a range.
    qint32 allCount() const { return all_; }

    void clear()
    {
        all_ = 0;
        set_.clear();
        order_.clear();
    }
    // 0, 1, ..., count - 1 in that order.
    void selectAll(qint32 count)
    {
        clear();
        all_ = std::max(0, count);
    }
    // Adds an id that is not yet selected; false when it already was.
    bool add(qint32 id)
    {
        if (contains(id))
            return false;
        spread();
        set_.insert(id);
        order_.append(id);
        return true;
    }
    bool remove(qint32 id)
    {
        if (!contains(id))
            return false;
        spread();
        set_.remove(id);
        order_.removeOne(id);
        return true;
    }
    // The ids in the order they were selected.
    QList<qint32> ids() const
    {
        if (all_ == 0)
            return order_;
        QList<qint32> out;
        out.reserve(all_);
        for (qint32 i = 0; i < all_; ++i)
            out.append(i);
        return out;
    }

private:
    // The range becomes one member per id.
    void spread()
    {
        if (all_ == 0)
            return;
        const qint32 n = all_;
        all_ = 0;
        set_.reserve(n + 1);
        order_.reserve(n + 1);
        for (qint32 i = 0; i < n; ++i) {
            set_.insert(i);
            order_.append(i);
        }
    }

    qint32 all_ = 0;
    QSet<qint32> set_;
    QList<qint32> order_;
};

} // namespace tessaly
