#pragma once
// Dictionary: text keys to variant items, in the order the keys were added.
//
// Keys compare exactly (BinaryCompare, the default) or without regard to letter case
// (TextCompare); a key keeps the spelling it was added with. The compare mode can be
// changed only while the dictionary is empty (error 5 otherwise).
//
// Errors, as the run time raises them:
//   Add of a key that exists                  457 "This key is already associated ..."
//   Remove of a key that does not exist     32811 "Element not found"
//   CompareMode set on a non-empty dictionary   5
//
// Item(key) read for a missing key gives an empty variant and adds nothing; writing
// Item(key) replaces the item or adds the key at the end.
//
// Items are QVariants: text, numbers, lists, or automation objects (use
// objectVariant() / variantObject() for those).

#include "platform/automation/Export.h"
#include "platform/automation/Object.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <list>

Q_DECLARE_METATYPE(automation::ObjectPtr)

namespace scripting {

enum CompareMethod : qint32 { BinaryCompare = 0, TextCompare = 1 };

inline constexpr qint32 ErrElementNotFound = 32811;

// An automation object as a dictionary item, and back (null when the item is no object).
inline QVariant objectVariant(automation::ObjectPtr obj) { return QVariant::fromValue(std::move(obj)); }
inline automation::ObjectPtr variantObject(const QVariant& v)
{
    return v.metaType() == QMetaType::fromType<automation::ObjectPtr>() ? v.value<automation::ObjectPtr>()
                                                                         : automation::ObjectPtr();
}

class LUMORI_EXPORT Dictionary : public automation::Object {
public:
    Dictionary() = default;
    explicit Dictionary(CompareMethod mode) : mode_(mode) {}
    Dictionary(const Dictionary& other);
    Dictionary& operator=(const Dictionary& other);
    Dictionary(Dictionary&&) noexcept = default;
    Dictionary& operator=(Dictionary&&) noexcept = default;
    ~Dictionary() override;

    QString typeName() const override { return QStringLiteral("Dictionary"); }

    CompareMethod CompareMode() const { return mode_; }
    void setCompareMode(CompareMethod mode);

    void Add(const QString& key, const QVariant& item);
    bool Exists(const QString& key) const;
    QVariant Item(const QString& key) const;
    void setItem(const QString& key, const QVariant& item);
    void Remove(const QString& key);
    void RemoveAll();
    qint32 Count() const { return static_cast<qint32>(entries_.size()); }

    // In the order the keys were added.
    QStringList Keys() const;
    QVariantList Items() const;

    // The key as it was added, for a key given in any spelling the compare mode accepts
    // (empty when missing).
    QString storedKey(const QString& key) const;

private:
    struct Entry {
        QString key;
        QVariant item;
    };
    using Iter = std::list<Entry>::iterator;

    QString norm(const QString& key) const;
    void rebuildIndex();

    CompareMethod mode_ = BinaryCompare;
    std::list<Entry> entries_;
    QHash<QString, Iter> index_;
};

} // namespace scripting
