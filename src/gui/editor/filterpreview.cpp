#include "gui/editor/filterpreview.h"

#include <QMetaObject>
#include <QPainter>
#include <algorithm>

#include "pictures/pgfilter.h"

TFilterPreview::TFilterPreview(QSize box, QObject* parent) : QObject(parent), box_(box) {
  worker_ = std::thread([this] { Run(); });
}

TFilterPreview::~TFilterPreview() {
  stop_ = true;
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

QSize TFilterPreview::FitSize(int width, int height, QSize box) {
  if (width <= 0 || height <= 0) return {};
  if (width <= box.width() && height <= box.height()) return {width, height};
  // The tighter of the two ratios decides; integer arithmetic keeps it exact.
  if (int64_t(width) * box.height() >= int64_t(height) * box.width())
    return {box.width(), std::max(1, int(int64_t(height) * box.width() / width))};
  return {std::max(1, int(int64_t(width) * box.height() / height)), box.height()};
}

void TFilterPreview::SetSource(const TPixelGraphic& picture) {
  // Drawing still pending on the picture's canvas would be written back by
  // the first read, which must not happen on the worker.
  picture.FlushCanvas();
  {
    std::lock_guard lock(mutex_);
    source_ = &picture;
  }
  wake_.notify_all();
}

void TFilterPreview::Request(std::unique_ptr<TPGFilter> filter) {
  const quint64 generation = ++requestedGeneration_;
  {
    std::lock_guard lock(mutex_);
    pending_ = std::move(filter);
    pendingGeneration_ = generation;
  }
  wake_.notify_all();
}

QImage TFilterPreview::Copy() const {
  std::lock_guard lock(mutex_);
  return copyMade_ ? copy_.ToQImage() : QImage();
}

void TFilterPreview::Run() {
  for (;;) {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return quit_ || source_ || (pending_ && copyMade_); });
    if (quit_) return;
    if (source_) {
      const TPixelGraphic* source = source_;
      source_ = nullptr;
      lock.unlock();
      MakeCopy(*source);
      QMetaObject::invokeMethod(this, [this] { emit CopyMade(); }, Qt::QueuedConnection);
      continue;
    }
    std::unique_ptr<TPGFilter> filter = std::move(pending_);
    const quint64 generation = pendingGeneration_;
    lock.unlock();
    const QImage image = Filtered(*filter);
    QMetaObject::invokeMethod(
        this, [this, image, generation] { Deliver(image, generation); }, Qt::QueuedConnection);
  }
}

void TFilterPreview::MakeCopy(const TPixelGraphic& picture) {
  TPixelGraphic small;
  try {
    const QSize size = FitSize(picture.Width(), picture.Height(), box_);
    if (size.isValid()) {
      // Nearest pixels down to four times the box, then a smooth scale of that:
      // close to an average over the whole picture at a fraction of its cost,
      // and a huge picture never needs a full 32-bit copy.
      const QSize mid = FitSize(picture.Width(), picture.Height(), size * 4);
      TPixelGraphic reduced;
      reduced.Dither = false;
      reduced.OnProgress = [this](TPixelGraphic*, int, int, bool& abort) { abort = stop_; };
      reduced.SetSize(mid.width(), mid.height(), pf24Bit);
      reduced.ConvertFrom(picture);
      small.FromQImage(
          reduced.ToQImage().scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
  } catch (...) {
    // An unreadable picture previews as an empty box; the filter itself
    // reports the error when it is applied.
    small.Clear();
  }
  std::lock_guard lock(mutex_);
  copy_.Assign(&small);
  copyMade_ = true;
}

QImage TFilterPreview::Filtered(TPGFilter& filter) {
  if (copy_.Empty()) return {};
  try {
    TPixelGraphic result;
    result.ApplyFilter(filter, copy_);
    return result.ToQImage();
  } catch (...) {
    return {};
  }
}

void TFilterPreview::Deliver(const QImage& image, quint64 generation) {
  if (generation != requestedGeneration_) return;  // a newer setting is on its way
  shownGeneration_ = generation;
  emit Ready(image);
}

// ---------------------------------------------------------------------------
// TFilterPreviewBox

TFilterPreviewBox::TFilterPreviewBox(QSize box, QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::StyledPanel);
  setFrameShadow(QFrame::Sunken);
  setFixedSize(box + QSize(2 * frameWidth(), 2 * frameWidth()));
}

void TFilterPreviewBox::SetImage(const QImage& image) {
  image_ = image;
  update();
}

void TFilterPreviewBox::SetBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  update();
}

void TFilterPreviewBox::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  const QRect inside = contentsRect();
  if (!image_.isNull()) {
    QRect target(QPoint(), image_.size());
    target.moveCenter(inside.center());
    painter.drawImage(target, image_);
  }
  if (busy_ && ClockVisible) {
    const QRect clock(inside.right() - 17, inside.top() + 3, 14, 14);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(ClockBackground);
    painter.setPen(ClockLines);
    painter.drawEllipse(clock);
    painter.drawLine(clock.center(), QPoint(clock.center().x(), clock.top() + 3));
    painter.drawLine(clock.center(), QPoint(clock.right() - 3, clock.center().y()));
  }
}
