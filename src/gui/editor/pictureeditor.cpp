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

const char kOpenFilter[] =
    "Image files|*.bmp; *.dib; *.jif; *.jpeg; *.jpg; *.pbm; *.pcx; *.pgm; *.png; *.ppm; *.rle; "
    "*.tga; *.tif; *.tiff|BMP - Bitmap|*.bmp|DIB - Bitmap|*.dib|JIF - JPEG (JFIF compliant)|*.jif|"
    "JPEG - JPEG (JFIF compliant)|*.jpeg|JPG - JPEG (JFIF compliant)|*.jpg|PBM - Portable "
    "Bitmap|*.pbm|PCX - Paintbrush|*.pcx|PGM - Portable Graymap|*.pgm|PNG - Portable Network "
    "Graphics|*.png|PPM - Portable Pixelmap|*.ppm|RLE - Bitmap|*.rle|TGA - Truevision "
    "Targa|*.tga|TIF - Tagged Image File Format|*.tif|TIFF - Tagged Image File Format|*.tiff|All "
    "files|*.*";
const char kSaveFilter[] =
    "BMP - Bitmap|*.bmp|JPG - JPEG (JFIF compliant)|*.jpg|PBM - Portable Bitmap|*.pbm|PGM - "
    "Portable Graymap|*.pgm|PNG - Portable Network Graphics|*.png|PPM - Portable "
    "Pixelmap|*.ppm|TGA - Truevision Targa|*.tga|TIF - Tagged Image File Format|*.tif|";

// "Description|*.a; *.b|..." as Qt's "Description (*.a *.b)" entries.
QStringList NameFilters(const QString& filter) {
  const QStringList parts = filter.split('|', Qt::SkipEmptyParts);
  QStringList result;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(';', Qt::SkipEmptyParts);
    for (QString& p : patterns) p = p.trimmed();
    if (patterns == QStringList{"*.*"}) patterns = {"*"};
    result << parts[i] + " (" + patterns.join(' ') + ")";
  }
  return result;
}


enum class TGlyph { Open, Save, SaveAs, Print, ZoomIn, ZoomOut, Prev, Next, Play, Exit };

