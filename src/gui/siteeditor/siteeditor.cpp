/*
 * Edits web-cam sites as a list of titles beside six tab pages that share one SiteRecord working
 * copy. current_ is a 1-based position in titles_ and is 0 when the list is empty. ShowSite fills
 * every page with filling_ set, so the fill is not taken as an edit, and ShownSite gathers the
 * pages' values over site_. A changed site is only left through LeaveSite, and ApplySiteChanges
 * checks the fields, each page's problem, title uniqueness and the save volume before writing to
 * store_ and re-sorting the list. Dialogs holds replaceable dialog calls, and Try Now runs through
 * tryNow_ and reports in TryNowFinished.
 */
#include "gui/siteeditor/siteeditor.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <unistd.h>

#include "common/datemask.h"
#include "gui/common/asker.h"
#include "gui/common/placement.h"
#include "gui/common/qtglue.h"
#include "gui/help/helpwindow.h"
#include "gui/findcameras/findcameras.h"
#include "gui/siteeditor/sitepages.h"
#include "gui/siteselection/siteselection.h"
#include "pictures/fileformat.h"
#include "prefs/preferences.h"
#include "sites/sitefiles.h"
#include "engine/trynow.h"

namespace {

// The title a new site shows until the user gives one; never stored.
QString NewTitle() { return TSitesForm::tr("<New>"); }
// The first of the offered name masks, a new site's.
const QString kFirstNameMask = QStringLiteral("yyyymmdd\"-\"hhnnss");
// The site list beside the pages, and the least room the pages take.
constexpr int kListWidth = 190;
constexpr QSize kPagesMinimum(560, 400);
// Room above and below the status line's text.
constexpr int kStatusPadding = 6;
// The longest file name the volume of `dir` takes: asked of the directory or
// its nearest existing parent; 0 when the system cannot tell.
int LongestNameOnVolume(const QString& dir) {
  // Walks up to the nearest existing directory: for a missing /data/cams/new it asks /data/cams,
  // then /data. At the root the parent equals the path, which ends the loop with 0.
  QString path = QDir::cleanPath(QDir(dir).absolutePath());
  while (!QFileInfo::exists(path)) {
    const QString parent = QFileInfo(path).path();
    if (parent == path) return 0;
    path = parent;
  }
  // pathconf gives -1 when it has no limit or fails, and that becomes 0. The cap of 1048576 keeps
  // a huge limit inside int.
  const long limit = pathconf(QFile::encodeName(path).constData(), _PC_NAME_MAX);
  return limit < 0 ? 0 : int(std::min<long>(limit, 1 << 20));
}

// The accessible name drops the mnemonic ampersand, so "&New" is read as "New"; auto-default is
// off, so Enter in a field presses no focused button.
QPushButton* Button(const char* name, const QString& caption, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QLatin1String(name));
  b->setAccessibleName(QString(caption).remove(u'&'));
  b->setAutoDefault(false);
  return b;
}

// The shortest title and picture address a site can work with ("http://a.bc/").
constexpr int kMinTitleLength = 3;
constexpr int kMinImageUrlLength = 12;
// Room a saved name needs beyond the sample: a dot and a three-letter extension.
constexpr int kExtensionLength = 4;

// The addresses the collector fetches pictures from (rtsps:// is rtsp over TLS).
bool HasPictureScheme(const QString& url) {
  for (const char* scheme : {"http://", "https://", "rtsp://", "rtsps://"})
    if (url.startsWith(QLatin1String(scheme), Qt::CaseInsensitive)) return true;
  return false;
}

// A scheme and nothing after it, as a new site's "http://".
bool OnlyScheme(const QString& url) { return url.endsWith(QLatin1String("://")) && !url.contains(u'.'); }

