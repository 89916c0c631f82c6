#include "window/anchor_layout.h"

#include <QWidget>
#include <QWidgetItem>
#include <cmath>

namespace {

int share(double fraction, int extra) { return static_cast<int>(std::lround(fraction * extra)); }

}  // namespace

AnchorLayout::AnchorLayout(QWidget* parent, QSize design, QSize minimum)
    : QLayout(parent), design_(design), minimum_(minimum) {
  setContentsMargins(0, 0, 0, 0);
}

AnchorLayout::~AnchorLayout() {
  for (const Entry& entry : entries_) delete entry.item;
}

void AnchorLayout::add(QWidget* widget, QRect drawn, Follow follow) {
  addChildWidget(widget);
  widget->setGeometry(drawn);
  entries_.push_back({new QWidgetItem(widget), drawn, follow});
  invalidate();
}

void AnchorLayout::addItem(QLayoutItem* item) {
  // Only widgets placed through add() take part.
  if (item->widget() == nullptr) {
    delete item;
    return;
  }
  entries_.push_back({item, item->widget()->geometry(), Follow()});
}

QLayoutItem* AnchorLayout::itemAt(int index) const {
  return index >= 0 && index < count() ? entries_[static_cast<size_t>(index)].item : nullptr;
}

QLayoutItem* AnchorLayout::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = entries_[static_cast<size_t>(index)].item;
  entries_.erase(entries_.begin() + index);
  return item;
}

int AnchorLayout::count() const { return static_cast<int>(entries_.size()); }

QSize AnchorLayout::sizeHint() const { return design_; }

QSize AnchorLayout::minimumSize() const { return minimum_; }

void AnchorLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  // The rectangles are drawn against the whole parent, whatever margins it
  // keeps for its own frame and title (a group box's).
  const QSize size = parentWidget() != nullptr ? parentWidget()->size() : rect.size();
  const int extra_width = size.width() - design_.width();
  const int extra_height = size.height() - design_.height();
  for (const Entry& entry : entries_) {
    const QRect& drawn = entry.drawn;
    const Follow& follow = entry.follow;
    // Straight to the widget: a layout item would bend the rectangle to the
    // widget's size hints (a push button keeps its hinted height).
    entry.item->widget()->setGeometry(QRect(drawn.left() + share(follow.left, extra_width),
                                            drawn.top() + share(follow.top, extra_height),
                                            drawn.width() + share(follow.width, extra_width),
                                            drawn.height() + share(follow.height, extra_height)));
  }
}
