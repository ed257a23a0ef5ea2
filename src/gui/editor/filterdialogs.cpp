/*
 * Builds and runs the picture editor's filter dialogs. TFilterDialog keeps the slider values and
 * the option flag, and rebuilds its owned filter through the subclass's NewFilter after every
 * change. Execute saves those values, builds a TFilterDialogWindow from the rows and option, and
 * lets an installed runner or a modal exec give the answer; on Cancel the saved values come back.
 * The window writes each control change straight into the dialog, and for a preview dialog given a
 * picture it hands a fresh filter to a TFilterPreview worker whose Ready images fill the preview
 * box.
 */
#include "gui/editor/filterdialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/common/qtglue.h"
#include "gui/editor/filterpreview.h"

namespace {

// A function-local static, set through SetFilterDialogRunner; while it holds no callable, Execute
// falls back to a modal exec.
TFilterDialogRunner& Runner() {
  static TFilterDialogRunner runner;
  return runner;
}

constexpr QSize kPreviewBox(140, 140);
constexpr QSize kButtonSize(85, 24);

// Factor rows store a slider position, so BCGSliderValue turns it into the factor before
// formatting; the label shows the factor, not the position.
QString ValueText(TValueText kind, int value) {
  switch (kind) {
    case TValueText::Percent: return PercentText(value);
    case TValueText::Hue: return HueText(value);
    case TValueText::Factor: return DecimalText(BCGSliderValue(value));
    case TValueText::Hundredths: return HundredthsText(value);
    case TValueText::Strength: return StrengthText(value);
  }
  return {};
}

TSliderRow PercentRow(const QString& caption) {
  // The tick of 10 also serves as the page step, so PageUp moves a percent slider by 10.
  return {caption, -100, 100, 10, TValueText::Percent, "-100%", "+100%"};
}

TSliderRow HueRow() {
  // Row 0 of the HLS and HSV dialogs; THueFilterDialog::SetValue wraps that row before the
  // -180..180 clamp.
  return {QCoreApplication::translate("THueFilterDialog", "H"), -180, 180, 15, TValueText::Hue, QStringLiteral("-180\u00B0"), QStringLiteral("+180\u00B0")};
}

TSliderRow FactorRow(const QString& caption) {
  // The positions run -100..100 with a tick of 100, so only -100, 0 and +100 get marks; the end
  // labels are fixed factor texts, not derived from the positions.
  return {caption, -100, 100, 100, TValueText::Factor, "0.20", "5.00"};
}

// The window of one Execute: built from the dialog's description, it writes
// every change straight into the dialog and asks the preview for it.
class TFilterDialogWindow : public QDialog {
 public:
  TFilterDialogWindow(TFilterDialog& dialog, const TPixelGraphic* picture) : dialog_(dialog) {
    // className()+1 drops the class name's first character, turning "TRGBFilterDialog" into
    // "RGBFilterDialog".
    setObjectName(dialog.metaObject()->className() + 1);  // "RGBFilterDialog", ...
    setWindowTitle(dialog.Caption());
    setAccessibleName(dialog.Caption());

    auto* top = new QHBoxLayout;
    auto* rows = new QGridLayout;
    rows->setHorizontalSpacing(6);
    rows->setVerticalSpacing(2);
    for (size_t i = 0; i < dialog.Rows().size(); ++i) addRow(rows, int(i));
    auto* left = new QVBoxLayout;
    left->addLayout(rows);
    addOption(left);
    // A filter without settings (Negative) shows its preview alone, centred.
    const bool settings = rows->count() > 0 || left->count() > 1;
    left->addStretch(1);
    // With no settings the left column is dropped so the preview alone fills the top row.
    if (settings)
      top->addLayout(left, 1);
    else
      delete left;
    if (dialog.HasPreview()) {
      preview_ = new TFilterPreviewBox(kPreviewBox, this);
      preview_->setObjectName("Preview");
      preview_->setAccessibleName(QCoreApplication::translate("TFilterDialog", "Preview"));
      preview_->ClockVisible = dialog.ProgressClockVisible;
      preview_->ClockBackground = ToQColor(dialog.ProgressClockBkColor);
      preview_->ClockLines = ToQColor(dialog.ProgressClockLineColor);
      top->addWidget(preview_, 0, settings ? Qt::AlignTop : Qt::AlignTop | Qt::AlignHCenter);
      // Without a non-empty picture the box is still shown but never gets an image, and no worker
      // thread is started.
      if (picture && !picture->Empty()) {
        previewer_ = new TFilterPreview(kPreviewBox, this);
        previewer_->setObjectName("Previewer");
        // Ready arrives on the GUI thread through a queued call and only for the newest request,
        // so the image always matches the current values.
        connect(previewer_, &TFilterPreview::Ready, this, [this](const QImage& image) {
          preview_->SetImage(image);
          preview_->SetBusy(previewer_->Busy());
        });
        // The worker serves a pending source before any filter and waits for the reduced copy, so
        // this first request is filtered against the new picture.
        previewer_->SetSource(*picture);
        requestPreview();
      }
    }

    auto* bevel = new QFrame(this);
    bevel->setObjectName("Bevel");
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);

