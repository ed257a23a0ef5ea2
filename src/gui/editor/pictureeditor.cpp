/*
 * Implements the picture viewer and editor window: a TPGImage viewer in the centre, a status line,
 * a tool bar and menus, with lasting settings bound to the "EditForm" section through a property
 * bag. Each edit takes the same path: the slide show ends, RunEdit wraps the change, and
 * UndoOps(false) snapshots the picture into a fixed stack before the change alters or replaces it.
 * Open, save, print and directory stepping share currentFile_, which Loaded tests and which names
 * the neighbours for Previous, Next and the slide show. The file dialogs and the printer are made
 * on first use, and each modal dialog runs through RunDialog so a script can stand in for exec().
 */
#include "gui/editor/pictureeditor.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPainterPath>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "gui/common/asker.h"
#include "gui/help/helpwindow.h"
#include "gui/common/placement.h"
#include "gui/common/qtglue.h"
#include "pictures/pgcanvas.h"
#include "gui/editor/printpicture.h"
#include "pictures/pgedit.h"
#include "prefs/preferences.h"

namespace {

// Descriptions and patterns alternate between '|' separators; NameFilters pairs them up, and
// QT_TRANSLATE_NOOP only marks the text so that tr() at the point of use finds its translation in
// the TEditForm context.
const char kOpenFilter[] = QT_TRANSLATE_NOOP(
    "TEditForm",
    "Image files|*.bmp; *.dib; *.jif; *.jpeg; *.jpg; *.pbm; *.pcx; *.pgm; *.png; *.ppm; *.rle; "
    "*.tga; *.tif; *.tiff|BMP - Bitmap|*.bmp|DIB - Bitmap|*.dib|JIF - JPEG (JFIF compliant)|*.jif|"
    "JPEG - JPEG (JFIF compliant)|*.jpeg|JPG - JPEG (JFIF compliant)|*.jpg|PBM - Portable "
    "Bitmap|*.pbm|PCX - Paintbrush|*.pcx|PGM - Portable Graymap|*.pgm|PNG - Portable Network "
    "Graphics|*.png|PPM - Portable Pixelmap|*.ppm|RLE - Bitmap|*.rle|TGA - Truevision "
    "Targa|*.tga|TIF - Tagged Image File Format|*.tif|TIFF - Tagged Image File Format|*.tiff|All "
    "files|*.*");
// The trailing '|' is dropped by SkipEmptyParts in NameFilters; the order matters because
// SaveFilterFor falls back to the first entry, BMP, for a suffix it cannot match.
const char kSaveFilter[] = QT_TRANSLATE_NOOP(
    "TEditForm",
    "BMP - Bitmap|*.bmp|JPG - JPEG (JFIF compliant)|*.jpg|PBM - Portable Bitmap|*.pbm|PGM - "
    "Portable Graymap|*.pgm|PNG - Portable Network Graphics|*.png|PPM - Portable "
    "Pixelmap|*.ppm|TGA - Truevision Targa|*.tga|TIF - Tagged Image File Format|*.tif|");

// "Description|*.a; *.b|..." as Qt's "Description (*.a *.b)" entries.
QStringList NameFilters(const QString& filter) {
  // Empty parts are skipped, so doubled or trailing separators add nothing; with an odd count the
  // last description has no patterns and the loop condition leaves it out.
  const QStringList parts = filter.split('|', Qt::SkipEmptyParts);
  QStringList result;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    // Example: "PNG - Portable Network Graphics|*.png; *.PNG" gives "PNG - Portable Network
    // Graphics (*.png *.PNG)" after trimming each pattern.
    QStringList patterns = parts[i + 1].split(';', Qt::SkipEmptyParts);
    for (QString& p : patterns) p = p.trimmed();
    // Only a lone "*.*" becomes "*", so the All files entry also lists names without a dot.
    if (patterns == QStringList{"*.*"}) patterns = {"*"};
    result << parts[i] + " (" + patterns.join(' ') + ")";
  }
  return result;
}

