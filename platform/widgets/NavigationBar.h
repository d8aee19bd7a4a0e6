#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>

// A navigation bar of one panel of large-icon items: a caption line at the top,
// then one item after another, each its picture with the caption under it.
// It paints the selection and reports clicks and keys; what an item does is
// the owner's business, so a click does not select by itself. A click is a
// press and a release of the left button over the same item.
class TNavigationBar : public QWidget {
    Q_OBJECT
public:
    struct Item {
        QString caption;
        QIcon icon;  // a null icon shows no picture
    };

    static constexpr int ItemHeight = 60;
    static constexpr int ImageSize = 32;
    // Leaves the caption under the picture two lines of an 11-pixel font.
    static constexpr int ImageTop = 2;
    // How a caption is drawn in its rectangle, under the item's picture.
    static constexpr int CaptionFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;

    explicit TNavigationBar(QWidget* parent = nullptr);

    void setPanelCaption(const QString& caption);
    QString panelCaption() const { return panelCaption_; }

    void addItem(const QString& caption, const QIcon& icon);
    void setItemIcon(int index, const QIcon& icon);
    int itemCount() const { return static_cast<int>(items_.size()); }
    const Item& item(int index) const { return items_.at(index); }

    int itemIndex() const { return itemIndex_; }
    void setItemIndex(int index);

    QRect itemRect(int index) const;
    QRect captionRect(int index) const;
    QSize sizeHint() const override;

signals:
    void itemClick(int panel, int item);
    // The key as Qt codes it, by reference as the handler may change it.
    void keyDown(int& key, Qt::KeyboardModifiers shift);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int headerHeight() const;
    int itemAt(const QPoint& position) const;

    QString panelCaption_;
    QList<Item> items_;
    int itemIndex_ = 0;
    int pressedItem_ = -1;  // under the left button's press, until its release
};
