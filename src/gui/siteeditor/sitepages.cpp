/*
 * Builds the editor's tabbed pages and moves a SiteRecord between them and their controls. Each
 * page derives from TSitePage: Show wraps the page's ShowSite in the filling flag, and WatchEdits
 * connects every editable control to ReportEdit. Handlers that check Filling() therefore ignore
 * the text that loading writes. ApplySite copies the controls back into a record. Pages that
 * validate return the first failing field from Problem() as a TFieldProblem with a message and the
 * widget to focus. Values with no control of their own, such as the caption font, the band colour
 * and the corrections, live in page members between ShowSite and ApplySite.
 */
#include "gui/siteeditor/sitepages.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProxyStyle>
#include <QRadioButton>
#include <QSpinBox>
#include <QTime>
#include <QUrl>
#include <algorithm>

#include "common/datemask.h"
#include "common/formatsettings.h"
#include "common/suntimes.h"
#include "common/textutil.h"
#include "gui/common/qtglue.h"
#include "pictures/fileformat.h"
#include "pictures/pgcaption.h"
#include "pictures/pixelgraphic.h"
#include "prefs/preferences.h"
#include "ui_camimagepage.h"
#include "ui_imageprocpage.h"
#include "ui_imagesavingpage.h"
#include "ui_infopage.h"
#include "ui_schedulespage.h"
#include "ui_sitedetailspage.h"

namespace {

// The fallback caption colour TestCaption swaps in, with 0 as the other choice.
constexpr TColor kWhite = 0xFFFFFF;
// Room beside the widest text a fixed-width field shows: frame and cursor.
constexpr int kFieldPadding = 16;
// Less room for the three short correction fields on the Image Proc page.
constexpr int kNarrowFieldPadding = 12;
// Room the Try Now picture leaves for the frame around it.
constexpr int kPreviewFrame = 4;
// The border the collector draws, each side, which the caption sample loses.
constexpr int kBorderWidth = 8;
// The strip of sample picture under the caption.
constexpr int kSampleHeight = 8;

// Password fields show a star per character, whatever the style's own mark.
class TStarStyle : public QProxyStyle {
 public:
  // Only the password-character hint is answered here, with '*'. Every other hint goes to the
  // wrapped style unchanged.
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* ret) const override {
    if (hint == SH_LineEdit_PasswordCharacter) return '*';
    return QProxyStyle::styleHint(hint, option, widget, ret);
  }
};

void ShowStars(QLineEdit* edit) {
  // The proxy style is parented to its edit so that it is deleted with it, because
  // QWidget::setStyle does not take ownership.
  auto* stars = new TStarStyle;
  stars->setParent(edit);
  edit->setStyle(stars);
}

// 0 is "no date" and shows as nothing.
QString DateTimeText(TDateTime value) { return value == 0 ? QString() : DateTimeToStr(value); }

// A zero time shows as an empty field, otherwise as hour and minute.
QString TimeOfDayText(TDateTime value) {
  return value == 0 ? QString() : FormatDateTime(QStringLiteral("hh:nn"), value);
}

// A period bound as its field shows it: the sun's form or the clock time.
QString BoundText(TDateTime time, const std::optional<TSunBound>& sun) {
  // A sun form wins over the clock time, so a stored time beside a sun bound is not shown.
  return sun ? SunBoundText(*sun) : TimeOfDayText(time);
}

// The uploads the collector makes.  Checked here rather than by the upload
// code, which only the programs that publish link (it brings libcurl).
bool IsUploadAddress(const QString& url) {
  for (const char* scheme : {"sftp://", "ftp://", "ftps://", "https://"})
    if (url.startsWith(QLatin1String(scheme), Qt::CaseInsensitive)) return true;
  return false;
}

TDateTime ParseTimeOfDay(const QString& text) {
  TDateTime value = 0;
  // Fewer than three characters, or a leading space, gives 0, the same value as an unset bound.
  // For example "9" gives 0, while "9:30" is parsed.
  if (text.size() < 3 || text.front() == u' ' || !TryStrToTime(text, value)) return 0;
  return value;
}

