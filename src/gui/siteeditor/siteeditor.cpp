#include "gui/siteeditor/siteeditor.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <unistd.h>

#include "common/datemask.h"
#include "common/formatsettings.h"
#include "common/textutil.h"
#include "gui/common/asker.h"
#include "gui/help/helpwindow.h"
#include "gui/common/placement.h"
#include "gui/common/qtglue.h"
#include "gui/siteselection/siteselection.h"
#include "pictures/fileformat.h"
#include "pictures/pgcaption.h"
#include "pictures/pixelgraphic.h"
#include "prefs/preferences.h"
#include "prefs/storedmodel.h"
#include "sites/sitefiles.h"
#include "engine/trynow.h"

namespace {

const QString kNewTitle = QStringLiteral("<New>");
const QStringList kNameMasks = {QStringLiteral("yyyymmdd\"-\"hhnnss"), QStringLiteral("yymmmdd\"-\"hhnnss"),
                                QStringLiteral("\"Cam-\"yymmdd\"-\"hhnnss")};
const QString kEmptyTimeOfDay = QStringLiteral("  :  ");
constexpr TColor kWhite = 0xFFFFFF;

// Password fields show a star per character, whatever the style's own mark.
class TStarStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* ret) const override {
    if (hint == SH_LineEdit_PasswordCharacter) return '*';
    return QProxyStyle::styleHint(hint, option, widget, ret);
  }
};

// ---- conversions between the stored forms and Qt's ----

// 0 is "no date" and shows as nothing.
QString DateTimeText(TDateTime value) { return value == 0 ? QString() : DateTimeToStr(value); }

QString TimeOfDayText(TDateTime value) {
  return value == 0 ? kEmptyTimeOfDay : FormatDateTime(QStringLiteral("hh:nn"), value);
}

TDateTime ParseTimeOfDay(const QString& text) {
  TDateTime value = 0;
  if (text.size() < 3 || text.front() == u' ' || !TryStrToTime(text, value)) return 0;
  return value;
}

QString RealText(double value) {
  return QString::number(value, 'g', 4).replace('.', FormatSettings().DecimalSeparator);
}

// The longest file name the volume of `dir` takes: asked of the directory or
// its nearest existing parent; 0 when the system cannot tell.
int LongestNameOnVolume(const QString& dir) {
  QString path = QDir::cleanPath(QDir(dir).absolutePath());
  while (!QFileInfo::exists(path)) {
    const QString parent = QFileInfo(path).path();
    if (parent == path) return 0;
    path = parent;
  }
  const long limit = pathconf(QFile::encodeName(path).constData(), _PC_NAME_MAX);
  return limit < 0 ? 0 : int(std::min<long>(limit, 1 << 20));
}

QLineEdit* Edit(const char* name, QWidget* parent, bool readOnly = false) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QLatin1String(name));
  e->setReadOnly(readOnly);
  return e;
}

QSpinBox* Spin(const char* name, int min, int max, int value, QWidget* parent) {
  auto* s = new QSpinBox(parent);
  s->setObjectName(QLatin1String(name));
  s->setRange(min, max);
  s->setValue(value);
  return s;
}

QPushButton* Button(const char* name, const QString& caption, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QLatin1String(name));
  b->setAccessibleName(QString(caption).remove(u'&'));
  b->setAutoDefault(false);
  return b;
}

QCheckBox* Check(const char* name, const QString& caption, QWidget* parent) {
  auto* c = new QCheckBox(caption, parent);
  c->setObjectName(QLatin1String(name));
  c->setAccessibleName(caption);
  return c;
}

// A label that names the control for accessibility tools too.
QLabel* Caption(const QString& text, QWidget* buddy, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  if (buddy) {
    l->setBuddy(buddy);
    buddy->setAccessibleName(text);
  }
  return l;
}

// The editor's side of import and export: its status line, beep, questions
// and section choice.
class TFormFileUser : public TSiteFileUser {
 public:
  TFormFileUser(QWidget* window, std::function<void(const QString&)> status,
                std::function<QStringList(const QStringList&)> choose)
      : window_(window), status_(std::move(status)), choose_(std::move(choose)) {}
  void Status(const QString& text) override { status_(text); }
  void Beep() override { QApplication::beep(); }
  TAnswer Ask(const QString& question) override {
    return MessageDlg(question, TMsgType::Confirmation, QMessageBox::Yes | QMessageBox::No, window_) ==
                   QMessageBox::Yes
               ? TAnswer::Yes
               : TAnswer::No;
  }
  QStringList ChooseSections(const QStringList& sections) override { return choose_(sections); }
  void ProcessEvents() override { QCoreApplication::processEvents(); }

 private:
  QWidget* window_;
  std::function<void(const QString&)> status_;
  std::function<QStringList(const QStringList&)> choose_;
};

// Import and export files offered again, newest first.
constexpr int kHistoryLength = 10;
// The shortest title and picture address a site can work with ("http://a.bc/").
constexpr int kMinTitleLength = 3;
constexpr int kMinImageUrlLength = 12;
// Room a saved name needs beyond the sample: a dot and a three-letter extension.
constexpr int kExtensionLength = 4;

void AddToHistory(QStringList& history, const QString& file) {
  history.removeAll(file);
  history.prepend(file);
  while (history.size() > kHistoryLength) history.removeLast();
}

}  // namespace

// ---- construction ----

