// The started program with its video dialog; zintorek is never really started, and the
// engine talks through a host that records what the frame loop looked like at each pump.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSlider>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "Application.h"
#include "Farbpalette.h"
#include "ForgeHost.h"
#include "Framezeichnung.h"
#include "Main.h"
#include "Maker_kl.h"
#include "ProgramFixture.h"
#include "StringTable.h"
#include "SystemServices.h"
#include "Video.h"

// Forwards everything to the main window's host; at the engine's first pump of each frame
// it runs the test's probe, which sees the state between two frames.
class ProbeHost : public ForgeHost {
 public:
  explicit ProbeHost(ForgeHost* inner) : inner_(inner) {}
  std::function<void()> firstPumpOfFrame;

  void SetStatusText(const std::string& t) override { inner_->SetStatusText(t); }
  void SetTitle(const std::string& t) override { inner_->SetTitle(t); }
  void FillCanvas(uint32_t c, int w, int h) override { inner_->FillCanvas(c, w, h); }
  void SetPixel(int x, int y, uint32_t c) override { inner_->SetPixel(x, y, c); }
  void SetPixels(int y, const int32_t* cols, const uint32_t* colors, int n) override {
    inner_->SetPixels(y, cols, colors, n);
  }
  void DrawStrip(int top, const uint32_t* p, int w, int rows) override {
    inner_->DrawStrip(top, p, w, rows);
  }
  void SetCommandState(ForgeCommand c, bool e, const char* i) override {
    inner_->SetCommandState(c, e, i);
  }
  int LangOffset() override { return inner_->LangOffset(); }
  std::string Text(int id) override { return inner_->Text(id); }
  int FineSteps() override { return inner_->FineSteps(); }
  uint32_t CoreColor() override { return inner_->CoreColor(); }
  int ZoomPercent() override { return inner_->ZoomPercent(); }
  bool FullFrame() override { return inner_->FullFrame(); }
  void SetFullFrame(bool on) override { inner_->SetFullFrame(on); }
  void MessageBox(const std::string& c, const std::string& t) override { inner_->MessageBox(c, t); }
  void ProcessMessages() override {
    if (ZoomBuffer && FrameNumber != lastFrame_) {
      lastFrame_ = FrameNumber;
      if (firstPumpOfFrame) firstPumpOfFrame();
    }
    inner_->ProcessMessages();
  }

 private:
  ForgeHost* inner_;
  int32_t lastFrame_ = -1;
};

struct AviStart {
  QString program, argument, dir;
};

class VideoFixture : public ProgramFixture {
 protected:
  static std::vector<AviStart>& Starts() {
    static std::vector<AviStart> starts;
    return starts;
  }
  static int startResult_;
  static int FakeStarter(const QString& program, const QString& argument, const QString& dir) {
    Starts().push_back({program, argument, dir});
    return startResult_;
  }
  static int64_t& Clock() {
    static int64_t seconds = 0;
    return seconds;
  }
  static int64_t FakeClock() { return Clock(); }

  // Picture size of the test; small, so that runs are quick.
  void StartProgram(int width = 32, int height = 24, int languageId = 1031) {
    ResetEngine(width, height);
    Start({"/NOSPLASH"}, languageId);
    fmFarbpalette->tbSuperSampling->setValue(2);
    // As the recompute command leaves it.
    fmMain->frZeichnung1->imgZeichnung->SetSize(width, height);
    probe_ = std::make_unique<ProbeHost>(fmMain->Host());
    SetForgeHost(probe_.get());
    platform::DialogScript::Clear();
    frameDir_ = tempDir_.path() + "/v/";
    QDir(frameDir_).removeRecursively();
    QDir().mkpath(frameDir_);
  }

  void SetUp() override {
    ProgramFixture::SetUp();
    Starts().clear();
    startResult_ = platform::kStartOk;
    savedStarter_ = AviToolStarter;
    AviToolStarter = FakeStarter;
    Clock() = 1000;
    VideoWallClock = FakeClock;
    KeyframeInterval = 0;
  }

  void TearDown() override {
    if (fmMain) SetForgeHost(fmMain->Host());
    ProgramFixture::TearDown();
    probe_.reset();
    AviToolStarter = savedStarter_;
    VideoWallClock = savedClock_;
    VideoMemoryLimit = savedLimit_;
    std::free(ZoomBuffer);
    ZoomBuffer = nullptr;
  }

  static void SetRegion(long double x0, long double x1, long double y0, long double y1) {
    Forge.SetXMin(x0);
    Forge.SetXMax(x1);
    Forge.SetYMin(y0);
    Forge.SetYMax(y1);
  }

  // Opens the dialog (supersampling is 2: no question) and presses "Weiter" with this
  // frame file name (empty: the file dialog is cancelled).
  void Run(const QString& fileName, const QString& done = "0") {
    fmMain->SaveVideoClick();
    ASSERT_TRUE(fmVideo->isVisible());
    fmVideo->tfBerechnet->setText(done);
    platform::DialogScript::PushFile(fileName);
    fmVideo->bsWeiter->click();
  }

  QString Frame(int k, const QString& ext = ".bmp") const {
    return frameDir_ + "frame" + QString::number(k).rightJustified(4, '0') + ext;
  }
  // Frame files that exist among 1 ... n, highest first.
  QList<int> ExistingFrames(int n, const QString& ext = ".bmp") const {
    QList<int> out;
    for (int k = n; k >= 1; --k)
      if (QFileInfo::exists(Frame(k, ext))) out << k;
    return out;
  }

  std::unique_ptr<ProbeHost> probe_;
  QString frameDir_;
  int (*savedStarter_)(const QString&, const QString&, const QString&) = nullptr;
  int64_t (*savedClock_)() = VideoWallClock;
  int64_t (*savedLimit_)() = VideoMemoryLimit;
};

inline int VideoFixture::startResult_ = platform::kStartOk;
