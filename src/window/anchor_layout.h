// AnchorLayout places each widget of a parent at the rectangle it was drawn
// at for the parent's design size, and hands it a set share of whatever the
// parent grows (or shrinks) beyond that size: a control that follows the
// right edge moves by the extra width, a list that fills the space stretches
// by it. At the design size every widget sits exactly where it was drawn.
//
// Used by MainWindow for the window and its two group boxes. GUI thread
// only, like every layout.
#ifndef NOVEL_WINDOW_ANCHOR_LAYOUT_H_
#define NOVEL_WINDOW_ANCHOR_LAYOUT_H_

#include <QLayout>
#include <QRect>
#include <QSize>
#include <vector>

// The shares, from 0 to 1, of the parent's extra width (left, width) and
// extra height (top, height) added to a widget's rectangle.
struct Follow {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
};

class AnchorLayout : public QLayout {
 public:
  // `design` is the parent's size the rectangles are drawn for; `minimum`
  // the smallest size at which every widget still shows.
  AnchorLayout(QWidget* parent, QSize design, QSize minimum);
  ~AnchorLayout() override;

  // Places `widget`, a child of the parent, at `drawn` and lets it follow.
  void add(QWidget* widget, QRect drawn, Follow follow);

  void addItem(QLayoutItem* item) override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  int count() const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  struct Entry {
    QLayoutItem* item;
    QRect drawn;
    Follow follow;
  };

  const QSize design_;
  const QSize minimum_;
  std::vector<Entry> entries_;
};

#endif  // NOVEL_WINDOW_ANCHOR_LAYOUT_H_