TSitesForm::TSitesForm(const TPreferences& prefs, TKeyStore* keys,
                       std::function<void(const QString& url)> dispHomePage, QWidget* parent)
    : QDialog(parent),
      prefs_(prefs),
      keys_(keys),
      dispHomePage_(std::move(dispHomePage)),
      store_(prefs, keys),
      files_(std::make_unique<TSiteFiles>(prefs, keys)),
      tryNow_(std::make_unique<TTryNow>()) {
  setObjectName(QStringLiteral("SitesForm"));
  setWindowTitle(QStringLiteral("Define Web Cam Sites"));
  setModal(true);
  BuildWindow();
  ConnectChangeTracking();
  connect(tryNow_.get(), &TTryNow::Finished, this, &TSitesForm::TryNowFinished);

  Dialogs.OpenImportFile = [](QWidget* parent, const QString& dir, const QString& file) {
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Open Import File"),
                                        file.isEmpty() ? dir : QDir(dir).filePath(file),
                                        QStringLiteral("Specifications (INI) (*.ini *.INI)"));
  };
  Dialogs.SaveExportFile = [](QWidget* parent, const QString& dir, const QString& file) {
    QFileDialog dialog(parent, QStringLiteral("Save Export File As"), dir,
                       QStringLiteral("Specifications (INI) (*.ini *.INI)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("INI"));
    dialog.selectFile(file);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
  };
  Dialogs.ExportStart = [](QWidget* parent, const QString& offered) -> std::optional<QString> {
    bool ok = false;
    const QString text = QInputDialog::getText(parent, QStringLiteral("Export Specific Sites"),
                                               QStringLiteral("Starting Date"), QLineEdit::Normal, offered, &ok);
    if (!ok) return std::nullopt;
    return text;
  };
  // The main window's own selection dialog holds the Multiple Continuous
  // choice, so an import asks through a fresh one.
  Dialogs.ChooseSections = [keys](QWidget* parent, const QStringList& sections) {
    TSelSiteForm dialog(keys, parent);
    dialog.SetSites(sections);
    if (dialog.exec() != QDialog::Accepted) return QStringList();
    return dialog.SelectedTitles();
  };
  Dialogs.ChooseFont = [](QWidget* parent, const QFont& font) -> std::optional<QFont> {
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font, parent, QStringLiteral("Caption Font"));
    if (!ok) return std::nullopt;
    return chosen;
  };
  Dialogs.ChooseColour = [](QWidget* parent, const QColor& colour) -> std::optional<QColor> {
    const QColor chosen = QColorDialog::getColor(colour, parent, QStringLiteral("Colour"));
    if (!chosen.isValid()) return std::nullopt;
    return chosen;
  };
  Dialogs.ChooseDirectory = [](QWidget* parent, const QString& start) {
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("Save Directory"), start);
  };

  // The file dialogs' memory and the placement live in the SitesForm key.
  formProps_.addText("OpenImport", "FileName", &importFile_);
  formProps_.addText("OpenImport", "InitialDir", &importDir_);
  formProps_.addText("SaveExport", "FileName", &exportFile_);
  formProps_.addStringList("SaveExport", "HistoryList", &exportHistory_);
  formProps_.addStringList("OpenImport", "HistoryList", &importHistory_);
  formProps_.addText("SaveExport", "InitialDir", &exportDir_);
  BindStorage(formStorage_, formProps_, QString(), QStringLiteral("SitesForm"), keys);
  formStorage_.Options = fpState | fpPosition;
  formStorage_.PreventResize = true;
  placement_ = std::make_unique<TWindowPlacement>(this, QStringLiteral("SitesForm"), keys, &formStorage_);
  placement_->SetSizeable(false);

  exportStartText_ = DateTimeToStr(Now());
  site_.ImageURL = QStringLiteral("http://");
  ShowSite(site_);
  SetIdleButtons(true);

  titles_ = store_.SiteList();
  const int saved = titles_.indexOf(prefs_.SavedSite);
  current_ = titles_.isEmpty() ? 0 : (saved >= 0 ? saved + 1 : 1);
  FillList(current_ - 1);
}

TSitesForm::~TSitesForm() = default;

