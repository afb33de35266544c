#pragma once
// A host for the engine tests: it keeps a canvas and records every text, title,
// command state, message box and pump, and can run code from inside the pump.

#include <cstdint>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Ahead.h"
#include "ForgeHost.h"
#include "Maker_kl.h"

struct CommandState {
  bool enabled = false;
  std::string image;  // last image handed over; empty for buttons
  int changes = 0;
};

class RecordingHost : public ForgeHost {
 public:
  RecordingHost();

  void SetStatusText(const std::string& text) override {
    statusTexts.push_back(text);
    if (onStatus) onStatus(text);
  }
  void SetTitle(const std::string& title) override { titles.push_back(title); }
  void FillCanvas(uint32_t color, int width, int height) override;
  void SetPixel(int x, int y, uint32_t color) override;
  void SetPixels(int y, const int32_t* columns, const uint32_t* colors, int count) override;
  void DrawStrip(int top, const uint32_t* pixels, int width, int rows) override;
  void SetCommandState(ForgeCommand command, bool enabled, const char* image) override;
  int LangOffset() override { return langOffset; }
  std::string Text(int id) override;
  int FineSteps() override { return fineSteps; }
  uint32_t CoreColor() override { return coreColor; }
  int ZoomPercent() override { return zoomPercent; }
  bool FullFrame() override { return fullFrame; }
  void SetFullFrame(bool v) override { fullFrame = v; }
  void MessageBox(const std::string& caption, const std::string& text) override {
    messages.push_back({caption, text});
  }
  void ProcessMessages() override;

  uint32_t Pixel(int x, int y) const { return canvas[size_t(y) * canvasWidth + x]; }

  int langOffset = 0;
  int fineSteps = 1;
  uint32_t coreColor = 0x000000;
  int zoomPercent = 5;     // video dialog's zoom track bar
  bool fullFrame = false;  // video dialog's keyframe flag
  std::map<int, std::string> texts;

  int canvasWidth = 0;
  int canvasHeight = 0;
  std::vector<uint32_t> canvas;
  int pixelWrites = 0;
  int pixelsOutside = 0;
  std::vector<int> stripTops;
  std::vector<std::string> statusTexts;
  std::vector<std::string> titles;
  std::map<ForgeCommand, CommandState> commands;
  std::vector<std::pair<std::string, std::string>> messages;
  int pumps = 0;
  std::function<void(int)> onPump;                   // gets the number of this pump, 1 first
  std::function<void(const std::string&)> onStatus;  // runs after a status text is set
  int rowWrites = 0;                                 // SetPixels calls
};

// Installs a host, a colour table and known globals for one test, and puts them back.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Sets a small picture of the given size and view on Forge.
  void View(int width, int height, long double x0, long double x1, long double y0, long double y1,
            int depth);

  RecordingHost host;
  std::vector<uint32_t> table;
};

// Millisecond clock for the tests that 60 ms pass between two readings, so that
// every throttle check pumps.
void UseSteppingClock();
void SteppingMilliClock(ClockRecord& r);
void UseSystemClock();

// While it exists, counts what the scans report of the samples iterated ahead that they
// took up.
struct UseCount final : ahead::UseListener {
  UseCount() { ahead::SetUseListener(this); }
  ~UseCount() { ahead::SetUseListener(nullptr); }
  UseCount(const UseCount&) = delete;
  UseCount& operator=(const UseCount&) = delete;
  void Used(uint64_t workers, uint64_t lanes) override {
    fromWorkers += workers;
    fromLanes += lanes;
  }
  uint64_t fromWorkers = 0, fromLanes = 0;
};
