// "Neu Zeichnen": the fine-steps question, the supersampling warning and the recolouring.
#include <QSlider>

#include "ForgeHost.h"
#include "Maker_kl.h"
#include "PaletteFixture.h"

namespace {

// Counts the recolourings (each one starts by filling the canvas with the core colour).
class CountingHost : public ForgeHost {
 public:
  // Incremented by each FillCanvas call, so 1 after a click means exactly one recolouring and 0
  // means none.
  int fills = 0;
  // Keeps the colour of the last fill, which a recolouring takes from CoreColor.
  uint32_t fillColor = 0;
  void SetStatusText(const std::string&) override {}
  void SetTitle(const std::string&) override {}
  void FillCanvas(uint32_t color, int, int) override {
    ++fills;
    fillColor = color;
  }
  void SetPixel(int, int, uint32_t) override {}
  void DrawStrip(int, const uint32_t*, int, int) override {}
  void SetCommandState(ForgeCommand, bool, const char*) override {}
  int LangOffset() override { return 0; }
  std::string Text(int) override { return {}; }
  int FineSteps() override { return 1; }
  // A value no table colour is expected to match, so that the test at the end can tell the fill
  // colour came from the host.
  uint32_t CoreColor() override { return 0x00ABCDEF; }
  void MessageBox(const std::string&, const std::string&) override {}
  void ProcessMessages() override {}
};

class RecolourTest : public PaletteTest {
 protected:
  void SetUp() override {
    PaletteTest::SetUp();
    // The counting host is installed after the window exists and removed in TearDown before the
    // window is deleted. Supersampled is reset because the tests read it as the outcome of each
    // click.
    SetForgeHost(&host);
    Supersampled = false;
  }
  void TearDown() override {
    SetForgeHost(nullptr);
    Supersampled = false;
    // PictureFineSteps and Supersampled are globals; restoring them here keeps one test's picture
    // state from reaching the next test.
    PictureFineSteps = 1;
    PaletteTest::TearDown();
  }
  CountingHost host;
};

}  // namespace

// The picture was computed with 3 fine steps but the slider stands at 8, so Neu Zeichnen must ask
// first. Each case gives the scripted answer, whether a recolouring follows, and the slider value
// afterwards.
TEST_F(RecolourTest, ChangedFineStepsAsksFirst) {
  struct Case {
    platform::DlgButton answer;
    bool redraws;
    int fineStepsAfter;
  };
  const Case cases[] = {
      {platform::DlgButton::Yes, true, 8},    // ignore: recolour with the new fine steps
      {platform::DlgButton::Retry, true, 3},  // adapt: the picture's fine steps come back
      {platform::DlgButton::No, false, 8},    // compute anew instead
      {platform::DlgButton::None, false, 8},  // closed without a button
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.answer));
    platform::DialogScript::Clear();
    host.fills = 0;
    // Reset on each pass, because a Retry answer moves the slider back to 3 and a recolouring
    // clears Supersampled.
    PictureFineSteps = 3;
    w->tbFeinstufen->setValue(8);
    Supersampled = true;
    w->tbWeichheit->setValue(10);  // the build before the question takes it
    platform::DialogScript::PushButton(c.answer);
    w->bsNeuZeichnen->click();

    ASSERT_EQ(Shown().size(), 1u);
    const platform::MessageRequest q = Shown()[0].message;
    EXPECT_EQ(q.text, LoadStr(1290));
    EXPECT_EQ(q.caption, LoadStr(1300));
    EXPECT_EQ(q.kind, platform::DlgKind::Warning);
    const std::vector<platform::DlgButton> buttons = {
        platform::DlgButton::Yes, platform::DlgButton::No, platform::DlgButton::Retry};
    EXPECT_EQ(q.buttons, buttons);
    EXPECT_EQ(q.buttonCaptions, QStringList({LoadStr(1310), LoadStr(1320), LoadStr(1330)}));
    // Only Yes and Retry recolour, so fills is 1 for them and 0 for No and for a closed dialog.
    EXPECT_EQ(host.fills, c.redraws ? 1 : 0);
    EXPECT_EQ(w->tbFeinstufen->value(), c.fineStepsAfter);
    // A recolouring loses the supersampling; the flag says so.
    EXPECT_EQ(Supersampled, !c.redraws);
    // Slider value 10 gives Softness 0.1 whatever the answer, which shows the build ran before the
    // question was asked.
    EXPECT_FLOAT_EQ(Softness, 0.1f);
    EXPECT_EQ(TableSize, 1200);
    // QSlider signals only real changes, so moving back to 50 lets the next pass's setValue(10)
    // run the handler again.
    w->tbWeichheit->setValue(50);
  }
}

// With fine steps unchanged but a supersampled picture, one warning with only an Ok button
// appears. Ok recolours, and Cancel, the dialog closed without its button, leaves the picture and
// the flag alone.
TEST_F(RecolourTest, SupersampledPictureWarnsBeforeRecolouring) {
  PictureFineSteps = 8;
  struct Case {
    platform::DlgButton answer;
    bool redraws;
  };
  // clang-format off
    for (const Case& c : {Case{platform::DlgButton::Ok, true}, Case{platform::DlgButton::Cancel, false}}) {
        platform::DialogScript::Clear();
        host.fills = 0;
        Supersampled = true;
        platform::DialogScript::PushButton(c.answer);
        w->bsNeuZeichnen->click();
        ASSERT_EQ(Shown().size(), 1u);
        EXPECT_EQ(Shown()[0].message.text, LoadStr(1340));
        EXPECT_EQ(Shown()[0].message.buttons, std::vector<platform::DlgButton>{platform::DlgButton::Ok});
        EXPECT_EQ(host.fills, c.redraws ? 1 : 0);
        EXPECT_EQ(Supersampled, !c.redraws);
    }
  // clang-format on
}

// Fine steps match and Supersampled is false from SetUp, so no dialog appears. One fill with the
// host's core colour follows, and the table is the one the preset set.
TEST_F(RecolourTest, UnchangedPictureRecoloursWithTheNewTable) {
  PictureFineSteps = 8;
  w->rbAchtFarben->click();
  PictureFineSteps = 1;
  w->bsNeuZeichnen->click();
  EXPECT_TRUE(Shown().empty());
  EXPECT_EQ(host.fills, 1);
  EXPECT_EQ(host.fillColor, 0x00ABCDEFu);
  EXPECT_EQ(TableSize, 8);
}