void TSitesForm::BuildWindow() {
  SitesList2 = new QListWidget(this);
  SitesList2->setObjectName(QStringLiteral("SitesList2"));
  SitesList2->setAccessibleName(QStringLiteral("Sites"));
  SitesList2->setFixedWidth(190);
  connect(SitesList2, &QListWidget::currentRowChanged, this, [this](int row) {
    if (!filling_ && row >= 0) SitesListClick(row);
  });

  doNew = Button("doNew", QStringLiteral("&New"), this);
  doApply = Button("doApply", QStringLiteral("&Apply"), this);
  doDelete = Button("doDelete", QStringLiteral("&Delete"), this);
  doImport = Button("doImport", QStringLiteral("&Import"), this);
  doExport = Button("doExport", QStringLiteral("&Export"), this);
  doHelp = Button("doHelp", QStringLiteral("&Help"), this);
  doClose = Button("doClose", QStringLiteral("&Close"), this);
  connect(doNew, &QPushButton::clicked, this, &TSitesForm::doNewClick);
  connect(doApply, &QPushButton::clicked, this, &TSitesForm::doApplyClick);
  connect(doDelete, &QPushButton::clicked, this, &TSitesForm::doDeleteClick);
  connect(doImport, &QPushButton::clicked, this, &TSitesForm::doImportClick);
  connect(doExport, &QPushButton::clicked, this, &TSitesForm::doExportClick);
  connect(doHelp, &QPushButton::clicked, this, [] { ShowHelp(HelpTopic::SiteEditor); });
  connect(doClose, &QPushButton::clicked, this, &TSitesForm::doCloseClick);

  auto* buttons = new QGridLayout;
  buttons->addWidget(doNew, 0, 0);
  buttons->addWidget(doApply, 0, 1);
  buttons->addWidget(doDelete, 1, 0);
  buttons->addWidget(doImport, 1, 1);
  buttons->addWidget(doExport, 2, 0);
  buttons->addWidget(doHelp, 2, 1);
  buttons->addWidget(doClose, 3, 0, 1, 2);
  auto* left = new QVBoxLayout;
  left->addWidget(SitesList2, 1);
  left->addLayout(buttons);

  Pages = new QTabWidget(this);
  Pages->setObjectName(QStringLiteral("Pages"));
  Pages->addTab(BuildSiteDetails(), QStringLiteral("Site Details"));
  Pages->addTab(BuildCamImage(), QStringLiteral("Cam Image"));
  Pages->addTab(BuildImageSaving(), QStringLiteral("Image Saving"));
  Pages->addTab(BuildImageProc(), QStringLiteral("Image Proc"));
  Pages->addTab(BuildSchedules(), QStringLiteral("Schedules"));
  Pages->addTab(BuildInfo(), QStringLiteral("Info"));
  static const char* const kPageNames[] = {"SiteDetailsPage", "CamImagePage", "ImageSavingPage",
                                           "ImageProcPage",   "SchedulesPage", "InfoPage"};
  for (int i = 0; i < Pages->count(); ++i) Pages->widget(i)->setObjectName(QLatin1String(kPageNames[i]));

  StatusLine = new QLabel(this);
  StatusLine->setObjectName(QStringLiteral("StatusLine"));
  StatusLine->setFrameShape(QFrame::StyledPanel);
  StatusLine->setFrameShadow(QFrame::Sunken);
  StatusLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
  StatusLine->setMinimumHeight(StatusLine->fontMetrics().height() + 6);
  StatusLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

  auto* body = new QHBoxLayout;
  body->addLayout(left);
  body->addWidget(Pages, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(body);
  layout->addWidget(StatusLine);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  Pages->setMinimumSize(560, 400);
}

QWidget* TSitesForm::BuildSiteDetails() {
  auto* page = new QWidget;
  SiteTitle = Edit("SiteTitle", page);
  SiteURL = Edit("SiteURL", page);
  SiteDesc = Edit("SiteDesc", page);
  SiteAvail = Edit("SiteAvail", page);
  SiteComm = Edit("SiteComm", page);
  SiteTimeDiff = Edit("SiteTimeDiff", page);
  ImagePin = Edit("ImagePin", page);
  ImagePin->setPlaceholderText(QStringLiteral("sha256//... for a self-signed https camera"));
  SiteTimeDiff->setInputMask(QStringLiteral("#00"));
  SiteTimeDiff->setFixedWidth(SiteTimeDiff->fontMetrics().horizontalAdvance(QStringLiteral("+000")) + 16);
  SiteDisabled = Check("SiteDisabled", QStringLiteral("Disable Collection from Site"), page);
  doTestURL = Button("doTestURL", QStringLiteral("Test Site URL"), page);
  connect(doTestURL, &QPushButton::clicked, this, [this] {
    if (dispHomePage_) dispHomePage_(SiteURL->text().trimmed());
  });
  doTryNow = Button("doTryNow", QStringLiteral("Try Now"), page);
  doTryNow->setToolTip(QStringLiteral("Fetch the picture address once with the name and password typed, saving nothing"));
  connect(doTryNow, &QPushButton::clicked, this, &TSitesForm::doTryNowClick);
  TryNowPreview = new QLabel(page);
  TryNowPreview->setObjectName(QStringLiteral("TryNowPreview"));
  TryNowPreview->setAccessibleName(QStringLiteral("Try Now picture"));
  TryNowPreview->setFixedSize(200, 150);
  TryNowPreview->setFrameShape(QFrame::StyledPanel);
  TryNowPreview->setAlignment(Qt::AlignCenter);

  auto* form = new QFormLayout;
  form->addRow(Caption(QStringLiteral("Site Title"), SiteTitle, page), SiteTitle);
  form->addRow(Caption(QStringLiteral("Site URL"), SiteURL, page), SiteURL);
  form->addRow(Caption(QStringLiteral("Description"), SiteDesc, page), SiteDesc);
  form->addRow(Caption(QStringLiteral("Availablilty"), SiteAvail, page), SiteAvail);
  form->addRow(Caption(QStringLiteral("Comments"), SiteComm, page), SiteComm);
  form->addRow(Caption(QStringLiteral("Time Difference  (hours)"), SiteTimeDiff, page), SiteTimeDiff);
  form->addRow(QString(), SiteDisabled);
  form->addRow(Caption(QStringLiteral("Certificate Pin (https)"), ImagePin, page), ImagePin);
  auto* tests = new QHBoxLayout;
  tests->addWidget(doTestURL);
  tests->addStretch();
  form->addRow(QString(), tests);

  auto* tryBox = new QGroupBox(QStringLiteral("Try the picture address"), page);
  auto* tryLayout = new QHBoxLayout(tryBox);
  auto* tryButtons = new QVBoxLayout;
  tryButtons->addWidget(doTryNow);
  auto* tryHint = new QLabel(QStringLiteral("Fetches the Image URL once with\nthe name and password typed\n"
                                            "on Cam Image; saves nothing."),
                             tryBox);
  tryButtons->addWidget(tryHint);
  tryButtons->addStretch();
  tryLayout->addLayout(tryButtons);
  tryLayout->addStretch();
  tryLayout->addWidget(TryNowPreview);

  auto* layout = new QVBoxLayout(page);
  layout->addLayout(form);
  layout->addWidget(tryBox);
  layout->addStretch();
  return page;
}

QWidget* TSitesForm::BuildCamImage() {
  auto* page = new QWidget;
  ImageURL = Edit("ImageURL", page);
  ImageIntMins = Spin("ImageIntMins", 0, 59, 1, page);
  ImageIntSecs = Spin("ImageIntSecs", 0, 59, 1, page);
  ImageAUser = Edit("ImageAUser", page);
  ImageAPass = Edit("ImageAPass", page);
  ImageAPass->setEchoMode(QLineEdit::Password);
  auto* stars = new TStarStyle;
  stars->setParent(ImageAPass);
  ImageAPass->setStyle(stars);
  ImageAuto = Check("ImageAuto", QStringLiteral("Enable Auto Collection"), page);
  ImageKeepOpen = Check("ImageKeepOpen", QStringLiteral("Keep Stream Open (rtsp)"), page);
  ImageKeepOpen->setToolTip(QStringLiteral("For sites visited every few seconds: the stream stays connected between visits"));
  doTestImage = Button("doTestImage", QStringLiteral("Test Image"), page);
  connect(doTestImage, &QPushButton::clicked, this, [this] {
    if (dispHomePage_) dispHomePage_(ImageURL->text().trimmed());
  });

  auto* interval = new QHBoxLayout;
  interval->addWidget(ImageIntMins);
  interval->addWidget(new QLabel(QStringLiteral("mins"), page));
  interval->addSpacing(12);
  interval->addWidget(ImageIntSecs);
  interval->addWidget(new QLabel(QStringLiteral("secs"), page));
  interval->addStretch();
  ImageIntMins->setAccessibleName(QStringLiteral("Collection Interval mins"));
  ImageIntSecs->setAccessibleName(QStringLiteral("Collection Interval secs"));

  auto* form = new QFormLayout;
  form->addRow(Caption(QStringLiteral("Image URL"), ImageURL, page), ImageURL);
  form->addRow(new QLabel(QStringLiteral("Collection Interval"), page), interval);
  form->addRow(Caption(QStringLiteral("Authorisation: Name"), ImageAUser, page), ImageAUser);
  form->addRow(Caption(QStringLiteral("Password"), ImageAPass, page), ImageAPass);
  form->addRow(QString(), ImageAuto);
  form->addRow(QString(), ImageKeepOpen);
  auto* tests = new QHBoxLayout;
  tests->addWidget(doTestImage);
  tests->addStretch();
  form->addRow(QString(), tests);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(form);
  layout->addStretch();
  return page;
}

QWidget* TSitesForm::BuildImageSaving() {
  auto* page = new QWidget;
  FileSaveDir = Edit("FileSaveDir", page);
  FileSaveDirBrowse = Button("FileSaveDirBrowse", QStringLiteral("..."), page);
  FileSaveDirBrowse->setAccessibleName(QStringLiteral("Browse Save Directory"));
  FileSaveDirBrowse->setFixedWidth(32);
  connect(FileSaveDirBrowse, &QPushButton::clicked, this, &TSitesForm::BrowseDirectory);

  auto* naming = new QGroupBox(QStringLiteral("File Naming"), page);
  naming->setObjectName(QStringLiteral("FileNaming"));
  FileNaming = new QButtonGroup(naming);
  FileNaming->setObjectName(QStringLiteral("FileNamingGroup"));
  auto* namingLayout = new QHBoxLayout(naming);
  const QStringList choices = {QStringLiteral("Server Time"), QStringLiteral("Local Time"),
                               QStringLiteral("Sequentially")};
  for (int i = 0; i < choices.size(); ++i) {
    auto* r = new QRadioButton(choices[i], naming);
    r->setObjectName(QStringLiteral("FileNaming%1").arg(i));
    r->setAccessibleName(choices[i]);
    FileNaming->addButton(r, i);
    namingLayout->addWidget(r);
  }
  FileNaming->button(fnLocalTime)->setChecked(true);

  FileNameMask = new QComboBox(page);
  FileNameMask->setObjectName(QStringLiteral("FileNameMask"));
  FileNameMask->setEditable(true);
  FileNameMask->addItems(kNameMasks);
  FileNameMask->setInsertPolicy(QComboBox::NoInsert);
  doTestFile = Button("doTestFile", QStringLiteral("Test File Name"), page);
  connect(doTestFile, &QPushButton::clicked, this, &TSitesForm::doTestFileClick);
  FileNameTest = new QLabel(page);
  FileNameTest->setObjectName(QStringLiteral("FileNameTest"));
  FileNameTest->setAccessibleName(QStringLiteral("Sample File Name"));
  FileNameTest->setFrameShape(QFrame::StyledPanel);
  FileNameTest->setTextInteractionFlags(Qt::TextSelectableByMouse);
  FileSeqPrefix = Edit("FileSeqPrefix", page);
  FileSeqPrefix->setMaxLength(10);
  FileSeqNum = Spin("FileSeqNum", 1, 99999999, 1, page);
  FileSeqLen = Spin("FileSeqLen", 3, 8, 3, page);

  auto* dir = new QHBoxLayout;
  dir->addWidget(FileSaveDir);
  dir->addWidget(FileSaveDirBrowse);
  auto* test = new QHBoxLayout;
  test->addWidget(doTestFile);
  test->addWidget(FileNameTest, 1);
  auto* form = new QFormLayout;
  form->addRow(Caption(QStringLiteral("Save Directory"), FileSaveDir, page), dir);
  form->addRow(naming);
  form->addRow(Caption(QStringLiteral("Time File Mask"), FileNameMask, page), FileNameMask);
  form->addRow(QString(), test);
  form->addRow(Caption(QStringLiteral("Sequential File: Prefix"), FileSeqPrefix, page), FileSeqPrefix);
  form->addRow(Caption(QStringLiteral("Next Number"), FileSeqNum, page), FileSeqNum);
  form->addRow(Caption(QStringLiteral("Length"), FileSeqLen, page), FileSeqLen);
  FileSeqPrefix->setMaximumWidth(160);
  FileSeqNum->setMaximumWidth(160);
  FileSeqLen->setMaximumWidth(60);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(form);
  layout->addStretch();
  return page;
}

QWidget* TSitesForm::BuildImageProc() {
  auto* page = new QWidget;
  FileCaption = Check("FileCaption", QStringLiteral("Caption Pictures"), page);
  JPGQuality = Spin("JPGQuality", 30, 100, 60, page);
  FileCaptMask = Edit("FileCaptMask", page);
  doTestCapt = Button("doTestCapt", QStringLiteral("Test Mask"), page);
  connect(doTestCapt, &QPushButton::clicked, this, &TSitesForm::doTestCaptClick);
  CaptionDemo = new QLabel(page);
  CaptionDemo->setObjectName(QStringLiteral("CaptionDemo"));
  CaptionDemo->setAccessibleName(QStringLiteral("Caption Sample"));
  CaptionDemo->setFixedSize(520, 64);
  CaptionDemo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  doFont = Button("doFont", QStringLiteral("Caption Font"), page);
  connect(doFont, &QPushButton::clicked, this, &TSitesForm::ChooseCaptionFont);
  FileBorder = Check("FileBorder", QStringLiteral("Add Border"), page);
  doColour = Button("doColour", QStringLiteral("Colour"), page);
  connect(doColour, &QPushButton::clicked, this, &TSitesForm::ChooseCaptionColour);
  FileEnhance = Check("FileEnhance", QStringLiteral("Auto Correct"), page);
  doCorrection = Button("doCorrection", QStringLiteral("Corrections"), page);
  connect(doCorrection, &QPushButton::clicked, this, &TSitesForm::Corrections);
  FileBright = Edit("FileBright", page, true);
  FileContrast = Edit("FileContrast", page, true);
  FileGamma = Edit("FileGamma", page, true);
  for (QLineEdit* e : {FileBright, FileContrast, FileGamma}) {
    e->setMaxLength(4);
    e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
  }

  auto* top = new QHBoxLayout;
  top->addWidget(FileCaption);
  top->addStretch();
  auto* qualityLabel = Caption(QStringLiteral("JEPG Save Quality"), JPGQuality, page);
  top->addWidget(qualityLabel);
  top->addWidget(JPGQuality);
  top->addWidget(new QLabel(QStringLiteral("(higher better but larger)"), page));

  auto* mask = new QHBoxLayout;
  mask->addWidget(Caption(QStringLiteral("Caption Mask"), FileCaptMask, page));
  mask->addWidget(FileCaptMask, 1);
  mask->addWidget(doTestCapt);

  auto* looks = new QHBoxLayout;
  looks->addWidget(doFont);
  looks->addWidget(FileBorder);
  looks->addWidget(doColour);
  looks->addStretch();

  auto* enhance = new QGroupBox(page);
  auto* enhanceLayout = new QGridLayout(enhance);
  enhanceLayout->addWidget(new QLabel(QStringLiteral("Image Enhancement :"), enhance), 0, 0);
  enhanceLayout->addWidget(FileEnhance, 0, 1);
  enhanceLayout->addWidget(doCorrection, 0, 2);
  enhanceLayout->addWidget(Caption(QStringLiteral("Correction: Brightness"), FileBright, enhance), 1, 0);
  enhanceLayout->addWidget(FileBright, 1, 1);
  auto* cg = new QHBoxLayout;
  cg->addWidget(Caption(QStringLiteral("Contrast"), FileContrast, enhance));
  cg->addWidget(FileContrast);
  cg->addSpacing(12);
  cg->addWidget(Caption(QStringLiteral("Gamma"), FileGamma, enhance));
  cg->addWidget(FileGamma);
  cg->addStretch();
  enhanceLayout->addLayout(cg, 1, 2, 1, 2);
  enhanceLayout->setColumnStretch(3, 1);

  auto* layout = new QVBoxLayout(page);
  layout->addLayout(top);
  layout->addLayout(mask);
  layout->addWidget(CaptionDemo);
  layout->addLayout(looks);
  layout->addWidget(enhance);
  layout->addStretch();
  return page;
}

QWidget* TSitesForm::BuildSchedules() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout;
  for (int i = 0; i < 4; ++i) {
    const QString period = QStringLiteral("Period %1").arg(i + 1);
    grid->addWidget(new QLabel(period, page), i, 0);
    for (int j = 0; j < 2; ++j) {
      const QString name = QStringLiteral("Sched%1%2").arg(i + 1).arg(j == 0 ? "Start" : "End");
      QLineEdit* e = Edit(name.toLatin1().constData(), page);
      e->setInputMask(QStringLiteral("00:00"));
      e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00:000")) + 16);
      e->setAccessibleName(period + (j == 0 ? QStringLiteral(" start") : QStringLiteral(" end")));
      Sched[i][j] = e;
    }
    grid->addWidget(Sched[i][0], i, 1);
    grid->addWidget(new QLabel(QStringLiteral("to"), page), i, 2);
    grid->addWidget(Sched[i][1], i, 3);
  }
  grid->setColumnStretch(4, 1);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(grid);
  layout->addStretch();
  return page;
}

