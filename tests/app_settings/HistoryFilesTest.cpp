// History entry names, the choice of stale temporary entries and the settings token reader.
#include <gtest/gtest.h>

#include <QBuffer>

#include "HistoryFiles.h"

using history::EntryName;
using history::EntryNumber;
using history::TempEntry;

TEST(HistoryNames, LastThreeDigitsOfTheCounter) {
  EXPECT_EQ(EntryNumber(16000), "000");
  EXPECT_EQ(EntryNumber(16042), "042");
  EXPECT_EQ(EntryNumber(16999), "999");
  EXPECT_EQ(EntryNumber(17000), "000");
  EXPECT_EQ(EntryNumber(5), "005");  // "00" + "5"
  EXPECT_EQ(EntryNumber(15999), "999");
  EXPECT_EQ(EntryName(false, 16000), "back_000");
  EXPECT_EQ(EntryName(true, 16001), "forward_001");
}

namespace {
int Packed(int year, int month, int day) { return ((year - 1980) << 9) | (month << 5) | day; }
}  // namespace

TEST(HistoryCleanUp, StaleEntriesByPackedDate) {
  const int own = Packed(2026, 3, 1);
  // clang-format off
  const std::vector<TempEntry> listing = {
      {"fra_1A2B3C4D", own},                    // the own directory
      {"fra_0A1B2C3D", Packed(2026, 2, 20)},    // 32 + 1 - 20 = 13 older: stale
      {"FRAGMENT.TMP", Packed(2026, 2, 1)},     // any case
      {"fra_recent", Packed(2026, 2, 31)},      // differs by 2: stays
      {"fra_week", Packed(2026, 2, 26)},        // differs by exactly 7: stays
      {"fra_eight", Packed(2026, 2, 25)},       // differs by 8: stale
      {"other_old", Packed(2020, 1, 1)},        // other names stay
      {"fr", Packed(2020, 1, 1)},
      {"fra_unknown", -1},                      // date unknown: stays
      {"fra_future", Packed(2027, 1, 1)},
  };
  // clang-format on
  EXPECT_EQ(history::StaleTempEntries(listing, "fra_1A2B3C4D"),
            QStringList({"fra_0A1B2C3D", "FRAGMENT.TMP", "fra_eight"}));
}

TEST(HistoryCleanUp, NothingWhenOwnDirectoryIsMissing) {
  const std::vector<TempEntry> listing = {{"fra_0A1B2C3D", Packed(2000, 1, 1)}};
  EXPECT_TRUE(history::StaleTempEntries(listing, "fra_1A2B3C4D").isEmpty());
  // The comparison of the own name is exact.
  EXPECT_TRUE(
      history::StaleTempEntries(
          {{"FRA_1A2B3C4D", Packed(2026, 1, 1)}, {"fra_old", Packed(2000, 1, 1)}}, "fra_1A2B3C4D")
          .isEmpty());
}

namespace {
std::vector<std::string> Tokens(const QByteArray& bytes,
                                SettingsTokenReader::Result* last = nullptr) {
  QBuffer buf;
  buf.setData(bytes);
  buf.open(QIODevice::ReadOnly);
  SettingsTokenReader r(buf);
  std::vector<std::string> out;
  std::string t;
  SettingsTokenReader::Result res;
  while ((res = r.Next(t)) == SettingsTokenReader::Token) out.push_back(t);
  if (last) *last = res;
  return out;
}
}  // namespace

TEST(SettingsTokens, WhiteSpaceOfAnyKindSeparates) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Tokens("640\r\n480\r\n"), V({"640", "480"}));
  EXPECT_EQ(Tokens("640 480\t-2.4\r\n\r\n\r\n1.6\n\v\f0"), V({"640", "480", "-2.4", "1.6", "0"}));
  EXPECT_EQ(Tokens(""), V());
  EXPECT_EQ(Tokens(" \r\n "), V());
  EXPECT_EQ(Tokens("5"), V({"5"}));  // no line end after the last token
}

TEST(SettingsTokens, TokenLongerThanAnyWrittenValueIsRefused) {
  SettingsTokenReader::Result last;
  const std::string longest = "-1.23456789012345679E-4000";  // 26 characters
  ASSERT_EQ(longest.size(), 26u);
  EXPECT_EQ(Tokens(QByteArray::fromStdString(longest + "\r\n")),
            std::vector<std::string>({longest}));
  const auto got = Tokens(QByteArray::fromStdString("1 " + longest + "7 2"), &last);
  EXPECT_EQ(got, std::vector<std::string>({"1"}));
  EXPECT_EQ(last, SettingsTokenReader::TooLong);
  // A huge token ends the same way without holding it.
  Tokens(QByteArray(1 << 20, '9'), &last);
  EXPECT_EQ(last, SettingsTokenReader::TooLong);
}
