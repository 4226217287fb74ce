// A layout that places its items left to right and starts a new row when the next item
// does not fit the width: the command panel keeps its controls and their order at any
// window width, on as many rows as it needs.
#pragma once

#include <QLayout>
#include <QList>

namespace vlm::ui {

class FlowLayout : public QLayout {
public:
  explicit FlowLayout(QWidget* parent, int spacing = 4);
  ~FlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
  void setGeometry(const QRect& rect) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;

private:
  // Places the items in `rect` (only measures when `apply` is false); returns the height.
  int arrange(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> items_;
  int spacing_;
};

} // namespace vlm::ui