// The tool bar's pictures, drawn so that they look the same on every desktop theme.
QIcon Glyph(TGlyph kind) {
  QPixmap pixmap(20, 20);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink(40, 40, 40);
  p.setPen(QPen(ink, 1.4));
  auto disk = [&](QColor body) {
    p.setBrush(body);
    p.drawRoundedRect(QRectF(3.5, 3.5, 13, 13), 1.5, 1.5);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(6.5, 3.5, 7, 4.5));
    p.drawRect(QRectF(5.5, 11, 9, 5.5));
  };
  auto lens = [&](bool plus) {
    p.setBrush(QColor(220, 235, 250));
    p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    p.setPen(QPen(ink, 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 12), QPointF(17, 17));
    p.setPen(QPen(ink, 1.6));
    p.drawLine(QPointF(5.5, 8), QPointF(10.5, 8));
    if (plus) p.drawLine(QPointF(8, 5.5), QPointF(8, 10.5));
  };
  auto triangle = [&](bool right, qreal x) {
    QPainterPath path;
    path.moveTo(right ? x : x + 8, 4);
    path.lineTo(right ? x + 8 : x, 10);
    path.lineTo(right ? x : x + 8, 16);
    path.closeSubpath();
    p.setBrush(QColor(40, 110, 200));
    p.drawPath(path);
  };
  switch (kind) {
    case TGlyph::Open: {
      p.setBrush(QColor(240, 200, 90));
      QPainterPath path;
      path.moveTo(2.5, 5.5);
      path.lineTo(7.5, 5.5);
      path.lineTo(9, 7.5);
      path.lineTo(17.5, 7.5);
      path.lineTo(17.5, 16.5);
      path.lineTo(2.5, 16.5);
      path.closeSubpath();
      p.drawPath(path);
      break;
    }
    case TGlyph::Save: disk(QColor(60, 110, 190)); break;
    case TGlyph::SaveAs:
      disk(QColor(60, 150, 110));
      p.setPen(QPen(QColor(200, 60, 40), 1.8));
      p.drawLine(QPointF(12, 18), QPointF(18.5, 11.5));
      break;
    case TGlyph::Print:
      p.setBrush(Qt::white);
      p.drawRect(QRectF(6.5, 2.5, 7, 6));
      p.setBrush(QColor(170, 170, 170));
      p.drawRoundedRect(QRectF(2.5, 8.5, 15, 6), 1.5, 1.5);
      p.setBrush(Qt::white);
      p.drawRect(QRectF(6.5, 12.5, 7, 5));
      break;
    case TGlyph::ZoomIn: lens(true); break;
    case TGlyph::ZoomOut: lens(false); break;
    case TGlyph::Prev: triangle(false, 5); break;
    case TGlyph::Next: triangle(true, 7); break;
    case TGlyph::Play:
      triangle(true, 3);
      triangle(true, 10);
      break;
    case TGlyph::Exit:
      p.setBrush(QColor(200, 200, 200));
      p.drawRect(QRectF(3.5, 2.5, 9, 15));
      p.setPen(QPen(QColor(190, 40, 30), 2.0, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(9, 10), QPointF(17, 10));
      p.drawLine(QPointF(14, 7), QPointF(17, 10));
      p.drawLine(QPointF(14, 13), QPointF(17, 10));
      break;
  }
  return QIcon(pixmap);
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

TEditForm::TEditForm(TPreferences& preferences, TKeyStore* store, QWidget* parent)
    : QMainWindow(parent), preferences_(preferences) {
  setObjectName("EditForm");
  setWindowTitle("View/Edit Image");
  setAccessibleName("View/Edit Image");

  image_ = new TPGImage(this);
  image_->setObjectName("PGImage");
  image_->SetActionMode(amMoveResizeCreateSelection);
  image_->SetStretch(sZoomKAR);
  image_->SetZoomFactor(1.0);
  image_->ReadWarningAction = pgwaOKBox;
  image_->SaveColorResWarningAction = pgwaOKCancelBox;
  image_->SetBackGroundColor(FromQColor(palette().color(QPalette::Button)));
  image_->setBackgroundRole(QPalette::Button);
  image_->PicBoxOnDblClick = [this] { PGImagePicBoxOnDblClick(); };
  image_->PicBoxOnMouseMove = [this](Qt::MouseButtons, Qt::KeyboardModifiers, int x, int y) {
    PGImagePicBoxOnMouseMove(x, y);
  };
  image_->OnPixelGraphicProgressStart = [this](TPixelGraphic*) { progressStart(); };
  image_->OnPixelGraphicProgress = [this](TPixelGraphic*, int step, int max, bool&) {
    progress(step, max);
  };
  image_->OnPixelGraphicProgressEnd = [this](TPixelGraphic*) { progressEnd(); };
  setCentralWidget(image_);

  status_ = new QLabel(this);
  status_->setObjectName("StatusText");
  statusBar()->setObjectName("Status");
  statusBar()->setSizeGripEnabled(true);
  statusBar()->addWidget(status_, 1);

  textFont_ = ToQFont({});
  buildToolBar();
  buildMenus();
  buildStorage(store);

  for (QObject* o : {static_cast<QObject*>(image_), static_cast<QObject*>(image_->viewport()),
                     static_cast<QObject*>(image_->PicBox())})
    o->installEventFilter(this);

  resize(558, 432);
  CentreOnScreen(this);
  placement_->Restore();
  // The stored settings land in the dialogs.
  textFont_ = ToQFont(storedFont_);
  textColor_ = TColor(storedFont_.Color);
  borderColor_ = TColor(storedColor_);
  for (int i = 0; i < std::min<int>(customColors_.size(), QColorDialog::customCount()); ++i)
    QColorDialog::setCustomColor(i, QColor::fromString("#" + customColors_[i]));
  if (openDialog_ && !openInitialDir_.isEmpty()) openDialog_->setDirectory(openInitialDir_);
  if (openDialog_ && !openFileName_.isEmpty()) openDialog_->selectFile(openFileName_);
  btExit_->setFocus();
}

TEditForm::~TEditForm() {
  slideShow_.Stop();
}

void TEditForm::buildStorage(TKeyStore* store) {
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

QAction* TEditForm::addItem(QMenu* menu, const QString& name, const QString& caption,
                            void (TEditForm::*handler)(), const QKeySequence& shortcut) {
  QAction* action = menu->addAction(caption);
  action->setObjectName(name);
  action->setShortcut(shortcut);
  if (handler)
    connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
  else
    action->setEnabled(false);
  return action;
}

void TEditForm::buildMenus() {
  QMenu* file = menuBar_->addMenu("&File");
  file->setObjectName("File1");
  addItem(file, "doOpen", "&Open...", &TEditForm::doOpenClick);
  saveItem_ = addItem(file, "doSave", "&Save", &TEditForm::doSaveClick);
  addItem(file, "doSaveAs", "Save &As...", &TEditForm::doSaveAsClick);
  file->addSeparator();
  addItem(file, "doPrint", "&Print...", &TEditForm::doPrintClick);
  addItem(file, "doPrintSetup", "P&rint Setup...", &TEditForm::doPrintSetupClick);
  file->addSeparator();
  addItem(file, "doExit", "E&xit", &TEditForm::doExitClick);

  QMenu* edit = menuBar_->addMenu("&Edit");
  edit->setObjectName("Edit1");
  addItem(edit, "Undo1", "&Undo", &TEditForm::Undo1Click, QKeySequence("Ctrl+Z"));
  edit->addSeparator();
  addItem(edit, "Copy1", "&Copy", nullptr, QKeySequence("Ctrl+C"));
  addItem(edit, "Paste1", "&Paste", nullptr, QKeySequence("Ctrl+V"));
  addItem(edit, "PasteSpecial1", "Paste &Special...", nullptr);
  edit->addSeparator();
  addItem(edit, "doCrop", "C&rop", &TEditForm::doCropClick, QKeySequence(Qt::Key_F12));

  QMenu* view = menuBar_->addMenu("&View");
  view->setObjectName("View1");
  addItem(view, "doZoomIn", "Zoom &In", &TEditForm::doZoomInClick, QKeySequence(Qt::Key_F9));
  addItem(view, "doZoomOut", "Zoom &Out", &TEditForm::doZoomOutClick, QKeySequence(Qt::Key_F10));
  view->addSeparator();
  addItem(view, "doPrevImg", "&Prev Image", &TEditForm::doPrevImgClick, QKeySequence(Qt::Key_F7));
  addItem(view, "doNextImg", "&Next Image", &TEditForm::doNextImgClick, QKeySequence(Qt::Key_F8));
  addItem(view, "doAutoNext", "Slide Show", &TEditForm::doAutoNextClick);

  // The Operations menu and the pop-up menu offer the same edits.
  auto operations = [this](QMenu* menu, const QString& prefix, const QString& luminosity) {
    addItem(menu, prefix + "doAddText", "Add &Text", &TEditForm::doAddTextClick);
    addItem(menu, prefix + "doTextFont", "Set Text &Font", &TEditForm::doTextFontClick);
    menu->addSeparator();
    addItem(menu, prefix + "doAddBorder", "Add &Border", &TEditForm::doAddBorderClick);
    addItem(menu, prefix + "doSetBorderColour", "Set Borde&r Colour", &TEditForm::doSetBorderColourClick);
    menu->addSeparator();
    addItem(menu, prefix + "BCG", "&Brightness, Contrast, Gamma...", &TEditForm::BCGClick);
    addItem(menu, prefix + "RGB", "&Red, Green, Blue...", &TEditForm::RGBClick);
    addItem(menu, prefix + "CMY", "&Cyan, Magenta, Yellow...", &TEditForm::CMYClick);
    addItem(menu, prefix + "YCbCr", luminosity, &TEditForm::YCbCrClick);
    addItem(menu, prefix + "HLS", "&Hue, Luminosity, Saturation...", &TEditForm::HLSClick);
    addItem(menu, prefix + "HSV", "Hue, Saturation, &Value...", &TEditForm::HSVClick);
    addItem(menu, prefix + "Grayscale", "&Grayscale...", &TEditForm::GrayscaleClick);
    addItem(menu, prefix + "Negative", "&Negative...", &TEditForm::NegativeClick);
    menu->addSeparator();
    addItem(menu, prefix + "Sharpen", "&Sharpen...", &TEditForm::SharpenClick);
    addItem(menu, prefix + "Detail", "&Detail...", &TEditForm::DetailClick);
    addItem(menu, prefix + "Smooth", "S&mooth...", &TEditForm::SmoothClick);
    addItem(menu, prefix + "Blur", "Bl&ur...", &TEditForm::BlurClick);
    addItem(menu, prefix + "Contour", "Con&tour...", &TEditForm::ContourClick);
  };
  QMenu* ops = menuBar_->addMenu("&Operations");
  ops->setObjectName("Operations1");
  operations(ops, QString(), "&Luminosity, Blue, Red..");

  QMenu* help = menuBar_->addMenu("&Help");
  help->setObjectName("Help1");
  addItem(help, "Contents1", "&View/Edit Images", &TEditForm::Contents1Click);

  popup_ = new QMenu(this);
  popup_->setObjectName("PopupMenu1");
  addItem(popup_, "PopCrop", "Cro&p", &TEditForm::doCropClick);
  operations(popup_, "Pop", "&Luminosity, Blue, Red...");
  image_->PicBox()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(image_->PicBox(), &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { popup_->popup(image_->PicBox()->mapToGlobal(at)); });
}

void TEditForm::buildToolBar() {
  panel_ = new QWidget(this);
  panel_->setObjectName("Panel1");
  panel_->setFixedHeight(35);
  auto* row = new QHBoxLayout(panel_);
  row->setContentsMargins(4, 2, 4, 2);
  row->setSpacing(1);
  auto add = [&](const char* name, TGlyph glyph, const QString& hint, void (TEditForm::*handler)()) {
    auto* b = new QToolButton(panel_);
    b->setObjectName(name);
    b->setIcon(Glyph(glyph));
    b->setIconSize(QSize(20, 20));
    b->setFixedSize(30, 30);
    b->setAutoRaise(true);
    b->setToolTip(hint);
    b->setAccessibleName(hint);
    b->setFocusPolicy(Qt::StrongFocus);
    connect(b, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
    row->addWidget(b);
    return b;
  };
  add("btOpen", TGlyph::Open, "Open Image", &TEditForm::doOpenClick);
  btSave_ = add("btSave", TGlyph::Save, "Save Image", &TEditForm::doSaveClick);
  btSave_->setEnabled(false);
  add("btSaveAs", TGlyph::SaveAs, "Save Image As ", &TEditForm::doSaveAsClick);
  add("btPrint", TGlyph::Print, "Print Image", &TEditForm::doPrintClick);
  row->addSpacing(8);
  add("btZoomIn", TGlyph::ZoomIn, "Zoom In (Enlarge)", &TEditForm::doZoomInClick);
  add("btZoomOut", TGlyph::ZoomOut, "Zoom Out (Shrink)", &TEditForm::doZoomOutClick);
  row->addSpacing(8);
  add("btPrevImg", TGlyph::Prev, "View Previous Image", &TEditForm::doPrevImgClick);
  add("btNextImg", TGlyph::Next, "View Next Image", &TEditForm::doNextImgClick);
  add("btAutoNext", TGlyph::Play, "Slide Show forward from Current Image", &TEditForm::doAutoNextClick);
  row->addStretch(1);
  btExit_ = add("btExit", TGlyph::Exit, "Exit", &TEditForm::doExitClick);
  // The tool panel sits under the menu bar, above the viewer.
  auto* top = new QWidget(this);
  auto* column = new QVBoxLayout(top);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  menuBar_ = new QMenuBar(top);
  menuBar_->setObjectName("MainMenu1");
  column->addWidget(menuBar_);
  column->addWidget(panel_);
  setMenuWidget(top);
}

QPrinter& TEditForm::Printer() {
  if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  return *printer_;
}

// ---------------------------------------------------------------------------
// Small helpers

bool TEditForm::runDialog(QDialog& dialog) {
  if (DialogRunner) return DialogRunner(dialog);
  return dialog.exec() == QDialog::Accepted;
}

void TEditForm::setStatus(const QString& text) { status_->setText(text); }

QString TEditForm::StatusText() const { return status_->text(); }

void TEditForm::beep() { QApplication::beep(); }

bool TEditForm::loaded() const { return !currentFile_.isEmpty(); }

void TEditForm::applyZoom() { image_->SetZoomFactor(zoom_); }

void TEditForm::showError(const std::exception& e) {
  MessageDlg(QString::fromLocal8Bit(e.what()), TMsgType::Error, QMessageBox::Ok, this);
}

void TEditForm::edit(const std::function<void()>& change) {
  try {
    change();
  } catch (const std::exception& e) {
    showError(e);
  }
}

// Any command, Slide Show again included, can end the show while it waits.
void TEditForm::waitForNextSlide() {
  while (!slideShow_.Due())
    QCoreApplication::processEvents(QEventLoop::AllEvents,
                                    int(std::clamp<qint64>(slideShow_.RemainingMs(), 1, 50)));
}

// ---------------------------------------------------------------------------
// Open, save, print, exit

bool TEditForm::OpenImage(const QString& fileName) {
  repaint();
  modified_ = false;
  image_->SetActionMode(amMoveResizeCreateSelection);
  placingText_ = false;
  image_->SetPicBoxCursor(Qt::ArrowCursor);
  image_->KeepOldPaintPixelGraphic = false;
  image_->SetSelection(false);
  if (zoom_ == 0) zoom_ = 1.0;
  applyZoom();
  for (auto& slot : undoStack_) slot.reset();
  undoTop_ = 0;
  currentFile_.clear();
  bool ok = false;
  try {
    image_->SetFileName(fileName);
    currentFile_ = image_->FileName();
    setWindowTitle(currentFile_);
    setStatus(QString());
    ok = true;
  } catch (const std::exception& e) {
    setStatus(QString::fromLocal8Bit(e.what()));
    beep();
  }
  image_->KeepOldPaintPixelGraphic = true;
  return ok;
}

bool TEditForm::ViewEditImages() {
  if (!openChosen()) return false;
  show();
  raise();
  activateWindow();
  return true;
}

void TEditForm::doOpenClick() { openChosen(); }

bool TEditForm::openChosen() {
  endSlideShow();
  const QString current = currentFile_;
  QString directory = QFileInfo(current).path();
  if (current.isEmpty()) directory = preferences_.ImageDirectory();
  PGOpenDialog()->setDirectory(directory);
  if (!current.isEmpty()) openDialog_->selectFile(current);
  if (!runDialog(*openDialog_)) return false;
  const QStringList chosen = openDialog_->selectedFiles();
  if (chosen.isEmpty()) return false;
  openInitialDir_ = QFileInfo(chosen.first()).path();
  openFileName_ = chosen.first();
  return OpenImage(chosen.first());
}

bool TEditForm::save(const QString& fileName) {
  PGSettings().JPEGQuality = preferences_.JPGQuality == 0 ? 80 : preferences_.JPGQuality;
  try {
    image_->SaveToFile(fileName);
  } catch (const std::exception& e) {
    showError(e);
    return false;
  }
  // The picture now lives under the saved name (the caption keeps the loaded one).
  currentFile_ = fileName;
  modified_ = false;
  btSave_->setEnabled(false);
  return true;
}

void TEditForm::doSaveClick() {
  endSlideShow();
  if (loaded()) save(currentFile_);
}

void TEditForm::doSaveAsClick() {
  endSlideShow();
  if (!loaded()) return;
  PGSaveDialog()->setDirectory(QFileInfo(currentFile_).path());
  saveDialog_->selectFile(currentFile_);
  if (!runDialog(*saveDialog_)) return;
  const QStringList chosen = saveDialog_->selectedFiles();
  if (chosen.isEmpty()) return;
  QString name = chosen.first();
  // A name typed without an extension takes the chosen type's.
  if (QFileInfo(name).suffix().isEmpty()) {
    const QString filter = saveDialog_->selectedNameFilter();
    const int star = filter.indexOf("*.");
    if (star >= 0) name += filter.mid(star + 1, filter.indexOf(')', star) - star - 1);
  }
  save(name);
}

void TEditForm::doPrintClick() {
  endSlideShow();
  if (!loaded()) return;
  QPrintDialog dialog(&Printer(), this);
  dialog.setObjectName("PrintDialog");
  if (!runDialog(dialog)) return;
  const QString title = QGuiApplication::applicationDisplayName();
  if (!PGPrint(Printer(), image_->PixelGraphic(), title))
    MessageDlg("Printing failed", TMsgType::Error, QMessageBox::Ok, this);
}

void TEditForm::doPrintSetupClick() {
  QPageSetupDialog dialog(&Printer(), this);
  dialog.setObjectName("PrinterSetupDialog");
  runDialog(dialog);
}

void TEditForm::doExitClick() {
  endSlideShow();
  if (modified_) {
    switch (MessageDlg("Image was Modified, Ignore Changes?", TMsgType::Confirmation,
                       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this)) {
      case QMessageBox::Yes: break;
      case QMessageBox::No:
        // A save that failed keeps the picture and the window: the changes
        // would otherwise be gone without the user having agreed to it.
        if (loaded() && !save(currentFile_)) return;
        break;
      default: return;
    }
  }
  setWindowTitle("View/Edit Images");
  try {
    image_->SetFileName(QString());
  } catch (const std::exception&) {
  }
  currentFile_.clear();
  hide();
}

void TEditForm::closeEvent(QCloseEvent* event) {
  doExitClick();
  directoryFiles_.clear();
  haveDirectoryFiles_ = false;
  storedFont_ = FromQFont(textFont_, int(textColor_));
  storedColor_ = int(borderColor_);
  customColors_.clear();
  for (int i = 0; i < QColorDialog::customCount(); ++i)
    customColors_ << QColorDialog::customColor(i).name().mid(1).toUpper();
  placement_->Save();
  event->accept();
}

void TEditForm::Contents1Click() {
  endSlideShow();
  ShowHelp(HelpTopic::ViewEditImages);
}

// ---------------------------------------------------------------------------
// Undo

void TEditForm::UndoOps(bool restore) {
  if (!restore) {
    endSlideShow();
    modified_ = true;
    image_->SetActionMode(amMoveResizeCreateSelection);
    placingText_ = false;
    image_->SetPicBoxCursor(Qt::ArrowCursor);
    btSave_->setEnabled(true);
    if (undoTop_ < kUndoSteps) ++undoTop_;
    undoStack_[size_t(undoTop_ - 1)] = image_->CopyOfPixelGraphic();
    return;
  }
  if (undoTop_ > 0 && undoStack_[size_t(undoTop_ - 1)]) {
    image_->AssignPixelGraphic(undoStack_[size_t(undoTop_ - 1)].get());
    undoStack_[size_t(undoTop_ - 1)].reset();
    --undoTop_;
  }
}

// ---------------------------------------------------------------------------
// Edits

void TEditForm::doCropClick() {
  endSlideShow();
  edit([this] {
    UndoOps(false);
    auto crop = PGCropped(image_->PixelGraphic(), image_->SelectionRect());
    image_->SetSelection(false);
    image_->AdoptPixelGraphic(std::move(crop));
  });
}

void TEditForm::doZoomInClick() {
  endSlideShow();
  if (zoom_ == 0) zoom_ = 1.0;
  if (zoom_ < 4.0) zoom_ += zoom_ * 0.125;
  applyZoom();
}

void TEditForm::doZoomOutClick() {
  endSlideShow();
  if (zoom_ == 0) zoom_ = 1.0;
  if (zoom_ > 0.25) zoom_ -= zoom_ * 0.125;
  applyZoom();
}

void TEditForm::doAddBorderClick() {
  edit([this] {
    UndoOps(false);
    auto framed = PGBordered(image_->PixelGraphic(), borderColor_);
    image_->AdoptPixelGraphic(std::move(framed));
  });
}

void TEditForm::doSetBorderColourClick() {
  QColorDialog dialog(ToQColor(borderColor_), this);
  dialog.setObjectName("ColorDialog");
  if (runDialog(dialog)) borderColor_ = FromQColor(dialog.selectedColor());
}

void TEditForm::doAddTextClick() {
  placingText_ = false;
  QInputDialog dialog(this);
  dialog.setObjectName("InputBox");
  dialog.setWindowTitle("Text ");
  dialog.setLabelText("Text to Add");
  dialog.setTextValue(textToAdd_);
  if (!runDialog(dialog)) return;
  textToAdd_ = dialog.textValue();
  if (textToAdd_.isEmpty()) return;
  placingText_ = true;
  image_->SetActionMode(amNone);
  image_->SetPicBoxCursor(Qt::IBeamCursor);
}

void TEditForm::doTextFontClick() {
  QFontDialog dialog(textFont_, this);
  dialog.setObjectName("FontDialog");
  // Stored and read back, so the text lands on the picture at the size the
  // caption rule gives it whatever the screen's resolution.
  if (runDialog(dialog)) textFont_ = ToQFont(FromQFont(dialog.selectedFont(), int(textColor_)));
}

void TEditForm::PGImagePicBoxOnMouseMove(int x, int y) {
  mouseX_ = x;
  mouseY_ = y;
}

void TEditForm::PGImagePicBoxOnDblClick() {
  if (!placingText_) return;
  edit([this] {
    UndoOps(false);
    std::unique_ptr<TPixelGraphic> copy = image_->CopyOfPixelGraphic();
    const double zoom = zoom_ > 0 ? zoom_ : 1.0;
    TPGCanvas& canvas = copy->Canvas();
    canvas.Font = textFont_;
    canvas.FontColor = textColor_;
    canvas.BrushStyle = TPGBrushStyle::Clear;
    canvas.TextOut(int(std::trunc(mouseX_ / zoom)), int(std::trunc(mouseY_ / zoom)), textToAdd_);
    canvas.BrushStyle = TPGBrushStyle::Solid;
    copy->FlushCanvas();
    image_->AdoptPixelGraphic(std::move(copy));
    TPixelGraphic::ReleaseCanvasHandles();
  });
}

void TEditForm::pointFilter(TFilterDialog& dialog) {
  if (!dialog.Execute(&image_->PixelGraphic())) return;
  edit([&] {
    UndoOps(false);
    repaint();
    TPixelGraphic& shown = image_->PixelGraphic();
    shown.ApplyFilter(dialog.Filter(), shown);
    image_->PixelGraphicChanged();
  });
}

void TEditForm::convolutionFilter(TConvFilterDialog& dialog) {
  if (!dialog.Execute(&image_->PixelGraphic())) return;
  edit([&] {
    UndoOps(false);
    repaint();
    auto result = std::make_unique<TPixelGraphic>();
    result->OnProgressStart = [this](TPixelGraphic*) { progressStart(); };
    result->OnProgress = [this](TPixelGraphic*, int step, int max, bool&) { progress(step, max); };
    result->OnProgressEnd = [this](TPixelGraphic*) { progressEnd(); };
    result->ApplyFilter(dialog.Filter(), image_->PixelGraphic());
    result->OnProgressStart = nullptr;
    result->OnProgress = nullptr;
    result->OnProgressEnd = nullptr;
    image_->AdoptPixelGraphic(std::move(result));
  });
}

// ---------------------------------------------------------------------------
// Progress

void TEditForm::progressStart() { lastProgressTick_ = 0; }

void TEditForm::progress(int step, int max) {
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  if (max <= 0 || now - lastProgressTick_ <= 50) return;
  setStatus(QString::number(qint64(step) * 100 / max) + "%");
  status_->repaint();
  lastProgressTick_ = now;
}

void TEditForm::progressEnd() { setStatus(QString()); }

// ---------------------------------------------------------------------------
// Previous, next, slide show

void TEditForm::buildDirectoryFiles() {
  haveDirectoryFiles_ = true;
  directoryFiles_ = PGDirectoryFiles(currentFile_);
}

QString TEditForm::neighbour(int step) {
  buildDirectoryFiles();
  return PGNeighbourFile(directoryFiles_, currentFile_, step);
}

void TEditForm::doNextImgClick() {
  endSlideShow();
  const QString next = neighbour(1);
  if (next.isEmpty())
    beep();
  else
    OpenImage(next);
}

void TEditForm::doPrevImgClick() {
  endSlideShow();
  const QString previous = neighbour(-1);
  if (previous.isEmpty())
    beep();
  else
    OpenImage(previous);
}

void TEditForm::doAutoNextClick() {
  if (slideShow_.Running()) {
    slideShow_.Stop();
    return;
  }
  buildDirectoryFiles();
  slideShow_.DelayMs = SlideShowDelayMs;
  slideShow_.Start(directoryFiles_, currentFile_);
  for (QString file = slideShow_.Step(); !file.isEmpty(); file = slideShow_.Step()) {
    OpenImage(file);
    waitForNextSlide();
  }
}

// ---------------------------------------------------------------------------
// Keys

bool TEditForm::pageKey(QKeyEvent* event) {
  const int key = event->key();
  if (key != Qt::Key_PageDown && key != Qt::Key_PageUp) return false;
  QScrollBar* bar = image_->verticalScrollBar();
  const int step = image_->height() / 2;
  bar->setValue(bar->value() + (key == Qt::Key_PageDown ? step : -step));
  return true;
}

void TEditForm::keyPressEvent(QKeyEvent* event) {
  if (!pageKey(event)) QMainWindow::keyPressEvent(event);
}

bool TEditForm::eventFilter(QObject* watched, QEvent* event) {
  // The viewer would page by its own step; the window's keys come first.
  if (event->type() == QEvent::KeyPress && pageKey(static_cast<QKeyEvent*>(event))) return true;
  return QMainWindow::eventFilter(watched, event);
}

// The file dialogs are made when first wanted: making one loads the style's
// icons and the file system model, a good part of the program's start-up.
QFileDialog* TEditForm::PGOpenDialog() {
  if (openDialog_) return openDialog_;
  openDialog_ = new QFileDialog(this, "Open");
  openDialog_->setObjectName("PGOpenDialog");
  openDialog_->setFileMode(QFileDialog::ExistingFile);
  openDialog_->setAcceptMode(QFileDialog::AcceptOpen);
  openDialog_->setOption(QFileDialog::ReadOnly, false);
  openDialog_->setNameFilters(NameFilters(kOpenFilter));
  if (!openInitialDir_.isEmpty()) openDialog_->setDirectory(openInitialDir_);
  if (!openFileName_.isEmpty()) openDialog_->selectFile(openFileName_);
  return openDialog_;
}

QFileDialog* TEditForm::PGSaveDialog() {
  if (saveDialog_) return saveDialog_;
  saveDialog_ = new QFileDialog(this, "Save As");
  saveDialog_->setObjectName("PGSaveDialog");
  saveDialog_->setFileMode(QFileDialog::AnyFile);
  saveDialog_->setAcceptMode(QFileDialog::AcceptSave);
  saveDialog_->setNameFilters(NameFilters(kSaveFilter));
  return saveDialog_;
}
