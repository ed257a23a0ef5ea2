// Progress of readers and writers that work row by row: OnProgressStart at
// once, OnProgress with the rows done and the total, and OnProgressEnd however
// the operation ends.
#pragma once

#include "../pixelgraphic.h"

class TPGRowProgress {
 public:
  TPGRowProgress(TPixelGraphic& picture, int rows) : picture_(picture), rows_(rows) { picture_.ProgressStart(); }
  ~TPGRowProgress() { picture_.ProgressEnd(); }
  TPGRowProgress(const TPGRowProgress&) = delete;
  TPGRowProgress& operator=(const TPGRowProgress&) = delete;
  void Done(int rowsDone) { picture_.Progress(rowsDone, rows_); }

 private:
  TPixelGraphic& picture_;
  int rows_;
};
