// Zoom-video frames: keyframes against a plain restatement of the block scan, the
// in-place shrink against a copy from a snapshot, the averaged draw, texts, cancel
// points and pumps that change the sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "RecordingHost.h"
#include "Reference.h"

namespace {

// A millisecond clock that never moves: only the unconditional pumps happen.
void FrozenMilliClock(ClockRecord& r) {
  r.time = 0;
  r.millitm = 0;
}

struct FrameView {
  int width, height, samples;
  long double x0, x1, y0, y1;
  int depth;
};

class FrameTest : public EngineTest {
 protected:
  void TearDown() override {
    ZoomBuffer = nullptr;
    EngineTest::TearDown();
  }

  // Sets the picture, the video region and a cleared buffer of the matching size.
  void Prepare(const FrameView& v, int frame = 3, int count = 5) {
    View(v.width, v.height, -2.4L, 1.6L, -1.5L, 1.5L, v.depth);
    Supersampling = v.samples;
    VideoXMin = v.x0;
    VideoXMax = v.x1;
    VideoYMin = v.y0;
    VideoYMax = v.y1;
    FrameNumber = frame;
    FrameCount = count;
    bw = 2 * v.width * v.samples;
    bh = 2 * v.height * v.samples;
    buffer.assign(size_t(bw) * bh, 0);
    ZoomBuffer = buffer.data();
    Computing = true;
  }

  RefSettings Settings(const FrameView& v, int exponent = 2, bool invert = false, int fine = 1,
                       bool julia = false, long double jr = 0, long double ji = 0) {
    return RefSettings{v.width,
                       v.height,
                       v.x0,
                       v.x1,
                       v.y0,
                       v.y1,
                       uint32_t(v.depth + 1),
                       exponent,
                       invert,
                       fine,
                       v.samples,
                       julia,
                       jr,
                       ji,
                       table.data(),
                       int(table.size()),
                       ColorOffset,
                       host.coreColor};
  }

  uint32_t& Cell(int r, int c) { return buffer[size_t(r) * bw + c]; }

  // Runs action at a pump after the first status text that contains stage: the first
  // such pump (skip 0) or a later one.
  void AtPumpAfter(const std::string& stage, std::function<void()> action, int skip = 0) {
    armed = false;
    host.onStatus = [this, stage](const std::string& text) {
      if (!armed && text.find(stage) != std::string::npos) {
        armed = true;
        pumpsAfter = 0;
      }
    };
    host.onPump = [this, action, skip](int) {
      if (armed && pumpsAfter++ == skip) action();
    };
  }
  void NoTriggers() {
    host.onStatus = nullptr;
    host.onPump = nullptr;
  }

  bool armed = false;
  int pumpsAfter = 0;

  // The drawn pixel of the buffer, averaged straight from its cells.
  template <typename T>
  uint32_t AveragedColor(const Reference<T>& ref, const std::vector<uint32_t>& cells, int ss, int i,
                         int j) const {
    const int n = 2 * ss;
    int red = 0, green = 0, blue = 0;
    for (int r = n * j; r < n * j + n; ++r)
      for (int c = n * i; c < n * i + n; ++c) {
        const uint32_t color = ref.Color(cells[size_t(r) * bw + c]);
        red += color & 0xFF;
        green += (color >> 8) & 0xFF;
        blue += (color >> 16) & 0xFF;
      }
    return uint32_t(blue / ss / ss / 4) << 16 | uint32_t(green / ss / ss / 4) << 8 |
           uint32_t(red / ss / ss / 4);
  }