// The save filter of a picture's own type, so that Save As keeps the type
// unless the user picks another; the first filter for a type it cannot write.
QString SaveFilterFor(const QStringList& filters, QString suffix) {
  // The aliases map suffixes the save list lacks onto a type it has: a ".jpeg" picture preselects
  // the JPG filter, a ".rle" one the BMP filter.
  suffix = suffix.toLower();
  static const std::pair<const char*, const char*> aliases[] = {
      {"jpeg", "jpg"}, {"jif", "jpg"}, {"jpe", "jpg"}, {"tiff", "tif"}, {"dib", "bmp"}, {"rle", "bmp"}};
  for (const auto& [alias, type] : aliases)
    if (suffix == QLatin1String(alias)) suffix = QLatin1String(type);
  for (const QString& f : filters)
    if (!suffix.isEmpty() && f.contains(QStringLiteral("*.") + suffix + u')')) return f;
  return filters.value(0);
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

TEditForm::TEditForm(TPreferences& preferences, TKeyStore* store, QWidget* parent)
    : QMainWindow(parent), preferences_(preferences) {
  setObjectName("EditForm");
  setWindowTitle(tr("View/Edit Image"));
  setAccessibleName(windowTitle());

  // The viewer starts in selection mode, fitted with kept aspect ratio at zoom 1, with its
  // background taken from the window's button colour.
  image_ = new TPGImage(this);
  image_->setObjectName("PGImage");
  image_->SetActionMode(amMoveResizeCreateSelection);
  image_->SetStretch(sZoomKAR);
  image_->SetZoomFactor(1.0);
  image_->ReadWarningAction = pgwaOKBox;
  image_->SaveColorResWarningAction = pgwaOKCancelBox;
  image_->SetBackGroundColor(FromQColor(palette().color(QPalette::Button)));
  image_->setBackgroundRole(QPalette::Button);
  // These callbacks route the viewer's double clicks, mouse moves and load progress into the
  // form's handlers and status line.
  image_->PicBoxOnDblClick = [this] { PGImagePicBoxOnDblClick(); };
  image_->PicBoxOnMouseMove = [this](Qt::MouseButtons, Qt::KeyboardModifiers, int x, int y) {
    PGImagePicBoxOnMouseMove(x, y);
  };
  image_->OnPixelGraphicProgressStart = [this](TPixelGraphic*) { ProgressStart(); };
  image_->OnPixelGraphicProgress = [this](TPixelGraphic*, int step, int max, bool&) {
    ShowProgress(step, max);
  };
  image_->OnPixelGraphicProgressEnd = [this](TPixelGraphic*) { ProgressEnd(); };
  setCentralWidget(image_);

  status_ = new QLabel(this);
  status_->setObjectName("StatusText");
  statusBar()->setObjectName("Status");
  statusBar()->setSizeGripEnabled(true);
  statusBar()->addWidget(status_, 1);

  // textFont_ needs a value before BuildStorage, which fills the stored font record from it.
  textFont_ = ToQFont({});
  BuildToolBar();
  BuildMenus();
  BuildStorage(store);

  // The filter sits on the viewer, its viewport and its picture box, so PageUp and PageDown reach
  // PageKey whichever of them has focus.
  for (QObject* o : {static_cast<QObject*>(image_), static_cast<QObject*>(image_->viewport()),
                     static_cast<QObject*>(image_->PicBox())})
    o->installEventFilter(this);

  // Size and centring are set before Restore, so whatever placement Restore applies comes last.
  resize(558, 432);
  CentreOnScreen(this);
  placement_->Restore();
  // The stored settings land in the dialogs.
  textFont_ = ToQFont(storedFont_);
  textColor_ = TColor(storedFont_.Color);
  borderColor_ = TColor(storedColor_);
  // Only as many stored colours as the dialog has slots are set; entries are hex without '#', as
  // closeEvent writes them.
  for (int i = 0; i < std::min<int>(customColors_.size(), QColorDialog::customCount()); ++i)
    QColorDialog::setCustomColor(i, QColor::fromString("#" + customColors_[i]));
  // While the open dialog does not exist these are skipped; PGOpenDialog applies the same stored
  // values when it makes it.
  if (openDialog_ && !openInitialDir_.isEmpty()) openDialog_->setDirectory(openInitialDir_);
  if (openDialog_ && !openFileName_.isEmpty()) openDialog_->selectFile(openFileName_);
  btExit_->setFocus();
}

TEditForm::~TEditForm() {
  // Stops a running slide show before the members it uses are destroyed.
  slideShow_.Stop();
}

void TEditForm::BuildStorage(TKeyStore* store) {
  // Each stored value is registered by section and key; the font record is filled from the current
  // text font before the storage is bound and switched on, and the placement is handed that same
  // storage.
  bag_.addFont("FontDialog", "Font", &storedFont_);
  bag_.addStringList("ColorDialog", "CustomColors", &customColors_);
  bag_.addText("PGOpenDialog", "InitialDir", &openInitialDir_);
  bag_.addInteger("ColorDialog", "Color", &storedColor_);
  bag_.addText("PGOpenDialog", "FileName", &openFileName_);
  storedFont_ = FromQFont(textFont_, 0);
  storedFont_.Name = "MS Sans Serif";
  BindStorage(storage_, bag_, QString(), "EditForm", store);
  storage_.Active = true;
  placement_ = std::make_unique<TWindowPlacement>(this, "EditForm", store, &storage_);
}

QPrinter& TEditForm::Printer() {
  // Made once at high resolution and shared by Print and Page Setup, so the page setup choices
  // carry into the next print.
  if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  return *printer_;
}

// ---------------------------------------------------------------------------
// Small helpers

bool TEditForm::RunDialog(QDialog& dialog) {
  // A script set in DialogRunner replaces exec() for every dialog shown through here; its return
  // value stands for OK.
  if (DialogRunner) return DialogRunner(dialog);
  return dialog.exec() == QDialog::Accepted;
}

void TEditForm::SetStatus(const QString& text) { status_->setText(text); }

QString TEditForm::StatusText() const { return status_->text(); }

void TEditForm::Beep() { QApplication::beep(); }

// OpenImage clears currentFile_ before loading, so a failed load leaves this false.
bool TEditForm::Loaded() const { return !currentFile_.isEmpty(); }

void TEditForm::ApplyZoom() { image_->SetZoomFactor(zoom_); }

void TEditForm::ShowError(const std::exception& e) {
  // what() is read as local 8-bit text.
  MessageDlg(QString::fromLocal8Bit(e.what()), TMsgType::Error, QMessageBox::Ok, this);
}

void TEditForm::RunEdit(const std::function<void()>& change) {
  // Only std::exception is caught; an undo snapshot taken inside the change stays on the stack
  // even when the change then fails.
  try {
    change();
  } catch (const std::exception& e) {
    ShowError(e);
  }
}

// Any command, Slide Show again included, can end the show while it waits.
void TEditForm::WaitForNextSlide() {
  // Events are handled in slices of the remaining time clamped to 1..50 ms, so a waiting show
  // reacts to clicks at least every 50 ms: 1200 ms left gives 50 ms slices, 0 left gives 1 ms.
  while (!slideShow_.Due())
    QCoreApplication::processEvents(QEventLoop::AllEvents,
                                    int(std::clamp<qint64>(slideShow_.RemainingMs(), 1, 50)));
}

// ---------------------------------------------------------------------------
// Open, save, print, exit

bool TEditForm::OpenImage(const QString& fileName) {
  // Every per-picture state is reset before loading: mode, text placement, selection, undo stack
  // and current file, so a picture never inherits the previous one's edits.
  repaint();
  modified_ = false;
  image_->SetActionMode(amMoveResizeCreateSelection);
  placingText_ = false;
  image_->SetPicBoxCursor(Qt::ArrowCursor);
  image_->KeepOldPaintPixelGraphic = false;
  image_->SetSelection(false);
  // A zoom of 0 means none chosen yet; 1.0 is used then.
  if (zoom_ == 0) zoom_ = 1.0;
  ApplyZoom();
  for (auto& slot : undoStack_) slot.reset();
  undoTop_ = 0;
  currentFile_.clear();
  bool ok = false;
  try {
    image_->SetFileName(fileName);
    // The name is read back from the viewer rather than taken from the argument.
    currentFile_ = image_->FileName();
    setWindowTitle(currentFile_);
    SetStatus(QString());
    ok = true;
  } catch (const std::exception& e) {
    SetStatus(QString::fromLocal8Bit(e.what()));
    Beep();
  }
  // KeepOldPaintPixelGraphic is off only while SetFileName loads, whether or not it succeeds.
  image_->KeepOldPaintPixelGraphic = true;
  return ok;
}

bool TEditForm::ViewEditImages() {
  // The window is shown only when the chosen picture loaded; a cancelled dialog or a failed load
  // leaves it as it was.
  if (!OpenChosen()) return false;
  show();
  raise();
  activateWindow();
  return true;
}

void TEditForm::doOpenClick() { OpenChosen(); }

bool TEditForm::OpenChosen() {
  EndSlideShow();
  const QString current = currentFile_;
  // The dialog opens in the current picture's folder, or in the preferences' image directory when
  // nothing is loaded.
  QString directory = QFileInfo(current).path();
  if (current.isEmpty()) directory = preferences_.ImageDirectory();
  // PGOpenDialog() makes the dialog if needed, so openDialog_ is non-null from here on.
  PGOpenDialog()->setDirectory(directory);
  if (!current.isEmpty()) openDialog_->selectFile(current);
  if (!RunDialog(*openDialog_)) return false;
  const QStringList chosen = openDialog_->selectedFiles();
  if (chosen.isEmpty()) return false;
  // These are the values the "PGOpenDialog" keys store and the constructor later applies.
  openInitialDir_ = QFileInfo(chosen.first()).path();
  openFileName_ = chosen.first();
  return OpenImage(chosen.first());
}

bool TEditForm::SavePicture(const QString& fileName) {
  // The preference is read at each save; a quality of 0 means unset and saves at 80.
  PGSettings().JPEGQuality = preferences_.JPGQuality == 0 ? 80 : preferences_.JPGQuality;
  try {
    image_->SaveToFile(fileName);
  } catch (const std::exception& e) {
    ShowError(e);
    return false;
  }
  // The picture now lives under the saved name (the caption keeps the loaded one).
  currentFile_ = fileName;
  modified_ = false;
  // Save stays disabled until the next edit's UndoOps enables it.
  btSave_->setEnabled(false);
  return true;
}

void TEditForm::doSaveClick() {
  EndSlideShow();
  // After a Save As, currentFile_ is the new name, so Save writes there.
  if (Loaded()) SavePicture(currentFile_);
}

void TEditForm::doSaveAsClick() {
  EndSlideShow();
  if (!Loaded()) return;
  PGSaveDialog()->setDirectory(QFileInfo(currentFile_).path());
  // The filter matching the picture's own type is preselected.
  saveDialog_->selectNameFilter(SaveFilterFor(saveDialog_->nameFilters(), QFileInfo(currentFile_).suffix()));
  saveDialog_->selectFile(currentFile_);
  if (!RunDialog(*saveDialog_)) return;
  const QStringList chosen = saveDialog_->selectedFiles();
  if (chosen.isEmpty()) return;
  QString name = chosen.first();
  // A name typed without an extension takes the chosen type's.
  if (QFileInfo(name).suffix().isEmpty()) {
    const QString filter = saveDialog_->selectedNameFilter();
    // Example: with "PNG - Portable Network Graphics (*.png)" chosen, mid takes ".png" between the
    // '*' and the ')', so "holiday" is saved as "holiday.png".
    const int star = filter.indexOf("*.");
    if (star >= 0) name += filter.mid(star + 1, filter.indexOf(')', star) - star - 1);
  }
  // From now on the window shows the picture under its new name.
  if (SavePicture(name)) setWindowTitle(currentFile_);
}

void TEditForm::doPrintClick() {
  EndSlideShow();
  if (!Loaded()) return;
  QPrintDialog dialog(&Printer(), this);
  dialog.setObjectName("PrintDialog");
  if (!RunDialog(dialog)) return;
  const QString title = QGuiApplication::applicationDisplayName();
  // PGPrint returns false for an empty picture or when the painter cannot begin or end on the
  // printer.
  if (!PGPrint(Printer(), image_->PixelGraphic(), title))
    MessageDlg(tr("Printing failed"), TMsgType::Error, QMessageBox::Ok, this);
}

void TEditForm::doPrintSetupClick() {
  QPageSetupDialog dialog(&Printer(), this);
  dialog.setObjectName("PrinterSetupDialog");
  // Whatever the user sets stays on the shared printer for the next Print.
  RunDialog(dialog);
}

void TEditForm::doExitClick() {
  EndSlideShow();
  // Yes to "Ignore Changes?" discards, No saves to the current file first, and Cancel or closing
  // the box keeps the picture and the window.
  if (modified_) {
    switch (MessageDlg(tr("Image was Modified, Ignore Changes?"), TMsgType::Confirmation,
                       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this)) {
      case QMessageBox::Yes: break;
      case QMessageBox::No:
        // A save that failed keeps the picture and the window: the changes
        // would otherwise be gone without the user having agreed to it.
        if (Loaded() && !SavePicture(currentFile_)) return;
        break;
      default: return;
    }
  }
  setWindowTitle(tr("View/Edit Images"));
  try {
    // The viewer is emptied; an error here is ignored because the window is hidden next anyway.
    image_->SetFileName(QString());
  } catch (const std::exception&) {
  }
  currentFile_.clear();
  // The window is only hidden, so the main window can show it again later.
  hide();
}

void TEditForm::closeEvent(QCloseEvent* event) {
  doExitClick();
  directoryFiles_.clear();
  haveDirectoryFiles_ = false;
  // The font, its colour and the border colour go back into the bound values before the placement
  // and storage are saved.
  storedFont_ = FromQFont(textFont_, int(textColor_));
  storedColor_ = int(borderColor_);
  customColors_.clear();
  for (int i = 0; i < QColorDialog::customCount(); ++i)
    customColors_ << QColorDialog::customColor(i).name().mid(1).toUpper();
  placement_->Save();
  event->accept();
}

void TEditForm::Contents1Click() {
  EndSlideShow();
  ShowHelp(HelpTopic::ViewEditImages);
}

// ---------------------------------------------------------------------------
// Undo

void TEditForm::UndoOps(bool restore) {
  // Saving a step also ends text placement, marks the picture modified and enables Save.
  if (!restore) {
    EndSlideShow();
    modified_ = true;
    image_->SetActionMode(amMoveResizeCreateSelection);
    placingText_ = false;
    image_->SetPicBoxCursor(Qt::ArrowCursor);
    btSave_->setEnabled(true);
    // Once the stack holds kUndoSteps snapshots the top stays at 9 and slot 8 is overwritten:
    // after ten edits, slot 8 holds the state before the tenth and the one before the ninth is
    // gone.
    if (undoTop_ < kUndoSteps) ++undoTop_;
    undoStack_[size_t(undoTop_ - 1)] = image_->CopyOfPixelGraphic();
    return;
  }
  // Restoring pops the newest snapshot into the viewer and frees its slot; with an empty stack
  // nothing happens, and modified_ is left as it was.
  if (undoTop_ > 0 && undoStack_[size_t(undoTop_ - 1)]) {
    image_->AssignPixelGraphic(undoStack_[size_t(undoTop_ - 1)].get());
    undoStack_[size_t(undoTop_ - 1)].reset();
    --undoTop_;
  }
}

// ---------------------------------------------------------------------------
// Edits

void TEditForm::doCropClick() {
  EndSlideShow();
  RunEdit([this] {
    UndoOps(false);
    // The crop is made from the shown picture and the selection, and the selection is switched off
    // before the cropped picture replaces the shown one.
    auto crop = PGCropped(image_->PixelGraphic(), image_->SelectionRect());
    image_->SetSelection(false);
    image_->AdoptPixelGraphic(std::move(crop));
  });
}

void TEditForm::doZoomInClick() {
  EndSlideShow();
  if (zoom_ == 0) zoom_ = 1.0;
  // Each step changes zoom by one eighth of itself: 1.0 gives 1.125 then 1.265625. The test comes
  // before the step, so 3.9 still grows to 4.3875.
  if (zoom_ < 4.0) zoom_ += zoom_ * 0.125;
  ApplyZoom();
}

void TEditForm::doZoomOutClick() {
  EndSlideShow();
  if (zoom_ == 0) zoom_ = 1.0;
  // Likewise 0.26 still shrinks to 0.2275, below the 0.25 test.
  if (zoom_ > 0.25) zoom_ -= zoom_ * 0.125;
  ApplyZoom();
}

void TEditForm::doAddBorderClick() {
  RunEdit([this] {
    UndoOps(false);
    // The framed picture is built from the shown one in the border colour, then replaces it.
    auto framed = PGBordered(image_->PixelGraphic(), borderColor_);
    image_->AdoptPixelGraphic(std::move(framed));
  });
}

void TEditForm::doSetBorderColourClick() {
  QColorDialog dialog(ToQColor(borderColor_), this);
  dialog.setObjectName("ColorDialog");
  if (RunDialog(dialog)) borderColor_ = FromQColor(dialog.selectedColor());
}

void TEditForm::doAddTextClick() {
  // Placement is cleared first, so a cancelled dialog or empty text leaves no pending text.
  placingText_ = false;
  QInputDialog dialog(this);
  dialog.setObjectName("InputBox");
  dialog.setWindowTitle(tr("Text "));
  dialog.setLabelText(tr("Text to Add"));
  dialog.setTextValue(textToAdd_);
  if (!RunDialog(dialog)) return;
  textToAdd_ = dialog.textValue();
  if (textToAdd_.isEmpty()) return;
  placingText_ = true;
  // With the viewer's own action mode off, the next double click places the text instead of
  // changing a selection.
  image_->SetActionMode(amNone);
  image_->SetPicBoxCursor(Qt::IBeamCursor);
}

void TEditForm::doTextFontClick() {
  QFontDialog dialog(textFont_, this);
  dialog.setObjectName("FontDialog");
  // Stored and read back, so the text lands on the picture at the size the
  // caption rule gives it whatever the screen's resolution.
  if (RunDialog(dialog)) textFont_ = ToQFont(FromQFont(dialog.selectedFont(), int(textColor_)));
}

void TEditForm::PGImagePicBoxOnMouseMove(int x, int y) {
  // The position is kept for PGImagePicBoxOnDblClick, which places the text at the last point the
  // mouse moved to.
  mouseX_ = x;
  mouseY_ = y;
}

void TEditForm::PGImagePicBoxOnDblClick() {
  // Without pending text a double click does nothing here.
  if (!placingText_) return;
  RunEdit([this] {
    UndoOps(false);
    std::unique_ptr<TPixelGraphic> copy = image_->CopyOfPixelGraphic();
    const double zoom = zoom_ > 0 ? zoom_ : 1.0;
    TPGCanvas& canvas = copy->Canvas();
    canvas.Font = textFont_;
    canvas.FontColor = textColor_;
    canvas.BrushStyle = TPGBrushStyle::Clear;
    // Picture-box coordinates are divided by the zoom: at zoom 1.5 a click at (300, 150) puts the
    // text at (200, 100). The clear brush draws the text without a background, and the brush is
    // set back to solid afterwards.
    canvas.TextOut(int(std::trunc(mouseX_ / zoom)), int(std::trunc(mouseY_ / zoom)), textToAdd_);
    canvas.BrushStyle = TPGBrushStyle::Solid;
    // The canvas is flushed into the copy before the viewer adopts it.
    copy->FlushCanvas();
    image_->AdoptPixelGraphic(std::move(copy));
    TPixelGraphic::ReleaseCanvasHandles();
  });
}

void TEditForm::PointFilter(TFilterDialog& dialog) {
  // The dialog runs with the shown picture; cancelling it leaves the picture and the undo stack
  // untouched.
  if (!dialog.Execute(&image_->PixelGraphic())) return;
  RunEdit([&] {
    UndoOps(false);
    // Repainting at once redraws the window before the filter keeps the thread busy.
    repaint();
    TPixelGraphic& shown = image_->PixelGraphic();
    // A point filter works in place, with the shown picture as both source and target;
    // PixelGraphicChanged then tells the viewer.
    shown.ApplyFilter(dialog.Filter(), shown);
    image_->PixelGraphicChanged();
  });
}

void TEditForm::ConvolutionFilter(TConvFilterDialog& dialog) {
  if (!dialog.Execute(&image_->PixelGraphic())) return;
  RunEdit([&] {
    UndoOps(false);
    repaint();
    // A convolution reads neighbouring pixels of its source, so the result goes into a new picture
    // while the shown one stays the source.
    auto result = std::make_unique<TPixelGraphic>();
    result->OnProgressStart = [this](TPixelGraphic*) { ProgressStart(); };
    result->OnProgress = [this](TPixelGraphic*, int step, int max, bool&) { ShowProgress(step, max); };
    result->OnProgressEnd = [this](TPixelGraphic*) { ProgressEnd(); };
    result->ApplyFilter(dialog.Filter(), image_->PixelGraphic());
    // The progress handlers are cleared before the viewer takes over the result, so it no longer
    // calls into the form.
    result->OnProgressStart = nullptr;
    result->OnProgress = nullptr;
    result->OnProgressEnd = nullptr;
    image_->AdoptPixelGraphic(std::move(result));
  });
}

// ---------------------------------------------------------------------------
// Progress

void TEditForm::ProgressStart() { lastProgressTick_ = 0; }

void TEditForm::ShowProgress(int step, int max) {
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  // Updates come at most every 50 ms, and a max of 0 or less is skipped to avoid dividing by zero.
  if (max <= 0 || now - lastProgressTick_ <= 50) return;
  // The product is taken in 64 bits so a large step cannot overflow; step 3 of 8 shows "37%".
  SetStatus(QString::number(qint64(step) * 100 / max) + "%");
  // Repainted at once because events are not being handled while the work runs.
  status_->repaint();
  lastProgressTick_ = now;
}

void TEditForm::ProgressEnd() { SetStatus(QString()); }

// ---------------------------------------------------------------------------
// Previous, next, slide show

void TEditForm::BuildDirectoryFiles() {
  // The list is rebuilt from the current file's directory on every call.
  haveDirectoryFiles_ = true;
  directoryFiles_ = PGDirectoryFiles(currentFile_);
}

QString TEditForm::Neighbour(int step) {
  BuildDirectoryFiles();
  // An empty result makes the caller beep.
  return PGNeighbourFile(directoryFiles_, currentFile_, step);
}

void TEditForm::doNextImgClick() {
  EndSlideShow();
  const QString next = Neighbour(1);
  if (next.isEmpty())
    Beep();
  else
    OpenImage(next);
}

void TEditForm::doPrevImgClick() {
  EndSlideShow();
  const QString previous = Neighbour(-1);
  if (previous.isEmpty())
    Beep();
  else
    OpenImage(previous);
}

void TEditForm::doAutoNextClick() {
  // A second press while the show runs stops it.
  if (slideShow_.Running()) {
    slideShow_.Stop();
    return;
  }
  BuildDirectoryFiles();
  // The delay is read when the show starts, so changes take effect on the next show.
  slideShow_.DelayMs = SlideShowDelayMs;
  slideShow_.Start(directoryFiles_, currentFile_);
  // Each file Step yields is opened and waited on, with events handled in between, until Step
  // returns an empty name.
  for (QString file = slideShow_.Step(); !file.isEmpty(); file = slideShow_.Step()) {
    OpenImage(file);
    WaitForNextSlide();
  }
}

// ---------------------------------------------------------------------------
// Keys

bool TEditForm::PageKey(QKeyEvent* event) {
  const int key = event->key();
  if (key != Qt::Key_PageDown && key != Qt::Key_PageUp) return false;
  QScrollBar* bar = image_->verticalScrollBar();
  // Each key moves half the viewer's height: a 400-pixel viewer scrolls 200 pixels per PageDown,
  // bounded by the scroll bar's range.
  const int step = image_->height() / 2;
  bar->setValue(bar->value() + (key == Qt::Key_PageDown ? step : -step));
  return true;
}

void TEditForm::keyPressEvent(QKeyEvent* event) {
  if (!PageKey(event)) QMainWindow::keyPressEvent(event);
}

bool TEditForm::eventFilter(QObject* watched, QEvent* event) {
  // The viewer would page by its own step; the window's keys come first.
  if (event->type() == QEvent::KeyPress && PageKey(static_cast<QKeyEvent*>(event))) return true;
  return QMainWindow::eventFilter(watched, event);
}

// The file dialogs are made when first wanted: making one loads the style's
// icons and the file system model, a good part of the program's start-up.
QFileDialog* TEditForm::PGOpenDialog() {
  if (openDialog_) return openDialog_;
  openDialog_ = new QFileDialog(this, tr("Open"));
  openDialog_->setObjectName("PGOpenDialog");
  // Only an existing file can be chosen.
  openDialog_->setFileMode(QFileDialog::ExistingFile);
  openDialog_->setAcceptMode(QFileDialog::AcceptOpen);
  openDialog_->setOption(QFileDialog::ReadOnly, false);
  openDialog_->setNameFilters(NameFilters(tr(kOpenFilter)));
  // The values stored from the last session are applied when the dialog is made.
  if (!openInitialDir_.isEmpty()) openDialog_->setDirectory(openInitialDir_);
  if (!openFileName_.isEmpty()) openDialog_->selectFile(openFileName_);
  return openDialog_;
}

QFileDialog* TEditForm::PGSaveDialog() {
  if (saveDialog_) return saveDialog_;
  saveDialog_ = new QFileDialog(this, tr("Save As"));
  saveDialog_->setObjectName("PGSaveDialog");
  // Any name may be typed; doSaveAsClick sets the directory, the preselected filter and the file
  // before each use.
  saveDialog_->setFileMode(QFileDialog::AnyFile);
  saveDialog_->setAcceptMode(QFileDialog::AcceptSave);
  saveDialog_->setNameFilters(NameFilters(tr(kSaveFilter)));
  return saveDialog_;
}
