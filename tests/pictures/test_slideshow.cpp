// Stepping through a directory's pictures: the listing, the neighbours of the
// current file, and a slide show's course and pause.
#include <gtest/gtest.h>

#include <QDir>

#include "pictures/slideshow.h"
#include "support/testutil.h"

namespace {

const QStringList kNames{"a.bmp", "B.BMP", "d.bmp"};

}  // namespace

TEST(SlideShow, ListingHoldsTheCurrentExtensionSortedIgnoringCase) {
  rvtest::TempDir dir;
  for (const char* name : {"d.bmp", "B.BMP", "c.png", "a.bmp", "readme", "notes"})
    rvtest::WriteFile(dir.file(name), "x");
  EXPECT_EQ(PGDirectoryFiles(QString::fromStdString(dir.file("a.bmp"))), kNames);
  EXPECT_EQ(PGDirectoryFiles(QString::fromStdString(dir.file("notes"))), QStringList({"notes", "readme"}));
  EXPECT_TRUE(PGDirectoryFiles(QString()).isEmpty());
}

TEST(SlideShow, NeighboursStopAtTheEnds) {
  struct Case {
    const char* current;
    int step;
    const char* expected;
  };
  const Case cases[] = {
      {"dir/a.bmp", 1, "dir/B.BMP"},
      {"dir/b.bmp", 1, "dir/d.bmp"},  // the listing's case need not match
      {"dir/d.bmp", 1, ""},
      {"dir/d.bmp", -1, "dir/B.BMP"},
      {"dir/a.bmp", -1, ""},
      {"dir/gone.bmp", 1, "dir/a.bmp"},  // not listed: forward starts at the first
      {"dir/gone.bmp", -1, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PGNeighbourFile(kNames, c.current, c.step), c.expected) << c.current << " " << c.step;
  EXPECT_EQ(PGNeighbourFile({}, "dir/a.bmp", 1), "");
}

TEST(SlideShow, RunsForwardToTheLastFileWithoutWrapping) {
  struct Case {
    const char* current;
    QStringList shown;
  };
  const Case cases[] = {
      {"dir/a.bmp", {"dir/B.BMP", "dir/d.bmp"}},
      {"dir/gone.bmp", {"dir/a.bmp", "dir/B.BMP", "dir/d.bmp"}},
      {"dir/d.bmp", {}},
  };
  for (const Case& c : cases) {
    TSlideShow show;
    show.DelayMs = 0;
    show.Start(kNames, c.current);
    EXPECT_TRUE(show.Running());
    QStringList shown;
    for (QString file = show.Step(); !file.isEmpty(); file = show.Step()) shown << file;
    EXPECT_EQ(shown, c.shown) << c.current;
    EXPECT_FALSE(show.Running());
  }
  TSlideShow nothing;
  nothing.Start({}, "dir/a.bmp");
  EXPECT_FALSE(nothing.Running());
  EXPECT_EQ(nothing.Step(), "");
}

TEST(SlideShow, PausesAfterEachStepUntilStopped) {
  TSlideShow show;
  show.DelayMs = 600000;
  show.Start(kNames, "dir/a.bmp");
  EXPECT_TRUE(show.Due());  // the first picture comes at once
  EXPECT_EQ(show.Step(), "dir/B.BMP");
  EXPECT_FALSE(show.Due());
  EXPECT_GT(show.RemainingMs(), 0);
  EXPECT_LE(show.RemainingMs(), 600000);
  // Stopping ends the pause and the show: nothing more is shown.
  show.Stop();
  EXPECT_TRUE(show.Due());
  EXPECT_EQ(show.RemainingMs(), 0);
  EXPECT_EQ(show.Step(), "");
  // Started again, it begins from the file it is given.
  show.Start(kNames, "dir/B.BMP");
  EXPECT_EQ(show.Step(), "dir/d.bmp");
}