  int bw = 0, bh = 0;
  std::vector<uint32_t> buffer;
};

// The block scan restated on a grid of blocks: block (i, j) has its sample at cell
// (2i + 1, 2j + 1) and all four of its cells hold one value. Starts from a cleared
// buffer, as a keyframe does.
template <typename T>
std::vector<uint32_t> ReferenceKeyframe(const Reference<T>& ref, const RefSettings& s, int bw,
                                        int bh) {
  const int rows = bh / 2, cols = bw / 2;
  const uint32_t inside = s.limit * uint32_t(s.fine);
  std::vector<uint32_t> block(size_t(rows) * cols, 0);
  auto at = [&](int i, int j) -> uint32_t& { return block[size_t(i) * cols + j]; };
  auto outside = [&](int i, int j) {
    if (i < 0 || j < 0 || i >= rows || j >= cols) return false;
    return at(i, j) != 0 && at(i, j) < inside;
  };
  int i = 0, direction = 1;
  bool back = false;
  while (i < rows) {
    bool found = false;
    for (int k = 0; k < cols; ++k) {
      const int j = direction > 0 ? k : cols - 1 - k;
      if (at(i, j) != 0) continue;
      bool eligible = i == 0 || j == 0 || i == rows - 1 || j == cols - 1;
      for (int di = -1; di <= 1; ++di)
        for (int dj = -1; dj <= 1; ++dj) eligible = eligible || outside(i + di, j + dj);
      if (!eligible) continue;
      const long double x = s.x0 + ((long double)(2 * j + 1) / bw) * (s.x1 - s.x0);
      const long double y = s.y0 + ((long double)(2 * i + 1) / bh) * (s.y1 - s.y0);
      uint32_t count;
      at(i, j) = ref.Sample(x, y, count);
      if (at(i, j) < inside) found = true;
    }
    // A visit that found something looks at the row above again; a look back that
    // finds nothing goes on below the row it started from.
    if (back && !found) ++i;
    back = false;
    if (i > 0 && found) {
      i -= 2;
      back = true;
    }
    ++i;
    direction = -direction;
  }
  std::vector<uint32_t> cells(size_t(bw) * bh);
  for (int r = 0; r < bh; ++r)
    for (int c = 0; c < bw; ++c) {
      const uint32_t v = at(r / 2, c / 2);
      cells[size_t(r) * bw + c] = v == 0 ? inside : v;
    }
  return cells;
}

struct KeyframeCase {
  const char* name;
  FrameView view;
  int exponent;
  bool invert;
  int fine;
  bool julia;
  long double jr, ji;
  int colorOffset;
};

class KeyframeTest : public FrameTest {
 public:
  template <typename T>
  void Run(const KeyframeCase& c) {
    Prepare(c.view);
    Exponent = c.exponent;
    InvertImaginary = c.invert;
    host.fineSteps = c.fine;
    ColorOffset = c.colorOffset;
    Forge.SetJuliaMode(c.julia);
    Forge.SetJuliaRe(c.jr);
    Forge.SetJuliaIm(c.ji);
    host.fullFrame = true;
    SetEngineClocks(nullptr, SteppingMilliClock);  // pumps inside every stage
    Forge.CalcFrame<T>();
    EXPECT_TRUE(Computing);
    EXPECT_FALSE(host.fullFrame);
    EXPECT_EQ(FineSteps, c.fine);

    const RefSettings s = Settings(c.view, c.exponent, c.invert, c.fine, c.julia, c.jr, c.ji);
    Reference<T> ref(s);
    EXPECT_EQ(Bailout, ref.Bound());
    const std::vector<uint32_t> expected = ReferenceKeyframe(ref, s, bw, bh);
    int wrong = 0;
    for (size_t k = 0; k < buffer.size(); ++k)
      if (buffer[k] != expected[k] && ++wrong <= 4)
        ADD_FAILURE() << "cell " << k / bw << "," << k % bw << ": " << buffer[k] << ", expected "
                      << expected[k];
    EXPECT_EQ(wrong, 0);
    // A keyframe over a full buffer skips every block and draws it as it stands.
    host.FillCanvas(0xABCDEF, c.view.width, c.view.height);
    host.pixelWrites = 0;
    host.fullFrame = true;
    Computing = true;
    Forge.CalcFrame<T>();
    EXPECT_EQ(buffer, expected);
    for (int j = 0; j < c.view.height; ++j)
      for (int i = 0; i < c.view.width; ++i)
        ASSERT_EQ(host.Pixel(i, j), AveragedColor(ref, expected, c.view.samples, i, j))
            << i << "," << j;
    EXPECT_EQ(host.pixelWrites, c.view.width * c.view.height);
  }
};

TEST_F(KeyframeTest, KeyframeFollowsTheBlockRules) {
  const KeyframeCase floatCases[] = {
      {"start view", {32, 24, 1, -2.4L, 1.6L, -1.5L, 1.5L, 60}, 2, false, 1, false, 0, 0, 1},
      {"spiral",
       {64, 48, 1, -0.7445L, -0.7425L, 0.131L, 0.1325L, 400},
       2,
       false,
       1,
       false,
       0,
       0,
       1},
      {"fine steps, supersampling 2",
       {20, 15, 2, -2.4L, 1.6L, -1.5L, 1.5L, 80},
       2,
       false,
       7,
       false,
       0,
       0,
       5},
      {"cubic, inverted", {24, 18, 1, -1.5L, 1.5L, -1.2L, 1.2L, 50}, 3, true, 3, false, 0, 0, 1},
      {"exponent 1 ignores fine steps",
       {16, 12, 1, -3.0L, 1.0L, -1.5L, 1.5L, 40},
       1,
       false,
       4,
       false,
       0,
       0,
       1},
  };
  for (const KeyframeCase& c : floatCases) {
    SCOPED_TRACE(c.name);
    Run<float>(c);
  }
  const KeyframeCase doubleCase{"edge of the set",
                                {24, 18, 2, -0.7437L, -0.7435L, 0.1317L, 0.13185L, 300},
                                2,
                                false,
                                2,
                                false,
                                0,
                                0,
                                1};
  {
    SCOPED_TRACE(doubleCase.name);
    Run<double>(doubleCase);
  }
  const KeyframeCase juliaCase{
      "Julia", {24, 18, 1, -1.6L, 1.6L, -1.2L, 1.2L, 100}, 2, false, 1, true, -0.8L, 0.156L, 3};
  {
    SCOPED_TRACE(juliaCase.name);
    Run<long double>(juliaCase);
  }
}

TEST_F(KeyframeTest, RowsOfBlocksAroundSixtyFourFollowTheBlockRules) {
  // Rows of 63, 65 and 129 blocks end just before or after a boundary of 64 blocks;
  // rows of 66 blocks with supersampling 2 on the set's edge.
  const KeyframeCase floatCases[] = {
      {"63 blocks", {63, 20, 1, -2.4L, 1.6L, -1.5L, 1.5L, 60}, 2, false, 1, false, 0, 0, 1},
      {"65 blocks", {65, 21, 1, -2.4L, 1.6L, -1.5L, 1.5L, 60}, 2, false, 1, false, 0, 0, 1},
      {"129 blocks", {129, 17, 1, -0.8L, -0.7L, 0.08L, 0.16L, 200}, 2, false, 1, false, 0, 0, 1},
      {"66 blocks, supersampling 2, fine steps",
       {33, 25, 2, -0.7445L, -0.7425L, 0.131L, 0.1325L, 300},
       2,
       false,
       3,
       false,
       0,
       0,
       1},
  };
  for (const KeyframeCase& c : floatCases) {
    SCOPED_TRACE(c.name);
    Run<float>(c);
  }
  const KeyframeCase doubleCase{"65 blocks in double",
                                {65, 13, 1, -0.7437L, -0.7435L, 0.1317L, 0.13185L, 300},
                                2,
                                false,
                                1,
                                false,
                                0,
                                0,
                                1};
  SCOPED_TRACE(doubleCase.name);
  Run<double>(doubleCase);
}

TEST_F(FrameTest, KeyframeOutsideTheSetComputesEveryBlockOnItsOwn) {
  // Wholly outside the set the propagation reaches every block, so every block holds
  // its own sample.
  const FrameView v{12, 9, 1, 0.4L, 1.6L, 0.2L, 1.1L, 100};
  Prepare(v);
  host.fullFrame = true;
  Forge.ComputeFrame();
  Reference<float> ref(Settings(v));
  for (int r = 0; r < bh; ++r)
    for (int c = 0; c < bw; ++c) {
      const int m = r | 1, o = c | 1;
      const long double x = ((long double)o / bw) * (v.x1 - v.x0) + v.x0;
      const long double y = ((long double)m / bh) * (v.y1 - v.y0) + v.y0;
      uint32_t count;
      ASSERT_EQ(Cell(r, c), ref.Sample(x, y, count)) << r << "," << c;
      ASSERT_LT(Cell(r, c), 101u);
    }
}

// Rounding phase of a frame, from its number: complementary on frames 2k and 2k + 1.
float Phase(int frame) {
  const int h = frame / 2;
  float phase = float((7 * h) % 10 * 0.1L);
  phase = float((411 * h) % 1000 * 0.0001L + phase);
  return frame % 2 ? 1.0f - phase : phase;
}

// Cell of the previous frame that a target reads: the float position plus the phase,
// truncated toward zero; outside the buffer it reads nothing.
int SourceIndex(long double position, float phase, int count) {
  const long double sum = (long double)float(position) + phase;
  const long long index = (long long)sum;  // truncation: -0.1 gives 0, -1.2 gives -1
  return (index < 0 || index >= count) ? -1 : int(index);
}

TEST(FramePhase, ExamplesOfThePhase) {
  const std::pair<int, float> examples[] = {{1, 1.0f},    {2, 0.7411f}, {3, 0.2589f},
                                            {4, 0.4822f}, {5, 0.5178f}, {6, 0.1233f}};
  for (auto [frame, phase] : examples) EXPECT_NEAR(Phase(frame), phase, 1e-6) << frame;
  EXPECT_EQ(SourceIndex(10.2L, 1.0f, 20), 11);
  EXPECT_EQ(SourceIndex(-0.4L, 0.3f, 20), 0);
  EXPECT_EQ(SourceIndex(-1.5L, 0.3f, 20), -1);
}

struct ShrinkCase {
  const char* name;
  int width, height, samples;
  int frame;
  int zoomPercent;
  // One cell looked at by hand: target (row, column) and the cell it must read,
  // column -1 for a target that becomes 0.
  int targetRow, targetColumn, sourceRow, sourceColumn;
};

TEST_F(FrameTest, ShrinkEqualsACopyFromTheUnchangedPreviousFrame) {
  const ShrinkCase cases[] = {
      // Frame 1, phase 1.0: column 10 of SW = 8 lies at 10.2 and reads column 11.
      {"phase 1, 10.2 reads 11", 8, 6, 1, 1, 100, 3, 10, 3, 11},
      // Frame 3, phase 0.2589: column 0 of SW = 4 lies at -0.4 and still reads column 0.
      {"-0.4 + 0.2589 reads 0", 2, 3, 2, 3, 100, 6, 0, 6, 0},
      // Frame 6, phase 0.1233: column 0 of SW = 14 lies at -1.4, the sum below -1.
      {"-1.4 + 0.1233 is outside", 7, 4, 2, 6, 100, 8, 0, 8, -1},
      // f = 1.005: the corner lies at -0.3 and -0.2, so it copies itself.
      {"smallest zoom keeps its corner", 30, 20, 2, 2, 5, 0, 0, 0, 0},
      {"frame 5, right edge outside", 13, 9, 3, 5, 37, 0, 77, 0, -1},
  };
  for (const ShrinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    Prepare({c.width, c.height, c.samples, -2.4L, 1.6L, -1.5L, 1.5L, 50}, c.frame, 9);
    // Distinct outside values everywhere, so every copy can be traced.
    for (size_t k = 0; k < buffer.size(); ++k) buffer[k] = uint32_t(k % 50 + 1);
    const std::vector<uint32_t> previous = buffer;
    std::vector<uint32_t> shrunk;
    host.zoomPercent = c.zoomPercent;
    host.onStatus = [&](const std::string& text) {
      if (text.find("berechnet") != std::string::npos) shrunk = buffer;
    };
    SetEngineClocks(nullptr, SteppingMilliClock);  // a pump after every row
    Forge.ComputeFrame();
    host.onStatus = nullptr;
    ASSERT_EQ(shrunk.size(), buffer.size());

    const float f = float(1.0L + c.zoomPercent * 0.001L);
    const float phase = Phase(c.frame);
    const int sw = bw / 2, half = bh / 2;
    int wrong = 0;
    for (int t = 0; t < bh; ++t)
      for (int col = 0; col < bw; ++col) {
        const int sr = SourceIndex((t - half) * (long double)f + half, phase, bh);
        const int sc = SourceIndex(sw + (col - sw) * (long double)f, phase, bw);
        const uint32_t want = (sr < 0 || sc < 0) ? 0u : previous[size_t(sr) * bw + sc];
        if (shrunk[size_t(t) * bw + col] != want && ++wrong <= 4)
          ADD_FAILURE() << "target " << t << "," << col << ": " << shrunk[size_t(t) * bw + col]
                        << ", expected " << want;
      }
    EXPECT_EQ(wrong, 0);
    const uint32_t byHand =
        c.sourceColumn < 0 ? 0u : previous[size_t(c.sourceRow) * bw + c.sourceColumn];
    EXPECT_EQ(shrunk[size_t(c.targetRow) * bw + c.targetColumn], byHand);
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0u), 0);  // a completed frame
  }
}