QWidget* TSitesForm::BuildInfo() {
  auto* page = new QWidget;
  ImageTimeLast = Edit("ImageTimeLast", page, true);
  ImageTimeNext = Edit("ImageTimeNext", page, true);
  FileImageTime = Edit("FileImageTime", page, true);
  FileImageSize = Edit("FileImageSize", page);
  FileImageLast = Edit("FileImageLast", page, true);
  LastUpdate = Edit("LastUpdate", page, true);
  auto* form = new QFormLayout;
  form->addRow(Caption(QStringLiteral("Access Time (local): Last"), ImageTimeLast, page), ImageTimeLast);
  form->addRow(Caption(QStringLiteral("Next"), ImageTimeNext, page), ImageTimeNext);
  form->addRow(Caption(QStringLiteral("Last Image: Time (server)"), FileImageTime, page), FileImageTime);
  form->addRow(Caption(QStringLiteral("File Size"), FileImageSize, page), FileImageSize);
  form->addRow(Caption(QStringLiteral("File Name"), FileImageLast, page), FileImageLast);
  form->addRow(Caption(QStringLiteral("Last Updated"), LastUpdate, page), LastUpdate);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(form);
  layout->addStretch();
  return page;
}

void TSitesForm::ConnectChangeTracking() {
  auto changed = [this] { MarkChanged(); };
  for (QLineEdit* e : {SiteTitle, SiteURL, SiteDesc, SiteAvail, SiteComm, SiteTimeDiff, ImagePin, ImageAUser, ImageAPass,
                       FileSaveDir, FileSeqPrefix, FileImageSize})
    connect(e, &QLineEdit::textChanged, this, changed);
  for (auto& row : Sched)
    for (QLineEdit* e : row) connect(e, &QLineEdit::textChanged, this, changed);
  for (QSpinBox* s : {ImageIntMins, ImageIntSecs, FileSeqNum, FileSeqLen, JPGQuality})
    connect(s, &QSpinBox::valueChanged, this, changed);
  for (QCheckBox* c : {SiteDisabled, ImageAuto, ImageKeepOpen, FileCaption, FileBorder, FileEnhance})
    connect(c, &QCheckBox::toggled, this, changed);
  connect(FileNaming, &QButtonGroup::idClicked, this, changed);
  connect(FileNameMask, &QComboBox::currentTextChanged, this, changed);
  connect(ImageURL, &QLineEdit::textChanged, this, [this] {
    if (filling_) return;
    // A new address has no last picture time to ask after.
    site_.FileImageTime = 0;
    FileImageTime->clear();
    MarkChanged();
  });
  connect(FileCaptMask, &QLineEdit::textChanged, this, [this] {
    if (filling_) return;
    site_.FileCaptMask = FileCaptMask->text();
    PaintCaptionDemo();
    MarkChanged();
  });
  connect(FileBorder, &QCheckBox::toggled, this, [this] {
    if (!filling_) PaintCaptionDemo();
  });
}

