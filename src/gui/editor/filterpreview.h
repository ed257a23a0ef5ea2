// The live preview of a filter dialog.  One worker thread first makes a small
// copy of the picture that fits the preview box, then filters that copy for
// every setting the dialog sends.  Settings that arrive while the worker is
// busy replace each other (only the newest is computed next), and a result
// whose setting was overtaken is dropped, so dragging a slider never queues
// up work and the box always ends on the last setting.
#pragma once

#include <QFrame>
#include <QImage>
#include <QObject>
#include <QSize>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "pictures/pixelgraphic.h"

class TPGFilter;

// The viewer of a preview: the image centred in a fixed box, and a small
// clock in the corner while a newer setting is being computed.
class TFilterPreviewBox : public QFrame {
  Q_OBJECT
 public:
  explicit TFilterPreviewBox(QSize box, QWidget* parent = nullptr);
  void SetImage(const QImage& image);
  void SetBusy(bool busy);
  const QImage& Image() const { return image_; }
  bool Busy() const { return busy_; }

  bool ClockVisible = true;
  QColor ClockBackground = Qt::white;
  QColor ClockLines = Qt::black;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
  bool busy_ = false;
};

class TFilterPreview : public QObject {
  Q_OBJECT
 public:
  explicit TFilterPreview(QSize box, QObject* parent = nullptr);
  // Stops the worker and waits for it.
  ~TFilterPreview() override;

  // The size a width x height picture gets in a box: aspect ratio kept, never
  // enlarged, at least one pixel each way.
  static QSize FitSize(int width, int height, QSize box);

  // Starts making the small copy.  The picture is only read, and only until
  // the copy is made; the caller keeps it unchanged until CopyMade (or until
  // this object is gone).
  void SetSource(const TPixelGraphic& picture);
  // The newest setting to show; replaces one not yet started.
  void Request(std::unique_ptr<TPGFilter> filter);
  // True from a request until its result (or a newer one's) is shown.
  bool Busy() const { return shownGeneration_ != requestedGeneration_; }
  // The small copy, for tests and the benchmark; empty until made.
  QImage Copy() const;

 signals:
  // A result on the GUI thread; only results of the newest setting come here.
  void Ready(const QImage& image);
  void CopyMade();

 private:
  void Run();
  void MakeCopy(const TPixelGraphic& picture);
  QImage Filtered(TPGFilter& filter);
  void Deliver(const QImage& image, quint64 generation);

  const QSize box_;
  std::thread worker_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool quit_ = false;
  std::atomic<bool> stop_{false};  // cuts a long copy short when the dialog closes
  const TPixelGraphic* source_ = nullptr;  // to be copied
  std::unique_ptr<TPGFilter> pending_;
  quint64 pendingGeneration_ = 0;
  TPixelGraphic copy_;                     // the worker's own once made
  bool copyMade_ = false;
  quint64 requestedGeneration_ = 0;        // GUI thread only
  quint64 shownGeneration_ = 0;            // GUI thread only
};