TEST_F(FrameTest, ShrinkLeavesAnEmptyRingThatTheScanRecomputes) {
  const FrameView v{40, 30, 1, -2.4L, 1.6L, -1.5L, 1.5L, 60};
  Prepare(v, 4, 9);
  host.fullFrame = true;
  Forge.ComputeFrame();
  std::vector<uint32_t> shrunk;
  host.onStatus = [&](const std::string& text) {
    if (text.find("berechnet") != std::string::npos) shrunk = buffer;
  };
  host.zoomPercent = 50;
  Forge.ComputeFrame();
  ASSERT_FALSE(shrunk.empty());
  // f = 1.05 empties about 2 cells on each side; the centre is reused.
  EXPECT_EQ(shrunk[0], 0u);
  EXPECT_EQ(shrunk[size_t(bh - 1) * bw + bw - 1], 0u);
  EXPECT_NE(shrunk[size_t(bh / 2) * bw + bw / 2], 0u);
  // After the scan the outer ring holds the new region's samples: the ring of the
  // start view is outside the set, and each of its blocks is its own sample.
  Reference<float> ref(Settings(v));
  for (int c = 0; c < bw; ++c) {
    const long double x = ((long double)(c | 1) / bw) * (v.x1 - v.x0) + v.x0;
    const long double y = ((long double)1 / bh) * (v.y1 - v.y0) + v.y0;
    uint32_t count;
    ASSERT_EQ(Cell(0, c), ref.Sample(x, y, count)) << c;
  }
}

