#pragma once
// A list argument as the mail members take it: a variant holding one text (one
// entry), a text array with its bounds (one entry per element), an array that was
// never dimensioned (no bounds: reading it fails with error 9), a value of another
// kind (an array of variants, a number, ...) or nothing at all (an omitted argument).
//
//     automation::TextList::text("ann@example.org")
//     automation::TextList::array({"a", "b"}, 1)        // bounds 1 to 2
//     automation::TextList::unbounded()
//     automation::TextList::other("1")                  // a value whose text is "1"

#include <QString>
#include <QStringList>
#include <optional>

namespace automation {

class TextList {
public:
    enum class Kind { Text, TextArray, Unbounded, Other, Missing };

    TextList() = default; // Missing
    static TextList text(QString value)
    {
        TextList l;
        l.kind_ = Kind::Text;
        l.text_ = std::move(value);
        return l;
    }
    static TextList array(QStringList items, qint32 lowerBound = 0)
    {
        TextList l;
        l.kind_ = Kind::TextArray;
        l.items_ = std::move(items);
        l.lowerBound_ = lowerBound;
        return l;
    }
    static TextList unbounded()
    {
        TextList l;
        l.kind_ = Kind::Unbounded;
        return l;
    }
    // A value of another kind; textForm is its text, nullopt when it has none.
    static TextList other(std::optional<QString> textForm = std::nullopt)
    {
        TextList l;
        l.kind_ = Kind::Other;
        l.otherText_ = std::move(textForm);
        return l;
    }

    Kind kind() const { return kind_; }
    bool isText() const { return kind_ == Kind::Text; }
    // A text array, with bounds or without.
    bool isTextArray() const { return kind_ == Kind::TextArray || kind_ == Kind::Unbounded; }

    const QString& textValue() const { return text_; }
    // The elements of a text array in index order (none for an unbounded array).
    const QStringList& items() const { return items_; }
    qint32 lowerBound() const { return lowerBound_; }
    qint32 upperBound() const { return lowerBound_ + static_cast<qint32>(items_.size()) - 1; }
    // The value's text for a value of another kind (or an omitted one): nullopt when it has none.
    const std::optional<QString>& otherText() const { return otherText_; }

    // The entries, untrimmed, in order: the one text, or the array's elements; nothing
    // for an unbounded array or a value of another kind.
    QStringList entries() const
    {
        if (kind_ == Kind::Text)
            return {text_};
        if (kind_ == Kind::TextArray)
            return items_;
        return {};
    }

private:
    Kind kind_ = Kind::Missing;
    QString text_;
    QStringList items_;
    qint32 lowerBound_ = 0;
    std::optional<QString> otherText_;
};

} // namespace automation
