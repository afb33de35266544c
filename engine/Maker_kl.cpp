#include "Maker_kl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <utility>
#include <vector>

#include "Iteration.h"

int32_t Exponent = 2;
bool InvertImaginary = false;
bool Computing = false;
bool Redrawing = false;
float Bailout = 100.0f;
int32_t FineSteps = 50;
bool Supersampled = false;
int32_t Supersampling = 0;
int32_t ColorShift = 0;

q_forge Forge;

q_forge::q_forge() : ValueCount(0) {
  DefaultDepth = 500;
  PictureWidth = 640;
  PictureHeight = 480;
  JuliaMode = false;
  ResetView();
  IterLimit = uint32_t(DefaultDepth + 1);
  Values = nullptr;
  JuliaMode = false;
  JuliaRe = 0;
  JuliaIm = 0;
  std::srand(unsigned(std::time(nullptr)));
}

q_forge::~q_forge() { ReleaseValues(); }

void q_forge::ReleaseValues() {
  delete[] Values;
  Values = nullptr;
}

void q_forge::ZoomOut(int32_t percent) {
  long double dx = (XMax - XMin) * percent * 0.005L;
  long double dy = (YMax - YMin) * percent * 0.005L;
  XMin -= dx;
  XMax += dx;
  YMin -= dy;
  YMax = (XMax - XMin) * PictureHeight / PictureWidth + YMin;
  ComputePicture();
}

void q_forge::CenterOn(int32_t column, int32_t row) {
  long double wx = XMax - XMin;
  long double wy = YMax - YMin;
  long double cx = column * wx / PictureWidth + XMin;
  long double cy = row * wy / PictureHeight + YMin;
  XMin = cx - wx * 0.5L;
  XMax = cx + wx * 0.5L;
  YMin = cy - wy * 0.5L;
  YMax = (XMax - XMin) * PictureHeight / PictureWidth + YMin;
  ComputePicture();
}

void q_forge::FitAspect() {
  long double cx = (XMax + XMin) * 0.5L;
  long double cy = (YMin + YMax) * 0.5L;
  long double wx = XMax - XMin;
  long double wy = YMax - YMin;
  long double e = (PictureWidth * wy) / (PictureHeight * wx);
  if (e > 1) {
    XMin = cx - wx * e * 0.5L;
    XMax = cx + wx * e * 0.5L;
  }
  if (e < 1) {
    YMin = cy - (wy / e) * 0.5L;
    YMax = cy + (wy / e) * 0.5L;
  }
}

void q_forge::ResetView() {
  XMin = -2;
  XMax = 2;
  YMin = -1.5L;
  YMax = 1.5L;
  IterLimit = uint32_t(DefaultDepth + 1);
  long double a = (long double)PictureWidth / (long double)PictureHeight;
  const long double ref = 4.0L / 3.0L;
  if (a > ref) {
    XMin *= a * 3 * 0.25L;
    XMax *= a * 3 * 0.25L;
  }
  if (a < ref) {
    YMin *= 4 / (a * 3);
    YMax *= 4 / (a * 3);
  }
  if (Exponent == 2 && !JuliaMode) {
    XMin -= 0.4L;
    XMax -= 0.4L;
  }
}

namespace {

int64_t SystemWallSeconds() { return int64_t(std::time(nullptr)); }

void SystemMilliClock(ClockRecord& r) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  r.time = int32_t(ts.tv_sec);
  r.millitm = uint16_t(ts.tv_nsec / 1000000);
  r.timezone = 0;
  r.dstflag = 0;
}

WallClockFn wallClock = SystemWallSeconds;
MilliClockFn milliClock = SystemMilliClock;

const char* const kProductTitle = "Quirlomatix";

// Table text of id in the host's language.
std::string Txt(int id) {
  ForgeHost& h = GetForgeHost();
  return h.Text(id + h.LangOffset());
}

void SetCommand(ForgeCommand c, bool enabled, const char* image) {
  GetForgeHost().SetCommandState(c, enabled, image);
}