struct BlockCase {
  const char* name;
  // Cells of the block at rows 6, 7 and columns 8, 9 that hold 0 (bit k: cell k of
  // row-major order); the rest keep the old value.
  int zeroCells;
  bool outsideNeighbour;  // the sample cell of the block to the left is outside
  bool computed;
};

TEST_F(FrameTest, ZeroBlocksAreComputedOnlyWhenReached) {
  const BlockCase cases[] = {
      {"zero block nothing reaches", 0xF, false, false},
      {"zero block next to an outside value", 0xF, true, true},
      {"one zero cell next to an outside value", 0x4, true, true},
      {"one zero cell, nothing near", 0x4, false, false},
  };
  // Wholly outside the set: a computed block gets an outside value, so a block that
  // ends inside was never iterated.
  const FrameView v{8, 6, 1, 0.4L, 1.6L, 0.2L, 1.1L, 30};
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.name);
    Prepare(v);
    const uint32_t inside = 31;
    std::fill(buffer.begin(), buffer.end(), inside);
    const uint32_t old = 30;  // an outside value: blocks holding it count as reached
    if (c.outsideNeighbour) Cell(7, 7) = old;
    for (int k = 0; k < 4; ++k) Cell(6 + k / 2, 8 + k % 2) = (c.zeroCells >> k & 1) ? 0 : old;
    if (!c.outsideNeighbour)
      for (int k = 0; k < 4; ++k)
        if (Cell(6 + k / 2, 8 + k % 2) == old) Cell(6 + k / 2, 8 + k % 2) = inside;
    host.fullFrame = true;  // no shrink: the buffer is scanned as it stands
    Forge.ComputeFrame();
    Reference<float> ref(Settings(v));
    uint32_t count;
    const uint32_t sample = ref.Sample(((long double)9 / bw) * (v.x1 - v.x0) + v.x0,
                                       ((long double)7 / bh) * (v.y1 - v.y0) + v.y0, count);
    ASSERT_LT(sample, inside);
    for (int k = 0; k < 4; ++k) {
      const uint32_t cell = Cell(6 + k / 2, 8 + k % 2);
      if (c.computed)
        EXPECT_EQ(cell, sample) << k;  // all four cells overwritten
      else if (c.zeroCells >> k & 1)
        EXPECT_EQ(cell, inside) << k;  // the finishing pass made it inside
      else
        EXPECT_EQ(cell, inside) << k;
    }
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0u), 0);
  }
}

struct CorridorCase {
  const char* name;
  int row;           // sample row m of a corridor of zero blocks, o = 3 ... 19
  bool allComputed;  // else only the block next to the outside value at o = 21
};

TEST_F(FrameTest, ScanReachesAlongARowInItsSweepDirectionOnly) {
  // Visits run 1 rightward, 3 leftward, 5 rightward, 7 leftward while nothing is
  // found. A leftward visit carries the outside value at the right end through the
  // whole corridor; a rightward one reaches only its last block, and the look back at
  // the row above finds nothing, so the scan goes on below without coming back.
  const CorridorCase cases[] = {
      {"leftward visit", 7, true},
      {"rightward visit", 5, false},
  };
  const FrameView v{12, 6, 1, 0.4L, 1.6L, 0.2L, 1.1L, 30};
  const uint32_t inside = 31, old = 30;
  for (const CorridorCase& c : cases) {
    SCOPED_TRACE(c.name);
    Prepare(v);
    std::fill(buffer.begin(), buffer.end(), inside);
    for (int o = 3; o <= 19; o += 2)
      for (int k = 0; k < 4; ++k) Cell(c.row - 1 + k / 2, o - 1 + k % 2) = 0;
    Cell(c.row, 21) = old;
    host.fullFrame = true;
    Forge.ComputeFrame();
    Reference<float> ref(Settings(v));
    for (int o = 3; o <= 19; o += 2) {
      uint32_t count;
      const uint32_t sample = ref.Sample(((long double)o / bw) * (v.x1 - v.x0) + v.x0,
                                         ((long double)c.row / bh) * (v.y1 - v.y0) + v.y0, count);
      ASSERT_LT(sample, inside);
      const bool computed = c.allComputed || o == 19;
      EXPECT_EQ(Cell(c.row - 1, o - 1), computed ? sample : inside) << o;
    }
  }
}

struct WordEdgeCase {
  const char* name;
  int block;            // zero block in the block row of sample row 7
  int rowOffset, step;  // the block whose sample cell holds an outside value
  bool computed;
};

TEST_F(FrameTest, ReachCrossesSixtyFourBlockBoundaries) {
  // 130 blocks a row: blocks 63 and 64, and 127 and 128, lie on either side of a
  // boundary of 64 blocks. A zero block is reached by an outside sample cell next to it
  // on either side, in its own row or the ones above and below, and by nothing two
  // blocks away.
  const WordEdgeCase cases[] = {
      {"right neighbour across", 63, 0, 1, true}, {"left neighbour across", 64, 0, -1, true},
      {"above left across", 64, -1, -1, true},    {"below right across", 63, 1, 1, true},
      {"last of a word, right", 127, 0, 1, true}, {"below left across", 128, 1, -1, true},
      {"two to the left", 64, 0, -2, false},      {"two to the right, below", 63, 1, 2, false},
  };
  const FrameView v{130, 6, 1, 0.4L, 1.6L, 0.2L, 1.1L, 30};
  const uint32_t inside = 31, old = 30;
  Reference<float> ref(Settings(v));
  for (const WordEdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Prepare(v);
    std::fill(buffer.begin(), buffer.end(), inside);
    const int o = 2 * c.block + 1;
    for (int k = 0; k < 4; ++k) Cell(6 + k / 2, o - 1 + k % 2) = 0;
    Cell(7 + 2 * c.rowOffset, o + 2 * c.step) = old;
    host.fullFrame = true;
    Forge.ComputeFrame();
    uint32_t count;
    const uint32_t sample = ref.Sample(((long double)o / bw) * (v.x1 - v.x0) + v.x0,
                                       ((long double)7 / bh) * (v.y1 - v.y0) + v.y0, count);
    ASSERT_LT(sample, inside);
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(Cell(6 + k / 2, o - 1 + k % 2), c.computed ? sample : inside) << k;
  }
}

