// Computed pictures against the per-pixel reference, and what a run shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "Iteration.h"
#include "RecordingHost.h"
#include "Reference.h"

namespace {

// Checks the picture engine against a per-pixel reference. Each case stores its view, exponent,
// inversion, fine steps, supersampling, Julia and colour settings in the engine globals, asserts
// the precision the engine chooses, and computes the picture. It then compares every stored cell
// and drawn colour with Reference<T>, where T is the type the engine had to use. Other tests drive
// runs through recording hosts to inspect status and title texts, command states at pumps, pump
// throttling under stepping clocks, row-batched writes and draw order. PlainScan restates the
// border-following scan on the reference, so both cell values and pixel order can be compared
// exactly.
struct PictureCase {
  const char* name;
  const char* precision;  // what the precision test must pick
  int width, height;
  long double x0, x1, y0, y1;
  int depth, exponent;
  bool invert;
  int fine, samples;
  bool julia;
  long double juliaRe, juliaIm;
  int colorOffset;
};

// Check and CheckCase read Forge.Values, the engine globals and the host canvas, so Run must come
// first.
class PictureTest : public EngineTest {
 protected:
  // The iteration limit given is depth + 1, so a depth of 150 gives the reference a limit of 151.
  // The colour table and core colour come from the fixture, so reference colours match what the
  // host drew.
  RefSettings Settings(const PictureCase& c) {
    // clang-format off
    return RefSettings{c.width, c.height, c.x0,  c.x1,  c.y0,  c.y1,
                       uint32_t(c.depth + 1), c.exponent, c.invert, c.fine, c.samples, c.julia,
                       c.juliaRe, c.juliaIm, table.data(), int(table.size()), c.colorOffset,
                       host.coreColor};
    // clang-format on
  }

  void Run(const PictureCase& c) {
    View(c.width, c.height, c.x0, c.x1, c.y0, c.y1, c.depth);
    Exponent = c.exponent;
    InvertImaginary = c.invert;
    Supersampling = c.samples;
    host.fineSteps = c.fine;
    ColorOffset = c.colorOffset;
    Forge.SetJuliaMode(c.julia);
    Forge.SetJuliaRe(c.juliaRe);
    Forge.SetJuliaIm(c.juliaIm);
    // Resetting MinIterations lets Check see only what this run produced; Check's expected cap of
    // 2*10+100 uses this starting value.
    MinIterations = 10;
    // The engine's pick must equal the case's type name before the picture is computed.
    ASSERT_EQ(Forge.ChoosePrecision(c.x0, c.x1, c.y0, c.y1), c.precision);
    Forge.ComputePicture();
  }

  // Every computed cell and its pixel equal the reference; cells never computed show
  // the core colour. Returns the number of computed cells.
  template <typename T>
  int Check(const PictureCase& c) {
    // The reference is built in T, so a picture computed in another precision would show cell
    // mismatches.
    Reference<T> ref(Settings(c));
    // The engine's escape bound must equal the reference's bound for the same exponent and fine
    // steps.
    EXPECT_EQ(Bailout, ref.Bound());
    int computed = 0, mismatches = 0;
    // Starts at the largest uint32 so the first computed cell sets the minimum.
    uint32_t minCount = 0xFFFFFFFFu;
    for (int r = 0; r < c.height; ++r)
      for (int col = 0; col < c.width; ++col) {
        const uint32_t cell = Forge.Values[r * c.width + col];
        // The scan starts from the border, so border cells are always computed; inner cells stay 0
        // unless an outside neighbour leads to them.
        const bool border = r == 0 || col == 0 || r == c.height - 1 || col == c.width - 1;
        if (border) {
          EXPECT_NE(cell, 0u) << "border pixel not computed " << col << "," << r;
        }
        // A zero cell was never iterated, yet its pixel must show the core colour.
        if (cell == 0) {
          if (host.Pixel(col, r) != host.coreColor) ++mismatches;
          continue;
        }
        ++computed;
        RefPixel px = ref.Pixel(col, r);
        // minCount comes from the reference pixel, not from the stored cell.
        minCount = std::min(minCount, px.minCount);
        if (cell != px.value || host.Pixel(col, r) != px.color) {
          // Only the first four mismatches are reported in detail, but all of them count toward
          // the final check.
          if (++mismatches < 5)
            ADD_FAILURE() << "cell " << col << "," << r << ": " << cell << " colour "
                          << host.Pixel(col, r) << ", reference " << px.value << " colour "
                          << px.color;
        }
      }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(host.pixelsOutside, 0);
    // MinIterations must be the smallest reference count over computed cells, capped at 2*10+100 =
    // 120. For example, a smallest count of 3 expects 3, and a least count of 500 expects 120.
    EXPECT_EQ(MinIterations, int32_t(std::min<uint32_t>(minCount, 2 * 10 + 100)));
    return computed;
  }

