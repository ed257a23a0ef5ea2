// Progress of readers and writers that work row by row: OnProgressStart at
// once, OnProgress with the rows done and the total, and OnProgressEnd however
// the operation ends.  Codecs that report their own steps pass no row count
// and use only the start and end.
#pragma once

#include "../pixelgraphic.h"

class TPGRowProgress {
 public:
  explicit TPGRowProgress(TPixelGraphic& picture, int rows = 0) : picture_(picture), rows_(rows) { picture_.ProgressStart(); }
  ~TPGRowProgress() { picture_.ProgressEnd(); }
  TPGRowProgress(const TPGRowProgress&) = delete;
  TPGRowProgress& operator=(const TPGRowProgress&) = delete;
  void Done(int rowsDone) { picture_.Progress(rowsDone, rows_); }

 private:
  TPixelGraphic& picture_;
  int rows_;
};