// An empty field is an unset bound; anything else must read as one.
bool IsBoundText(const QString& text) {
  // The text is trimmed first, so " 9:30 " passes. It uses the same three-character minimum as
  // ParseTimeOfDay, so any text accepted here also reads as a time there.
  const QString t = text.trimmed();
  TDateTime time = 0;
  return t.isEmpty() || ReadSunBound(t) || (t.size() >= 3 && TryStrToTime(t, time));
}

void ReadBound(const QString& text, TDateTime& time, std::optional<TSunBound>& sun) {
  // A sun form sets sun and zeroes the time. Any other text clears sun and parses a clock time,
  // and empty or unreadable text gives 0.
  sun = ReadSunBound(text);
  time = sun ? 0 : ParseTimeOfDay(text.trimmed());
}

QString RealText(double value) {
  // Four significant digits with the user's decimal separator. For example 1.23456 shows as
  // "1.235", or as "1,235" where the separator is a comma.
  return QString::number(value, 'g', 4).replace('.', FormatSettings().DecimalSeparator);
}

void FitWidth(QLineEdit* edit, const QString& widest, int padding) {
  // Fixes the width to the sample text's advance in the field's own font, plus padding for the
  // frame and cursor.
  edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(widest) + padding);
}

}  // namespace

// ---- every page ----

void TSitePage::Show(const SiteRecord& site) {
  // The flag is held for the whole of ShowSite, so every textChanged and toggled signal it causes
  // is seen as filling.
  filling_ = true;
  ShowSite(site);
  // setText leaves the cursor, and with it the view, at the end of the text:
  // a text longer than its field shows its beginning, where a reader starts.
  for (auto* e : findChildren<QLineEdit*>()) e->setCursorPosition(0);
  filling_ = false;
}

void TSitePage::WatchEdits() {
  // Read-only edits never report, so display-only fields cannot mark the site changed.
  for (auto* e : findChildren<QLineEdit*>())
    if (!e->isReadOnly()) connect(e, &QLineEdit::textChanged, this, &TSitePage::ReportEdit);
  // Every spin box, check box and combo box on the page reports any change of value, including
  // programmatic ones; Filling() is what tells those apart.
  for (auto* s : findChildren<QSpinBox*>()) connect(s, &QSpinBox::valueChanged, this, &TSitePage::ReportEdit);
  for (auto* c : findChildren<QCheckBox*>()) connect(c, &QCheckBox::toggled, this, &TSitePage::ReportEdit);
  // Only a click on a choice is an edit: the one it unchecks is the same one.
  for (auto* r : findChildren<QRadioButton*>()) connect(r, &QRadioButton::clicked, this, &TSitePage::ReportEdit);
  for (auto* c : findChildren<QComboBox*>())
    connect(c, &QComboBox::currentTextChanged, this, &TSitePage::ReportEdit);
}

// ---- Site Details ----

TSiteDetailsPage::TSiteDetailsPage(QWidget* parent)
    : TSitePage(parent), ui_(std::make_unique<Ui::TSiteDetailsPage>()) {
  ui_->setupUi(this);
  // Room for a sign and three digits in the time-difference field.
  FitWidth(ui_->SiteTimeDiff, QStringLiteral("+000"), kFieldPadding);
  connect(ui_->doTestURL, &QPushButton::clicked, this, &TSiteDetailsPage::TestAddressClicked);
  connect(ui_->doTryNow, &QPushButton::clicked, this, &TSiteDetailsPage::TryNowClicked);
  WatchEdits();
}

TSiteDetailsPage::~TSiteDetailsPage() = default;