// A supersampling factor below 1 (only before the palette window has set it) counts
// as 1, so that no step or average divides by zero.
int32_t SamplesPerAxis() { return Supersampling < 1 ? 1 : Supersampling; }

// Colour of an outside value; without a colour table the core colour stands in.
inline uint32_t TableColor(uint32_t value) {
  if (ColorTable == nullptr || TableSize < 1) return GetForgeHost().CoreColor();
  uint32_t index = value + uint32_t(ColorShift);
  if (index >= uint32_t(TableSize)) index %= uint32_t(TableSize);  // spares the division
  return ColorTable[index];
}

// Scan of one axis for the precision test: true when two neighbouring sub-sample
// coordinates (or the first one and 10000) coincide in U.
template <typename U>
bool CoordinatesCoincide(long double lo, long double hi, int32_t count) {
  U previous = U(10000.0);
  for (int32_t i = 0; i < count; ++i) {
    long double t = (hi - lo) * i;
    t = t / count;
    t = t + lo;
    U v = U(t);
    if (!(v < previous) && !(v > previous)) return true;  // unordered counts as equal
    previous = v;
  }
  return false;
}

}  // namespace

void SetEngineClocks(WallClockFn wall, MilliClockFn milli) {
  wallClock = wall ? wall : SystemWallSeconds;
  milliClock = milli ? milli : SystemMilliClock;
}

std::string IntText(int32_t value) { return std::to_string(value); }

std::string ElapsedTimeText(int64_t e) {
  int64_t seconds = e % 60;
  int64_t totalMinutes = e / 60;
  int64_t minutes = totalMinutes % 60;
  int64_t totalHours = totalMinutes / 60;
  int64_t hours = totalHours % 24;
  int64_t days = totalHours / 24;
  std::string text;
  if (days > 0) text += std::to_string(days) + Txt(days == 1 ? 1940 : 1950);
  if (hours > 0) text += std::to_string(hours) + Txt(hours == 1 ? 1960 : 1970);
  if (minutes > 0) text += std::to_string(minutes) + Txt(minutes == 1 ? 1980 : 1990);
  if (!text.empty()) text += Txt(2000);
  text += std::to_string(seconds) + Txt(seconds == 1 ? 2010 : 2020);
  return text;
}

void q_forge::ComputePicture() {
  Computing = false;
  std::string precision = ChoosePrecision(XMin, XMax, YMin, YMax);
  if (precision == "owerflow") {
    ForgeHost& h = GetForgeHost();
    if (h.LangOffset() == 0)
      h.MessageBox("Warnung",
                   "Anhand des Zoombereichs, der Bildauflösung und der Supersamplingeinstellung\n"
                   "reicht die Rechengenauigkeit nicht aus. Das Bild wird eventuell grobkörnig!");
    else
      h.MessageBox("Caution",
                   "Based on the zomm area, the picture resolution and the supersampling adjustment,\n"
                   "the computational accuracy will not suffice. Maybe the picture will be coarse!");
  }
  if (precision == "float" && !JuliaMode)
    CalcPicture<float>();
  else if (precision == "double" && !JuliaMode)
    CalcPicture<double>();
  else
    CalcPicture<long double>();
}

std::string q_forge::ChoosePrecision(long double x0, long double x1, long double y0,
                                     long double y1) {
  const int32_t n = PictureWidth * Supersampling;
  const int32_t m = PictureHeight * Supersampling;
  std::string result = "float";
  if (Exponent > 20 && GetForgeHost().FineSteps() > 16) result = "double";
  if (result == "float") {
    if (CoordinatesCoincide<float>(x0, x1, n) || CoordinatesCoincide<float>(y0, y1, m))
      result = "double";
  }
  if (result == "double") {
    if (CoordinatesCoincide<double>(x0, x1, n) || CoordinatesCoincide<double>(y0, y1, m))
      result = "long double";
  }
  if (result == "long double") {
    if (CoordinatesCoincide<long double>(x0, x1, n) ||
        CoordinatesCoincide<long double>(y0, y1, m))
      result = "owerflow";
  }
  return result;
}

