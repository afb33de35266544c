/*
 * Implements the recording host and the EngineTest fixture declared in RecordingHost.h. The
 * constructor fills `texts` with two language tables, the English one under each German id plus
 * 5000. FillCanvas sets the canvas size and must come before SetPixel, DrawStrip or Pixel, which
 * all index one flat row-major vector. SteppingMilliClock moves a file-wide counter 60 ms forward
 * on every reading. EngineTest::SetUp installs the host and a known set of engine globals, and
 * TearDown takes the host and colour table out again.
 */
#include <gtest/gtest.h>

#include "RecordingHost.h"

RecordingHost::RecordingHost() {
  // German texts and their English twins (id + 5000).
  // clang-format off
  const std::pair<int, const char*> de[] = {
      {1930, " Bild wird berechnet"}, {2200, "% Bildberechnung, Quirlomatix"},
      {1940, " Tag, "},  {1950, " Tage, "},   {1960, " Stunde, "},  {1970, " Stunden, "},
      {1980, " Minute"}, {1990, " Minuten"},  {2000, " und "},      {2010, " Sekunde"},
      {2020, " Sekunden"}, {2030, " Berechnung beendet!  Zeit: "},
      {2040, " Bild wird gezoomt"}, {2050, " Bild "}, {2060, " von "},
      {2070, ") wird berechnet. (Keyframe! - Kann etwas länger dauern.)"},
      {2080, " Bild "}, {2090, " von "}, {2100, ") wird berechnet."},
      {2110, " Bild "}, {2120, " von "}, {2130, ") wird aufbereitet"},
      {2140, " Bild "}, {2150, " von "}, {2160, ") wird gezeichnet"},
      {2170, " Bild "}, {2180, " von "}, {2190, ") wird gespeichert"}};
  // clang-format on
  // clang-format off
  const std::pair<int, const char*> en[] = {
      {1930, " Computing picture"}, {2200, "% image-computing, Quirlomatix"},
      {1940, " day, "},   {1950, " days, "},   {1960, " hour, "},  {1970, " hours, "},
      {1980, " minute"},  {1990, " minutes"},  {2000, " and "},    {2010, " second"},
      {2020, " seconds"}, {2030, " Computing finished!  Time: "},
      {2040, " Zooming picture"}, {2050, " Computing picture "}, {2060, " of "},
      {2070, "). (Keyframe! - Can take a longer time.)"},
      {2080, " Computing picture "}, {2090, " of "}, {2100, ")"},
      {2110, " Processing picture "}, {2120, " of "}, {2130, ")"},
      {2140, " Drawing picture "}, {2150, " of "}, {2160, ")"},
      {2170, " Saving picture "}, {2180, " of "}, {2190, ")"}};
  // clang-format on
  for (auto& t : de) texts[t.first] = t.second;
  // The shift keeps both languages in one map without clashes, e.g. German 1930 stays at 1930 and
  // its English twin lands at 6930.
  for (auto& t : en) texts[t.first + 5000] = t.second;
}

void RecordingHost::FillCanvas(uint32_t color, int width, int height) {
  canvasWidth = width;
  canvasHeight = height;
  // The size_t casts keep width * height from overflowing int; every cell of the resized canvas
  // gets `color`, and a zero width or height leaves it empty.
  canvas.assign(size_t(width) * size_t(height), color);
}

void RecordingHost::SetPixel(int x, int y, uint32_t color) {
  ++pixelWrites;
  // Bounds come from the last FillCanvas call; out-of-range writes are still counted in
  // pixelWrites and also in pixelsOutside.
  if (x < 0 || x >= canvasWidth || y < 0 || y >= canvasHeight) {
    ++pixelsOutside;  // a real picture control clips them too
    return;
  }
  canvas[size_t(y) * canvasWidth + x] = color;
}