void TSiteDetailsPage::ShowSite(const SiteRecord& s) {
  ui_->SiteTitle->setText(s.SiteTitle);
  ui_->SiteURL->setText(s.SiteURL);
  ui_->SiteDesc->setText(s.SiteDesc);
  ui_->SiteAvail->setText(s.SiteAvail);
  ui_->SiteComm->setText(s.SiteComm);
  ui_->SiteTimeDiff->setText(s.SiteTimeDiff);
  ui_->SiteDisabled->setChecked(s.SiteDisabled);
  ui_->ImagePin->setText(s.ImagePin);
}

void TSiteDetailsPage::ApplySite(SiteRecord& s) const {
  s.SiteTitle = ui_->SiteTitle->text();
  s.SiteURL = ui_->SiteURL->text();
  s.SiteDesc = ui_->SiteDesc->text();
  s.SiteAvail = ui_->SiteAvail->text();
  s.SiteComm = ui_->SiteComm->text();
  s.SiteTimeDiff = ui_->SiteTimeDiff->text();
  s.SiteDisabled = ui_->SiteDisabled->isChecked();
  s.ImagePin = ui_->ImagePin->text();
}

QString TSiteDetailsPage::Title() const { return ui_->SiteTitle->text(); }

void TSiteDetailsPage::SetTitle(const QString& title) {
  // Blocks textChanged so that setting the title from code does not count as an edit.
  const QSignalBlocker quiet(ui_->SiteTitle);
  ui_->SiteTitle->setText(title);
}

void TSiteDetailsPage::FocusTitle() {
  ui_->SiteTitle->setFocus();
  // The whole title is selected so that typing replaces it.
  ui_->SiteTitle->selectAll();
}

// Address and pin are trimmed here for testing, while ApplySite stores the raw text.
QString TSiteDetailsPage::SiteAddress() const { return ui_->SiteURL->text().trimmed(); }

QString TSiteDetailsPage::Pin() const { return ui_->ImagePin->text().trimmed(); }

// One button both starts and stops Try Now, so its caption follows the trying state.
void TSiteDetailsPage::SetTrying(bool trying) { ui_->doTryNow->setText(trying ? tr("Stop") : tr("Try Now")); }

void TSiteDetailsPage::ClearPreview() { ui_->TryNowPreview->clear(); }

