// Cancel through the pump, and computations started from inside the pump.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include <unistd.h>

#include "RecordingHost.h"
#include "Reference.h"

namespace {

class ReentryTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    UseSteppingClock();  // every throttle check pumps
  }
  void StartView() {
    View(200, 150, -2.4L, 1.6L, -1.5L, 1.5L, 300);
    host.fineSteps = 1;
  }
  std::vector<uint32_t> Buffer() const {
    return std::vector<uint32_t>(Forge.Values, Forge.Values + Forge.ValueCount);
  }
};

TEST_F(ReentryTest, CancelFromThePumpStopsAtTheNextSample) {
  Supersampling = 2;
  StartView();
  int computedAtPump = -1;
  host.onPump = [&](int n) {
    if (n != 1) return;
    computedAtPump = 0;
    for (int i = 0; i < Forge.ValueCount; ++i) computedAtPump += Forge.Values[i] != 0;
    Computing = false;  // the cancel command
  };
  Forge.ComputePicture();
  ASSERT_EQ(host.pumps, 1);
  int computed = 0;
  for (int i = 0; i < Forge.ValueCount; ++i) computed += Forge.Values[i] != 0;
  EXPECT_EQ(computed, computedAtPump);  // nothing of the cancelled sample is stored
  EXPECT_GT(computed, 0);
  EXPECT_LT(computed, 200 * 150 / 2);

  // Cells stored so far are right.
  RefSettings s{200,
                150,
                -2.4L,
                1.6L,
                -1.5L,
                1.5L,
                301,
                2,
                false,
                1,
                2,
                false,
                0,
                0,
                table.data(),
                int(table.size()),
                1,
                host.coreColor};
  Reference<float> ref(s);
  for (int i = 0; i < Forge.ValueCount; ++i)
    if (Forge.Values[i] != 0) {
      ASSERT_EQ(Forge.Values[i], ref.Pixel(i % 200, i / 200).value) << i;
    }

  EXPECT_FALSE(Supersampled);
  EXPECT_EQ(host.titles.back(), "Quirlomatix");
  EXPECT_EQ(host.statusTexts.back(), " Bild wird berechnet");  // no end text
  auto& cmd = host.commands;
  EXPECT_FALSE(cmd[ForgeCommand::SavePicture].enabled);
  EXPECT_EQ(cmd[ForgeCommand::SavePicture].image, "RES_SAVEG");
  EXPECT_FALSE(cmd[ForgeCommand::bSchaerfen].enabled);
  EXPECT_TRUE(cmd[ForgeCommand::dBerechnungCancel].enabled);  // the cancel command sets its own
  EXPECT_TRUE(cmd[ForgeCommand::bbAbbrechen].enabled);
  EXPECT_TRUE(cmd[ForgeCommand::Gre1].enabled);
  EXPECT_EQ(cmd[ForgeCommand::Gre1].image, "RES_SIZE");
  EXPECT_TRUE(cmd[ForgeCommand::bbAnzeige].enabled);
  EXPECT_EQ(Forge.ValueCount, 200 * 150);
  EXPECT_EQ(PictureFineSteps, 1);
}

struct NestedCase {
  const char* name;
  int width, height;
  int exponent;
};

TEST_F(ReentryTest, ComputationStartedFromThePumpReplacesTheRunningOne) {
  const NestedCase cases[] = {
      {"smaller picture", 40, 30, 2},
      {"larger picture", 300, 220, 2},
      {"other formula", 120, 90, 3},
  };
  for (const NestedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // What the nested computation gives when it runs alone.
    Exponent = c.exponent;
    View(c.width, c.height, -1.9L, 1.1L, -1.2L, 1.2L, 200);
    Forge.ComputePicture();
    const std::vector<uint32_t> alone = Buffer();

    Exponent = 2;
    StartView();
    host.onPump = [&](int n) {
      if (n != 1) return;
      Exponent = c.exponent;
      View(c.width, c.height, -1.9L, 1.1L, -1.2L, 1.2L, 200);
      Forge.ComputePicture();
    };
    host.pumps = 0;
    Forge.ComputePicture();
    host.onPump = nullptr;
    EXPECT_GT(host.pumps, 1);
    EXPECT_FALSE(Computing);
    EXPECT_EQ(Forge.ValueCount, c.width * c.height);
    EXPECT_EQ(Buffer(), alone);  // the interrupted run stored nothing into the new buffer
    EXPECT_EQ(host.titles.back(), "Quirlomatix");
    Exponent = 2;
  }
}

TEST_F(ReentryTest, ValueFileLoadedFromThePumpIsNeverReadPastItsEnd) {
  const std::string file =
      ::testing::TempDir() + "/engine_short_" + std::to_string(getpid()) + ".dat";
  {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    std::fputs("0\r0\r0\r7\r0", f);
    std::fclose(f);
  }
  StartView();
  host.onPump = [&](int n) {
    if (n == 1) Forge.LoadValues(file);  // an undo step while the picture is computed
  };
  Forge.ComputePicture();
  EXPECT_EQ(Forge.ValueCount, 5);
  // The run went on in the short buffer: its border cells were computed.
  EXPECT_EQ(Forge.Values[3], 7u);
  EXPECT_FALSE(Computing);
  EXPECT_EQ(host.statusTexts.back().rfind(" Berechnung beendet!", 0), 0u);
  std::remove(file.c_str());
}

TEST_F(ReentryTest, SizeChangedThroughSettersDuringThePumpIsRespected) {
  // A picture-size command sets the size (and clears the flag) before it computes.
  StartView();
  host.onPump = [&](int n) {
    if (n != 1) return;
    Forge.SetPictureWidth(1000);
    Forge.SetPictureHeight(900);
  };
  Forge.ComputePicture();
  EXPECT_EQ(Forge.ValueCount, 200 * 150);  // buffer of the run, not of the new size
  EXPECT_FALSE(Computing);
}

}  // namespace