    auto* buttons = OkCancelButtons(this);
    buttons->setCenterButtons(true);
    for (QAbstractButton* b : buttons->buttons()) b->setMinimumSize(kButtonSize);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);

    auto* main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(bevel);
    main->addWidget(buttons);
    // The window takes the layout's size hint and cannot be resized.
    main->setSizeConstraint(QLayout::SetFixedSize);

    adjustSize();
    CentreOnScreen(this);
  }

  // Stop the worker before the controls it reports to go away.
  ~TFilterDialogWindow() override { delete previewer_; }

 private:
  void addRow(QGridLayout* grid, int row) {
    const TSliderRow& r = dialog_.Rows()[size_t(row)];
    const QString n = QString::number(row + 1);
    auto* caption = new QLabel(r.Caption, this);
    caption->setObjectName("CaptionLabel" + n);
    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setObjectName("TrackBar" + n);
    slider->setAccessibleName(r.Caption);
    slider->setRange(r.Min, r.Max);
    slider->setTickInterval(r.Tick);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setSingleStep(1);
    slider->setPageStep(r.Tick);
    slider->setMinimumWidth(240);
    // Set before the valueChanged connection below, so the initial position neither writes back
    // into the dialog nor requests a preview.
    slider->setValue(dialog_.Value(row));
    auto* low = new QLabel(r.LeftText, this);
    low->setObjectName("MinLabel" + n);
    auto* value = new QLabel(ValueText(r.Text, dialog_.Value(row)), this);
    value->setObjectName("ValueLabel" + n);
    value->setAlignment(Qt::AlignCenter);
    auto* high = new QLabel(r.RightText, this);
    high->setObjectName("MaxLabel" + n);
    high->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    const int line = row * 2;
    grid->addWidget(caption, line, 0, Qt::AlignVCenter);
    grid->addWidget(slider, line, 1, 1, 3);
    grid->addWidget(low, line + 1, 1, Qt::AlignLeft);
    grid->addWidget(value, line + 1, 2, Qt::AlignHCenter);
    grid->addWidget(high, line + 1, 3, Qt::AlignRight);
    if (row > 0) grid->setRowMinimumHeight(line - 1, value->sizeHint().height() + 8);

    // SetValue is virtual and may clamp or wrap v, so the label reads the stored value back
    // instead of showing v.
    connect(slider, &QSlider::valueChanged, this, [this, row, value](int v) {
      dialog_.SetValue(row, v);
      value->setText(ValueText(dialog_.Rows()[size_t(row)].Text, dialog_.Value(row)));
      requestPreview();
    });
  }

  void addOption(QVBoxLayout* layout) {
    const TDialogOption& o = dialog_.Option();
    if (o.Kind == TOptionKind::CheckBox) {
      auto* box = new QCheckBox(o.FirstCaption, this);
      box->setObjectName("CheckBox");
      box->setAccessibleName(o.FirstCaption);
      // Set before connecting, so the initial state triggers no rebuild or preview.
      box->setChecked(dialog_.OptionChecked());
      connect(box, &QCheckBox::toggled, this, [this](bool on) {
        dialog_.SetOptionChecked(on);
        requestPreview();
      });
      layout->addWidget(box);
    } else if (o.Kind == TOptionKind::Radios) {
      auto* row = new QHBoxLayout;
      if (!o.Label.isEmpty()) {
        auto* label = new QLabel(o.Label, this);
        label->setObjectName("OptionLabel");
        row->addWidget(label);
      }
      auto* first = new QRadioButton(o.FirstCaption, this);
      first->setObjectName("RadioButton1");
      first->setAccessibleName(o.FirstCaption);
      auto* second = new QRadioButton(o.SecondCaption, this);
      second->setObjectName("RadioButton2");
      second->setAccessibleName(o.SecondCaption);
      (dialog_.OptionChecked() ? second : first)->setChecked(true);
      // Both buttons share a parent and radio buttons are auto-exclusive, so selecting either one
      // toggles the second; its state alone is the option.
      connect(second, &QRadioButton::toggled, this, [this](bool on) {
        dialog_.SetOptionChecked(on);
        requestPreview();
      });
      row->addWidget(first);
      row->addWidget(second);
      row->addStretch(1);
      layout->addSpacing(6);
      layout->addLayout(row);
    }
  }

  // Each request sends a fresh filter from NewFilter, so the worker thread never touches filter_.
  // The busy clock stays on until a Ready image arrives.
  void requestPreview() {
    if (!previewer_) return;
    previewer_->Request(dialog_.NewFilter());
    preview_->SetBusy(true);
  }

  TFilterDialog& dialog_;
  TFilterPreviewBox* preview_ = nullptr;
  TFilterPreview* previewer_ = nullptr;
};

}  // namespace