// ---- the working copy ----

void TSitesForm::ShowSite(const SiteRecord& s) {
  filling_ = true;
  site_ = s;
  SiteTitle->setText(s.SiteTitle);
  SiteURL->setText(s.SiteURL);
  SiteDesc->setText(s.SiteDesc);
  SiteAvail->setText(s.SiteAvail);
  SiteComm->setText(s.SiteComm);
  SiteTimeDiff->setText(s.SiteTimeDiff);
  SiteDisabled->setChecked(s.SiteDisabled);
  ImageURL->setText(s.ImageURL);
  ImageIntMins->setValue(s.ImageIntMins);
  ImageIntSecs->setValue(s.ImageIntSecs);
  ImageAUser->setText(s.ImageAUser);
  ImageAPass->setText(s.ImageAPass);
  ImagePin->setText(s.ImagePin);
  ImageAuto->setChecked(s.ImageAuto);
  ImageKeepOpen->setChecked(s.ImageKeepOpen);
  FileSaveDir->setText(s.FileSaveDir);
  if (QAbstractButton* b = FileNaming->button(std::clamp(s.FileNaming, 0, int(fnSequential)))) b->setChecked(true);
  FileNameMask->setCurrentText(s.FileNameMask);
  FileSeqPrefix->setText(s.FileSeqPrefix);
  FileSeqNum->setValue(s.FileSeqNum);
  FileSeqLen->setValue(s.FileSeqLen);
  FileCaption->setChecked(s.FileCaption);
  JPGQuality->setValue(s.JPGQuality);
  FileCaptMask->setText(s.FileCaptMask);
  FileBorder->setChecked(s.FileBorder);
  FileEnhance->setChecked(s.FileEnhance);
  FileBright->setText(QString::number(s.FileBright));
  FileContrast->setText(RealText(s.FileContrast));
  FileGamma->setText(RealText(s.FileGamma));
  for (int i = 0; i < 4; ++i) {
    Sched[i][0]->setText(TimeOfDayText(s.Sched[i].Start));
    Sched[i][1]->setText(TimeOfDayText(s.Sched[i].End));
  }
  ImageTimeLast->setText(DateTimeText(s.ImageTimeLast));
  ImageTimeNext->setText(DateTimeText(s.ImageTimeNext));
  FileImageTime->setText(DateTimeText(s.FileImageTime));
  FileImageSize->setText(QString::number(s.FileImageSize));
  FileImageLast->setText(s.FileImageLast);
  LastUpdate->setText(DateTimeText(s.LastUpdate));
  filling_ = false;
}