void TSiteDetailsPage::ShowPreview(const QImage& picture) {
  // The picture is scaled into the label less its frame, keeping the aspect ratio. For example, in
  // a 324×244 label the room is 320×240, and a 640×480 picture becomes 320×240.
  const QSize room = ui_->TryNowPreview->size() - QSize(kPreviewFrame, kPreviewFrame);
  ui_->TryNowPreview->setPixmap(
      QPixmap::fromImage(picture.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// ---- Cam Image ----

TCamImagePage::TCamImagePage(QWidget* parent) : TSitePage(parent), ui_(std::make_unique<Ui::TCamImagePage>()) {
  ui_->setupUi(this);
  ShowStars(ui_->ImageAPass);
  connect(ui_->doTestImage, &QPushButton::clicked, this, &TCamImagePage::TestImageClicked);
  connect(ui_->doFindCameras, &QPushButton::clicked, this, &TCamImagePage::FindCamerasClicked);
  // AddressEdited fires for typing or FillCamera, never while Show is loading a site.
  connect(ui_->ImageURL, &QLineEdit::textChanged, this, [this] {
    if (!Filling()) emit AddressEdited();
  });
  WatchEdits();
}

TCamImagePage::~TCamImagePage() = default;

void TCamImagePage::ShowSite(const SiteRecord& s) {
  ui_->ImageURL->setText(s.ImageURL);
  ui_->ImageIntMins->setValue(s.ImageIntMins);
  ui_->ImageIntSecs->setValue(s.ImageIntSecs);
  ui_->ImageAUser->setText(s.ImageAUser);
  ui_->ImageAPass->setText(s.ImageAPass);
  ui_->ImageAuto->setChecked(s.ImageAuto);
  ui_->ImageKeepOpen->setChecked(s.ImageKeepOpen);
}

void TCamImagePage::ApplySite(SiteRecord& s) const {
  s.ImageURL = ui_->ImageURL->text();
  s.ImageIntMins = ui_->ImageIntMins->value();
  s.ImageIntSecs = ui_->ImageIntSecs->value();
  s.ImageAUser = ui_->ImageAUser->text();
  s.ImageAPass = ui_->ImageAPass->text();
  s.ImageAuto = ui_->ImageAuto->isChecked();
  s.ImageKeepOpen = ui_->ImageKeepOpen->isChecked();
}

QString TCamImagePage::ImageAddress() const { return ui_->ImageURL->text(); }
QString TCamImagePage::User() const { return ui_->ImageAUser->text(); }
QString TCamImagePage::Password() const { return ui_->ImageAPass->text(); }

// Runs outside Show, so these setText calls report an edit and emit AddressEdited. The cursor goes
// back to 0 so the start of a long address is visible.
void TCamImagePage::FillCamera(const QString& url, const QString& user, const QString& password) {
  ui_->ImageURL->setText(url);
  ui_->ImageURL->setCursorPosition(0);
  ui_->ImageAUser->setText(user);
  ui_->ImageAPass->setText(password);
}

// ---- Image Saving ----

TImageSavingPage::TImageSavingPage(const TPreferences& prefs, const TSitesFormDialogs& dialogs, QWidget* parent)
    : TSitePage(parent), prefs_(prefs), dialogs_(dialogs), ui_(std::make_unique<Ui::TImageSavingPage>()) {
  ui_->setupUi(this);
  // The choices' ids are the stored naming values.
  naming_ = new QButtonGroup(ui_->FileNaming);
  naming_->setObjectName(QStringLiteral("FileNamingGroup"));
  naming_->addButton(ui_->FileNaming0, fnServerTime);
  naming_->addButton(ui_->FileNaming1, fnLocalTime);
  naming_->addButton(ui_->FileNaming2, fnSequential);
  naming_->button(fnLocalTime)->setChecked(true);
  ShowStars(ui_->PublishPass);
  FitWidth(ui_->DailyVideoAt, QStringLiteral("00:000"), kFieldPadding);
  connect(ui_->FileSaveDirBrowse, &QPushButton::clicked, this, &TImageSavingPage::BrowseDirectory);
  connect(ui_->doTestFile, &QPushButton::clicked, this, &TImageSavingPage::TestFileName);
  WatchEdits();
}

TImageSavingPage::~TImageSavingPage() = default;

void TImageSavingPage::ShowSite(const SiteRecord& s) {
  ui_->FileSaveDir->setText(s.FileSaveDir);
  // Stored values are clamped into the range of ids, so a value of 7 checks the fnSequential
  // choice. If no button has the clamped id, nothing is checked.
  if (QAbstractButton* b = naming_->button(std::clamp(s.FileNaming, 0, int(fnSequential)))) b->setChecked(true);
  ui_->FileNameMask->setCurrentText(s.FileNameMask);
  ui_->FileSeqPrefix->setText(s.FileSeqPrefix);
  ui_->FileSeqNum->setValue(s.FileSeqNum);
  ui_->FileSeqLen->setValue(s.FileSeqLen);
  ui_->FileKeepDays->setValue(s.FileKeepDays);
  ui_->FileKeepMB->setValue(s.FileKeepMB);
  ui_->DailyVideo->setChecked(s.DailyVideo);
  ui_->DailyVideoAt->setText(s.DailyVideoAt);
  ui_->PublishFile->setText(s.PublishFile);
  ui_->PublishURL->setText(s.PublishURL);
  ui_->PublishUser->setText(s.PublishUser);
  ui_->PublishPass->setText(s.PublishPass);
  ui_->PublishPin->setText(s.PublishPin);
}

void TImageSavingPage::ApplySite(SiteRecord& s) const {
  s.FileSaveDir = ui_->FileSaveDir->text();
  // checkedId is -1 when no choice is checked, and that is stored as 0.
  s.FileNaming = std::max(naming_->checkedId(), 0);
  s.FileNameMask = ui_->FileNameMask->currentText();
  s.FileSeqPrefix = ui_->FileSeqPrefix->text();
  s.FileSeqNum = ui_->FileSeqNum->value();
  s.FileSeqLen = ui_->FileSeqLen->value();
  s.FileKeepDays = ui_->FileKeepDays->value();
  s.FileKeepMB = ui_->FileKeepMB->value();
  s.DailyVideo = ui_->DailyVideo->isChecked();
  // These fields are stored trimmed, but the password keeps its spaces exactly as typed.
  s.DailyVideoAt = ui_->DailyVideoAt->text().trimmed();
  s.PublishFile = ui_->PublishFile->text().trimmed();
  s.PublishURL = ui_->PublishURL->text().trimmed();
  s.PublishUser = ui_->PublishUser->text().trimmed();
  s.PublishPass = ui_->PublishPass->text();
  s.PublishPin = ui_->PublishPin->text().trimmed();
}

std::optional<TFieldProblem> TImageSavingPage::Problem() const {
  // The checks run in order and the first failure is returned. "H:mm" accepts "7:05" but refuses
  // "7:5" and "25:00".
  const QString at = ui_->DailyVideoAt->text().trimmed();
  if (!at.isEmpty() && !QTime::fromString(at, QStringLiteral("H:mm")).isValid())
    return TFieldProblem{tr("Video of Each Day at: %1 is not a time").arg(at), ui_->DailyVideoAt};
  const QString file = ui_->PublishFile->text().trimmed();
  // Copy to File must be an absolute path, and it must not name an existing directory.
  if (!file.isEmpty() && !QDir::isAbsolutePath(file))
    return TFieldProblem{tr("Copy to File must be a full path"), ui_->PublishFile};
  if (!file.isEmpty() && QFileInfo(file).isDir())
    return TFieldProblem{tr("Copy to File names a directory"), ui_->PublishFile};
  const QString url = ui_->PublishURL->text().trimmed();
  if (!url.isEmpty() && !IsUploadAddress(url))
    return TFieldProblem{tr("Upload URL must start with sftp://, ftp://, ftps:// or https://"), ui_->PublishURL};
  if (!url.isEmpty() && QUrl(url).host().isEmpty())
    return TFieldProblem{tr("Upload URL names no server"), ui_->PublishURL};
  return std::nullopt;
}

QString TImageSavingPage::TestFileName() {
  QString sample;
  // A sequential sample is the prefix plus the number zero-padded to the length. For example
  // prefix "cam", number 42 and length 5 give "cam00042". A number longer than the length is not
  // cut.
  if (naming_->checkedId() == fnSequential) {
    sample = ui_->FileSeqPrefix->text().trimmed() +
             QString::number(ui_->FileSeqNum->value()).rightJustified(ui_->FileSeqLen->value(), u'0');
  } else {
    // Other namings format the mask with the current time.
    sample = FormatDateTime(ui_->FileNameMask->currentText(), Now());
  }
  ui_->FileNameTest->setText(sample);
  return sample;
}

QString TImageSavingPage::SaveDirectory() const { return ui_->FileSaveDir->text().trimmed(); }

void TImageSavingPage::BrowseDirectory() {
  QString start = SaveDirectory();
  // When the field does not name an existing directory, browsing starts from the preferences'
  // image directory. The chosen directory is written back with native separators.
  if (!QFileInfo(start).isDir()) start = prefs_.ImageDirectory();
  const QString dir = dialogs_.ChooseDirectory(this, start);
  if (!dir.isEmpty()) ui_->FileSaveDir->setText(QDir::toNativeSeparators(dir));
}

// ---- Image Proc ----

TImageProcPage::TImageProcPage(const TSitesFormDialogs& dialogs, QWidget* parent)
    : TSitePage(parent), dialogs_(dialogs), ui_(std::make_unique<Ui::TImageProcPage>()) {
  ui_->setupUi(this);
  for (QLineEdit* e : {ui_->FileBright, ui_->FileContrast, ui_->FileGamma})
    FitWidth(e, QStringLiteral("00000"), kNarrowFieldPadding);
  connect(ui_->doTestCapt, &QPushButton::clicked, this, &TImageProcPage::TestCaption);
  connect(ui_->doFont, &QPushButton::clicked, this, &TImageProcPage::ChooseFont);
  connect(ui_->doColour, &QPushButton::clicked, this, &TImageProcPage::ChooseColour);
  connect(ui_->doCorrection, &QPushButton::clicked, this, &TImageProcPage::Corrections);
  // The caption sample repaints as the user edits the mask or switches the border, never while a
  // site is loading.
  connect(ui_->FileCaptMask, &QLineEdit::textChanged, this, [this] {
    if (!Filling()) PaintCaptionDemo();
  });
  connect(ui_->FileBorder, &QCheckBox::toggled, this, [this] {
    if (!Filling()) PaintCaptionDemo();
  });
  WatchEdits();
}

TImageProcPage::~TImageProcPage() = default;

void TImageProcPage::ShowSite(const SiteRecord& s) {
  // Font, band colour, corrections and the last image path have no control of their own, so they
  // are kept in members. ApplySite writes back all of them except the image path.
  captionFont_ = s.CaptionFont;
  captionColour_ = s.CaptionColour;
  bright_ = s.FileBright;
  contrast_ = s.FileContrast;
  gamma_ = s.FileGamma;
  lastPicture_ = s.FileImageLast;
  ui_->FileCaption->setChecked(s.FileCaption);
  ui_->JPGQuality->setValue(s.JPGQuality);
  ui_->FileCaptMask->setText(s.FileCaptMask);
  ui_->FileBorder->setChecked(s.FileBorder);
  ui_->FileEnhance->setChecked(s.FileEnhance);
  ShowCorrections();
}

void TImageProcPage::ApplySite(SiteRecord& s) const {
  s.FileCaption = ui_->FileCaption->isChecked();
  s.JPGQuality = ui_->JPGQuality->value();
  s.FileCaptMask = ui_->FileCaptMask->text();
  s.CaptionFont = captionFont_;
  s.CaptionColour = captionColour_;
  s.FileBorder = ui_->FileBorder->isChecked();
  s.FileEnhance = ui_->FileEnhance->isChecked();
  s.FileBright = bright_;
  s.FileContrast = contrast_;
  s.FileGamma = gamma_;
}

void TImageProcPage::ShowCorrections() {
  // The correction fields only display the members; ApplySite takes the member values, not this
  // text.
  ui_->FileBright->setText(QString::number(bright_));
  ui_->FileContrast->setText(RealText(contrast_));
  ui_->FileGamma->setText(RealText(gamma_));
}

void TImageProcPage::TestCaption() {
  // A caption in the colour of its band would not be seen.
  if (captionFont_.Color == captionColour_) {
    captionFont_.Color = captionColour_ == int(kWhite) ? 0 : int(kWhite);
    ReportEdit();
  }
  PaintCaptionDemo();
}

// The caption as the collector would stamp it, under a strip of sample picture.
void TImageProcPage::PaintCaptionDemo() {
  TPixelGraphic sample;
  const bool border = ui_->FileBorder->isChecked();
  try {
    // The sample loses the border's width when the border is on; for example a 300-pixel label
    // gives a 292-pixel strip. Any std::exception while drawing shows its message in place of the
    // picture.
    sample.SetSize(ui_->CaptionDemo->width() - (border ? kBorderWidth : 0), kSampleHeight, pf24Bit);
    sample.Fill(PGRGB(0x70, 0x90, 0xB0));
    const QString mask = ui_->FileCaptMask->text();
    // The mask is expanded with the current time, as the collector would stamp it.
    TPGCaption caption{FormatDateTime(mask, Now()), mask, ToQFont(captionFont_), TColor(captionFont_.Color)};
    PGAddBorderAndCaption(sample, border, &caption, TColor(captionColour_));
    ui_->CaptionDemo->setPixmap(QPixmap::fromImage(sample.ToQImage()));
  } catch (const std::exception& e) {
    ui_->CaptionDemo->setText(QString::fromUtf8(e.what()));
  }
}

void TImageProcPage::ChooseFont() {
  // Cancelling keeps the old font. The font's colour always survives because FromQFont is given
  // the current one. The page marks an edit and repaints either way.
  if (const auto font = dialogs_.ChooseFont(this, ToQFont(captionFont_)))
    captionFont_ = FromQFont(*font, captionFont_.Color);
  ReportEdit();
  TestCaption();
}

void TImageProcPage::ChooseColour() {
  // TestCaption runs after the new band colour is set, so it can swap the font colour if the two
  // now match.
  if (const auto colour = dialogs_.ChooseColour(this, ToQColor(TColor(captionColour_))))
    captionColour_ = int(FromQColor(*colour));
  TestCaption();
  ReportEdit();
}

void TImageProcPage::Corrections() {
  TPixelGraphic picture;
  try {
    // The last saved picture must load before the dialog opens. A failure reports Failed and
    // stops.
    PGInitialize();
    picture.LoadFromFile(lastPicture_);
  } catch (const std::exception&) {
    emit Failed(tr("Unable to load last image"));
    return;
  }
  // Without a Corrections dialog the button does nothing past loading the picture.
  if (!dialogs_.Corrections) return;
  int bright = bright_;
  // A stored contrast or gamma of 0 starts the dialog at 1.
  double contrast = contrast_ == 0 ? 1 : contrast_;
  double gamma = gamma_ == 0 ? 1 : gamma_;
  // If the dialog returns false nothing changes. If it accepts, the values are kept and shown,
  // Enhance is checked and the site is marked changed.
  if (!dialogs_.Corrections(this, picture, bright, contrast, gamma)) return;
  bright_ = bright;
  contrast_ = contrast;
  gamma_ = gamma;
  ShowCorrections();
  ui_->FileEnhance->setChecked(true);
  ReportEdit();
}

// ---- Schedules ----

TSchedulesPage::TSchedulesPage(const TPreferences& prefs, QWidget* parent)
    : TSitePage(parent), prefs_(prefs), ui_(std::make_unique<Ui::TSchedulesPage>()) {
  ui_->setupUi(this);
  // The sun's forms, offered as soon as a letter is typed.
  auto* forms = new QCompleter(
      {QStringLiteral("sunrise"), QStringLiteral("sunset"), QStringLiteral("sunrise+00:30"),
       QStringLiteral("sunset-00:30")},
      this);
  forms->setCaseSensitivity(Qt::CaseInsensitive);
  for (auto* e : findChildren<QLineEdit*>()) {
    // Every line edit on this page is a period bound, sized for the widest sun form.
    FitWidth(e, QStringLiteral("sunrise+00:000"), kFieldPadding);
    e->setCompleter(forms);
  }
  WatchEdits();
}

TSchedulesPage::~TSchedulesPage() = default;

namespace {
// The start and end fields of each period, in order.
std::array<std::array<QLineEdit*, 2>, 4> Periods(const Ui::TSchedulesPage& ui) {
  // There are always four periods, and row i maps to s.Sched[i].
  return {{{ui.Sched1Start, ui.Sched1End},
           {ui.Sched2Start, ui.Sched2End},
           {ui.Sched3Start, ui.Sched3End},
           {ui.Sched4Start, ui.Sched4End}}};
}
}  // namespace

void TSchedulesPage::ShowSite(const SiteRecord& s) {
  const auto periods = Periods(*ui_);
  for (size_t i = 0; i < periods.size(); ++i) {
    // Each bound shows either its sun form or its clock time, through BoundText.
    periods[i][0]->setText(BoundText(s.Sched[i].Start, s.Sched[i].StartSun));
    periods[i][1]->setText(BoundText(s.Sched[i].End, s.Sched[i].EndSun));
  }
  ShowSunNote();
}

void TSchedulesPage::ApplySite(SiteRecord& s) const {
  const auto periods = Periods(*ui_);
  for (size_t i = 0; i < periods.size(); ++i) {
    // Each field fills both the time and the sun part of its bound.
    ReadBound(periods[i][0]->text(), s.Sched[i].Start, s.Sched[i].StartSun);
    ReadBound(periods[i][1]->text(), s.Sched[i].End, s.Sched[i].EndSun);
  }
}

std::optional<TFieldProblem> TSchedulesPage::Problem() const {
  const auto periods = Periods(*ui_);
  // Fields are checked period by period, start before end, and the first unreadable one is named
  // with a 1-based number. For example "25:99" in the second period's end gives "Schedule 2 End:
  // 25:99 is not a time".
  for (size_t i = 0; i < periods.size(); ++i)
    for (size_t end = 0; end < 2; ++end) {
      QLineEdit* field = periods[i][end];
      if (IsBoundText(field->text())) continue;
      const QString name = end ? tr("Schedule %1 End").arg(i + 1) : tr("Schedule %1 Start").arg(i + 1);
      return TFieldProblem{tr("%1: %2 is not a time").arg(name, field->text().trimmed()), field};
    }
  return std::nullopt;
}

// The place lives in the preferences, which may change between two openings.
void TSchedulesPage::ShowSunNote() {
  // With no place set, the note explains how sun bounds behave until one is set. Otherwise it
  // shows today's sun times for that place.
  const std::optional<TPlace> place = prefs_.SunPlace();
  if (!place) {
    ui_->SunNote->setText(
        tr("Place not set: sunrise and sunset need your latitude and longitude, set in Settings → Program "
           "Preferences. Until then a sunrise or sunset bound counts as the start or end of the day."));
    return;
  }
  const TSunTimes sun = SunTimes(DateOf(Now()), *place);
  const QString where = tr("Today at %1, %2").arg(prefs_.SunLatitude.trimmed(), prefs_.SunLongitude.trimmed());
  // Polar days and nights get their own wording because they have no rise and set times.
  switch (sun.Day) {
    case TSunDay::AlwaysUp:
      ui_->SunNote->setText(tr("%1 the sun does not set: a period that follows it lasts all day.").arg(where));
      break;
    case TSunDay::AlwaysDown:
      ui_->SunNote->setText(tr("%1 the sun does not rise: a period that follows it waits for a sunrise.").arg(where));
      break;
    case TSunDay::RiseAndSet:
      ui_->SunNote->setText(tr("%1: sunrise %2, sunset %3")
                                .arg(where, FormatDateTime(QStringLiteral("hh:nn"), sun.Sunrise),
                                     FormatDateTime(QStringLiteral("hh:nn"), sun.Sunset)));
      break;
  }
}

// ---- Info ----

TInfoPage::TInfoPage(QWidget* parent) : TSitePage(parent), ui_(std::make_unique<Ui::TInfoPage>()) {
  ui_->setupUi(this);
  WatchEdits();
}

TInfoPage::~TInfoPage() = default;

void TInfoPage::ShowSite(const SiteRecord& s) {
  // Dates of 0 show as empty fields, through DateTimeText.
  ui_->ImageTimeLast->setText(DateTimeText(s.ImageTimeLast));
  ui_->ImageTimeNext->setText(DateTimeText(s.ImageTimeNext));
  ui_->FileImageTime->setText(DateTimeText(s.FileImageTime));
  ui_->FileImageSize->setText(QString::number(s.FileImageSize));
  ui_->FileImageLast->setText(s.FileImageLast);
  ui_->LastUpdate->setText(DateTimeText(s.LastUpdate));
}

// The dates are the collector's; only the size may be typed over.
void TInfoPage::ApplySite(SiteRecord& s) const { s.FileImageSize = SafeInt(ui_->FileImageSize->text()); }

// Clears only the display. ApplySite never reads this field, so the record's server time is
// untouched here.
void TInfoPage::ForgetServerTime() { ui_->FileImageTime->clear(); }
