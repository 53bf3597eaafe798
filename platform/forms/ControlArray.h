#pragma once
// Control arrays made at run time: element 0 is made with the form, further elements are
// loaded by index (Load Control(n)) as copies of the first one's kind, each placed in a
// parent of the caller's choice. Indexes are 0 .. Count()-1 without gaps; elements live
// as long as their parent widget. No element is ever unloaded here.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace forms {

template <typename T>
class ControlArray {
public:
    using Maker = std::function<T*(QWidget* parent, int index)>;

    explicit ControlArray(Maker maker) : maker_(std::move(maker)) {}

    // Loads the element of the next index into parent and returns it.
    T* load(QWidget* parent)
    {
        T* c = maker_(parent, count());
        items_.push_back(c);
        return c;
    }
    int count() const { return static_cast<int>(items_.size()); }
    T* operator[](int index) const { return items_.at(static_cast<size_t>(index)).data(); }
    // The index of an element, -1 for a control that is none of them.
    int indexOf(const QObject* c) const
    {
        for (size_t i = 0; i < items_.size(); ++i)
            if (items_[i].data() == c)
                return static_cast<int>(i);
        return -1;
    }

private:
    Maker maker_;
    std::vector<QPointer<T>> items_;
};

} // namespace forms