template <typename T>
void q_forge::CalcPicture() {
  using namespace forge_iteration;

  // Set-up: nothing in it can be cancelled.
  SetCommand(ForgeCommand::dBerechnungCancel, false, "RES_ABBRECHG");
  SetCommand(ForgeCommand::SavePicture, false, "RES_SAVEG");
  SetCommand(ForgeCommand::bbAbbrechen, false, nullptr);
  SetCommand(ForgeCommand::bSchaerfen, false, "RES_SHARPG");
  Supersampled = Supersampling > 1;
  FineSteps = GetForgeHost().FineSteps();
  PictureFineSteps = FineSteps;
  GetForgeHost().SetStatusText(Txt(1930));
  const T juliaRe = T(JuliaRe);
  const T juliaIm = T(JuliaIm);
  const int64_t startSeconds = wallClock();
  milliClock(ClockStamp);
  float accumulated = 0.0f;
  int lastMs = ClockStamp.millitm;
  {
    const int32_t count = PictureWidth * PictureHeight;
    uint32_t* fresh = new uint32_t[size_t(count < 0 ? 0 : count)]();
    delete[] Values;
    Values = fresh;
    ValueCount = count;
  }
  bool backStep = false;
  const long double dy = (YMax - YMin) / PictureHeight / SamplesPerAxis();
  const long double dx = (XMax - XMin) / PictureWidth / SamplesPerAxis();
  Bailout = EscapeBound(Exponent, FineSteps);
  ColorShift = ColorOffset - 1;
  GetForgeHost().FillCanvas(GetForgeHost().CoreColor(), PictureWidth, PictureHeight);
  MinIterations = 2 * MinIterations + 100;
  Computing = true;
  SetCommand(ForgeCommand::dBerechnungCancel, true, "RES_ABBRECH");
  SetCommand(ForgeCommand::bbAbbrechen, true, nullptr);

  // Fixed for the whole run: formula, binomial table, exponent.
  const bool standard = Exponent == 2 && !InvertImaginary;
  const int32_t p = Exponent < 1 ? 1 : (Exponent > kMaxExponent ? kMaxExponent : Exponent);
  T coeff[kMaxExponent + 1];
  UniversalFn<T> universal = nullptr;
  if (!standard) {
    SignedCoefficients<T>(p, InvertImaginary, coeff);
    universal = UniversalFor<T>(p);
  }
  const float throttle = standard ? 10000.0f : 2000.0f;
  const double logP = std::log(double(standard ? 2 : p));
  float cachedBound = -1.0f;
  double logBound = 0.0;

  // Escape value of a sample (count n, last squared modulus m).
  auto sampleValue = [&](uint32_t n, T m) -> uint32_t {
    const uint32_t f = uint32_t(FineSteps);
    if (n >= IterLimit) return IterLimit * f;
    if (FineSteps <= 1 || (!standard && p == 1)) return n;
    if (Bailout != cachedBound) {
      cachedBound = Bailout;
      logBound = std::log(double(Bailout));
    }
    return FineValue(n, double(m), logBound, logP, FineSteps);
  };
  // One sample; false when the run was cancelled during its bookkeeping.
  auto sample = [&](long double x, long double y, uint32_t& n, T& m) -> bool {
    const Start<T> s = MakeStart<T>(x, y, JuliaMode, juliaRe, juliaIm);
    if (standard)
      n = IterateStandard<T>(s, Bailout, IterLimit, m);
    else
      n = universal(s, coeff, Bailout, IterLimit, m);
    accumulated = accumulated + float(n);
    if (int32_t(n) < MinIterations) MinIterations = int32_t(n);
    return Computing;
  };
  auto cancel = [&]() {
    Supersampled = false;
    SetCommand(ForgeCommand::Gre1, true, "RES_SIZE");
    SetCommand(ForgeCommand::bbAnzeige, true, nullptr);
    GetForgeHost().SetTitle(kProductTitle);
  };

  // Border-propagation scan. A computation started from the pump may replace the
  // buffer and change the size and region, so everything that the pump can change is
  // read anew after it; the rest is read where it is used.
  //
  // The real parts of the columns are kept in a table that is checked against the
  // engine's width and x bounds at every row visit and after every pump, the only
  // places where they can change; its values are those of the column formula.
  std::vector<long double> columnX;
  std::vector<T> columnXT;
  int32_t columnWidth = -1;
  long double columnX0 = 0, columnX1 = 0;
  auto updateColumns = [&]() {
    if (columnWidth == PictureWidth && columnX0 == XMin && columnX1 == XMax) return;
    columnWidth = PictureWidth;
    columnX0 = XMin;
    columnX1 = XMax;
    const size_t w = size_t(columnWidth < 0 ? 0 : columnWidth);
    columnX.resize(w);
    columnXT.resize(w);
    for (size_t c = 0; c < w; ++c) {
      columnX[c] = ((long double)c / columnWidth) * (columnX1 - columnX0) + columnX0;
      columnXT[c] = T(columnX[c]);
    }
  };
  // The picture size and the buffer, read anew after every pump.
  int32_t width = 0, height = 0, valueCount = 0;
  uint32_t* values = nullptr;
  auto refresh = [&]() {
    width = PictureWidth;
    height = PictureHeight;
    valueCount = ValueCount;
    values = Values;
  };
  refresh();
  int32_t row = 0;
  int direction = 1;
  while (row < PictureHeight) {
    bool newOutside = false;
    if (standard)
      GetForgeHost().SetTitle(IntText(int32_t(int64_t(row) * 100 / PictureHeight)) + Txt(2200));
    const long double y = ((long double)row / PictureHeight) * (YMax - YMin) + YMin;
    const T yT = T(y);
    updateColumns();
    const int32_t visitWidth = PictureWidth;
    int32_t c = direction > 0 ? 0 : visitWidth - 1;
    const int32_t endColumn = direction > 0 ? visitWidth : -1;
    for (; c != endColumn; c += direction) {
      // Computed cells, and columns that the current picture or buffer lacks, are
      // passed over in a tight loop. Skipping changes no count, so the pump check
      // below, which follows every pixel that is looked at, is all the throttle needs.
      {
        const int64_t rowBase = int64_t(row) * width;
        const int64_t inBuffer = row < height ? int64_t(valueCount) - rowBase : 0;
        const int32_t validEnd = int32_t(std::max<int64_t>(0, std::min<int64_t>(width, inBuffer)));
        const uint32_t* cells = values + rowBase;
        if (direction > 0) {
          const int32_t stop = std::min(endColumn, validEnd);
          while (c < stop && cells[c] != 0) ++c;
          if (c >= stop) break;
        } else {
          if (c >= validEnd) c = validEnd - 1;
          while (c >= 0 && cells[c] != 0) --c;
          if (c < 0) break;
        }
      }
      const int64_t index = int64_t(row) * width + c;
      const uint32_t insideValue = IterLimit * uint32_t(FineSteps);
      bool eligible = c == 0 || row == 0 || c == width - 1 || row == height - 1;
      if (!eligible) {
        const int64_t last = index + width + 1;
        // An outside value v has v - 1 < insideValue - 1 (unsigned).
        const uint32_t lim = insideValue - 1;
        if (last < valueCount) {
          const uint32_t* up = values + index - width;
          const uint32_t* mid = values + index;
          const uint32_t* down = values + index + width;
          // The neighbour just passed in this sweep decides most cases at once.
          eligible = (mid[-direction] - 1 < lim) ||
                     ((up[-1] - 1 < lim) | (up[0] - 1 < lim) | (up[1] - 1 < lim) |
                      (mid[direction] - 1 < lim) | (down[-1] - 1 < lim) | (down[0] - 1 < lim) |
                      (down[1] - 1 < lim));
        } else {
          for (int i = -1; i <= 1 && !eligible; ++i)
            for (int j = -1; j <= 1; ++j) {
              const int64_t k = index + i * int64_t(width) + j;
              if (k >= 0 && k < valueCount && values[k] - 1 < lim) {
                eligible = true;
                break;
              }
            }
        }
      }
      if (eligible) {
        uint32_t n;
        T m;
        if (standard && Supersampling <= 1) {
          if (JuliaMode) {
            if (!sample(columnX[size_t(c)], y, n, m)) return cancel();
          } else {
            // Mandelbrot start: z = 0, c = the point in T.
            const Start<T> st{T(0), T(0), T(0), T(0), columnXT[size_t(c)], yT};
            n = IterateStandard<T>(st, Bailout, IterLimit, m);
            accumulated = accumulated + float(n);
            if (int32_t(n) < MinIterations) MinIterations = int32_t(n);
            if (!Computing) return cancel();
          }
          values[index] = IterLimit * uint32_t(FineSteps);
          if (n < IterLimit) {
            const uint32_t value = sampleValue(n, m);
            values[index] = value;
            GetForgeHost().SetPixel(c, row, TableColor(value));
            newOutside = true;
          }
        } else {
          const long double x = columnX[size_t(c)];
          const int32_t s = SamplesPerAxis();
          int32_t red = 0, green = 0, blue = 0;
          uint32_t value = 0;
          for (int32_t i = 0; i < s; ++i)
            for (int32_t j = 0; j < s; ++j) {
              if (!sample(x + i * dx, y + j * dy, n, m)) return cancel();
              value = IterLimit * uint32_t(FineSteps);
              uint32_t color;
              if (n < IterLimit) {
                value = sampleValue(n, m);
                color = TableColor(value);
                newOutside = true;
              } else {
                color = GetForgeHost().CoreColor();
              }
              red += int32_t(color % 256);
              green += int32_t((color / 256) % 256);
              blue += int32_t(color / 65536);
            }
          values[index] = value;
          if (s > 1) {
            red = red / s / s;
            green = green / s / s;
            blue = blue / s / s;
          }
          GetForgeHost().SetPixel(c, row, uint32_t(blue) * 65536 + uint32_t(green) * 256 +
                                              uint32_t(red));
        }
      }
      // Pump throttle.
      if (accumulated > throttle) {
        accumulated = 0.0f;
        milliClock(ClockStamp);
        const int nowMs = ClockStamp.millitm;
        if (nowMs >= lastMs + 50 - (nowMs < lastMs ? 1000 : 0)) {
          GetForgeHost().ProcessMessages();
          milliClock(ClockStamp);
          lastMs = ClockStamp.millitm;
          updateColumns();
          refresh();
        }
      }
    }
    if (backStep && !newOutside) ++row;
    backStep = false;
    if (row > 1 && newOutside) {
      row -= 2;
      backStep = true;
    }
    ++row;
    direction = -direction;
  }

  // End of the scan.
  const int64_t elapsed = wallClock() - startSeconds;
  GetForgeHost().SetStatusText(Txt(2030) + ElapsedTimeText(elapsed));
  Computing = false;
  SetCommand(ForgeCommand::Gre1, true, "RES_SIZE");
  SetCommand(ForgeCommand::bbAnzeige, true, nullptr);
  SetCommand(ForgeCommand::dBerechnungCancel, false, "RES_ABBRECHG");
  SetCommand(ForgeCommand::bbAbbrechen, false, nullptr);
  SetCommand(ForgeCommand::SavePicture, true, "RES_SAVE");
  SetCommand(ForgeCommand::bSchaerfen, true, "RES_SHARP");
  GetForgeHost().SetTitle(kProductTitle);
}

