// Redraw from the value buffer, and the value file.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

#include "RecordingHost.h"

namespace {

// Returns the whole file as bytes; the string is empty when nothing can be read.
std::string ReadBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteBytes(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << bytes;
}

class ValueFileTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Unique per test and process: CTest runs the tests in parallel.
    file = ::testing::TempDir() + "/engine_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
           std::to_string(getpid()) + ".dat";
  }
  void TearDown() override {
    // The file goes before the base TearDown clears the host and colour table.
    std::remove(file.c_str());
    EngineTest::TearDown();
  }
  void SetCells(const std::vector<uint32_t>& cells) {
    // The empty load empties the buffer first. The cells are then written as signed decimals
    // joined by "\r", e.g. {1, 0xFFFFFFFF} becomes "1\r-1".
    WriteBytes(file, "");
    Forge.LoadValues(file);  // empty buffer, then fill it by hand through a file
    std::string text;
    for (size_t i = 0; i < cells.size(); ++i)
      text += (i ? "\r" : "") + std::to_string(int32_t(cells[i]));
    WriteBytes(file, text);
    Forge.LoadValues(file);
  }
  std::vector<uint32_t> Cells() const {
    return std::vector<uint32_t>(Forge.Values, Forge.Values + Forge.ValueCount);
  }
  std::string file;
};

