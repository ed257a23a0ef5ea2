// TPGImage: the scrollable, zoomable viewer of one picture, with a selection
// rectangle the user can draw, move and resize.  The picture editor shows and
// edits its picture in it.
//
// How a window uses it: create it, choose Stretch / ZoomFactor / ActionMode,
// then show a picture with SetFileName, AssignPixelGraphic or
// AdoptPixelGraphic.  To change the shown picture in place, take
// PixelGraphic() and change it at once, without returning to the event loop
// in between: the viewer hears of the change through the picture's OnChange
// (which it owns, like the picture's three progress events; those are passed
// on through OnPixelGraphicProgress*).
//
// Painting: only the visible part of the paint box is drawn.  The whole
// scaled picture is prepared in a background thread whenever it is small
// enough to keep (see kPGPaintCacheMaxPixels); until it arrives, and for
// bigger display sizes, the visible part is scaled on the spot.
#pragma once

#include <QCursor>
#include <QImage>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "pictures/pixelgraphic.h"
#include "pictures/resample.h"

enum TActionMode {
  amMoveImage,                  // dragging scrolls the picture
  amMoveResizeCreateSelection,  // dragging creates, moves and resizes the selection
  amMoveSelection,              // dragging moves the selection
  amMoveSelectionMoveImage,     // inside the selection moves it, outside scrolls
  amNone                        // the mouse does nothing
};

// Scaled pictures up to this many pixels are prepared whole and kept.
inline constexpr qint64 kPGPaintCacheMaxPixels = qint64(8) * 1024 * 1024;

class TPGImage;

// The paint box: the widget the picture is drawn on, as large as the picture
// is shown.  Mouse positions of its events are paint box coordinates.
class TPicBox : public QWidget {
 public:
  explicit TPicBox(TPGImage& viewer);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  TPGImage& viewer_;
};

class TPGImage : public QScrollArea {
 public:
  explicit TPGImage(QWidget* parent = nullptr);
  ~TPGImage() override;
  TPGImage(const TPGImage&) = delete;
  TPGImage& operator=(const TPGImage&) = delete;

  // ---- the picture ----
  // The shown picture, after any paint preparation has stopped.  Never null;
  // an empty picture when nothing is shown.
  TPixelGraphic& PixelGraphic();
  // Shows a copy of picture (nullptr: nothing).
  void AssignPixelGraphic(const TPixelGraphic* picture);
  // Shows picture itself and owns it; the old one is freed.
  void AdoptPixelGraphic(std::unique_ptr<TPixelGraphic> picture);
  std::unique_ptr<TPixelGraphic> CopyOfPixelGraphic();
  // Loading: a name with a file part loads that file; an empty one clears
  // the viewer.  A file that cannot be read leaves the viewer empty and
  // throws the reader's error.
  QString FileName() const { return fileName_; }
  void SetFileName(const QString& name);
  // Throws EPGEmpty when nothing is shown.
  void SaveToFile(const QString& name);
  // Lays the picture out again and prepares its painting anew; for changes
  // made to PixelGraphic() that did not fire its OnChange.
  void PixelGraphicChanged();

  // ---- display ----
  TStretch Stretch() const { return stretch_; }
  void SetStretch(TStretch stretch);
  double ZoomFactor() const { return zoom_; }
  // Keeps the point in the middle of the view where it was.
  void SetZoomFactor(double zoom);
  TStretchMode StretchMode() const { return stretchMode_; }
  void SetStretchMode(TStretchMode mode);
  // The paint box sits in the middle of a larger viewer instead of top left.
  bool Center() const { return center_; }
  void SetCenter(bool center);
  TColor BackGroundColor() const { return backGroundColor_; }
  // Also the fill of pictures this viewer loads.
  void SetBackGroundColor(TColor color);
  // The size the picture is shown at (the paint box).
  QSize DisplaySize() const { return display_; }
  TPicBox* PicBox() const { return picBox_; }

  // ---- the selection, in picture pixels ----
  TActionMode ActionMode() const { return actionMode_; }
  void SetActionMode(TActionMode mode);
  bool Selection() const { return selection_; }
  void SetSelection(bool on);
  int SelectionLeft() const { return sel_.left(); }
  int SelectionTop() const { return sel_.top(); }
  int SelectionWidth() const { return sel_.width(); }
  int SelectionHeight() const { return sel_.height(); }
  QRect SelectionRect() const { return sel_; }
  // Kept inside the picture (when there is one) and at least 1 x 1.
  void SetSelectionRect(const QRect& rect);
  TColor SelectionColor1() const { return selColor1_; }
  TColor SelectionColor2() const { return selColor2_; }
  void SetSelectionColors(TColor color1, TColor color2);
  // The selection's rectangle in paint box coordinates.
  QRect SelectionOnScreen() const;