TEST_F(FrameTest, SweepCarriesAcrossSixtyFourBlockBoundaries) {
  // A corridor of zero blocks 60 ... 70 with an outside value just before its start in
  // the sweep's direction: each computed block reaches the next one, across the
  // boundary between blocks 63 and 64 in both directions.
  const CorridorCase cases[] = {
      {"rightward visit", 5, true},
      {"leftward visit", 7, true},
  };
  const FrameView v{130, 6, 1, 0.4L, 1.6L, 0.2L, 1.1L, 30};
  const uint32_t inside = 31, old = 30;
  Reference<float> ref(Settings(v));
  for (const CorridorCase& c : cases) {
    SCOPED_TRACE(c.name);
    Prepare(v);
    std::fill(buffer.begin(), buffer.end(), inside);
    for (int b = 60; b <= 70; ++b)
      for (int k = 0; k < 4; ++k) Cell(c.row - 1 + k / 2, 2 * b + k % 2) = 0;
    Cell(c.row, c.row == 5 ? 2 * 59 + 1 : 2 * 71 + 1) = old;
    host.fullFrame = true;
    Forge.ComputeFrame();
    for (int b = 60; b <= 70; ++b) {
      uint32_t count;
      const uint32_t sample = ref.Sample(((long double)(2 * b + 1) / bw) * (v.x1 - v.x0) + v.x0,
                                         ((long double)c.row / bh) * (v.y1 - v.y0) + v.y0, count);
      ASSERT_LT(sample, inside);
      EXPECT_EQ(Cell(c.row - 1, 2 * b), sample) << b;
      EXPECT_EQ(Cell(c.row, 2 * b + 1), sample) << b;
    }
  }
}

TEST_F(FrameTest, BlocksComputedTogetherAcrossABoundaryReachTheNextOne) {
  // Row 5 is swept rightward. Blocks 60 ... 67 of its corridor are reached from the row
  // above and computed together; block 68 is reached only by block 67's new value,
  // and each block after it by the one before.
  const FrameView v{130, 6, 1, 0.4L, 1.6L, 0.2L, 1.1L, 30};
  const uint32_t inside = 31, old = 30;
  Prepare(v);
  std::fill(buffer.begin(), buffer.end(), inside);
  for (int b = 60; b <= 75; ++b)
    for (int k = 0; k < 4; ++k) Cell(4 + k / 2, 2 * b + k % 2) = 0;
  for (int b = 60; b <= 66; ++b) Cell(3, 2 * b + 1) = old;
  host.fullFrame = true;
  Forge.ComputeFrame();
  Reference<float> ref(Settings(v));
  for (int b = 60; b <= 75; ++b) {
    uint32_t count;
    const uint32_t sample = ref.Sample(((long double)(2 * b + 1) / bw) * (v.x1 - v.x0) + v.x0,
                                       ((long double)5 / bh) * (v.y1 - v.y0) + v.y0, count);
    ASSERT_LT(sample, inside);
    EXPECT_EQ(Cell(4, 2 * b), sample) << b;
  }
}

TEST_F(FrameTest, BorderBlockIsComputedAfterARunOfUnreachedBlocks) {
  // Row 7 is swept leftward: blocks 9 ... 3 are zero and reached by nothing, block 1 is
  // zero on the left border and is computed all the same.
  const FrameView v{12, 6, 1, 0.4L, 1.6L, 0.2L, 1.1L, 30};
  const uint32_t inside = 31;
  Prepare(v);
  std::fill(buffer.begin(), buffer.end(), inside);
  for (int o = 1; o <= 9; o += 2)
    for (int k = 0; k < 4; ++k) Cell(6 + k / 2, o - 1 + k % 2) = 0;
  host.fullFrame = true;
  Forge.ComputeFrame();
  Reference<float> ref(Settings(v));
  uint32_t count;
  const uint32_t border = ref.Sample(((long double)1 / bw) * (v.x1 - v.x0) + v.x0,
                                     ((long double)7 / bh) * (v.y1 - v.y0) + v.y0, count);
  ASSERT_LT(border, inside);
  EXPECT_EQ(Cell(7, 1), border);
  EXPECT_EQ(Cell(6, 0), border);
  for (int o = 3; o <= 9; o += 2) EXPECT_EQ(Cell(7, o), inside) << o;
}

TEST_F(FrameTest, ModeChangedByAPumpAppliesToTheBlocksAfterIt) {
  // A command handled in a pump of the scan switches to the Julia set and leaves the
  // flag set: every block computed after that pump, also one that was iterated together
  // with the block before the pump, holds the Julia value.
  for (int skip : {0, 1, 2}) {
    SCOPED_TRACE(skip);
    const FrameView v{24, 18, 1, -0.76L, -0.72L, 0.115L, 0.145L, 400};
    Prepare(v);
    Forge.SetJuliaRe(-0.75L);
    Forge.SetJuliaIm(0.11L);
    SetEngineClocks(nullptr, SteppingMilliClock);
    host.fullFrame = true;
    std::vector<uint32_t> atPump;
    AtPumpAfter(
        "berechnet",
        [&] {
          atPump = buffer;
          Forge.SetJuliaMode(true);
        },
        skip);
    Forge.ComputeFrame();
    NoTriggers();
    Forge.SetJuliaMode(false);
    ASSERT_FALSE(atPump.empty());
    RefSettings s = Settings(v, 2, false, 1, true, -0.75L, 0.11L);
    Reference<float> ref(s);
    int later = 0;
    for (int r = 1; r < bh; r += 2)
      for (int c = 1; c < bw; c += 2) {
        if (atPump[size_t(r) * bw + c] != 0) continue;
        const uint32_t cell = Cell(r, c);
        if (cell == 401u) continue;  // inside, or never reached and made inside at the end
        ++later;
        uint32_t count;
        const uint32_t sample = ref.Sample(((long double)c / bw) * (v.x1 - v.x0) + v.x0,
                                           ((long double)r / bh) * (v.y1 - v.y0) + v.y0, count);
        ASSERT_EQ(cell, sample) << r << "," << c;
      }
    EXPECT_GT(later, 0);
  }
}

