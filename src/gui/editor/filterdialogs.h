// The filter dialogs of the picture editor: the colour filters with a live
// preview and the convolution filters without one.
//
// A dialog object lives as long as its owner (the editor keeps one of each);
// it holds the values of its sliders and one filter kept in step with them.
// Execute builds the dialog window afresh, shows it modally and on Cancel puts
// every value back.  After a true Execute, Filter() is ready for ApplyFilter.
//
//   TRGBFilterDialog rgb;
//   if (rgb.Execute(&picture)) picture.ApplyFilter(rgb.Filter(), picture);
//
// Tests answer the modal window through SetFilterDialogRunner instead of a
// nested event loop.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "pictures/convfilter.h"
#include "pictures/filterparams.h"
#include "pictures/pgfilters.h"

class QDialog;
class TPixelGraphic;

// How a slider's middle label shows its value.
enum class TValueText { Percent, Hue, Factor, Hundredths, Strength };

struct TSliderRow {
  QString Caption;
  int Min, Max, Tick;
  TValueText Text;
  QString LeftText, RightText;
};

// The one check box or pair of radio buttons some dialogs add below their rows.
enum class TOptionKind { None, CheckBox, Radios };

struct TDialogOption {
  TOptionKind Kind = TOptionKind::None;
  QString Label;          // the radio pair's caption ("Apply on"); empty for none
  QString FirstCaption;   // the check box, or the first radio button
  QString SecondCaption;  // the second radio button
};

class TFilterDialog : public QObject {
  Q_OBJECT
 public:
  ~TFilterDialog() override;

  // Shows the dialog; with a picture and a preview dialog, a live preview of
  // it.  True on OK; after Cancel the values are those from before.
  bool Execute(const TPixelGraphic* picture = nullptr);

  // The owned filter, rebuilt on every change of a value.
  TPGFilter& Filter() { return *filter_; }
  // A fresh filter with the current values, for work on another thread.
  virtual std::unique_ptr<TPGFilter> NewFilter() const = 0;

  const QString& Caption() const { return caption_; }
  const std::vector<TSliderRow>& Rows() const { return rows_; }
  const TDialogOption& Option() const { return option_; }
  bool HasPreview() const { return preview_; }

  // Slider positions, each kept within its row's range.
  int Value(int row) const { return values_.at(size_t(row)); }
  virtual void SetValue(int row, int value);
  // The check box is on, or the second radio button selected.
  bool OptionChecked() const { return option_checked_; }
  void SetOptionChecked(bool on);

  // The preview viewer's progress clock.
  bool ProgressClockVisible = true;
  unsigned ProgressClockBkColor = 0xFFFFFF;  // colour: red in the low byte
  unsigned ProgressClockLineColor = 0x000000;

 signals:
  void Changed();

 protected:
  TFilterDialog(QString caption, std::vector<TSliderRow> rows, TDialogOption option,
                bool preview, QObject* parent);
  // Call at the end of the subclass constructor and after every change.
  void Rebuild() { filter_ = NewFilter(); }
  void SetValueNoRebuild(int row, int value);

 private:
  QString caption_;
  std::vector<TSliderRow> rows_;
  TDialogOption option_;
  bool preview_;
  std::vector<int> values_;
  bool option_checked_ = false;
  std::unique_ptr<TPGFilter> filter_;
};

// How the dialog window is run: the default shows it modally.  Tests install a
// runner that works the window's controls and answers; nullptr restores the
// default.  The runner's result is the OK/Cancel answer.
using TFilterDialogRunner = std::function<bool(QDialog& window)>;
void SetFilterDialogRunner(TFilterDialogRunner runner);

// ---- colour filters ----

class TXXXFilterDialog : public TFilterDialog {
  Q_OBJECT
 protected:
  using TFilterDialog::TFilterDialog;
};

class TRGBFilterDialog : public TXXXFilterDialog {
  Q_OBJECT
 public:
  explicit TRGBFilterDialog(QObject* parent = nullptr);
  std::unique_ptr<TPGFilter> NewFilter() const override;
  int Red() const { return Value(0); }
  int Green() const { return Value(1); }
  int Blue() const { return Value(2); }
  void SetRed(int v) { SetValue(0, v); }
  void SetGreen(int v) { SetValue(1, v); }
  void SetBlue(int v) { SetValue(2, v); }
};

class TCMYFilterDialog : public TXXXFilterDialog {
  Q_OBJECT
 public:
  explicit TCMYFilterDialog(QObject* parent = nullptr);
  std::unique_ptr<TPGFilter> NewFilter() const override;
  int Cyan() const { return Value(0); }
  int MChannel() const { return Value(1); }
  int Yellow() const { return Value(2); }
  void SetCyan(int v) { SetValue(0, v); }
  void SetMChannel(int v) { SetValue(1, v); }
  void SetYellow(int v) { SetValue(2, v); }
};

class TYCbCrFilterDialog : public TXXXFilterDialog {
  Q_OBJECT
 public:
  explicit TYCbCrFilterDialog(QObject* parent = nullptr);
  std::unique_ptr<TPGFilter> NewFilter() const override;
  int Y() const { return Value(0); }
  int Cb() const { return Value(1); }
  int Cr() const { return Value(2); }
  void SetY(int v) { SetValue(0, v); }
  void SetCb(int v) { SetValue(1, v); }
  void SetCr(int v) { SetValue(2, v); }
};