  // ---- settings given to the pictures it loads ----
  bool KeepOldPaintPixelGraphic = false;  // show the old scaled picture while a new one is prepared
  bool ShowHourGlass = true;
  bool UseThread = true;
  bool Dither = true;
  uint8_t DitherErrorLimit = 32;
  bool RGBWeighting = true;
  TPGWarningAction ReadWarningAction = pgwaOKCancelBox;
  TPGWarningAction SaveColorResWarningAction = pgwaOKCancelBox;

  // ---- the paint box's cursor and events ----
  void SetPicBoxCursor(const QCursor& cursor);
  QCursor PicBoxCursor() const { return picBoxCursor_; }
  std::function<void()> PicBoxOnDblClick;
  // Paint box coordinates and the buttons held.
  std::function<void(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int x, int y)>
      PicBoxOnMouseMove;
  // The selection changed by the user or by SetSelection*.
  std::function<void()> OnSelectionChange;
  std::function<void(TPixelGraphic* sender)> OnPixelGraphicProgressStart;
  std::function<void(TPixelGraphic* sender, int step, int max, bool& abort)> OnPixelGraphicProgress;
  std::function<void(TPixelGraphic* sender)> OnPixelGraphicProgressEnd;

  // ---- for tests and benchmarks ----
  // The paint preparation is running.
  bool Preparing() const { return worker_.joinable() && !workerDone_.load(); }
  // The prepared picture is there for the current size.
  bool Prepared() const { return !cache_.isNull() && cache_.size() == display_; }
  // Waits for a running preparation and takes its result at once.
  void WaitPrepared();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  friend class TPicBox;
  enum class TDrag { None, Pan, Move, Create, Resize };

  void SetPicture(std::unique_ptr<TPixelGraphic> picture);
  void HookPicture();
  void StopPreparing();
  void StartPreparing();
  void SchedulePreparing();
  void Relayout();
  QSize ClientSize() const;
  void PaintBox(QPainter& painter, const QRect& rect);
  void PaintSelection(QPainter& painter);
  void UpdateSelectionArea(const QRect& oldOnScreen);
  void UpdateMarching();
  QPoint ToPicture(QPoint boxPoint) const;
  int HitEdges(QPoint boxPoint) const;  // bit 1 left, 2 top, 4 right, 8 bottom
  void MousePress(QMouseEvent* event);
  void MouseMove(QMouseEvent* event);
  void MouseRelease(QMouseEvent* event);
  void SetSelectionQuiet(const QRect& rect);
  QRect ClampSelection(QRect rect) const;

  std::unique_ptr<TPixelGraphic> picture_;
  QString fileName_;
  TPicBox* picBox_;
  QSize display_;
  TStretch stretch_ = sNeverKAR;
  double zoom_ = 1.0;
  TStretchMode stretchMode_ = smFast;
  bool center_ = false;
  TColor backGroundColor_ = 0;
  TActionMode actionMode_ = amMoveImage;
  bool selection_ = false;
  QRect sel_{0, 0, 1, 1};
  TColor selColor1_ = PGRGB(255, 255, 255);
  TColor selColor2_ = PGRGB(255, 0, 0);
  bool marchPhase_ = false;
  QTimer marchTimer_;
  QCursor picBoxCursor_;

  // Paint preparation.
  QImage cache_;     // the whole picture at display_, when prepared
  QImage oldCache_;  // the previous one, for KeepOldPaintPixelGraphic
  std::thread worker_;
  std::atomic<bool> abort_{false};
  std::atomic<bool> workerDone_{false};
  QImage workerResult_;
  QSize workerSize_;
  unsigned generation_ = 0;
  bool restartPending_ = false;
  int progressDepth_ = 0;

  // Dragging.
  TDrag drag_ = TDrag::None;
  int dragEdges_ = 0;
  QPoint dragStart_;      // paint box point (Move/Create/Resize) or global (Pan)
  QPoint dragScroll_;     // scroll positions at a pan's start
  QRect dragSel_;         // the selection at the drag's start
};