TEST_F(FrameTest, DepthLoweredByAPumpDecidesWhatCountsAsOutside) {
  // Row 3 is swept leftward. Its blocks 39 ... 28 lie inside the set and are reached
  // from the row above, whose sample cells hold 500, an outside value at depth 1000.
  // The tenth of them (10 010 iterations) pumps, and a command lowers the depth to
  // 100: from then on 500 is no longer outside, so block 2, reached only by a 500
  // above it, stays 0 and ends inside, though its own sample lies outside the set.
  const FrameView v{40, 4, 1, -2.4L, 0.0L, -0.1L, 0.1L, 1000};
  for (bool lowered : {false, true}) {
    SCOPED_TRACE(lowered ? "depth lowered" : "depth kept");
    Prepare(v);
    std::fill(buffer.begin(), buffer.end(), 1001u);
    for (int b : {2, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39}) {
      for (int k = 0; k < 4; ++k) Cell(2 + k / 2, 2 * b + k % 2) = 0;
      Cell(1, 2 * b + 1) = 500;
    }
    SetEngineClocks(nullptr, SteppingMilliClock);
    host.fullFrame = true;
    int pumps = 0;
    AtPumpAfter("berechnet", [&] {
      ++pumps;
      if (lowered) Forge.SetIterLimit(101);
    });
    Forge.ComputeFrame();
    NoTriggers();
    ASSERT_EQ(pumps, 1);
    const uint32_t limit = lowered ? 101 : 1001;
    RefSettings s = Settings(v);
    s.limit = limit;
    Reference<float> ref(s);
    uint32_t count;
    const long double y = ((long double)3 / bh) * (v.y1 - v.y0) + v.y0;
    for (int b = 39; b >= 30; --b) {  // the ten before the pump: inside the set
      ASSERT_EQ(Reference<float>(Settings(v))
                    .Sample(((long double)(2 * b + 1) / bw) * (v.x1 - v.x0) + v.x0, y, count),
                1001u)
          << b;
      EXPECT_NE(Cell(3, 2 * b + 1), 0u) << b;
    }
    const uint32_t sample = ref.Sample(((long double)5 / bw) * (v.x1 - v.x0) + v.x0, y, count);
    ASSERT_LT(sample, limit);
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(Cell(2 + k / 2, 4 + k % 2), lowered ? limit : sample) << k;
  }
}

TEST_F(FrameTest, DrawAveragesTheCellsOfEachPixel) {
  // Supersampling 2: each pixel is the average of 4 x 4 cells.
  const FrameView v{2, 1, 2, -2.0L, 0.0L, -0.5L, 0.5L, 10};
  Prepare(v);
  table = {0x0000FF, 0x00FF00, 0xFF0000, 0x030507};
  ColorTable = table.data();
  TableSize = int16_t(table.size());
  ColorOffset = 3;  // value v takes table[(v + 2) mod 4]
  host.coreColor = 0x102030;
  const uint32_t inside = 11;
  // Left pixel: 15 cells of value 2 (table[0], red 255) and one inside cell.
  // Right pixel: values 1 ... 4 in turn (every table colour four times).
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 8; ++c) Cell(r, c) = c < 4 ? 2 : uint32_t((r * 4 + c) % 4 + 1);
  Cell(3, 3) = inside;
  host.FillCanvas(0, 2, 1);
  host.fullFrame = true;
  Forge.ComputeFrame();
  // Left: red (15 * 255 + 0x30) / 16, green 0x20 / 16, blue 0x10 / 16.
  EXPECT_EQ(host.Pixel(0, 0), uint32_t(0x10 / 16) << 16 | uint32_t(0x20 / 16) << 8 |
                                  uint32_t((15 * 255 + 0x30) / 16));
  // Right: each colour 4 times: red (4*255 + 4*7) / 16, green (4*255 + 4*5) / 16, ...
  EXPECT_EQ(host.Pixel(1, 0), uint32_t((4 * 255 + 4 * 3) / 16) << 16 |
                                  uint32_t((4 * 255 + 4 * 5) / 16) << 8 |
                                  uint32_t((4 * 255 + 4 * 7) / 16));
  EXPECT_EQ(host.rowWrites, 1);
}

TEST_F(FrameTest, DrawAveragesEverySupersampling) {
  // Cells of every kind at every supersampling, with bright colours so that the sums
  // are large: 1, 3 and the largest, 10 (400 cells a pixel).
  for (int ss : {1, 3, 10}) {
    SCOPED_TRACE(ss);
    const FrameView v{5, 3, ss, -2.0L, 0.0L, -0.5L, 0.5L, 40};
    Prepare(v);
    for (size_t i = 0; i < table.size(); ++i)
      table[i] = 0xF0F0F0u + uint32_t(i * 0x010101u % 0x0F0F0F);
    uint32_t seed = 12345;
    for (uint32_t& cell : buffer) {
      seed = seed * 1103515245u + 12345u;
      cell = (seed >> 16) % 42 + 1;  // 1 ... 42: outside values, inside (41) and above it
    }
    host.coreColor = 0xFFFFFF;
    host.FillCanvas(0, v.width, v.height);
    host.fullFrame = true;
    Forge.ComputeFrame();
    Reference<float> ref(Settings(v));
    for (int j = 0; j < v.height; ++j)
      for (int i = 0; i < v.width; ++i)
        EXPECT_EQ(host.Pixel(i, j), AveragedColor(ref, buffer, ss, i, j)) << i << "," << j;
  }
}

TEST_F(FrameTest, DrawTruncatesTheLargestAverage) {
  // 399 white cells and one of 254 in each channel: 101999 / 400 = 254.9975 is 254.
  const FrameView v{1, 1, 10, -2.0L, 0.0L, -0.5L, 0.5L, 40};
  Prepare(v);
  host.coreColor = 0xFFFFFF;  // inside cells
  std::fill(buffer.begin(), buffer.end(), 41u);
  table.assign(1, 0xFEFEFE);
  ColorTable = table.data();
  TableSize = 1;
  buffer[5] = 7;
  host.FillCanvas(0, 1, 1);
  host.fullFrame = true;
  Forge.ComputeFrame();
  EXPECT_EQ(host.Pixel(0, 0), 0xFEFEFEu);
}

struct TextCase {
  int langOffset;
  bool keyframe;
  std::vector<std::string> texts;
};