TEST_F(ValueFileTest, SavedBytesAndRoundTrip) {
  struct Case {
    std::vector<uint32_t> cells;
    std::string bytes;
  } cases[] = {
      {{12, 7, 501}, std::string("12\r7\r501")},
      {{0xFFFFFFFFu, 2147483648u, 2147483647u, 0}, "-1\r-2147483648\r2147483647\r0"},
      {{4250000050u}, "-44967246"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    WriteBytes(file, c.bytes);
    Forge.LoadValues(file);
    EXPECT_EQ(Cells(), c.cells);
    EXPECT_EQ(Forge.ValueCount, int(c.cells.size()));
    // Removing the file first means the bytes compared come from SaveValues alone.
    std::remove(file.c_str());
    Forge.SaveValues(file);
    EXPECT_EQ(ReadBytes(file), c.bytes);
  }
}

TEST_F(ValueFileTest, ComputedBufferRoundTripsByteForByte) {
  View(50, 40, -2.4L, 1.6L, -1.5L, 1.5L, 100);
  // Fifty fine steps make the values large and fine-scaled, so the round trip covers more than
  // small counts.
  host.fineSteps = 50;
  Forge.ComputePicture();
  const std::vector<uint32_t> computed = Cells();
  Forge.SaveValues(file);
  const std::string bytes = ReadBytes(file);
  EXPECT_EQ(bytes.find('\n'), std::string::npos);
  EXPECT_NE(bytes.back(), '\r');
  Forge.LoadValues(file);
  EXPECT_EQ(Cells(), computed);
  const std::string again = file + "2";
  Forge.SaveValues(again);
  EXPECT_EQ(ReadBytes(again), bytes);
  std::remove(again.c_str());
}

TEST_F(ValueFileTest, LineEndsOfAnyKindLoadTheSameCells) {
  const std::vector<uint32_t> cells{12, 7, 501, 0xFFFFFFFEu};
  using namespace std::string_literals;
  // "\r", "\n" and "\r\n" each end a line, and a trailing line end adds no cell. The NUL case
  // still gives four cells, so the "99" after it is not loaded.
  for (const std::string& text : {"12\r7\r501\r-2"s, "12\n7\n501\n-2"s, "12\r\n7\r\n501\r\n-2"s,
                                  "12\r7\n501\r\n-2\r\n"s, "12\r7\r501\r-2\0\r99"s}) {
    SCOPED_TRACE(text);
    WriteBytes(file, text);
    Forge.LoadValues(file);
    EXPECT_EQ(Cells(), cells);
  }
}

TEST_F(ValueFileTest, BadLineFailsAfterReplacingTheBuffer) {
  // Each text has a bad third line: letters, an empty line, an empty line between "\n" and "\r", a
  // value outside int32 and a decimal.
  for (const char* text :
       {"5\r6\rx\r8", "5\r6\r\r8", "5\r6\n\r8", "5\r6\r9999999999\r8", "5\r6\r1.5\r8"}) {
    SCOPED_TRACE(text);
    SetCells({1, 2, 3, 4, 5, 6});
    WriteBytes(file, text);
    EXPECT_THROW(Forge.LoadValues(file), std::invalid_argument);
    // The buffer is already resized to the four lines and the cells before the bad line are kept
    // when the exception leaves.
    ASSERT_EQ(Forge.ValueCount, 4);
    EXPECT_EQ(Forge.Values[0], 5u);
    EXPECT_EQ(Forge.Values[1], 6u);
  }
}

TEST_F(ValueFileTest, MissingFileChangesNothing) {
  SetCells({9, 8});
  uint32_t* before = Forge.Values;
  // A missing file throws runtime_error and keeps even the same buffer pointer.
  EXPECT_THROW(Forge.LoadValues(file + ".missing"), std::runtime_error);
  EXPECT_EQ(Forge.Values, before);
  EXPECT_EQ(Cells(), (std::vector<uint32_t>{9, 8}));
}

TEST_F(ValueFileTest, UnwritableFileIsIgnored) {
  SetCells({9, 8});
  // The directory does not exist; the call returns without an exception and the buffer is left as
  // it was.
  Forge.SaveValues(::testing::TempDir() + "/no-such-dir/x.dat");
  EXPECT_EQ(Forge.ValueCount, 2);
}

// Redraw

class RedrawTest : public ValueFileTest {
 protected:
  // Cells are loaded before the size is set, so buffer length and picture size can differ.
  void Picture(int width, int height, const std::vector<uint32_t>& cells) {
    SetCells(cells);
    Forge.SetPictureWidth(width);
    Forge.SetPictureHeight(height);
  }
};

TEST_F(RedrawTest, RecoloursOutsideCellsAndLeavesTheRestInCoreColour) {
  host.coreColor = 0xABCDEF;
  Forge.SetIterLimit(11);
  // The inside value is limit * FineSteps = 11 * 2 = 22.
  FineSteps = 2;         // inside = 22
  PictureFineSteps = 7;  // not used by the redraw
  Supersampled = true;
  ColorOffset = 0;
  const uint32_t colors[5] = {100, 101, 102, 103, 104};
  TableSize = 5;
  // With offset 0 the index is value - 1 mod 5: cell 1 gives 100, 2 gives 101, and 21 and 6 both
  // give 100. Cells 0, 22, 23 and 0xFFFFFFFF are drawn in the core colour.
  Picture(4, 2, {1, 0, 22, 21, 23, 6, 2, 0xFFFFFFFFu});
  Forge.Redraw(colors);
  EXPECT_FALSE(Supersampled);
  EXPECT_FALSE(Redrawing);
  const uint32_t expected[8] = {100,      0xABCDEF,    0xABCDEF, 100 + (21 - 1) % 5,
                                0xABCDEF, 100 + 5 % 5, 101,      0xABCDEF};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(host.Pixel(i % 4, i / 4), expected[i]) << i;
}

TEST_F(RedrawTest, DrawsTenRowStripsAndPumpsOncePerStrip) {
  Forge.SetIterLimit(1000);
  FineSteps = 1;
  for (int height : {480, 485, 7}) {
    SCOPED_TRACE(height);
    host.stripTops.clear();
    host.pumps = 0;
    Picture(3, height, std::vector<uint32_t>(size_t(3 * height), 5));
    Forge.Redraw(table.data());
    // Ten rows per strip: 480 gives 48 strips, 485 gives 49 with the last top at 480, and 7 gives
    // one strip at 0.
    const size_t strips = size_t((height + 9) / 10);
    ASSERT_EQ(host.stripTops.size(), strips);
    EXPECT_EQ(host.pumps, int(strips));
    EXPECT_EQ(host.stripTops.front(), 0);
    if (height % 10 != 0) {
      EXPECT_EQ(host.stripTops.back(), height - height % 10);
    }
    // Value 5 with offset 1 picks table[5].
    for (int y = 0; y < height; ++y) EXPECT_EQ(host.Pixel(1, y), table[(5 + 1 - 1) % 37]);
  }
}

TEST_F(RedrawTest, ShortBufferIsNeverReadPastItsEnd) {
  host.coreColor = 0x111111;
  Forge.SetIterLimit(100);
  FineSteps = 1;
  // Only the first 25 of 300 pixels have a cell, giving table[3]; the rest get the core colour.
  Picture(20, 15, std::vector<uint32_t>(25, 3));  // a value file of another picture
  Forge.Redraw(table.data());
  for (int i = 0; i < 20 * 15; ++i)
    EXPECT_EQ(host.Pixel(i % 20, i / 20), i < 25 ? table[3 % 37] : 0x111111u) << i;
  // No buffer at all.
  WriteBytes(file, "");
  // An empty buffer leaves the whole picture in the core colour.
  Forge.LoadValues(file);
  Forge.Redraw(table.data());
  EXPECT_EQ(host.Pixel(19, 14), 0x111111u);
}

TEST_F(RedrawTest, NewerRedrawStopsTheRunningOne) {
  Forge.SetIterLimit(100);
  FineSteps = 1;
  Picture(8, 60, std::vector<uint32_t>(8 * 60, 2));
  std::vector<uint32_t> second(37, 0x00FF00);
  host.onPump = [&](int n) {
    // The nested redraw runs in the second pump after the outer one drew its first two strips, so
    // its green is what remains on every row.
    if (n == 2) Forge.Redraw(second.data());
  };
  Forge.Redraw(table.data());
  EXPECT_FALSE(Redrawing);
  // The second redraw ran complete (6 strips) inside the first one's second pump;
  // the first stopped at its next row.
  EXPECT_EQ(host.stripTops.size(), 2u + 6u);
  for (int y = 0; y < 60; ++y) EXPECT_EQ(host.Pixel(0, y), 0x00FF00u) << y;
}

TEST_F(RedrawTest, PaletteRebuiltDuringThePumpStopsTheRedraw) {
  Forge.SetIterLimit(100);
  FineSteps = 1;
  Picture(8, 60, std::vector<uint32_t>(8 * 60, 2));
  // A heap copy, so the hook can free it as a palette rebuild would; the redraw then stops after
  // its first strip.
  auto* built = new uint32_t[37];
  std::copy(table.begin(), table.end(), built);
  ColorTable = built;
  host.onPump = [&](int n) {
    if (n != 1) return;
    // A preset builds a new, larger table and releases the old one.
    delete[] ColorTable;
    ColorTable = table.data();
    TableSize = 37;
  };
  Forge.Redraw(built);  // the palette window hands in its own table
  EXPECT_FALSE(Redrawing);
  EXPECT_EQ(host.stripTops, std::vector<int>{0});
}

}  // namespace
