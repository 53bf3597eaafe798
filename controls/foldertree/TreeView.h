#pragma once
// The folder tree's tree control: a Qt tree widget holding keyed nodes, as the
// folder tree uses them.
//
// Nodes (TreeNode) carry a key that is unique in the tree, a text, two picture
// numbers of the tree's image list (one shown while the node is not selected, one
// while it is), a tag, the expanded state and the sorted flag. A node with Sorted set
// keeps its children in alphabetical order of their texts (letter case ignored,
// ties in character order); other nodes keep the order in which children were added.
//
// The nodes collection: a node is found by its key (Node, error 35601 "Element not
// found" when no node has it) or by its index (NodeAt, 1-based in the order the
// nodes were added, error 35600 "Index out of bounds"); adding a node with a key
// that exists anywhere in the tree fails with error 35602 "Key is not unique in
// collection" and adds nothing. Removing a node removes its subtree, and the indexes
// of later nodes move down.
//
// FullPath: the texts of a node and its ancestors from the root down, joined by the
// tree's path separator (PathSeparator, "\" unless set).
//
// Events reach one listener (TreeViewEvents), synchronously, except Expand: the tree
// raises it after a node has been expanded by the user (the expander, the keyboard,
// a double click, expandItem()), through the event queue, so that the handler may
// give the message loop a turn and change the tree freely; it names the node by its
// key and is dropped when that node is gone by then. Expanding a node in code
// (TreeNode::setExpanded, EnsureVisible) raises nothing. NodeClick follows a press
// and release of the left or right button on a node; the node is selected at the
// press, so it is the selected node when NodeClick arrives. Positions of mouse
// events are in twips. Key codes are virtual key codes (27 Esc,
// 112 F1, 113 F2, 116 F5, ...); a KeyDown or KeyUp handler that sets the code to 0
// consumes the key.
//
// Label editing: StartLabelEdit opens the in-place editor on the selected node after
// BeforeLabelEdit (Cancel set refuses it). Enter ends the edit with AfterLabelEdit
// (the text typed; Cancel set keeps the old label, otherwise the node shows the new
// text); Esc closes the editor with the label unchanged and raises KeyUp with 27, as
// the release of Esc does. An edit ends in code through EndLabelEdit.
//
// Drag and drop (manual drag mode: a drag starts only when the tree's user calls
// OLEDrag): MouseMove reports moves with a button held; OLEDragOver and OLEDragDrop
// report drags over the tree and drops on it with the effects offered (1 copy, 2 move)
// coming in and the effect shown or done going back; OLEStartDrag fills a drag that
// OLEDrag starts and OLECompleteDrag ends it with the effect the target reported.
// The drop-highlight node is drawn as the drop mark. ScrollLines scrolls the view by
// lines (the vertical-scroll request: -1 a line up, 1 a line down).

#include "platform/automation/Export.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>
#include <QTreeWidget>
#include <QTreeWidgetItem>

class QMimeData;

namespace tessaly {

class TreeView;

// Error numbers of the tree control.
inline constexpr qint32 ErrTreeIndexOutOfBounds = 35600;
inline constexpr qint32 ErrTreeElementNotFound = 35601;
inline constexpr qint32 ErrTreeKeyNotUnique = 35602;

class LUMORI_EXPORT TreeNode : public QTreeWidgetItem {
public:
    const QString& Key() const { return key_; }
    // Changes the key; 35602 when another node has it.
    void setKey(const QString& key);

    // The node's text as given (a folder name exactly as the file system layer read it,
    // so that paths built from it find the folder); the view shows its readable form
    // (fsname::display), which differs only for names that are not valid UTF-8.
    QString Text() const { return QTreeWidgetItem::data(0, Qt::DisplayRole).toString(); }
    // A child of a sorted node moves to its place among its siblings.
    void setText(const QString& text);

    qint32 Image() const { return image_; }
    void setImage(qint32 picture);
    qint32 SelectedImage() const { return selectedImage_; }
    void setSelectedImage(qint32 picture);

    const QString& Tag() const { return tag_; }
    void setTag(const QString& tag) { tag_ = tag; }

    bool Expanded() const { return isExpanded(); }
    // Expands or collapses the node without raising Expand.
    void setExpanded(bool expanded);

    bool Sorted() const { return sorted_; }
    // Setting it sorts the present children at once.
    void setSorted(bool sorted);

    qint32 Children() const { return childCount(); }
    TreeNode* Child() const;       // first child, or null
    TreeNode* Next() const;        // next sibling, or null
    TreeNode* Previous() const;    // previous sibling, or null
    TreeNode* FirstSibling() const;
    TreeNode* LastSibling() const;
    TreeNode* Parent() const;      // null for a root
    qint32 Index() const;          // 1-based place in the nodes collection
    QString FullPath() const;
    bool Selected() const { return isSelected(); }
    // Expands every ancestor (without events) and scrolls the node into view.
    void EnsureVisible();

    TreeView* tree() const;

    QVariant data(int column, int role) const override;
    bool operator<(const QTreeWidgetItem& other) const override;

private:
    friend class TreeView;
    TreeNode(QString key, const QString& text, qint32 image, qint32 selectedImage);
    // The sibling offset places away (negative: before), or null.
    TreeNode* sibling(int offset) const;