TEST_F(FrameTest, StageTextsInBothLanguages) {
  const TextCase cases[] = {
      {0,
       false,
       {" Bild wird gezoomt", " Bild 57 (4 von 60) wird berechnet.",
        " Bild 57 (4 von 60) wird aufbereitet", " Bild 57 (4 von 60) wird gezeichnet",
        " Bild 57 (4 von 60) wird gespeichert"}},
      {5000,
       false,
       {" Zooming picture", " Computing picture 57 (4 of 60)", " Processing picture 57 (4 of 60)",
        " Drawing picture 57 (4 of 60)", " Saving picture 57 (4 of 60)"}},
      {0,
       true,
       {" Bild 57 (4 von 60) wird berechnet. (Keyframe! - Kann etwas länger dauern.)",
        " Bild 57 (4 von 60) wird aufbereitet", " Bild 57 (4 von 60) wird gezeichnet",
        " Bild 57 (4 von 60) wird gespeichert"}},
      {5000,
       true,
       {" Computing picture 57 (4 of 60). (Keyframe! - Can take a longer time.)",
        " Processing picture 57 (4 of 60)", " Drawing picture 57 (4 of 60)",
        " Saving picture 57 (4 of 60)"}},
  };
  SetEngineClocks(nullptr, FrozenMilliClock);
  for (const TextCase& c : cases) {
    Prepare({10, 8, 1, -2.4L, 1.6L, -1.5L, 1.5L, 30}, 57, 60);
    host.langOffset = c.langOffset;
    host.fullFrame = c.keyframe;
    host.statusTexts.clear();
    host.pumps = 0;
    host.fineSteps = 4;
    MinIterations = 77;
    ColorShift = -5;
    PictureFineSteps = 3;
    Supersampled = true;
    uint32_t* const values = Forge.Values;
    Forge.ComputeFrame();
    // What belongs to the picture stays as it was.
    EXPECT_EQ(MinIterations, 77);
    EXPECT_EQ(ColorShift, -5);
    EXPECT_EQ(PictureFineSteps, 3);
    EXPECT_TRUE(Supersampled);
    EXPECT_EQ(Forge.Values, values);
    EXPECT_EQ(host.statusTexts, c.texts);
    EXPECT_EQ(host.pumps, 4);  // start, before finishing, before drawing, end
    EXPECT_FALSE(host.fullFrame);
    EXPECT_EQ(FineSteps, 4);
    EXPECT_EQ(Bailout, 16.0f);
    EXPECT_TRUE(Computing);
    EXPECT_TRUE(host.titles.empty());
    EXPECT_TRUE(host.commands.empty());
  }
}

struct CancelCase {
  const char* name;
  const char* stage;  // "" Computing clear at the call; else a pump after this text
  int skip;           // pumps after the text that pass first
  bool atText;        // clear it at the text itself, before any pump
  bool shrunk, scanned, finished, drawn;
};

TEST_F(FrameTest, CancelPointsLeaveTheRestUndone) {
  const CancelCase cases[] = {
      {"at the start", "", 0, false, false, false, false, false},
      {"after the zoom text", "gezoomt", 0, true, false, false, false, false},
      {"in a pump of the scan", "berechnet", 0, false, true, false, false, false},
      {"at the pump before finishing", "aufbereitet", 0, false, true, true, false, false},
      {"at the pump before drawing", "gezeichnet", 0, false, true, true, true, false},
      {"during the draw", "gezeichnet", 3, false, true, true, true, true},
  };
  // Near the border of the set, with a wide ring: the scan pumps several times.
  const FrameView v{24, 18, 1, -0.76L, -0.72L, 0.115L, 0.145L, 400};
  for (const CancelCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetEngineClocks(nullptr, FrozenMilliClock);
    Prepare(v);
    host.fullFrame = true;
    Forge.ComputeFrame();  // the frame before
    const std::vector<uint32_t> before = buffer;

    SetEngineClocks(nullptr, SteppingMilliClock);  // the throttle pumps at every check
    host.FillCanvas(0x123456, v.width, v.height);
    host.zoomPercent = 100;
    host.fineSteps = 1;
    FineSteps = 9;
    host.statusTexts.clear();
    host.pixelWrites = 0;
    std::vector<uint32_t> afterShrink;
    if (c.atText) {
      host.onStatus = [&](const std::string& text) {
        if (text.find(c.stage) != std::string::npos) Computing = false;
      };
    } else if (*c.stage) {
      AtPumpAfter(
          c.stage, [] { Computing = false; }, c.skip);
    }
    auto onStatus = host.onStatus;
    host.onStatus = [&, onStatus](const std::string& text) {
      if (text.find("berechnet") != std::string::npos) afterShrink = buffer;
      if (onStatus) onStatus(text);
    };
    Computing = *c.stage != '\0';
    host.pumps = 0;
    Forge.ComputeFrame();
    NoTriggers();

    EXPECT_FALSE(Computing);
    if (!*c.stage) {
      EXPECT_EQ(host.pumps, 1);  // the pump at the start, and nothing else
      EXPECT_TRUE(host.statusTexts.empty());
    }
    EXPECT_EQ(FineSteps, *c.stage ? 1 : 9);
    const long zeros = std::count(buffer.begin(), buffer.end(), 0u);
    if (!c.shrunk) {
      EXPECT_EQ(buffer, before);
    } else {
      ASSERT_FALSE(afterShrink.empty());
      const long ring = std::count(afterShrink.begin(), afterShrink.end(), 0u);
      EXPECT_GT(ring, 0);
      if (!c.scanned) {
        EXPECT_GT(zeros, 0);  // stopped inside the scan
      }
      if (c.scanned && !c.finished) {
        EXPECT_LT(zeros, ring);
      }
    }
    if (c.finished) {
      EXPECT_EQ(zeros, 0);
    }
    EXPECT_EQ(host.pixelWrites, c.drawn ? v.width * v.height : 0);
    EXPECT_EQ(!host.statusTexts.empty() &&
                  host.statusTexts.back().find("gespeichert") != std::string::npos,
              c.drawn);
  }
}