SiteRecord TSitesForm::ShownSite() const {
  SiteRecord s = site_;
  s.SiteTitle = SiteTitle->text();
  s.SiteURL = SiteURL->text();
  s.SiteDesc = SiteDesc->text();
  s.SiteAvail = SiteAvail->text();
  s.SiteComm = SiteComm->text();
  s.SiteTimeDiff = SiteTimeDiff->text();
  s.SiteDisabled = SiteDisabled->isChecked();
  s.ImageURL = ImageURL->text();
  s.ImageIntMins = ImageIntMins->value();
  s.ImageIntSecs = ImageIntSecs->value();
  s.ImageAUser = ImageAUser->text();
  s.ImageAPass = ImageAPass->text();
  s.ImagePin = ImagePin->text();
  s.ImageAuto = ImageAuto->isChecked();
  s.ImageKeepOpen = ImageKeepOpen->isChecked();
  s.FileSaveDir = FileSaveDir->text();
  s.FileNaming = std::max(FileNaming->checkedId(), 0);
  s.FileNameMask = FileNameMask->currentText();
  s.FileSeqPrefix = FileSeqPrefix->text();
  s.FileSeqNum = FileSeqNum->value();
  s.FileSeqLen = FileSeqLen->value();
  s.FileCaption = FileCaption->isChecked();
  s.JPGQuality = JPGQuality->value();
  s.FileCaptMask = FileCaptMask->text();
  s.FileBorder = FileBorder->isChecked();
  s.FileEnhance = FileEnhance->isChecked();
  for (int i = 0; i < 4; ++i) {
    s.Sched[i].Start = ParseTimeOfDay(Sched[i][0]->text());
    s.Sched[i].End = ParseTimeOfDay(Sched[i][1]->text());
  }
  s.FileImageSize = SafeInt(FileImageSize->text());
  return s;
}

void TSitesForm::ReadSite(const QString& title) {
  SiteRecord s = ShownSite();
  try {
    store_.AccSiteFull('R', title, s);
    store_.AccSiteUpdt('R', title, s);
  } catch (const std::exception& e) {
    Fail(QString::fromUtf8(e.what()));
  }
  ShowSite(s);
}

void TSitesForm::MarkChanged() {
  if (filling_) return;
  changed_ = true;
  doApply->setEnabled(true);
}

void TSitesForm::SetIdleButtons(bool idle) {
  doNew->setEnabled(idle);
  doDelete->setEnabled(idle && !titles_.isEmpty());
  SitesList2->setEnabled(idle);
  doApply->setEnabled(!idle && changed_);
}

void TSitesForm::Status(const QString& text) { StatusLine->setText(text); }

QString TSitesForm::StatusText() const { return StatusLine->text(); }

void TSitesForm::Fail(const QString& text) {
  Status(text);
  QApplication::beep();
}

void TSitesForm::SelectRow(int row) {
  filling_ = true;
  SitesList2->setCurrentRow(row);
  filling_ = false;
}

void TSitesForm::FillList(int currentRow) {
  filling_ = true;
  SitesList2->clear();
  SitesList2->addItems(titles_);
  SitesList2->setCurrentRow(currentRow);
  filling_ = false;
}

// ---- opening and leaving a site ----

void TSitesForm::Execute(const QStringList& titles, int selected) {
  Prepare(titles, selected);
  exec();
}

void TSitesForm::Open(const QStringList& titles, int selected) {
  Prepare(titles, selected);
  open();
}

void TSitesForm::Prepare(const QStringList& titles, int selected) {
  titles_ = titles;
  current_ = titles_.isEmpty() ? 0 : std::clamp(selected, 0, int(titles_.size()) - 1) + 1;
  FillList(current_ - 1);
  RestorePlacement();
  Opening();
}

void TSitesForm::RestorePlacement() {
  if (placementRestored_) return;
  placementRestored_ = true;
  adjustSize();
  // Centred on the screen until a position was kept.
  if (!placement_->Restore()) {
    CentreOnScreen(this);
  }
}

void TSitesForm::Opening() {
  newSite_ = false;
  changed_ = false;
  SetIdleButtons(true);
  if (!titles_.isEmpty()) {
    ShowSelected();
  } else {
    doNewClick();
    QTimer::singleShot(0, this, [this] {
      if (!titles_.isEmpty() || !isVisible()) return;
      if (MessageDlg(QStringLiteral("Import Default Cam Sites?"), TMsgType::Confirmation,
                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this) != QMessageBox::Yes)
        return;
      const QString file = DefaultSitesFile();
      const QString chosen = Dialogs.OpenImportFile(this, QFileInfo(file).path(), QFileInfo(file).fileName());
      if (!chosen.isEmpty()) ImportFrom(chosen);
    });
  }
  changed_ = false;
  doApply->setEnabled(false);
}