template void q_forge::CalcPicture<float>();
template void q_forge::CalcPicture<double>();
template void q_forge::CalcPicture<long double>();

void q_forge::Redraw(const uint32_t* colorTable) {
  Supersampled = false;
  Redrawing = false;
  // The strip follows the picture width: a computation started from the pump may
  // change it, and the remaining rows use the new size.
  std::vector<uint32_t> strip;
  int32_t stripWidth = 0;
  auto fillStrip = [&]() {
    const int32_t width = PictureWidth < 0 ? 0 : PictureWidth;
    stripWidth = width;
    strip.assign(size_t(width) * 10, GetForgeHost().CoreColor());
  };
  fillStrip();
  GetForgeHost().FillCanvas(GetForgeHost().CoreColor(), PictureWidth, PictureHeight);
  Redrawing = true;
  // A palette build during a pump releases the palette's table, which is what the
  // palette window hands in here; the redraw then stops before it reads it again.
  const uint32_t* const paletteTable = ColorTable;
  auto stillValid = [&]() {
    if (ColorTable == paletteTable) return Redrawing;
    Redrawing = false;
    return false;
  };
  int32_t k = 0;
  int32_t r = 0;
  for (; r < PictureHeight; ++r) {
    k = r % 10;
    if (stripWidth != PictureWidth) fillStrip();
    for (int32_t c = 0; c < PictureWidth && c < stripWidth; ++c) {
      const int64_t index = int64_t(r) * PictureWidth + c;
      // Cells past the buffer (a value file that does not match the picture) count
      // as never computed.
      if (index >= ValueCount) break;
      const uint32_t v = Values[index];
      if (v > 0 && v < IterLimit * uint32_t(FineSteps) && colorTable != nullptr && TableSize > 0)
        strip[size_t(k) * stripWidth + c] =
            colorTable[(v + uint32_t(ColorOffset) - 1) % uint32_t(TableSize)];
    }
    if (!Redrawing) return;
    if (k == 9) {
      GetForgeHost().DrawStrip(r - 9, strip.data(), stripWidth, 10);
      fillStrip();
      GetForgeHost().ProcessMessages();
      if (!stillValid()) return;
    }
  }
  if (r > 0 && k < 9) {
    GetForgeHost().DrawStrip(PictureHeight - 1 - k, strip.data(), stripWidth, 10);
    fillStrip();
    GetForgeHost().ProcessMessages();
  }
  Redrawing = false;
}

