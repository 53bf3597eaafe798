/*
 * Keeps entries in a std::list, so keys and items come out in insertion order, and a QHash from
 * each normalized key to its list node, so lookups need no scan. List iterators stay valid when
 * other nodes are added or erased, so each hash value keeps pointing at its entry. Every call that
 * changes entries_ updates index_ in the same call.
 */
#include "platform/scripting/Dictionary.h"
#include "platform/automation/Error.h"

namespace scripting {

// The copied iterators would point into other's list, so the index is rebuilt over this copy's own
// nodes; the Object base is default-constructed, not copied.
Dictionary::Dictionary(const Dictionary& other) : automation::Object(), mode_(other.mode_), entries_(other.entries_)
{
    rebuildIndex();
}

Dictionary& Dictionary::operator=(const Dictionary& other)
{
    if (this != &other) {
        mode_ = other.mode_;
        entries_ = other.entries_;
        rebuildIndex();
    }
    return *this;
}

Dictionary::~Dictionary() = default;

QString Dictionary::norm(const QString& key) const
{
    // Under TextCompare, "Key" and "KEY" both index as the folded form, while the entry keeps the
    // spelling it was given.
    return mode_ == TextCompare ? key.toCaseFolded() : key;
}

void Dictionary::rebuildIndex()
{
    index_.clear();
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        index_.insert(norm(it->key), it);
}

void Dictionary::setCompareMode(CompareMethod mode)
{
    if (mode != BinaryCompare && mode != TextCompare)
        automation::raise(automation::ErrInvalidCall);
    // The index was built with the current normalization, so the mode may change only while there
    // is nothing indexed.
    if (!entries_.empty())
        automation::raise(automation::ErrInvalidCall);
    mode_ = mode;
}

void Dictionary::Add(const QString& key, const QVariant& item)
{
    const QString k = norm(key);
    if (index_.contains(k))
        automation::raise(automation::ErrKeyExists);
    entries_.push_back({key, item});
    index_.insert(k, std::prev(entries_.end()));
}

bool Dictionary::Exists(const QString& key) const { return index_.contains(norm(key)); }

QVariant Dictionary::Item(const QString& key) const
{
    const auto it = index_.constFind(norm(key));
    return it == index_.constEnd() ? QVariant() : it.value()->item;
}

void Dictionary::setItem(const QString& key, const QVariant& item)
{
    const QString k = norm(key);
    const auto it = index_.find(k);
    if (it != index_.end()) {
        // An existing key keeps its stored spelling and its place in the order; only the item
        // changes.
        it.value()->item = item;
        return;
    }
    entries_.push_back({key, item});
    index_.insert(k, std::prev(entries_.end()));
}

void Dictionary::Remove(const QString& key)
{
    const auto it = index_.find(norm(key));
    if (it == index_.end())
        automation::raise(ErrElementNotFound, {}, QStringLiteral("Element not found"));
    // The list node is erased through the stored iterator before the hash entry that holds it.
    entries_.erase(it.value());
    index_.erase(it);
}

void Dictionary::RemoveAll()
{
    index_.clear();
    entries_.clear();
}

QStringList Dictionary::Keys() const
{
    QStringList out;
    out.reserve(static_cast<qsizetype>(entries_.size()));
    for (const Entry& e : entries_)
        out.append(e.key);
    return out;
}

QVariantList Dictionary::Items() const
{
    QVariantList out;
    out.reserve(static_cast<qsizetype>(entries_.size()));
    for (const Entry& e : entries_)
        out.append(e.item);
    return out;
}

QString Dictionary::storedKey(const QString& key) const
{
    const auto it = index_.constFind(norm(key));
    return it == index_.constEnd() ? QString() : it.value()->key;
}

} // namespace scripting