  // Runs one case, checks the globals the run records, then checks the cells in the reference
  // type.
  void CheckCase(const PictureCase& c) {
    SCOPED_TRACE(c.name);
    Run(c);
    ASSERT_EQ(Forge.ValueCount, c.width * c.height);
    EXPECT_EQ(PictureFineSteps, c.fine);
    EXPECT_EQ(FineSteps, c.fine);
    // Supersampled is set only when more than one sample per pixel was asked for.
    EXPECT_EQ(Supersampled, c.samples > 1);
    // ColorShift is one less than the case's offset, so an offset of 0 expects -1.
    EXPECT_EQ(ColorShift, c.colorOffset - 1);
    // Julia pictures are compared in long double, whatever the precision test picked.
    const std::string type = c.julia ? "long double" : c.precision;
    int computed;
    if (type == "float")
      computed = Check<float>(c);
    else if (type == "double")
      computed = Check<double>(c);
    else
      computed = Check<long double>(c);
    // The border scan must have followed the outside area inwards.
    EXPECT_GT(computed, 2 * (c.width + c.height));
    if (c.fine > 1) {
      // Fine-step values: 1 ... IterLimit*F, outside ones in F*(n-1)+1 ... F*n.
      const uint32_t inside = uint32_t(c.depth + 1) * uint32_t(c.fine);
      // With depth 150 and 50 fine steps, no value may exceed 151*50 = 7550, the value of an
      // inside cell.
      for (int i = 0; i < Forge.ValueCount; ++i) EXPECT_LE(Forge.Values[i], inside);
    }
  }
};

// Centre of the two deep double-precision views, which span about ±1e-6 around it.
const long double kSeaX = -0.743643887037151L, kSeaY = 0.131825904205330L;

// Covers all three precisions with 1 or 50 fine steps and one or three samples. The colour offsets
// 0, 1 and 5 also vary ColorShift.
TEST_F(PictureTest, StandardFormulaMatchesTheReferenceInEveryType) {
  // clang-format off
  const PictureCase cases[] = {
      {"float F1 S1", "float", 48, 36, -2.4L, 1.6L, -1.5L, 1.5L, 150, 2, false, 1, 1, false, 0, 0, 1},
      {"float F50 S1", "float", 48, 36, -2.4L, 1.6L, -1.5L, 1.5L, 150, 2, false, 50, 1, false, 0, 0, 0},
      {"float F1 S3", "float", 48, 36, -2.4L, 1.6L, -1.5L, 1.5L, 150, 2, false, 1, 3, false, 0, 0, 5},
      {"float F50 S3", "float", 40, 30, -0.9L, -0.5L, 0.0L, 0.3L, 300, 2, false, 50, 3, false, 0, 0, 1},
      {"double F1 S1", "double", 48, 36, kSeaX - 1e-6L, kSeaX + 1e-6L, kSeaY - 0.75e-6L,
       kSeaY + 0.75e-6L, 600, 2, false, 1, 1, false, 0, 0, 1},
      {"double F50 S3", "double", 40, 30, kSeaX - 1e-6L, kSeaX + 1e-6L, kSeaY - 0.75e-6L,
       kSeaY + 0.75e-6L, 600, 2, false, 50, 3, false, 0, 0, 1},
      {"80-bit F1 S1", "long double", 48, 36, -0.75L - 1.5e-15L, -0.75L + 1.5e-15L,
       0.01L - 1.125e-15L, 0.01L + 1.125e-15L, 1500, 2, false, 1, 1, false, 0, 0, 1},
      {"80-bit F50 S1", "long double", 48, 36, -0.75L - 1.5e-15L, -0.75L + 1.5e-15L,
       0.01L - 1.125e-15L, 0.01L + 1.125e-15L, 1500, 2, false, 50, 1, false, 0, 0, 1},
      {"80-bit F50 S3", "long double", 24, 18, -0.75L - 1.5e-15L, -0.75L + 1.5e-15L,
       0.01L - 1.125e-15L, 0.01L + 1.125e-15L, 1500, 2, false, 50, 3, false, 0, 0, 1},
  };
  // clang-format on
  for (const PictureCase& c : cases) CheckCase(c);
}

// Exponents 1, 3, 7 and 30 and the inverted imaginary part go through the universal formula. In
// the last case, exponent 30 with 20 fine steps picks double even for a wide view.
TEST_F(PictureTest, UniversalFormulaMatchesTheReference) {
  // clang-format off
  const PictureCase cases[] = {
      {"p1 F1", "float", 40, 30, -2, 2, -1.5L, 1.5L, 100, 1, false, 1, 1, false, 0, 0, 1},
      {"p1 F50 gives counts", "float", 40, 30, -2, 2, -1.5L, 1.5L, 100, 1, false, 50, 1, false, 0, 0, 1},
      {"p3 F1", "float", 48, 36, -1.6L, 1.6L, -1.2L, 1.2L, 150, 3, false, 1, 1, false, 0, 0, 1},
      {"p3 F50 S3", "float", 40, 30, -1.6L, 1.6L, -1.2L, 1.2L, 150, 3, false, 50, 3, false, 0, 0, 1},
      {"p2 inverted F1", "float", 48, 36, -2.4L, 1.6L, -1.5L, 1.5L, 150, 2, true, 1, 1, false, 0, 0, 1},
      {"p2 inverted F50", "float", 48, 36, -2.4L, 1.6L, -1.5L, 1.5L, 150, 2, true, 50, 1, false, 0, 0, 1},
      {"p3 inverted F50", "float", 40, 30, -1.6L, 1.6L, -1.2L, 1.2L, 150, 3, true, 50, 1, false, 0, 0, 1},
      {"p7 double", "double", 40, 30, 0.5L, 0.5L + 8e-7L, 0.7L, 0.7L + 6e-7L, 150, 7, false, 1, 1, false, 0, 0, 1},
      {"p30 F20 starts at double", "double", 40, 30, -1.2L, 1.2L, -0.9L, 0.9L, 60, 30, false, 20, 1, false, 0, 0, 1},
  };
  // clang-format on
  for (const PictureCase& c : cases) CheckCase(c);
}

// For these views the precision test still answers float, yet CheckCase compares them against the
// long double reference.
TEST_F(PictureTest, JuliaPicturesAlwaysUse80Bits) {
  // clang-format off
  const PictureCase cases[] = {
      {"julia standard F1", "float", 48, 36, -2, 2, -1.5L, 1.5L, 200, 2, false, 1, 1, true, -0.8L, 0.156L, 1},
      {"julia standard F50 S3", "float", 40, 30, -2, 2, -1.5L, 1.5L, 200, 2, false, 50, 3, true, -0.8L, 0.156L, 1},
      {"julia p3 inverted", "float", 40, 30, -1.5L, 1.5L, -1.2L, 1.2L, 150, 3, true, 50, 1, true, -0.2L, 0.6L, 1},
  };
  // clang-format on
  for (const PictureCase& c : cases) CheckCase(c);
  // The float result would differ: the reference in float disagrees somewhere.
  const PictureCase& c = cases[0];
  // Recomputes the first case and counts computed cells whose float reference value differs. At
  // least one must differ, or the long double match above would not show which type was used.
  Run(c);
  Reference<float> asFloat(Settings(c));
  int differ = 0;
  for (int r = 0; r < c.height; ++r)
    for (int col = 0; col < c.width; ++col) {
      const uint32_t cell = Forge.Values[r * c.width + col];
      if (cell != 0 && cell != asFloat.Pixel(col, r).value) ++differ;
    }
  EXPECT_GT(differ, 0);
}

// The view lies wholly inside the set, so the scan computes only the border, finds nothing outside
// to follow and leaves the interior at 0.
TEST_F(PictureTest, RegionInsideTheSetIteratesOnlyTheBorder) {
  for (int samples : {1, 3}) {
    SCOPED_TRACE(samples);
    host.coreColor = 0x123456;
    host.fineSteps = 4;
    Supersampling = samples;
    // Depth 100 gives a limit of 101, and with 4 fine steps each border cell stores 101*4 = 404.
    View(30, 20, -0.1L, 0.1L, -0.05L, 0.08L, 100);
    // Only this computation's writes are counted.
    host.pixelWrites = 0;
    Forge.ComputePicture();
    int border = 0;
    for (int r = 0; r < 20; ++r)
      for (int c = 0; c < 30; ++c) {
        const bool isBorder = r == 0 || c == 0 || r == 19 || c == 29;
        EXPECT_EQ(Forge.Values[r * 30 + c], isBorder ? 101u * 4 : 0u);
        EXPECT_EQ(host.Pixel(c, r), 0x123456u);
        border += isBorder;
      }
    // One sample path draws nothing; the averaging path draws the core colour.
    EXPECT_EQ(host.pixelWrites, samples == 1 ? 0 : border);
    // Every computed cell reached the limit, so the smallest count is 101, below the cap of 120.
    EXPECT_EQ(MinIterations, 101);
  }
}

TEST_F(PictureTest, DefaultPictureShowsProgressStatusAndCommandStates) {
  // Static so the lambda can read and advance it without a capture; it is reset on each run of the
  // test.
  static int64_t wall;
  wall = 1000;
  SetEngineClocks(
      []() -> int64_t {
        int64_t w = wall;
        // Each reading is 61 more than the one before. The final status expects 1 minute and 1
        // second, the size of one such step.
        wall += 61;
        return w;
      },
      SteppingMilliClock);
  std::map<ForgeCommand, CommandState> duringScan;
  bool computingAtPump = false;
  // Each pump copies the command states and the Computing flag, so after the run they hold what
  // the last pump saw.
  host.onPump = [&](int) {
    duringScan = host.commands;
    computingAtPump = Computing;
  };

  Supersampling = 1;
  Forge.SetPictureWidth(640);
  Forge.SetPictureHeight(480);
  Forge.ResetView();
  EXPECT_EQ(Forge.ChoosePrecision(Forge.XMin, Forge.XMax, Forge.YMin, Forge.YMax), "float");
  Forge.ComputePicture();
  // 640*480 = 307200 cells.
  EXPECT_EQ(Forge.ValueCount, 307200);
  EXPECT_EQ(Bailout, 4.0f);
  EXPECT_FALSE(Computing);
  ASSERT_EQ(host.statusTexts.size(), 2u);
  EXPECT_EQ(host.statusTexts[0], " Bild wird berechnet");
  EXPECT_EQ(host.statusTexts[1], " Berechnung beendet!  Zeit: 1 Minute und 1 Sekunde");

  // Title: the percentage of the visited row, down again during back-steps.
  ASSERT_GE(host.titles.size(), 481u);
  EXPECT_EQ(host.titles.front(), "0% Bildberechnung, Quirlomatix");
  EXPECT_EQ(host.titles.back(), "Quirlomatix");
  const std::string suffix = "% Bildberechnung, Quirlomatix";
  int highest = -1, previous = -1;
  bool wentDown = false;
  // Every title but the last must be a decimal percentage followed by the suffix;
  // find_first_not_of marks where the digits end.
  for (size_t i = 0; i + 1 < host.titles.size(); ++i) {
    const std::string& t = host.titles[i];
    const size_t digits = t.find_first_not_of("0123456789");
    // digits > 0 rejects a title with no leading number, and npos rejects one made only of digits.
    ASSERT_TRUE(digits > 0 && digits != std::string::npos && t.substr(digits) == suffix) << t;
    const int pct = std::stoi(t.substr(0, digits));
    highest = std::max(highest, pct);
    wentDown |= pct < previous;
    previous = pct;
  }
  // No title during the scan reaches 100%.
  EXPECT_EQ(highest, 99);
  // Stepping back to an earlier row makes the percentage drop at least once.
  EXPECT_TRUE(wentDown);

  // Command states during the scan and at the end.
  ASSERT_GT(host.pumps, 0);
  EXPECT_TRUE(computingAtPump);
  // During the scan both cancel commands are enabled, while saving and sharpening are disabled,
  // each showing the image named for that state.
  EXPECT_TRUE(duringScan[ForgeCommand::dBerechnungCancel].enabled);
  EXPECT_EQ(duringScan[ForgeCommand::dBerechnungCancel].image, "RES_ABBRECH");
  EXPECT_TRUE(duringScan[ForgeCommand::bbAbbrechen].enabled);
  EXPECT_FALSE(duringScan[ForgeCommand::SavePicture].enabled);
  EXPECT_EQ(duringScan[ForgeCommand::SavePicture].image, "RES_SAVEG");
  EXPECT_FALSE(duringScan[ForgeCommand::bSchaerfen].enabled);
  EXPECT_EQ(duringScan[ForgeCommand::bSchaerfen].image, "RES_SHARPG");
  // count is used instead of operator[] so the lookup itself adds no default entry.
  EXPECT_EQ(duringScan.count(ForgeCommand::Gre1), 0u);  // untouched by the set-up

  // After the run the states flip: cancel is disabled, and saving, sharpening, size and display
  // are enabled.
  auto& cmd = host.commands;
  EXPECT_FALSE(cmd[ForgeCommand::dBerechnungCancel].enabled);
  EXPECT_EQ(cmd[ForgeCommand::dBerechnungCancel].image, "RES_ABBRECHG");
  EXPECT_FALSE(cmd[ForgeCommand::bbAbbrechen].enabled);
  EXPECT_TRUE(cmd[ForgeCommand::SavePicture].enabled);
  EXPECT_EQ(cmd[ForgeCommand::SavePicture].image, "RES_SAVE");
  EXPECT_TRUE(cmd[ForgeCommand::bSchaerfen].enabled);
  EXPECT_EQ(cmd[ForgeCommand::bSchaerfen].image, "RES_SHARP");
  EXPECT_TRUE(cmd[ForgeCommand::Gre1].enabled);
  EXPECT_EQ(cmd[ForgeCommand::Gre1].image, "RES_SIZE");
  EXPECT_TRUE(cmd[ForgeCommand::bbAnzeige].enabled);
}

TEST_F(PictureTest, UniversalFormulaShowsNoPercentageAndEnglishTexts) {
  // A language offset of 5000 selects the English texts.
  host.langOffset = 5000;
  Exponent = 2;
  InvertImaginary = true;
  View(60, 40, -2.4L, 1.6L, -1.5L, 1.5L, 100);
  Forge.ComputePicture();
  EXPECT_EQ(host.titles, std::vector<std::string>{"Quirlomatix"});
  EXPECT_EQ(host.statusTexts.front(), " Computing picture");
  // rfind at position 0 tests that the last status text starts with the prefix; the time after it
  // depends on the real clock.
  EXPECT_EQ(host.statusTexts.back().rfind(" Computing finished!  Time: ", 0), 0u);
}

TEST_F(PictureTest, PumpIsThrottledByIterationsAndClock) {
  // With the system clock a small picture is done long before 50 ms have passed.
  View(40, 30, -2.4L, 1.6L, -1.5L, 1.5L, 100);
  Forge.ComputePicture();
  // Counted before the stepping clock replaces the real one.
  const int realPumps = host.pumps;
  // With 60 ms between two clock readings, every 10,000 iterations pump once.
  UseSteppingClock();
  host.pumps = 0;
  View(200, 150, -2.4L, 1.6L, -1.5L, 1.5L, 1000);
  Forge.ComputePicture();
  uint64_t iterations = 0;
  // The sum of stored values is taken as the number of iterations the run made.
  for (int i = 0; i < Forge.ValueCount; ++i) iterations += Forge.Values[i];
  EXPECT_LE(realPumps, 1);
  // For example, 2,200,200 iterations allow 2200200/11001 - 1 = 199 up to 2200200/10000 + 1 = 221
  // pumps.
  EXPECT_GE(host.pumps, int(iterations / 11001) - 1);
  EXPECT_LE(host.pumps, int(iterations / 10000) + 1);
}

// A host that takes the pixels of a row visit in one call.
class RowHost : public RecordingHost {
 public:
  // Records each pixel's cell index as y*canvasWidth+column, and a failed set insert counts a
  // pixel sent twice. Each pixel is passed to the single-pixel base, so the canvas and write count
  // match the single path.
  void SetPixels(int y, const int32_t* columns, const uint32_t* colors, int count) override {
    ++calls;
    for (int i = 0; i < count; ++i) {
      if (!received.insert(size_t(y) * size_t(canvasWidth) + size_t(columns[i])).second) ++repeated;
      RecordingHost::SetPixel(columns[i], y, colors[i]);
    }
  }
  // Number of row calls, compared against the pixel writes to show batching.
  int calls = 0;
  int repeated = 0;
  std::set<size_t> received;  // cell indexes
};

TEST_F(PictureTest, HostTakingRowsOfPixelsHasEveryPixelBeforeEachPump) {
  View(160, 120, -2.4L, 1.6L, -1.5L, 1.5L, 300);
  Forge.ComputePicture();  // single writes
  // Canvas and write count of the default host, kept as the baseline for the row host.
  const std::vector<uint32_t> singly = host.canvas;
  const int singleWrites = host.pixelWrites;

  RowHost rows;
  SetForgeHost(&rows);
  UseSteppingClock();  // every throttle check pumps
  int pumpsChecked = 0;
  rows.onPump = [&](int) {
    // Every outside cell stored so far is on the host's picture, and nothing else.
    const uint32_t inside = Forge.IterLimit * uint32_t(FineSteps);
    size_t outside = 0, missing = 0;
    for (int i = 0; i < Forge.ValueCount; ++i)
      if (Forge.Values[i] != 0 && Forge.Values[i] != inside) {
        ++outside;
        missing += rows.received.count(size_t(i)) == 0;
      }
    EXPECT_EQ(missing, 0u);
    // Equal sizes mean the host received no pixel beyond these cells.
    EXPECT_EQ(rows.received.size(), outside);
    ++pumpsChecked;
  };
  Forge.ComputePicture();
  // More than three pumps means the check ran at several points of the scan.
  EXPECT_GT(pumpsChecked, 3);
  EXPECT_EQ(rows.repeated, 0);
  EXPECT_EQ(rows.pixelWrites, singleWrites);
  // Fewer than one call per four pixels shows that pixels arrive grouped by row.
  EXPECT_LT(rows.calls, rows.pixelWrites / 4);  // whole rows, not single pixels
  EXPECT_EQ(rows.canvas, singly);
}

// The border scan restated plainly from its rules, on the per-pixel reference: every
// column of every row visit, the nine-cell test, the back-steps. Gives the cells and
// the order in which pixels are drawn (single sample per pixel).
template <typename T>
std::vector<uint32_t> PlainScan(const RefSettings& s, std::vector<std::pair<int, int>>& drawn) {
  Reference<T> ref(s);
  const int w = s.width, h = s.height;
  // A cell equal to limit*fine is inside, a cell between 0 and that value is outside, and 0 means
  // not computed.
  const uint32_t inside = s.limit * uint32_t(s.fine);
  std::vector<uint32_t> cells(size_t(w) * size_t(h), 0);
  // Cells off the picture never count as outside.
  auto outsideAt = [&](int col, int r) {
    if (col < 0 || r < 0 || col >= w || r >= h) return false;
    const uint32_t v = cells[size_t(r) * w + col];
    return v > 0 && v < inside;
  };
  int row = 0, direction = 1;
  bool backStep = false;
  while (row < h) {
    bool newOutside = false;
    for (int i = 0; i < w; ++i) {
      const int col = direction > 0 ? i : w - 1 - i;
      // A computed cell is never recomputed, so a back-step only fills cells that are still empty.
      if (cells[size_t(row) * w + col] != 0) continue;
      // A cell qualifies if it lies on the border or any neighbour is outside. The 3x3 loop also
      // looks at the cell itself, which is 0 here and so adds nothing.
      bool eligible = col == 0 || row == 0 || col == w - 1 || row == h - 1;
      for (int di = -1; di <= 1; ++di)
        for (int dj = -1; dj <= 1; ++dj) eligible = eligible || outsideAt(col + dj, row + di);
      if (!eligible) continue;
      const uint32_t v = ref.Pixel(col, row).value;
      cells[size_t(row) * w + col] = v;
      if (v < inside) newOutside = true;
      // One sample of the standard formula draws outside pixels only; the averaging
      // path (the universal formula) draws every pixel it computes.
      if (v < inside || s.exponent != 2 || s.invert) drawn.emplace_back(col, row);
    }
    // Trace: new outside cells in row 5 set row to 3 and backStep, and ++row then visits row 4. If
    // row 4 finds nothing new, this extra step and the ++ below continue at row 6, so row 5 is not
    // visited twice.
    if (backStep && !newOutside) ++row;
    backStep = false;
    // Rows 0 and 1 never step back. A back-step row that finds new outside cells steps back again,
    // from row 4 to row 3.
    if (row > 1 && newOutside) {
      row -= 2;
      backStep = true;
    }
    ++row;
    // The direction flips after every visited row, back-step rows included.
    direction = -direction;
  }
  return cells;
}

class OrderHost : public RecordingHost {
 public:
  // Records the order of single-pixel writes before passing each one on.
  void SetPixel(int x, int y, uint32_t color) override {
    order.emplace_back(x, y);
    RecordingHost::SetPixel(x, y, color);
  }
  std::vector<std::pair<int, int>> order;
};

// PlainScan must reproduce both the stored cells and the draw order of every case. In the
// one-column case every cell is a border cell.
TEST_F(PictureTest, ScanComputesTheCellsOfItsRulesInTheirOrder) {
  // clang-format off
  const PictureCase cases[] = {
      {"float", "float", 160, 120, -2.4L, 1.6L, -1.5L, 1.5L, 300, 2, false, 1, 1, false, 0, 0, 1},
      {"float F50", "float", 90, 70, -0.9L, -0.5L, 0.0L, 0.3L, 300, 2, false, 50, 1, false, 0, 0, 1},
      {"double", "double", 64, 48, kSeaX - 1e-6L, kSeaX + 1e-6L, kSeaY - 0.75e-6L,
       kSeaY + 0.75e-6L, 600, 2, false, 1, 1, false, 0, 0, 1},
      {"80-bit", "long double", 48, 36, -0.75L - 1.5e-15L, -0.75L + 1.5e-15L,
       0.01L - 1.125e-15L, 0.01L + 1.125e-15L, 1500, 2, false, 1, 1, false, 0, 0, 1},
      {"p3", "float", 64, 48, -1.6L, 1.6L, -1.2L, 1.2L, 150, 3, false, 1, 1, false, 0, 0, 1},
      {"julia", "float", 64, 48, -2, 2, -1.5L, 1.5L, 200, 2, false, 1, 1, true, -0.8L, 0.156L, 1},
      {"one column", "float", 1, 40, -0.5L, -0.4L, -1.5L, 1.5L, 50, 2, false, 1, 1, false, 0, 0, 1},
  };
  // clang-format on
  OrderHost order;
  SetForgeHost(&order);
  for (const PictureCase& c : cases) {
    SCOPED_TRACE(c.name);
    order.order.clear();
    // Run sets fineSteps on the fixture's host, so the host that actually draws must get it too.
    order.fineSteps = c.fine;
    Run(c);
    std::vector<std::pair<int, int>> drawn;
    std::vector<uint32_t> cells;
    const std::string type = c.julia ? "long double" : c.precision;
    if (type == "float")
      cells = PlainScan<float>(Settings(c), drawn);
    else if (type == "double")
      cells = PlainScan<double>(Settings(c), drawn);
    else
      cells = PlainScan<long double>(Settings(c), drawn);
    ASSERT_EQ(size_t(Forge.ValueCount), cells.size());
    // std::equal reads cells.size() entries of Values, which the assertion above has made equal to
    // ValueCount.
    EXPECT_TRUE(std::equal(cells.begin(), cells.end(), Forge.Values));
    EXPECT_EQ(order.order, drawn);
  }
}

}  // namespace
