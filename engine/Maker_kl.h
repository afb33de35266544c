#pragma once
// The fractal engine: the picture being explored (size, region, depth, Julia mode,
// value buffer) and the computations on it. Exactly one object, Forge, exists.

#include <cstdint>
#include <string>

#include "ForgeHost.h"
#include "PaletteGlobals.h"
#include "VideoGlobals.h"

// Clock record of the millisecond clock; only the milliseconds are compared.
struct ClockRecord {
  int32_t time = 0;      // whole seconds
  uint16_t millitm = 0;  // 0 ... 999
  int16_t timezone = 0;
  int16_t dstflag = 0;
};

class q_forge {
 public:
  q_forge();
  ~q_forge();
  q_forge(const q_forge&) = delete;
  q_forge& operator=(const q_forge&) = delete;

  // Fields, in declaration order. Values holds one cell per pixel, row-major:
  // 0 not computed, 1 ... IterLimit*F-1 escape value, IterLimit*F inside.
  ClockRecord ClockStamp;
  int32_t PictureWidth;
  int32_t PictureHeight;
  long double XMin;
  long double XMax;
  long double YMin;
  long double YMax;
  uint32_t IterLimit;  // depth + 1
  int32_t DefaultDepth;
  bool JuliaMode;
  uint32_t* Values;
  int32_t ValueCount;
  long double JuliaRe;
  long double JuliaIm;

  void ReleaseValues();

  void SetJuliaMode(bool v) { JuliaMode = v; }
  bool GetJuliaMode() const { return JuliaMode; }
  void SetJuliaRe(long double v) { JuliaRe = v; }
  long double GetJuliaRe() const { return JuliaRe; }
  void SetJuliaIm(long double v) { JuliaIm = v; }
  long double GetJuliaIm() const { return JuliaIm; }
  void SetPictureWidth(int32_t v) { PictureWidth = v; }
  int32_t GetPictureWidth() const { return PictureWidth; }
  void SetPictureHeight(int32_t v) { PictureHeight = v; }
  int32_t GetPictureHeight() const { return PictureHeight; }
  void SetXMin(long double v) { XMin = v; }
  long double GetXMin() const { return XMin; }
  void SetXMax(long double v) { XMax = v; }
  long double GetXMax() const { return XMax; }
  void SetYMin(long double v) { YMin = v; }
  long double GetYMin() const { return YMin; }
  void SetYMax(long double v) { YMax = v; }
  long double GetYMax() const { return YMax; }
  // Callers pass depth + 1 and show GetIterLimit() - 1 as the depth.
  void SetIterLimit(int32_t v) { IterLimit = uint32_t(v); }
  uint32_t GetIterLimit() const { return IterLimit; }

  // Region operations (80-bit extended). ZoomOut and CenterOn compute the picture; the
  // Region forms only move the region, for callers with work between the two.
  void ZoomOut(int32_t percent);
  void CenterOn(int32_t column, int32_t row);
  void ZoomOutRegion(int32_t percent);
  void CenterRegionOn(int32_t column, int32_t row);
  void FitAspect();
  void ResetView();

  // Picture computation.
  void ComputePicture();
  // "float", "double", "long double" or "owerflow".
  std::string ChoosePrecision(long double x0, long double x1, long double y0, long double y1);
  template <typename T>
  void CalcPicture();

  // Zoom-video frame: computes the frame of the video region in ZoomBuffer (shrinking
  // the previous frame's content unless the video dialog asks for a keyframe) and draws
  // it. The caller sets Computing, the video globals and the buffer; a cleared
  // Computing afterwards means the frame was cancelled.
  void ComputeFrame();
  template <typename T>
  void CalcFrame();

  // Recolours the picture from Values with the given colour table.
  void Redraw(const uint32_t* colorTable);
  // Value file: one signed decimal number per cell, separated by single CRs. false when
  // the file could not be created or written completely.
  bool SaveValues(const std::string& fileName);
  // Throws std::runtime_error (file cannot be read) or std::invalid_argument (bad line).
  void LoadValues(const std::string& fileName);
};

extern q_forge Forge;

// Globals of this unit.
extern int32_t Exponent;       // formula exponent p, 1 ... 30
extern bool InvertImaginary;   // universal formula takes conj(z^p)
extern bool Computing;         // a computation may run; cleared to stop it
extern bool Redrawing;         // a recolouring is running
extern float Bailout;          // escape bound on |z|^2
extern int32_t FineSteps;      // fine steps F of the running/last computation
extern bool Supersampled;      // picture computed with Supersampling > 1, not recoloured since
extern int32_t Supersampling;  // n x n samples per pixel, 1 ... 10
extern int32_t ColorShift;     // ColorOffset - 1

// Clocks of the engine: wall-clock seconds (elapsed time) and the millisecond clock
// that fills ClockStamp (pump throttle). Tests may replace them; nullptr restores
// the system clocks.
using WallClockFn = int64_t (*)();
using MilliClockFn = void (*)(ClockRecord&);
void SetEngineClocks(WallClockFn wall, MilliClockFn milli);
// Reads the engine's millisecond clock (the one set above) into r.
void ReadMilliClock(ClockRecord& r);

// Decimal text of a signed integer, "-" first for negative values.
std::string IntText(int32_t value);

// Elapsed-time text of whole seconds, with the host's texts in its language
// ("1 Minute und 1 Sekunde").
std::string ElapsedTimeText(int64_t seconds);
