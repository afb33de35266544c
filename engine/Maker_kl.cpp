#include "Maker_kl.h"

#include <cstdlib>
#include <ctime>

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

void q_forge::ComputePicture() {}
std::string q_forge::ChoosePrecision(long double, long double, long double, long double) { return "float"; }
template <typename T>
void q_forge::CalcPicture() {}
template void q_forge::CalcPicture<float>();
template void q_forge::CalcPicture<double>();
template void q_forge::CalcPicture<long double>();
void q_forge::Redraw(const uint32_t*) {}
void q_forge::SaveValues(const std::string&) {}
void q_forge::LoadValues(const std::string&) {}
std::string IntText(int32_t value) { return std::to_string(value); }
std::string ElapsedTimeText(int64_t) { return std::string(); }