// Passing an empty function restores the modal exec.
void SetFilterDialogRunner(TFilterDialogRunner runner) { Runner() = std::move(runner); }

// ---------------------------------------------------------------------------
// TFilterDialog

TFilterDialog::TFilterDialog(QString caption, std::vector<TSliderRow> rows, TDialogOption option,
                             bool preview, QObject* parent)
    : QObject(parent),
      caption_(std::move(caption)),
      rows_(std::move(rows)),
      option_(std::move(option)),
      preview_(preview),
      values_(rows_.size(), 0) {
  // Every value starts at 0 clamped into its row's range; a row of 5..50 would start at 5.
  for (size_t i = 0; i < rows_.size(); ++i)
    values_[i] = std::clamp(0, rows_[i].Min, rows_[i].Max);
}

TFilterDialog::~TFilterDialog() = default;

// at() throws std::out_of_range for a bad row. There is no rebuild and no signal, so constructors
// can set several values and then call Rebuild once.
void TFilterDialog::SetValueNoRebuild(int row, int value) {
  const TSliderRow& r = rows_.at(size_t(row));
  values_[size_t(row)] = std::clamp(value, r.Min, r.Max);
}

// The filter is rebuilt before Changed, so listeners already see a Filter() that matches the
// values.
void TFilterDialog::SetValue(int row, int value) {
  SetValueNoRebuild(row, value);
  Rebuild();
  emit Changed();
}

void TFilterDialog::SetOptionChecked(bool on) {
  option_checked_ = on;
  Rebuild();
  emit Changed();
}

// The values are copied before the window exists, because its controls write into the dialog live.
bool TFilterDialog::Execute(const TPixelGraphic* picture) {
  const std::vector<int> values = values_;
  const bool checked = option_checked_;
  bool ok;
  {
    // The window is scoped so it is destroyed, stopping the preview worker, before the values are
    // restored. Only preview dialogs receive the picture.
    TFilterDialogWindow window(*this, preview_ ? picture : nullptr);
    if (Runner())
      ok = Runner()(window);
    else
      ok = window.exec() == QDialog::Accepted;
  }
  if (!ok) {
    // The values are assigned directly rather than through SetValue, so the restore costs one
    // rebuild and one Changed in total.
    values_ = values;
    option_checked_ = checked;
    Rebuild();
    emit Changed();
  }
  return ok;
}

