/*
 * Tests TLogText, a list of lines joined by line breaks that calls OnChanged on each change and
 * drops whole lines from its top in RemoveLines once the text grows too long, and TSessionList,
 * which keeps one numbered line per session. LogOf builds logs whose joined length is count *
 * width - 1 characters, so each trim point can be checked by arithmetic. The cases pin the trim
 * down: 24499 characters are left alone, while 24500 or more are cut to the longest tail of lines
 * that fits in 20000 characters.
 */
#include <gtest/gtest.h>

#include "prefs/logmodels.h"

namespace {

// count lines of `width` characters each, the line break included.
TLogText LogOf(int count, int width) {
  // Each line is its number padded with dots to width - 1 characters, so with its line break it
  // takes width; the last line has no break, which makes the text count * width - 1 long.
  TLogText log;
  for (int i = 0; i < count; ++i) {
    const QString number = QString::number(i);
    log.AppendLine(number + QString(width - 1 - number.size(), '.'));
  }
  return log;
}

// Four changes: three AppendLine calls and the Clear. An empty first line still counts as a line,
// and Text() has no trailing line break.
TEST(LogText, LinesAreJoinedByLineBreaks) {
  TLogText log;
  int changes = 0;
  log.OnChanged = [&] { ++changes; };
  EXPECT_TRUE(log.Lines().isEmpty());
  log.AppendLine("");
  EXPECT_EQ(log.Lines(), QStringList{""});
  log.AppendLine("b");
  log.AppendLine("c");
  EXPECT_EQ(log.Text(), "\nb\nc");
  EXPECT_EQ(log.Lines(), (QStringList{"", "b", "c"}));
  log.Clear();
  EXPECT_TRUE(log.Text().isEmpty());
  EXPECT_EQ(log.LineCount(), 0);
  EXPECT_EQ(changes, 4);
}

// The lines kept are the longest tail whose joined text fits in 20000. In the 245 x 101 case, 199
// lines would be 199 * 101 - 1 = 20098, over the limit, so 198 remain; a single 29999-character
// line leaves an empty log.
TEST(LogText, LongTextsLoseWholeLinesFromTheTop) {
  const struct {
    int count, width;  // the text is count * width - 1 characters long
    int keptLines;
  } cases[] = {
      {245, 100, 245},  // 24499: just below the limit, left alone
      {300, 100, 200},  // 29999 -> 19999
      {245, 101, 198},  // 24744, a cut to 19997 (198 * 101 - 1)
      {3, 10000, 2},    // 29999 -> 19999 after one long line
      {1, 30000, 0},    // one line that alone is too long goes as a whole
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " x " << c.width);
    TLogText log = LogOf(c.count, c.width);
    const QStringList before = log.Lines();
    log.RemoveLines();
    EXPECT_EQ(log.LineCount(), c.keptLines);
    EXPECT_EQ(log.Lines(), before.mid(c.count - c.keptLines));
    EXPECT_EQ(log.Text().size(), std::max(0, c.keptLines * c.width - 1));
  }
}

// 245 lines of 100 plus an empty line make 24500. The kept tail of 199 padded lines and the empty
// one is 199 * 100 + 100 = 20000, exactly the limit, so it stays. Later appends still join with a
// line break, and LineCount agrees with Lines.
TEST(LogText, TrimmingAtTheLimitItself) {
  TLogText log = LogOf(245, 100);
  log.AppendLine("");  // 24500 characters
  log.RemoveLines();
  EXPECT_EQ(log.Text().size(), 20000);  // exactly 20000 is short enough
  log.AppendLine("after");
  EXPECT_TRUE(log.Text().endsWith("\nafter"));
  EXPECT_EQ(log.Lines().size(), log.LineCount());
}

// Rebuild discards the text set by DispItem and the selection (-1), and numbers its "Idle" lines
// from 1.
TEST(SessionList, RebuildMakesOneIdleLinePerSession) {
  TSessionList list;
  list.Rebuild(4);
  list.DispItem(2, "busy");
  list.Selected = 3;
  list.Rebuild(6);
  EXPECT_EQ(list.Lines(),
            (QStringList{"1: Idle", "2: Idle", "3: Idle", "4: Idle", "5: Idle", "6: Idle"}));
  EXPECT_EQ(list.Selected, -1);
}

// DispItem numbers from 1: item 5 in a list of three pads the gap with an empty line, item 0 or
// below is ignored, and Selected is left as it was.
TEST(SessionList, DispItemPadsAndKeepsTheSelection) {
  TSessionList list;
  list.Rebuild(3);
  list.Selected = 1;
  list.DispItem(5, "Site - Finished Request, actual 1,234");
  EXPECT_EQ(list.Lines(), (QStringList{"1: Idle", "2: Idle", "3: Idle", "", "5: Site - Finished Request, actual 1,234"}));
  list.DispItem(2, "Idle");
  list.DispItem(0, "nobody");
  list.DispItem(-1, "nobody");
  EXPECT_EQ(list.Lines().size(), 5);
  EXPECT_EQ(list.Lines()[1], "2: Idle");
  EXPECT_EQ(list.Selected, 1);
}

}  // namespace