    QString key_;
    QString tag_;
    qint32 image_ = 0;
    qint32 selectedImage_ = 0;
    bool sorted_ = false;
};

// The tree control's events.
class LUMORI_EXPORT TreeViewEvents {
public:
    virtual ~TreeViewEvents() = default;
    virtual void Expand(TreeNode& node) {}
    virtual void NodeClick(TreeNode& node) {}
    // button 1 left, 2 right, 4 middle; shift bits 1 Shift, 2 Ctrl, 4 Alt.
    virtual void MouseDown(qint32 button, qint32 shift, double x, double y) {}
    virtual void KeyDown(qint32& keyCode, qint32 shift) {}
    virtual void KeyUp(qint32& keyCode, qint32 shift) {}
    virtual void LostFocus() {}
    virtual void MouseMove(qint32 button, qint32 shift, double x, double y) {}
    virtual void BeforeLabelEdit(bool& Cancel) {}
    virtual void AfterLabelEdit(bool& Cancel, const QString& NewString) {}
    // Data: the drag's data; Effect in: the effects offered, out: the effect shown.
    // State: 0 entering, 1 leaving, 2 moving over.
    virtual void OLEDragOver(const QMimeData* Data, quint32& Effect, qint32 Button, qint32 Shift, double x, double y,
                             qint32 State) {}
    virtual void OLEDragDrop(const QMimeData* Data, quint32& Effect, qint32 Button, qint32 Shift, double x, double y) {}
    virtual void OLEStartDrag(QStringList& Files, quint32& AllowedEffects) {}
    virtual void OLECompleteDrag(quint32 Effect) {}
};

class LUMORI_EXPORT TreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TreeView(QWidget* parent = nullptr);
    ~TreeView() override;

    void setListener(TreeViewEvents* listener) { listener_ = listener; }

    // The pictures by number (1 = the first); 0 or a number past the end shows none.
    void setImageList(const QList<QIcon>& pictures);
    QIcon picture(qint32 number) const;

    const QString& PathSeparator() const { return separator_; }
    void setPathSeparator(const QString& separator) { separator_ = separator; }

    // Adds a node as the last child of parent (at its sorted place when parent is
    // Sorted), or as the last root when parent is null. 35602 for a key in use, 35601
    // when parent is not a node of this tree.
    TreeNode* Add(TreeNode* parent, const QString& key, const QString& text, qint32 image = 0,
                  qint32 selectedImage = 0);

    // The node with that key; 35601 when there is none.
    TreeNode* Node(const QString& key) const;
    // The same without an error: null when there is none.
    TreeNode* find(const QString& key) const;
    // The node at a 1-based index; 35600 outside 1..Count().
    TreeNode* NodeAt(qint32 index) const;
    qint32 Count() const { return static_cast<qint32>(order_.size()); }

    // Removes the node and its subtree; 35601 for an unknown key.
    void Remove(const QString& key);
    void Remove(TreeNode* node);
    // Removes every child of node, always the first child, until it has none.
    void RemoveChildren(TreeNode* node);
    // Removes every node.
    void ClearNodes();

    TreeNode* SelectedItem() const;
    // Selects the node (null: no node is selected).
    void setSelectedItem(TreeNode* node);
    TreeNode* DropHighlight() const { return dropHighlight_; }
    void setDropHighlight(TreeNode* node);

    // The node at a point (pixels of the viewport), or null.
    TreeNode* HitTest(const QPoint& point) const;

    // Label editing of the selected node (see the top of this file).
    void StartLabelEdit();
    bool labelEditing() const { return editing_ != nullptr; }
    // Ends an open edit as Enter would with the text given.
    void EndLabelEdit(const QString& text);
    // Ends an open edit as Esc would.
    void CancelLabelEdit();

    // Scrolls the view by lines: negative up, positive down.
    void ScrollLines(int lines);

    // Starts the drag (OLEStartDrag fills it); returns when it has ended, after
    // OLECompleteDrag, with the effect the target reported.
    quint32 OLEDrag();

    // Raises the drag events as a drag from anywhere would, positions in pixels of
    // the viewport (the drag-and-drop events of Qt arrive here too).
    quint32 dragOver(const QMimeData* data, quint32 offered, qint32 button, qint32 shift, const QPoint& pos,
                     qint32 state);
    quint32 drop(const QMimeData* data, quint32 offered, qint32 button, qint32 shift, const QPoint& pos);

    // Text order of sorted children: letter case ignored, ties in character order.
    static bool textBefore(const QString& a, const QString& b);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    friend class TreeNode;
    void rekey(TreeNode* node, const QString& key);
    void placeAmongSiblings(TreeNode* node);
    void setExpandedQuietly(TreeNode* node, bool expanded);
    void forget(TreeNode* node);
    qint32 indexOf(const TreeNode* node) const;
    // Raises KeyDown (down) or KeyUp for a key the tree's users ask for; true when the
    // handler consumed it.
    bool keyConsumed(QKeyEvent* event, bool down);

    TreeViewEvents* listener_ = nullptr;
    QList<QIcon> pictures_;
    QString separator_ = QStringLiteral("\\");
    QHash<QString, TreeNode*> keys_;
    QList<TreeNode*> order_;
    TreeNode* dropHighlight_ = nullptr;
    TreeNode* editing_ = nullptr;
    class LabelDelegate;
    friend class LabelDelegate;
    void labelEdited(const QString& text);
    TreeNode* pressed_ = nullptr;
    Qt::MouseButton pressedButton_ = Qt::NoButton;
    int quiet_ = 0; // > 0 while the code expands or collapses nodes
};

// Platform key code of a Qt key (0 when it has none that the tree's users ask for).
LUMORI_EXPORT qint32 virtualKeyCode(int qtKey);

} // namespace tessaly