// ---------------------------------------------------------------------------
// Colour filter dialogs

TRGBFilterDialog::TRGBFilterDialog(QObject* parent)
    : TXXXFilterDialog(tr("RGB Filter"), {PercentRow(tr("R")), PercentRow(tr("G")), PercentRow(tr("B"))}, {}, true,
                       parent) {
  // The base constructor cannot reach the virtual NewFilter, so each subclass builds its first
  // filter here.
  Rebuild();
}

std::unique_ptr<TPGFilter> TRGBFilterDialog::NewFilter() const {
  auto f = std::make_unique<TRGBFilter>();
  SetOffsetTables(*f, Value(0), Value(1), Value(2));
  return f;
}

TCMYFilterDialog::TCMYFilterDialog(QObject* parent)
    : TXXXFilterDialog(tr("CMY Filter"), {PercentRow(tr("C")), PercentRow(tr("M")), PercentRow(tr("Y"))}, {}, true,
                       parent) {
  Rebuild();
}

std::unique_ptr<TPGFilter> TCMYFilterDialog::NewFilter() const {
  auto f = std::make_unique<TCMYFilter>();
  SetOffsetTables(*f, Value(0), Value(1), Value(2));
  return f;
}

TYCbCrFilterDialog::TYCbCrFilterDialog(QObject* parent)
    : TXXXFilterDialog(tr("YCbCr Filter"), {PercentRow(tr("Y")), PercentRow(tr("Cb")), PercentRow(tr("Cr"))}, {},
                       true, parent) {
  Rebuild();
}

std::unique_ptr<TPGFilter> TYCbCrFilterDialog::NewFilter() const {
  auto f = std::make_unique<TYCbCrFilter>();
  SetOffsetTables(*f, Value(0), Value(1), Value(2));
  return f;
}

// Only row 0 holds a hue; the other rows go to the base unchanged.
void THueFilterDialog::SetValue(int row, int value) {
  TXXXFilterDialog::SetValue(row, row == 0 ? WrapHueOffset(value) : value);
}

THLSFilterDialog::THLSFilterDialog(QObject* parent)
    : THueFilterDialog(tr("HLS Filter"), {HueRow(), PercentRow(tr("L")), PercentRow(tr("S"))}, {}, true,
                       parent) {
  Rebuild();
}

std::unique_ptr<TPGFilter> THLSFilterDialog::NewFilter() const {
  auto f = std::make_unique<THLSFilter>();
  SetHueTables(*f, Value(0), Value(1), Value(2));
  return f;
}

THSVFilterDialog::THSVFilterDialog(QObject* parent)
    : THueFilterDialog(tr("HSV Filter"), {HueRow(), PercentRow(tr("S")), PercentRow(tr("V"))}, {}, true,
                       parent) {
  Rebuild();
}

std::unique_ptr<TPGFilter> THSVFilterDialog::NewFilter() const {
  auto f = std::make_unique<THSVFilter>();
  SetHueTables(*f, Value(0), Value(1), Value(2));
  return f;
}

TBCGFilterDialog::TBCGFilterDialog(QObject* parent)
    : TFilterDialog(tr("Brightness, Contrast, Gamma Filter"),
                    {PercentRow(tr("Brightness")), FactorRow(tr("Contrast")), FactorRow(tr("Gamma"))},
                    {TOptionKind::Radios, tr("Apply on"), tr("RGB"), tr("Y")}, true, parent) {
  Rebuild();
}

std::unique_ptr<TPGFilter> TBCGFilterDialog::NewFilter() const {
  auto f = std::make_unique<TBCGFilter>();
  // UseY is true when the second radio button, Y, is selected.
  SetBCGSliders(*f, Value(0), Value(1), Value(2), UseY());
  return f;
}

TGrayScaleFilterDialog::TGrayScaleFilterDialog(QObject* parent)
    : TFilterDialog(tr("Grayscale Filter"), {}, {TOptionKind::CheckBox, {}, tr("RGB weighting"), {}}, true,
                    parent) {
  // SetOptionChecked rebuilds the filter itself, so no separate Rebuild is needed; RGB weighting
  // starts on.
  SetOptionChecked(true);
}

