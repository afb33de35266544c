// The steps edits are narrow: a spread total's steps (up to five digits) must show whole.
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionFrame>

#include "PaletteFixture.h"

namespace {

// Width the text needs against the room inside the edit's frame and text margins.
struct Fit {
  int needed;
  int room;
};

Fit FitOf(QLineEdit* e) {
  QStyleOptionFrame o;
  o.initFrom(e);
  o.rect = e->rect();
  o.lineWidth = e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &o, e);
  QRect r = e->style()->subElementRect(QStyle::SE_LineEditContents, &o, e);
  const QMargins m = e->textMargins();
  r = r.marginsRemoved(m);
  // QLineEdit keeps 2 pixels on either side of the text inside its contents.
  return {QFontMetrics(e->font()).horizontalAdvance(e->text()), r.width() - 2 * 2};
}

TEST_F(PaletteTest, SpreadStepsOfUpToFiveDigitsShowWhole) {
  const struct {
    const char* count;
    const char* total;
    const char* steps;  // the first column's
    // clang-format off
    } cases[] = {
        {"3", "5000", "1667"}, {"2", "1024", "512"}, {"1", "30000", "30000"}, {"1", "12345", "12345"},
    };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.total);
    SetCount(c.count);
    w->tfStufenzahl->setText(c.total);
    Leave(w->tfStufenzahl);
    QLineEdit* e = w->StepsEdits[0];
    ASSERT_EQ(e->text(), c.steps);
    const Fit f = FitOf(e);
    EXPECT_LE(f.needed, f.room) << "needs " << f.needed << " of " << f.room;
    EXPECT_GE(e->font().pixelSize(), 7);
  }
  // Short numbers keep the layout's font.
  SetCount("2");
  EXPECT_EQ(w->StepsEdits[1]->font().pixelSize(), 11);
}

}  // namespace