// Hue rows first; a hue is brought into -180..180 before it is kept.
class THueFilterDialog : public TXXXFilterDialog {
  Q_OBJECT
 public:
  int H() const { return Value(0); }
  void SetH(int v) { SetValue(0, v); }
  void SetValue(int row, int value) override;

 protected:
  using TXXXFilterDialog::TXXXFilterDialog;
};

class THLSFilterDialog : public THueFilterDialog {
  Q_OBJECT
 public:
  explicit THLSFilterDialog(QObject* parent = nullptr);
  std::unique_ptr<TPGFilter> NewFilter() const override;
  int L() const { return Value(1); }
  int S() const { return Value(2); }
  void SetL(int v) { SetValue(1, v); }
  void SetS(int v) { SetValue(2, v); }
};

class THSVFilterDialog : public THueFilterDialog {
  Q_OBJECT
 public:
  explicit THSVFilterDialog(QObject* parent = nullptr);
  std::unique_ptr<TPGFilter> NewFilter() const override;
  int S() const { return Value(1); }
  int V() const { return Value(2); }
  void SetS(int v) { SetValue(1, v); }
  void SetV(int v) { SetValue(2, v); }
};

class TBCGFilterDialog : public TFilterDialog {
  Q_OBJECT
 public:
  explicit TBCGFilterDialog(QObject* parent = nullptr);
  std::unique_ptr<TPGFilter> NewFilter() const override;
  int Brightness() const { return Value(0); }
  void SetBrightness(int v) { SetValue(0, v); }
  // Factors 0.2..5.0 on a logarithmic slider; read back to the hundredth.
  long double Contrast() const { return BCGSliderValue(Value(1)); }
  long double Gamma() const { return BCGSliderValue(Value(2)); }
  void SetContrast(long double x) { SetValue(1, BCGSliderPosition(x)); }
  void SetGamma(long double x) { SetValue(2, BCGSliderPosition(x)); }
  bool UseY() const { return OptionChecked(); }
  void SetUseY(bool on) { SetOptionChecked(on); }
};

class TGrayScaleFilterDialog : public TFilterDialog {
  Q_OBJECT
 public:
  explicit TGrayScaleFilterDialog(QObject* parent = nullptr);
  std::unique_ptr<TPGFilter> NewFilter() const override;
  bool RGBWeighting() const { return OptionChecked(); }
  void SetRGBWeighting(bool on) { SetOptionChecked(on); }
};

class TNegativeFilterDialog : public TFilterDialog {
  Q_OBJECT
 public:
  explicit TNegativeFilterDialog(QObject* parent = nullptr);
  std::unique_ptr<TPGFilter> NewFilter() const override;
};

// ---- convolution filters ----

class TConvFilterDialog : public TFilterDialog {
  Q_OBJECT
 public:
  std::unique_ptr<TPGFilter> NewFilter() const override;
  TConvFilter& ConvFilter() { return static_cast<TConvFilter&>(Filter()); }
  // Deviation or radius, held as whole hundredths.
  long double First() const { return Value(0) / 100.0L; }
  int Percent() const { return Value(1); }
  void SetPercent(int v) { SetValue(1, v); }
  TConvFilterKind Kind() const { return kind_; }

 protected:
  TConvFilterDialog(TConvFilterKind kind, QObject* parent);
  void SetFirst(long double v);

 private:
  TConvFilterKind kind_;
};

class TStdDeviationDialog : public TConvFilterDialog {
  Q_OBJECT
 public:
  long double StdDeviation() const { return First(); }
  void SetStdDeviation(long double v) { SetFirst(v); }

 protected:
  using TConvFilterDialog::TConvFilterDialog;
};

class TSharpenFilterDialog : public TStdDeviationDialog {
  Q_OBJECT
 public:
  explicit TSharpenFilterDialog(QObject* parent = nullptr)
      : TStdDeviationDialog(TConvFilterKind::Sharpen, parent) {}
};

class TDetailFilterDialog : public TStdDeviationDialog {
  Q_OBJECT
 public:
  explicit TDetailFilterDialog(QObject* parent = nullptr)
      : TStdDeviationDialog(TConvFilterKind::Detail, parent) {}
};

class TSmoothFilterDialog : public TStdDeviationDialog {
  Q_OBJECT
 public:
  explicit TSmoothFilterDialog(QObject* parent = nullptr)
      : TStdDeviationDialog(TConvFilterKind::Smooth, parent) {}
};

class TContourFilterDialog : public TStdDeviationDialog {
  Q_OBJECT
 public:
  explicit TContourFilterDialog(QObject* parent = nullptr)
      : TStdDeviationDialog(TConvFilterKind::Contour, parent) {}
  bool BlackBk() const { return OptionChecked(); }
  void SetBlackBk(bool on) { SetOptionChecked(on); }
};

class TBlurFilterDialog : public TConvFilterDialog {
  Q_OBJECT
 public:
  explicit TBlurFilterDialog(QObject* parent = nullptr)
      : TConvFilterDialog(TConvFilterKind::Blur, parent) {}
  long double Radius() const { return First(); }
  void SetRadius(long double v) { SetFirst(v); }
};