// Whitespace is trimmed before parsing: " 8080 " passes, while "0", "65536" and "80a" fail.
bool IsPortNumber(const QString& text) {
  bool ok = false;
  const int port = text.trimmed().toInt(&ok);
  return ok && port >= 1 && port <= 65535;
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
  // BuildWindow runs before the Dialogs defaults are set; the pages only call dialogs once the
  // user acts, by which time they are set.
  setObjectName(QStringLiteral("SitesForm"));
  setWindowTitle(tr("Define Web Cam Sites"));
  setModal(true);
  BuildWindow();
  connect(tryNow_.get(), &TTryNow::Finished, this, &TSitesForm::TryNowFinished);

  // With no remembered file the dialog opens on the directory; otherwise it opens on the file
  // inside it.
  Dialogs.OpenImportFile = [](QWidget* parent, const QString& dir, const QString& file) {
    return QFileDialog::getOpenFileName(parent, tr("Open Import File"),
                                        file.isEmpty() ? dir : QDir(dir).filePath(file),
                                        tr("Specifications (INI) (*.ini *.INI)"));
  };
  // The INI suffix is added when the user types a name without one; a cancelled dialog gives an
  // empty name.
  Dialogs.SaveExportFile = [](QWidget* parent, const QString& dir, const QString& file) {
    QFileDialog dialog(parent, tr("Save Export File As"), dir,
                       tr("Specifications (INI) (*.ini *.INI)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("INI"));
    dialog.selectFile(file);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
  };
  // Only cancelling gives nullopt; an accepted empty text comes back as an empty string.
  Dialogs.ExportStart = [](QWidget* parent, const QString& offered) -> std::optional<QString> {
    bool ok = false;
    const QString text = QInputDialog::getText(parent, tr("Export Specific Sites"),
                                               tr("Starting Date"), QLineEdit::Normal, offered, &ok);
    if (!ok) return std::nullopt;
    return text;
  };
  // The main window's own selection dialog holds the Multiple Continuous
  // choice, so an import asks through a fresh one.
  Dialogs.ChooseSections = [this, keys](QWidget* parent, const QStringList& sections) {
    // chooseAll_ is set only while the default file is being imported, so only then are all
    // sections preselected.
    TSelSiteForm dialog(keys, parent);
    dialog.SetSites(sections);
    if (chooseAll_) dialog.MultiSite()->selectAll();
    if (dialog.exec() != QDialog::Accepted) return QStringList();
    return dialog.SelectedTitles();
  };
  Dialogs.ChooseFont = [](QWidget* parent, const QFont& font) -> std::optional<QFont> {
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font, parent, tr("Caption Font"));
    if (!ok) return std::nullopt;
    return chosen;
  };
  // The colour dialog signals cancel with an invalid colour.
  Dialogs.ChooseColour = [](QWidget* parent, const QColor& colour) -> std::optional<QColor> {
    const QColor chosen = QColorDialog::getColor(colour, parent, tr("Colour"));
    if (!chosen.isValid()) return std::nullopt;
    return chosen;
  };
  Dialogs.ChooseDirectory = [](QWidget* parent, const QString& start) {
    return QFileDialog::getExistingDirectory(parent, tr("Save Directory"), start);
  };

  // The file dialogs' memory and the placement live in the SitesForm key.
  formProps_.addText("OpenImport", "FileName", &importFile_);
  formProps_.addText("OpenImport", "InitialDir", &importDir_);
  formProps_.addText("SaveExport", "FileName", &exportFile_);
  formProps_.addStringList("SaveExport", "HistoryList", &exportHistory_);
  formProps_.addStringList("OpenImport", "HistoryList", &importHistory_);
  formProps_.addText("SaveExport", "InitialDir", &exportDir_);
  // Binds the six file-dialog properties above to the SitesForm key.
  BindStorage(formStorage_, formProps_, QString(), QStringLiteral("SitesForm"), keys);
  // Only the state and position are kept, not the size, to match the window's fixed size.
  formStorage_.Options = fpState | fpPosition;
  formStorage_.PreventResize = true;
  placement_ = std::make_unique<TWindowPlacement>(this, QStringLiteral("SitesForm"), keys, &formStorage_);
  placement_->SetSizeable(false);

  exportStartText_ = DateTimeToStr(Now());
  // A blank site's address starts as the bare scheme, which MissingField treats as empty.
  site_.ImageURL = QStringLiteral("http://");
  ShowSite(site_);
  SetIdleButtons(true);

  titles_ = store_.SiteList();
  // With titles A, B and C and SavedSite "B", indexOf gives 1, so current_ is 2 and row 1 is
  // selected; an unknown SavedSite selects the first row; an empty list gives 0, which selects no
  // row.
  const int saved = titles_.indexOf(prefs_.SavedSite);
  current_ = titles_.isEmpty() ? 0 : (saved >= 0 ? saved + 1 : 1);
  FillList(current_ - 1);
}

TSitesForm::~TSitesForm() = default;

void TSitesForm::BuildWindow() {
  SitesList2 = new QListWidget(this);
  SitesList2->setObjectName(QStringLiteral("SitesList2"));
  SitesList2->setAccessibleName(tr("Sites"));
  SitesList2->setFixedWidth(kListWidth);
  // Clearing the list emits row -1, and fills set filling_; neither counts as the user choosing a
  // site.
  connect(SitesList2, &QListWidget::currentRowChanged, this, [this](int row) {
    if (!filling_ && row >= 0) SitesListClick(row);
  });

  doNew = Button("doNew", tr("&New"), this);
  doApply = Button("doApply", tr("&Apply"), this);
  doDelete = Button("doDelete", tr("&Delete"), this);
  doImport = Button("doImport", tr("&Import"), this);
  doExport = Button("doExport", tr("&Export"), this);
  doHelp = Button("doHelp", tr("&Help"), this);
  doClose = Button("doClose", tr("&Close"), this);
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
  // Close spans both columns under the three pairs.
  buttons->addWidget(doClose, 3, 0, 1, 2);
  auto* left = new QVBoxLayout;
  left->addWidget(SitesList2, 1);
  left->addLayout(buttons);

  Pages = new QTabWidget(this);
  Pages->setObjectName(QStringLiteral("Pages"));
  // Built in tab order: each page's controls follow the previous page's.
  details_ = new TSiteDetailsPage;
  AddPage(details_, tr("Site Details"));
  camImage_ = new TCamImagePage;
  AddPage(camImage_, tr("Cam Image"));
  saving_ = new TImageSavingPage(prefs_, Dialogs);
  AddPage(saving_, tr("Image Saving"));
  proc_ = new TImageProcPage(Dialogs);
  AddPage(proc_, tr("Image Proc"));
  schedules_ = new TSchedulesPage(prefs_);
  AddPage(schedules_, tr("Schedules"));
  info_ = new TInfoPage;
  AddPage(info_, tr("Info"));
  PlainReadOnlyFields(Pages);
  connect(details_, &TSiteDetailsPage::TestAddressClicked, this, [this] {
    if (dispHomePage_) dispHomePage_(details_->SiteAddress());
  });
  connect(details_, &TSiteDetailsPage::TryNowClicked, this, &TSitesForm::doTryNowClick);
  // Alt+T tries the address from any page, typically right after typing it
  // on the Cam Image page; the answer shows on the Site Details page.
  connect(new QShortcut(QKeySequence(Qt::ALT | Qt::Key_T), this), &QShortcut::activated, this, [this] {
    // The answer shows on Site Details, so that page is brought up first.
    Pages->setCurrentIndex(0);
    doTryNowClick();
  });
  connect(camImage_, &TCamImagePage::TestImageClicked, this, [this] {
    if (dispHomePage_) dispHomePage_(camImage_->ImageAddress().trimmed());
  });
  connect(camImage_, &TCamImagePage::FindCamerasClicked, this, [this] {
    // The finder is local and modal; OnFindCameras lets the host adjust it before exec.
    TFindCamerasForm finder(store_, this);
    finder.OnChosen = [this](const QString& url, const QString& user, const QString& password) {
      camImage_->FillCamera(url, user, password);
    };
    if (OnFindCameras) OnFindCameras(finder);
    finder.exec();
  });
  connect(camImage_, &TCamImagePage::AddressEdited, this, [this] {
    // A fill from ShowSite also sets the address, and that must not clear the picture time.
    if (filling_) return;
    // A new address has no last picture time to ask after.
    site_.FileImageTime = 0;
    info_->ForgetServerTime();
    MarkChanged();
  });

  StatusLine = new QLabel(this);
  StatusLine->setObjectName(QStringLiteral("StatusLine"));
  StatusLine->setFrameShape(QFrame::StyledPanel);
  StatusLine->setFrameShadow(QFrame::Sunken);
  StatusLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
  StatusLine->setMinimumHeight(StatusLine->fontMetrics().height() + kStatusPadding);
  // With the width ignored, a long message does not widen the fixed-size window.
  StatusLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

  auto* body = new QHBoxLayout;
  body->addLayout(left);
  body->addWidget(Pages, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(body);
  layout->addWidget(StatusLine);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  Pages->setMinimumSize(kPagesMinimum);
}

// Every page's edits mark the site changed, and its failures show on the status line with a beep.
void TSitesForm::AddPage(TSitePage* page, const QString& caption) {
  Pages->addTab(page, caption);
  pages_ << page;
  connect(page, &TSitePage::Edited, this, &TSitesForm::MarkChanged);
  connect(page, &TSitePage::Failed, this, &TSitesForm::Fail);
}

// ---- the working copy ----

void TSitesForm::ShowSite(const SiteRecord& s) {
  // site_ keeps the shown record, so fields no page edits survive into ShownSite.
  filling_ = true;
  site_ = s;
  for (TSitePage* page : pages_) page->Show(s);
  filling_ = false;
}

SiteRecord TSitesForm::ShownSite() const {
  // Starts from site_, and each page overwrites only its own fields.
  SiteRecord s = site_;
  for (const TSitePage* page : pages_) page->ApplySite(s);
  return s;
}

// Both reads start from what is on screen. A read that throws is reported, and the pages still
// show s.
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

// Not idle means a new site is being edited: New, Delete and the list are off until it is applied
// or dropped. Delete also needs a site to delete.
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

// filling_ keeps the row change from re-entering SitesListClick.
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
  // The selection is clamped: with three titles, 7 selects the third and -1 the first.
  current_ = titles_.isEmpty() ? 0 : std::clamp(selected, 0, int(titles_.size()) - 1) + 1;
  FillList(current_ - 1);
  RestorePlacement();
  Opening();
}

// Runs once per form; adjustSize first gives the fixed size that the centring and the stored
// position rely on.
void TSitesForm::RestorePlacement() {
  if (placementRestored_) return;
  placementRestored_ = true;
  adjustSize();
  // Centred on the screen until a position was kept.
  if (!placement_->Restore()) {
    CentreOnScreen(this);
  }
}

// An empty list starts a new site. The import question waits for the event loop, so it is asked
// over a shown window, and it is dropped if a site appeared or the window closed meanwhile.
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
      if (MessageDlg(tr("Import Default Cam Sites?"), TMsgType::Confirmation,
                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this) != QMessageBox::Yes)
        return;
      const QString file = DefaultSitesFile();
      const QString chosen = Dialogs.OpenImportFile(this, QFileInfo(file).path(), QFileInfo(file).fileName());
      if (chosen.isEmpty()) return;
      // The shipped file is offered whole: a newcomer wants all of it.
      chooseAll_ = QFileInfo(chosen) == QFileInfo(file);
      ImportFrom(chosen);
      chooseAll_ = false;
    });
  }
  // doNewClick and the queued question may have touched the marks; the opened window starts with
  // nothing to apply.
  changed_ = false;
  doApply->setEnabled(false);
}