std::unique_ptr<TPGFilter> TGrayScaleFilterDialog::NewFilter() const {
  auto f = std::make_unique<TGrayScaleFilter>();
  f->RGBWeighting = RGBWeighting();
  return f;
}

TNegativeFilterDialog::TNegativeFilterDialog(QObject* parent)
    : TFilterDialog(tr("Negative Filter"), {}, {}, true, parent) {
  // Negative has no values, but Filter() still needs an object to return.
  Rebuild();
}

std::unique_ptr<TPGFilter> TNegativeFilterDialog::NewFilter() const {
  return std::make_unique<TNegativeFilter>();
}

// ---------------------------------------------------------------------------
// Convolution filter dialogs

namespace {

// The picture library names its convolution dialogs and their first slider;
// the names are listed here so translations find them.
[[maybe_unused]] const char* const kConvTexts[] = {
    QT_TRANSLATE_NOOP("TConvFilterDialog", "Sharpen"),        QT_TRANSLATE_NOOP("TConvFilterDialog", "Detail"),
    QT_TRANSLATE_NOOP("TConvFilterDialog", "Smooth"),         QT_TRANSLATE_NOOP("TConvFilterDialog", "Blur"),
    QT_TRANSLATE_NOOP("TConvFilterDialog", "Contour"),        QT_TRANSLATE_NOOP("TConvFilterDialog", "Radius"),
    QT_TRANSLATE_NOOP("TConvFilterDialog", "Std. deviation"),
};

// Translates the library's names in the context listed in kConvTexts.
QString ConvText(const char* text) { return QCoreApplication::translate("TConvFilterDialog", text); }

// The first row holds the deviation or radius in hundredths, and the second holds the strength;
// both take their ranges and ticks from the library's info.
std::vector<TSliderRow> ConvRows(const TConvDialogInfo& info) {
  return {
      {ConvText(info.firstLabel), info.firstMin, info.firstMax, info.firstTick, TValueText::Hundredths,
       HundredthsText(info.firstMin), HundredthsText(info.firstMax)},
      {QCoreApplication::translate("TConvFilterDialog", "Strength"), info.percentMin, info.percentMax, info.percentTick, TValueText::Strength,
       StrengthText(info.percentMin), StrengthText(info.percentMax)},
  };
}

// Only Contour gets the White/Black pair; choosing Black turns the option on, which is what
// BlackBk reads.
TDialogOption ConvOption(TConvFilterKind kind) {
  if (kind != TConvFilterKind::Contour) return {};
  return {TOptionKind::Radios, {}, QCoreApplication::translate("TConvFilterDialog", "White"),
          QCoreApplication::translate("TConvFilterDialog", "Black")};
}

}  // namespace

// Convolution dialogs pass false for the preview, so Execute never hands them the picture.
TConvFilterDialog::TConvFilterDialog(TConvFilterKind kind, QObject* parent)
    : TFilterDialog(ConvText(ConvDialogInfo(kind).caption), ConvRows(ConvDialogInfo(kind)), ConvOption(kind),
                    false, parent),
      kind_(kind) {
  const TConvDialogInfo& info = ConvDialogInfo(kind);
  // Both defaults are clamped into their rows, and Rebuild then builds the filter once.
  SetValueNoRebuild(0, info.defaultFirst);
  SetValueNoRebuild(1, info.defaultPercent);
  Rebuild();
}

std::unique_ptr<TPGFilter> TConvFilterDialog::NewFilter() const {
  auto f = std::make_unique<TConvFilter>();
  BuildConvFilter(*f, kind_, Value(0), Value(1), OptionChecked());
  return f;
}

void TConvFilterDialog::SetFirst(long double v) {
  // Blur's first value is a radius and the other kinds use a standard deviation, so the matching
  // library clamp runs first; SetValue then clamps the result to the row's range.
  SetValue(0, kind_ == TConvFilterKind::Blur ? ClampRadius(v) : ClampStdDeviation(v));
}