// The steps of selecting a site once it may be left.
void TSitesForm::ShowSelected() {
  Pages->setCurrentIndex(0);
  const QString entry = titles_.value(current_ - 1);
  ReadSite(entry);
  if (site_.SiteTitle != entry) {
    const auto answer =
        MessageDlg(QStringLiteral("Illegal Site Details, Delete? - ") + entry, TMsgType::Confirmation,
                   QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    if (answer == QMessageBox::Yes) {
      changed_ = false;
      doDeleteClick();
      return;
    }
    filling_ = true;
    SiteTitle->setText(entry);
    filling_ = false;
    site_.SiteTitle = entry;
  }
  doTestCaptClick();
  doTestFileClick();
  newSite_ = false;
  changed_ = false;
  SetIdleButtons(true);
}

// Asks before a changed site is left: Yes stores it (and fails with the
// store's refusal), No forgets the changes, Cancel stays.
bool TSitesForm::LeaveSite() {
  if (!changed_) return true;
  const QString title = newSite_ ? SiteTitle->text() : titles_.value(current_ - 1);
  switch (MessageDlg(QStringLiteral("Save Changes to Site - ") + title + u'?', TMsgType::Confirmation,
                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this)) {
    case QMessageBox::Yes:
      return ApplySiteChanges();
    case QMessageBox::No:
      changed_ = false;
      newSite_ = false;
      return true;
    default:
      return false;
  }
}

void TSitesForm::SitesListClick(int row) {
  if (newSite_ || row < 0 || row >= titles_.size()) return;
  if (!LeaveSite()) {
    SelectRow(current_ - 1);
    return;
  }
  current_ = row + 1;
  SelectRow(row);
  ShowSelected();
}

// ---- apply, new, delete, close ----

void TSitesForm::doApplyClick() { ApplySiteChanges(); }

bool TSitesForm::CheckSaveDirectory(const QString& sample) {
  QString dir = FileSaveDir->text().trimmed();
  if (prefs_.AutoDir != adUseSiteDir && (dir.isEmpty() || prefs_.AutoDir == adIgnoreSiteDir))
    dir = prefs_.ImageDirectory();
  if (prefs_.AutoDir == adUseSiteDir && !QFileInfo(dir).isDir()) {
    Fail(QStringLiteral("Image Save Directory Not Found"));
    return false;
  }
  if (LongestNameOnVolume(dir) < sample.size() + kExtensionLength) {
    Fail(QStringLiteral("File Name Will Be Too Long For Save Volume"));
    return false;
  }
  return true;
}

bool TSitesForm::ApplySiteChanges() {
  Status(QString());
  if (!changed_) return true;
  const QString title = SiteTitle->text().trimmed();
  if (title == kNewTitle || title.size() < kMinTitleLength || ImageURL->text().trimmed().size() < kMinImageUrlLength) {
    Fail(QStringLiteral("Must Complete More Fields"));
    return false;
  }
  const QString oldTitle = newSite_ ? QString() : titles_.value(current_ - 1);
  // One key per title: another site of that name would be overwritten.
  for (const QString& t : titles_)
    if (t.compare(title, Qt::CaseInsensitive) == 0 && t.compare(oldTitle, Qt::CaseInsensitive) != 0) {
      Fail(QStringLiteral("Site Title Already Used - ") + t);
      return false;
    }
  if (!CheckSaveDirectory(doTestFileClick())) return false;

  SiteRecord s = ShownSite();
  s.SiteTitle = title;
  s.LastUpdate = Now();
  s.ImageTimeNext = 0;
  try {
    // The store first: a refused write leaves the list and the marks as they were.
    if (newSite_ || oldTitle == title)
      store_.WriteSite(title, s);
    else
      store_.ReplaceSite(oldTitle, title, s);
  } catch (const std::exception& e) {
    Fail(QStringLiteral("Unable to Create New Site - ") + QString::fromUtf8(e.what()));
    return false;
  }
  const bool setChanged = newSite_ || oldTitle != title;
  if (!newSite_) titles_.removeAt(current_ - 1);
  titles_ << title;
  std::sort(titles_.begin(), titles_.end(),
            [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
  current_ = int(titles_.indexOf(title)) + 1;
  FillList(current_ - 1);
  // Shown as stored (texts trimmed), as every other reader sees it.
  ReadSite(title);
  newSite_ = false;
  changed_ = false;
  SetIdleButtons(true);
  if (setChanged) emit SitesChanged(titles_);
  emit SiteApplied(title, current_);
  return true;
}

void TSitesForm::doNewClick() {
  if (newSite_) return;
  if (!LeaveSite()) return;
  Pages->setCurrentIndex(0);
  if (titles_.size() >= kMaxSites) {
    Fail(QStringLiteral("Maxium Number of Sites Already Created"));
    return;
  }
  SiteRecord s = ShownSite();
  store_.AccSiteFull('C', QString(), s);
  store_.AccSiteUpdt('C', QString(), s);
  s.FileNameMask = kNameMasks.first();
  s.SiteTitle = kNewTitle;
  s.FileCaption = false;
  s.FileEnhance = false;
  s.FileNaming = fnLocalTime;
  ShowSite(s);
  TryNowPreview->clear();
  changed_ = false;
  newSite_ = true;
  SetIdleButtons(false);
  SiteTitle->setFocus();
  SiteTitle->selectAll();
}

void TSitesForm::doDeleteClick() {
  if (newSite_ || current_ < 1 || current_ > titles_.size()) return;
  const QString entry = titles_[current_ - 1];
  if (MessageDlg(QStringLiteral("Confirm Delete Site - ") + entry, TMsgType::Confirmation,
                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this) != QMessageBox::Yes)
    return;
  try {
    store_.KillSection(entry);
  } catch (const std::exception& e) {
    Fail(QString::fromUtf8(e.what()));
    return;
  }
  titles_.removeAt(current_ - 1);
  current_ = titles_.isEmpty() ? 0 : 1;
  FillList(current_ - 1);
  emit SitesChanged(titles_);
  Opening();
}

void TSitesForm::doCloseClick() {
  if (!LeaveSite()) return;
  // An incomplete new site is dropped; the next opening shows a stored one.
  newSite_ = false;
  changed_ = false;
  tryNow_->Abort();
  placement_->Save();
  emit SitesClosed(titles_, current_);
  closing_ = true;
  done(QDialog::Accepted);
  closing_ = false;
}

void TSitesForm::reject() {
  if (closing_)
    QDialog::reject();
  else
    doCloseClick();
}

void TSitesForm::closeEvent(QCloseEvent* event) {
  if (closing_) {
    QDialog::closeEvent(event);
    return;
  }
  event->ignore();
  doCloseClick();
}

void TSitesForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F11) {
    doDatedExportClick();
    return;
  }
  if (event->key() == Qt::Key_F1) {
    ShowHelp(HelpTopic::SiteEditor);
    return;
  }
  QDialog::keyPressEvent(event);
}

// ---- samples ----

QString TSitesForm::doTestFileClick() {
  QString sample;
  if (FileNaming->checkedId() == fnSequential) {
    sample = FileSeqPrefix->text().trimmed() +
             QString::number(FileSeqNum->value()).rightJustified(FileSeqLen->value(), u'0');
  } else {
    sample = FormatDateTime(FileNameMask->currentText(), Now());
  }
  FileNameTest->setText(sample);
  return sample;
}

void TSitesForm::doTestCaptClick() {
  if (site_.CaptionFont.Color == site_.CaptionColour) {
    site_.CaptionFont.Color = site_.CaptionColour == int(kWhite) ? 0 : int(kWhite);
    MarkChanged();
  }
  PaintCaptionDemo();
}

// The caption as the collector would stamp it, under a strip of sample picture.
void TSitesForm::PaintCaptionDemo() {
  TPixelGraphic sample;
  try {
    sample.SetSize(CaptionDemo->width() - (FileBorder->isChecked() ? 8 : 0), 8, pf24Bit);
    sample.Fill(PGRGB(0x70, 0x90, 0xB0));
    const QString mask = FileCaptMask->text();
    TPGCaption caption{FormatDateTime(mask, Now()), mask, ToQFont(site_.CaptionFont),
                       TColor(site_.CaptionFont.Color)};
    PGAddBorderAndCaption(sample, FileBorder->isChecked(), &caption, TColor(site_.CaptionColour));
    CaptionDemo->setPixmap(QPixmap::fromImage(sample.ToQImage()));
  } catch (const std::exception& e) {
    CaptionDemo->setText(QString::fromUtf8(e.what()));
  }
}

void TSitesForm::ChooseCaptionFont() {
  if (const auto font = Dialogs.ChooseFont(this, ToQFont(site_.CaptionFont)))
    site_.CaptionFont = FromQFont(*font, site_.CaptionFont.Color);
  MarkChanged();
  doTestCaptClick();
}

void TSitesForm::ChooseCaptionColour() {
  if (const auto colour = Dialogs.ChooseColour(this, ToQColor(TColor(site_.CaptionColour))))
    site_.CaptionColour = int(FromQColor(*colour));
  doTestCaptClick();
  MarkChanged();
}

void TSitesForm::BrowseDirectory() {
  QString start = FileSaveDir->text().trimmed();
  if (!QFileInfo(start).isDir()) start = prefs_.ImageDirectory();
  const QString dir = Dialogs.ChooseDirectory(this, start);
  if (!dir.isEmpty()) FileSaveDir->setText(QDir::toNativeSeparators(dir));
}

void TSitesForm::Corrections() {
  TPixelGraphic picture;
  try {
    PGInitialize();
    picture.LoadFromFile(site_.FileImageLast);
  } catch (const std::exception&) {
    Fail(QStringLiteral("Unable to load last image"));
    return;
  }
  if (!Dialogs.Corrections) return;
  int bright = site_.FileBright;
  double contrast = site_.FileContrast == 0 ? 1 : site_.FileContrast;
  double gamma = site_.FileGamma == 0 ? 1 : site_.FileGamma;
  if (!Dialogs.Corrections(this, picture, bright, contrast, gamma)) return;
  site_.FileBright = bright;
  site_.FileContrast = contrast;
  site_.FileGamma = gamma;
  filling_ = true;
  FileBright->setText(QString::number(bright));
  FileContrast->setText(RealText(contrast));
  FileGamma->setText(RealText(gamma));
  filling_ = false;
  FileEnhance->setChecked(true);
  MarkChanged();
}

// ---- Try Now ----

void TSitesForm::doTryNowClick() {
  if (tryNow_->Busy()) {
    tryNow_->Abort();
    return;
  }
  TryNowPreview->clear();
  Status(QStringLiteral("Trying ") + ImageURL->text().trimmed());
  doTryNow->setText(QStringLiteral("Stop"));
  tryNow_->Start({ImageURL->text(), ImageAUser->text().trimmed(), ImageAPass->text(), prefs_.ProxyServer,
                  prefs_.ProxyPort, ImagePin->text().trimmed()});
}

void TSitesForm::TryNowFinished(const TTryResult& result) {
  doTryNow->setText(QStringLiteral("Try Now"));
  Status(result.Text);
  if (result.Kind != TTryResult::Picture) {
    QApplication::beep();
    return;
  }
  TryNowPreview->setPixmap(QPixmap::fromImage(
      result.Image.scaled(TryNowPreview->size() - QSize(4, 4), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// ---- import and export ----

QString TSitesForm::DefaultSitesFile() {
  const QString fromEnv = qEnvironmentVariable("RERUVUDOD_DATA_DIR");
  QString dir = fromEnv;
  if (dir.isEmpty()) {
    dir = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/reruvudod/data"));
    if (!QFileInfo::exists(dir + QStringLiteral("/DefaultCams.ini"))) dir = QStringLiteral(RV_SOURCE_DATA_DIR);
  }
  return dir + QStringLiteral("/DefaultCams.ini");
}

void TSitesForm::doImportClick() {
  const QString start = importDir_.isEmpty() ? QFileInfo(DefaultSitesFile()).path() : importDir_;
  const QString file = Dialogs.OpenImportFile(this, start, importFile_);
  if (file.isEmpty()) return;
  importDir_ = QFileInfo(file).path();
  importFile_ = QFileInfo(file).fileName();
  AddToHistory(importHistory_, file);
  ImportFrom(file);
}

void TSitesForm::ImportFrom(const QString& fileName) {
  if (!LeaveSite()) return;
  doImport->setEnabled(false);
  doExport->setEnabled(false);
  TFormFileUser user(
      this, [this](const QString& text) { Status(text); },
      [this](const QStringList& sections) { return Dialogs.ChooseSections(this, sections); });
  try {
    files_->Import(fileName, user);
  } catch (const std::exception& e) {
    Fail(QString::fromUtf8(e.what()));
  }
  ImportClosingSteps();
}

void TSitesForm::ImportClosingSteps() {
  const QString finished = StatusText();
  titles_ = store_.SiteList();
  current_ = titles_.isEmpty() ? 0 : 1;
  newSite_ = false;
  changed_ = false;
  FillList(current_ - 1);
  emit SitesChanged(titles_);
  if (titles_.isEmpty())
    doNewClick();
  else
    ShowSelected();
  Status(finished);
  doImport->setEnabled(true);
  doExport->setEnabled(true);
}

void TSitesForm::doExportClick() { Export(false); }

void TSitesForm::doDatedExportClick() { Export(true); }

void TSitesForm::Export(bool dated) {
  std::optional<TDateTime> since;
  if (dated) {
    exportStartText_ = Dialogs.ExportStart(this, exportStartText_).value_or(exportStartText_);
    const TDateTime start = ReadExportStart(exportStartText_);
    if (start == 0) {
      QApplication::beep();
      return;
    }
    since = start;
  }
  const QString start = exportDir_.isEmpty() ? QFileInfo(DefaultSitesFile()).path() : exportDir_;
  const QString file = Dialogs.SaveExportFile(this, start, exportFile_);
  if (file.isEmpty()) return;
  exportDir_ = QFileInfo(file).path();
  exportFile_ = QFileInfo(file).fileName();
  AddToHistory(exportHistory_, file);
  doImport->setEnabled(false);
  doExport->setEnabled(false);
  TFormFileUser user(
      this, [this](const QString& text) { Status(text); }, [](const QStringList&) { return QStringList(); });
  try {
    files_->Export(file, user, since);
  } catch (const std::exception& e) {
    Fail(QString::fromUtf8(e.what()));
  }
  // The changes stay marked, but Apply waits for the next edit.
  doApply->setEnabled(false);
  doImport->setEnabled(true);
  doExport->setEnabled(true);
}