void q_forge::SaveValues(const std::string& fileName) {
  std::FILE* f = std::fopen(fileName.c_str(), "wb");
  if (f == nullptr) return;
  std::string text;
  text.reserve(size_t(ValueCount > 0 ? ValueCount : 0) * 6);
  for (int32_t i = 0; i < ValueCount; ++i) {
    if (i > 0) text += '\r';
    text += IntText(int32_t(Values[i]));
  }
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

namespace {

// Signed 32-bit decimal text: optional sign, digits, nothing else.
bool ParseInt32(const char* b, const char* e, int32_t& out) {
  bool negative = false;
  if (b != e && (*b == '-' || *b == '+')) {
    negative = *b == '-';
    ++b;
  }
  if (b == e) return false;
  int64_t v = 0;
  for (; b != e; ++b) {
    if (*b < '0' || *b > '9') return false;
    v = v * 10 + (*b - '0');
    if (v > 2147483648LL) return false;
  }
  if (negative) v = -v;
  if (v > 2147483647LL) return false;
  out = int32_t(v);
  return true;
}

}  // namespace

void q_forge::LoadValues(const std::string& fileName) {
  std::FILE* f = std::fopen(fileName.c_str(), "rb");
  if (f == nullptr) throw std::runtime_error("Cannot open file \"" + fileName + "\"");
  std::string text;
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, got);
  const bool readError = std::ferror(f) != 0;
  std::fclose(f);
  if (readError) throw std::runtime_error("Cannot read file \"" + fileName + "\"");
  // A zero byte ends the text.
  const size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);

  // Lines end at CR, LF or CR LF; a last line without an end counts.
  std::vector<std::pair<size_t, size_t>> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t start = pos;
    while (pos < text.size() && text[pos] != '\r' && text[pos] != '\n') ++pos;
    lines.emplace_back(start, pos);
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
  }
  if (lines.size() > size_t(INT32_MAX)) throw std::runtime_error("Value file too long");

  const int32_t count = int32_t(lines.size());
  uint32_t* fresh = new uint32_t[size_t(count)]();
  ReleaseValues();
  Values = fresh;
  ValueCount = count;
  for (int32_t i = 0; i < count; ++i) {
    const char* b = text.data() + lines[size_t(i)].first;
    const char* e = text.data() + lines[size_t(i)].second;
    int32_t v;
    if (!ParseInt32(b, e, v))
      throw std::invalid_argument("'" + std::string(b, e) + "' is not a valid integer value");
    Values[i] = uint32_t(v);
  }
}