void RecordingHost::SetPixels(int y, const int32_t* columns, const uint32_t* colors, int count) {
  ++rowWrites;
  // The call is only counted here; the drawing is left to ForgeHost's own SetPixels.
  ForgeHost::SetPixels(y, columns, colors, count);
}

void RecordingHost::DrawStrip(int top, const uint32_t* pixels, int width, int rows) {
  // The top is recorded even when the whole strip falls outside the canvas, so tests can count
  // strips and pumps one to one.
  stripTops.push_back(top);
  for (int r = 0; r < rows; ++r) {
    const int y = top + r;
    // Rows outside the canvas are skipped and columns are cut at the canvas width, while the
    // source stride stays `width`, e.g. width 10 on an 8-wide canvas copies x 0..7 from offset
    // r*10.
    if (y < 0 || y >= canvasHeight) continue;
    for (int x = 0; x < width && x < canvasWidth; ++x)
      canvas[size_t(y) * canvasWidth + x] = pixels[size_t(r) * width + x];
  }
}

void RecordingHost::SetCommandState(ForgeCommand command, bool enabled, const char* image) {
  // operator[] makes a default entry on the first change, so `changes` starts at 1 after one call.
  CommandState& s = commands[command];
  s.enabled = enabled;
  // A null image is stored as an empty string so comparisons never meet a null pointer.
  s.image = image ? image : "";
  ++s.changes;
}

std::string RecordingHost::Text(int id) {
  auto it = texts.find(id);
  // An unknown id gives an empty string rather than an error.
  return it == texts.end() ? std::string() : it->second;
}

void RecordingHost::ProcessMessages() {
  ++pumps;
  // The counter rises before the hook runs, so the first pump hands 1 to onPump.
  if (onPump) onPump(pumps);
}

namespace {
// The counter is never reset, so readings keep rising across all tests in the process.
int64_t steppingMs = 0;
}  // namespace

void SteppingMilliClock(ClockRecord& r) {
  // Each reading adds 60 ms, e.g. after 17 readings 1020 ms gives time 1 and millitm 20.
  steppingMs += 60;
  r.time = int32_t(steppingMs / 1000);
  r.millitm = uint16_t(steppingMs % 1000);
}

void UseSteppingClock() { SetEngineClocks(nullptr, SteppingMilliClock); }
void UseSystemClock() { SetEngineClocks(nullptr, nullptr); }

void EngineTest::SetUp() {
  SetForgeHost(&host);
  UseSystemClock();
  // 37 distinct colours, each 0x010203 * (i + 1) + 0x100000, e.g. i 0 gives 0x110203.
  table.resize(37);
  for (size_t i = 0; i < table.size(); ++i) table[i] = 0x010203u * uint32_t(i + 1) + 0x100000u;
  // The engine global points into the fixture's vector, so TearDown must clear it before the
  // vector is destroyed.
  ColorTable = table.data();
  TableSize = int16_t(table.size());
  ColorOffset = 1;
  MinIterations = 10;
  PictureFineSteps = 1;
  Exponent = 2;
  InvertImaginary = false;
  Supersampling = 1;
  Computing = false;
  Redrawing = false;
  Supersampled = false;
  FineSteps = 1;
  Forge.SetJuliaMode(false);
  Forge.SetJuliaRe(0);
  Forge.SetJuliaIm(0);
}

void EngineTest::TearDown() {
  SetForgeHost(nullptr);
  UseSystemClock();
  ColorTable = nullptr;
  TableSize = 0;
}

void EngineTest::View(int width, int height, long double x0, long double x1, long double y0,
                      long double y1, int depth) {
  Forge.SetPictureWidth(width);
  Forge.SetPictureHeight(height);
  Forge.SetXMin(x0);
  Forge.SetXMax(x1);
  Forge.SetYMin(y0);
  Forge.SetYMax(y1);
  // The iteration limit is one above the depth, e.g. depth 300 sets 301, the limit the tests hand
  // to Reference.
  Forge.SetIterLimit(depth + 1);
}
