/*
 * Places items left to right and starts a new row when the next item would pass the right edge.
 * The same arrange routine does the placing, called from setGeometry, and the measuring, called
 * from heightForWidth, so the rows a height is computed for are the rows that are laid out. The
 * layout owns its items: addItem stores them and the destructor deletes any it still holds.
 */
#include "ui/flow_layout.h"

#include <QWidget>

namespace vlm::ui {

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent), spacing_(spacing) {}

FlowLayout::~FlowLayout() {
  // takeAt(0) returns null once the list is empty, which ends the loop; each item taken is deleted
  // here because the layout owns it.
  while (QLayoutItem* item = takeAt(0))
    delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
  items_.append(item);
}

QLayoutItem* FlowLayout::itemAt(int index) const {
  // Any out-of-range index, negative ones included, gives null rather than touching the list.
  return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

QSize FlowLayout::sizeHint() const {
  // One row of everything.
  int w = 0, h = 0;
  // Each item adds its width plus one spacing, so the trailing spacing is taken off again in the
  // result below.
  for (const QLayoutItem* item : items_) {
    w += item->sizeHint().width() + spacing_;
    h = std::max(h, item->sizeHint().height());
  }
  const QMargins m = contentsMargins();
  return {w - spacing_ + m.left() + m.right(), h + m.top() + m.bottom()};
}

QSize FlowLayout::minimumSize() const {
  QSize size;
  // The largest minimum of any one item in each direction, since a row may hold a single item.
  for (const QLayoutItem* item : items_)
    size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
  const QMargins m = contentsMargins();
  const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
  int x = area.x();
  int y = area.y();
  int row_height = 0;
  for (QLayoutItem* item : items_) {
    // A hidden widget takes no room and cannot cause a row break.
    if (item->widget() && item->widget()->isHidden())
      continue;
    const QSize size = item->sizeHint();
    // A row breaks only when it already holds an item (x past the left edge), so an item wider
    // than the area still gets a row of its own. Example: area x 0, width 100 (right() 99),
    // spacing 4, items 60 wide: the first goes at x 0, the next would start at 64 and 64 + 60 >
    // 100, so it moves to x 0 on the next row.
    if (x > area.x() && x + size.width() > area.right() + 1) {
      x = area.x();
      y += row_height + spacing_;
      row_height = 0;
    }
    if (apply)
      item->setGeometry(QRect(QPoint(x, y), size));
    x += size.width() + spacing_;
    row_height = std::max(row_height, size.height());
  }
  // y already includes the top margin, so this is the height measured from the top of `rect`,
  // bottom margin included.
  return y + row_height - rect.y() + m.bottom();
}

} // namespace vlm::ui