// The steps of selecting a site once it may be left.
void TSitesForm::ShowSelected() {
  Pages->setCurrentIndex(0);
  // A stored section whose own title differs from its list entry is taken as broken.
  const QString entry = titles_.value(current_ - 1);
  ReadSite(entry);
  if (site_.SiteTitle != entry) {
    const auto answer =
        MessageDlg(tr("Illegal Site Details, Delete? - ") + entry, TMsgType::Confirmation,
                   QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    if (answer == QMessageBox::Yes) {
      // The mark is cleared first, so the site is not taken as edited whatever the delete
      // confirmation answers.
      changed_ = false;
      doDeleteClick();
      return;
    }
    // Kept: the entry's title is forced onto the record, so a later Apply stores it under its list
    // name.
    details_->SetTitle(entry);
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
  // A new site is named by its title field, since it has no list entry yet.
  if (!changed_) return true;
  const QString title = newSite_ ? details_->Title() : titles_.value(current_ - 1);
  switch (MessageDlg(tr("Save Changes to Site - ") + title + u'?', TMsgType::Confirmation,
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
  // The list is disabled while a new site is edited; positions outside titles_ are ignored.
  if (newSite_ || row < 0 || row >= titles_.size()) return;
  if (!LeaveSite()) {
    // Cancel or a refused store puts the selection back on the site still shown.
    SelectRow(current_ - 1);
    return;
  }
  current_ = row + 1;
  SelectRow(row);
  ShowSelected();
}

// ---- apply, new, delete, close ----

void TSitesForm::doApplyClick() { ApplySiteChanges(); }

// The save directory is chosen as follows. adUseSiteDir uses the site's own directory, which must
// exist. Otherwise the site's directory is used unless it is empty or adIgnoreSiteDir is set, in
// which case the preferences' image directory is used. A sample name of 15 characters needs a
// volume limit of at least 19.
bool TSitesForm::CheckSaveDirectory(const QString& sample) {
  QString dir = saving_->SaveDirectory();
  if (prefs_.AutoDir != adUseSiteDir && (dir.isEmpty() || prefs_.AutoDir == adIgnoreSiteDir))
    dir = prefs_.ImageDirectory();
  if (prefs_.AutoDir == adUseSiteDir && !QFileInfo(dir).isDir()) {
    Fail(tr("Image Save Directory Not Found"));
    return false;
  }
  if (LongestNameOnVolume(dir) < sample.size() + kExtensionLength) {
    Fail(tr("File Name Will Be Too Long For Save Volume"));
    return false;
  }
  return true;
}

// The field a site cannot be stored without (its page), or nothing when the
// title and the picture address are complete.
std::optional<TFieldProblem> TSitesForm::MissingField(const QString& title, const QString& imageUrl) const {
  const QString missing = tr("Must Complete More Fields") + QStringLiteral(" - ");
  if (title.isEmpty() || title == NewTitle()) return TFieldProblem{missing + tr("Site Title is empty"), details_};
  if (title.size() < kMinTitleLength)
    return TFieldProblem{missing + tr("Site Title needs at least %1 characters").arg(kMinTitleLength), details_};
  if (imageUrl.isEmpty() || OnlyScheme(imageUrl)) return TFieldProblem{missing + tr("Image URL is empty"), camImage_};
  if (!HasPictureScheme(imageUrl))
    return TFieldProblem{tr("Image URL must start with http://, https:// or rtsp://"), camImage_};
  if (imageUrl.size() < kMinImageUrlLength) return TFieldProblem{missing + tr("Image URL is too short"), camImage_};
  return std::nullopt;
}

// Shows the page of the refused value, with the cursor in its field.
void TSitesForm::FailAt(const TFieldProblem& problem) {
  // Brings up the page that is the field or contains it, and focuses the field unless the field is
  // the page itself.
  for (TSitePage* page : pages_)
    if (page == problem.Field || page->isAncestorOf(problem.Field)) {
      Pages->setCurrentWidget(page);
      if (page != problem.Field) problem.Field->setFocus();
    }
  Fail(problem.Text);
}

bool TSitesForm::ApplySiteChanges() {
  Status(QString());
  // Nothing edited: there is nothing to store, and leaving may go on.
  if (!changed_) return true;
  const QString title = details_->Title().trimmed();
  const QString imageUrl = camImage_->ImageAddress().trimmed();
  if (const auto missing = MissingField(title, imageUrl)) {
    FailAt(*missing);
    return false;
  }
  for (TSitePage* page : pages_)
    if (const auto problem = page->Problem()) {
      FailAt(*problem);
      return false;
    }
  const QString oldTitle = newSite_ ? QString() : titles_.value(current_ - 1);
  // One key per title: another site of that name would be overwritten.
  for (const QString& t : titles_)
    if (t.compare(title, Qt::CaseInsensitive) == 0 && t.compare(oldTitle, Qt::CaseInsensitive) != 0) {
      Fail(tr("Site Title Already Used - ") + t);
      return false;
    }
  // The sample name comes from the saving page and is measured against the volume's name limit.
  if (!CheckSaveDirectory(doTestFileClick())) return false;

  SiteRecord s = ShownSite();
  s.SiteTitle = title;
  s.LastUpdate = Now();
  // The next picture time is reset so the stored site is scheduled afresh.
  s.ImageTimeNext = 0;
  try {
    // The store first: a refused write leaves the list and the marks as they were.
    if (newSite_ || oldTitle == title)
      store_.WriteSite(title, s);
    else
      store_.ReplaceSite(oldTitle, title, s);
  } catch (const std::exception& e) {
    Fail(tr("Unable to Create New Site - ") + QString::fromUtf8(e.what()));
    return false;
  }
  // The list only changes for a new site or a rename; a plain edit keeps the same titles.
  const bool setChanged = newSite_ || oldTitle != title;
  if (!newSite_) titles_.removeAt(current_ - 1);
  titles_ << title;
  // Sorted ignoring case to match the list's order; current_ follows the title to its new place.
  std::sort(titles_.begin(), titles_.end(),
            [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
  current_ = int(titles_.indexOf(title)) + 1;
  FillList(current_ - 1);
  // Shown as stored (texts trimmed), as every other reader sees it.
  ReadSite(title);
  newSite_ = false;
  changed_ = false;
  SetIdleButtons(true);
  // SitesChanged reports only a change of membership, while SiteApplied comes after every
  // successful store.
  if (setChanged) emit SitesChanged(titles_);
  emit SiteApplied(title, current_);
  return true;
}

void TSitesForm::doNewClick() {
  // A second New while a new site is open does nothing.
  if (newSite_) return;
  if (!LeaveSite()) return;
  Pages->setCurrentIndex(0);
  // The limit is checked after the previous site was left, so a pending edit is settled first.
  if (titles_.size() >= kMaxSites) {
    Fail(tr("Maxium Number of Sites Already Created"));
    return;
  }
  SiteRecord s = ShownSite();
  // The create access fills the defaults, and the lines below then set the new site's own defaults
  // over them.
  store_.AccSiteFull('C', QString(), s);
  store_.AccSiteUpdt('C', QString(), s);
  s.FileNameMask = kFirstNameMask;
  s.SiteTitle = NewTitle();
  s.FileCaption = false;
  s.FileEnhance = false;
  s.FileNaming = fnLocalTime;
  ShowSite(s);
  details_->ClearPreview();
  // An untouched new site is not changed, so leaving it asks nothing and drops it.
  changed_ = false;
  newSite_ = true;
  SetIdleButtons(false);
  details_->FocusTitle();
}

void TSitesForm::doDeleteClick() {
  // There is nothing to delete while a new site is open or no site is selected.
  if (newSite_ || current_ < 1 || current_ > titles_.size()) return;
  const QString entry = titles_[current_ - 1];
  if (MessageDlg(tr("Confirm Delete Site - ") + entry, TMsgType::Confirmation,
                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this) != QMessageBox::Yes)
    return;
  try {
    // The section is removed from the store first; if that throws, the list is left as it was.
    store_.KillSection(entry);
  } catch (const std::exception& e) {
    Fail(QString::fromUtf8(e.what()));
    return;
  }
  titles_.removeAt(current_ - 1);
  current_ = titles_.isEmpty() ? 0 : 1;
  FillList(current_ - 1);
  emit SitesChanged(titles_);
  // Opening shows the first remaining site, or starts a new one when none is left.
  Opening();
}

void TSitesForm::doCloseClick() {
  // Cancel, or a store that refuses, keeps the window open.
  if (!LeaveSite()) return;
  // An incomplete new site is dropped; the next opening shows a stored one.
  newSite_ = false;
  changed_ = false;
  tryNow_->Abort();
  placement_->Save();
  emit SitesClosed(titles_, current_);
  // closing_ lets reject and closeEvent take Qt's own path while done runs, instead of coming back
  // here.
  closing_ = true;
  done(QDialog::Accepted);
  closing_ = false;
}

// Escape goes through Close, so unsaved changes are asked about.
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
  // The close is ignored here; doCloseClick decides whether the window really closes.
  event->ignore();
  doCloseClick();
}

void TSitesForm::keyPressEvent(QKeyEvent* event) {
  // F11 starts the dated export, and F1 opens the editor's help.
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

QString TSitesForm::doTestFileClick() { return saving_->TestFileName(); }

void TSitesForm::doTestCaptClick() { proc_->TestCaption(); }

// ---- Try Now ----

void TSitesForm::doTryNowClick() {
  // A click while a try is running aborts it instead of starting another.
  if (tryNow_->Busy()) {
    tryNow_->Abort();
    return;
  }
  // A bad port would only come back as the system's "Invalid argument".
  if (!prefs_.ProxyServer.trimmed().isEmpty() && !prefs_.ProxyPort.trimmed().isEmpty() &&
      !IsPortNumber(prefs_.ProxyPort)) {
    Fail(tr("Proxy Port must be a number from 1 to 65535"));
    return;
  }
  details_->ClearPreview();
  const QString address = camImage_->ImageAddress();
  Status(tr("Trying ") + address.trimmed());
  details_->SetTrying(true);
  // The address goes as typed; only the user name is trimmed, and the password is passed
  // unchanged.
  tryNow_->Start({address, camImage_->User().trimmed(), camImage_->Password(), prefs_.ProxyServer, prefs_.ProxyPort,
                  details_->Pin()});
}

void TSitesForm::TryNowFinished(const TTryResult& result) {
  details_->SetTrying(false);
  Status(result.Text);
  // Anything but a picture beeps, and the preview stays empty because it was cleared when the try
  // began.
  if (result.Kind != TTryResult::Picture) {
    QApplication::beep();
    return;
  }
  details_->ShowPreview(result.Image);
}