TEST_F(FrameTest, CancelledKeyframeKeepsItsFlag) {
  const FrameView v{24, 18, 1, -0.76L, -0.72L, 0.115L, 0.145L, 400};
  Prepare(v);
  SetEngineClocks(nullptr, SteppingMilliClock);
  host.fullFrame = true;
  AtPumpAfter("berechnet", [] { Computing = false; });
  Forge.ComputeFrame();
  NoTriggers();
  EXPECT_FALSE(Computing);
  EXPECT_TRUE(host.fullFrame);
  EXPECT_GT(std::count(buffer.begin(), buffer.end(), 0u), 0);
  EXPECT_EQ(host.pixelWrites, 0);
}

struct ResizeCase {
  const char* name;
  const char* stage;  // a pump after this text changes the settings
  int skip;
  int samples, width, height;
};

TEST_F(FrameTest, PumpThatChangesTheSizesKeepsTheFrameInItsBuffer) {
  const FrameView v{20, 14, 2, -0.76L, -0.72L, 0.115L, 0.145L, 300};
  // The frame before, then one normal frame with the buffer on the heap at exactly
  // its size, so that the sanitizer sees any index past it. The pump may change the
  // sizes and leave the flag set, the worst case for the later stages.
  auto run = [&](const ResizeCase* change) {
    SetEngineClocks(nullptr, SteppingMilliClock);
    Prepare(v, 2, 5);
    host.fullFrame = true;
    Forge.ComputeFrame();
    std::vector<uint32_t> exact(buffer);
    ZoomBuffer = exact.data();
    FrameNumber = 1;
    host.zoomPercent = 100;
    host.FillCanvas(0, v.width, v.height);
    host.pixelsOutside = 0;
    if (change)
      AtPumpAfter(
          change->stage,
          [change] {
            Supersampling = change->samples;
            Forge.SetPictureWidth(change->width);
            Forge.SetPictureHeight(change->height);
          },
          change->skip);
    Forge.ComputeFrame();
    NoTriggers();
    EXPECT_TRUE(!change || armed);
    EXPECT_EQ(host.pixelsOutside, 0);
    ZoomBuffer = buffer.data();
    Supersampling = v.samples;
    Forge.SetPictureWidth(v.width);
    Forge.SetPictureHeight(v.height);
    return std::make_pair(exact, host.canvas);
  };
  const auto plain = run(nullptr);
  const ResizeCase cases[] = {
      {"larger during the shrink", "gezoomt", 3, 4, 60, 40},
      {"larger during the scan", "berechnet", 0, 3, 50, 30},
      {"smaller during the scan", "berechnet", 1, 1, 3, 2},
      {"larger before the finishing", "aufbereitet", 0, 5, 90, 70},
      {"larger during the draw", "gezeichnet", 2, 6, 90, 70},
  };
  for (const ResizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto changed = run(&c);
    EXPECT_EQ(changed.first, plain.first);  // the frame keeps the sizes it started with
    EXPECT_EQ(changed.second, plain.second);
  }
}

TEST_F(FrameTest, BufferReplacedDuringAPumpIsNeverTouchedAgain) {
  const FrameView v{20, 14, 1, -0.76L, -0.72L, 0.115L, 0.145L, 300};
  const std::pair<const char*, int> stages[] = {
      {"gezoomt", 2}, {"berechnet", 0}, {"aufbereitet", 0}, {"gezeichnet", 0}, {"gezeichnet", 3}};
  for (auto [stage, skip] : stages) {
    SCOPED_TRACE(std::string(stage) + " " + std::to_string(skip));
    SetEngineClocks(nullptr, FrozenMilliClock);
    Prepare(v);
    host.fullFrame = true;
    Forge.ComputeFrame();
    SetEngineClocks(nullptr, SteppingMilliClock);
    auto* own = new uint32_t[buffer.size()];
    std::copy(buffer.begin(), buffer.end(), own);
    ZoomBuffer = own;
    host.zoomPercent = 100;
    host.statusTexts.clear();
    // A run started from inside the pump freed the buffer and ended with none.
    AtPumpAfter(
        stage,
        [&own] {
          delete[] own;
          own = nullptr;
          ZoomBuffer = nullptr;
          Computing = false;
        },
        skip);
    Forge.ComputeFrame();
    NoTriggers();
    EXPECT_EQ(own, nullptr);
    EXPECT_TRUE(host.statusTexts.back().find(stage) != std::string::npos);
    delete[] own;
  }
}

struct TypeCase {
  const char* name;
  FrameView view;
  bool julia;
  const char* precision;
  int used, other;  // 0 float, 1 double, 2 80 bits: the type used and one that differs
};

template <typename T>
std::vector<uint32_t> KeyframeIn() {
  std::fill(ZoomBuffer, ZoomBuffer + 2 * Forge.PictureWidth * 2 * Forge.PictureHeight, 0u);
  Computing = true;
  Forge.CalcFrame<T>();
  return std::vector<uint32_t>(ZoomBuffer,
                               ZoomBuffer + 4 * Forge.PictureWidth * Forge.PictureHeight);
}

TEST_F(FrameTest, ComputeFramePicksTheNumberTypeOfTheVideoRegion) {
  // Views on the border of the set, where the number type shows in the counts.
  const TypeCase cases[] = {
      {"float", {16, 12, 1, -0.7437L, -0.7435L, 0.1317L, 0.13185L, 3000}, false, "float", 0, 1},
      {"double",
       {16, 12, 1, -0.743643887037158L, -0.743643887036158L, 0.131825904205311L, 0.131825904206061L,
        3000},
       false,
       "double",
       1,
       0},
      {"Julia", {16, 12, 1, -1.6L, 1.6L, -1.2L, 1.2L, 3000}, true, "float", 2, 0},
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Prepare(c.view);
    Forge.SetJuliaMode(c.julia);
    Forge.SetJuliaRe(-0.8L);
    Forge.SetJuliaIm(0.156L);
    ASSERT_EQ(Forge.ChoosePrecision(c.view.x0, c.view.x1, c.view.y0, c.view.y1), c.precision);
    host.fullFrame = true;
    Forge.ComputeFrame();
    EXPECT_TRUE(host.messages.empty());  // no accuracy warning for frames
    const std::vector<uint32_t> picked = buffer;
    const std::vector<uint32_t> byType[] = {KeyframeIn<float>(), KeyframeIn<double>(),
                                            KeyframeIn<long double>()};
    EXPECT_EQ(picked, byType[c.used]);
    EXPECT_NE(picked, byType[c.other]);
    Forge.SetJuliaMode(false);
  }
}

}  // namespace
