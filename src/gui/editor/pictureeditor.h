// TEditForm: the picture viewer and editor.
//
// How the main window uses it: it constructs the one editor at start-up,
//   auto* editor = new TEditForm(preferences, store);   // hidden, top level
// (the preferences give the default picture directory and the JPEG quality,
// read at the moment of use; the store keeps the "EditForm" section), and
//   - View/Edit Images:   editor->ViewEditImages();   // open dialog, shows on success
//   - the pictures window: if (editor->OpenImage(file)) {
//                            editor->PGOpenDialog()->setDirectory(dir); editor->show(); }
// The window is hidden by Exit or its close button and shown again, never
// destroyed while the program runs.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "gui/editor/filterdialogs.h"
#include "gui/viewer/pictureviewer.h"
#include "pictures/slideshow.h"
#include "store/formstorage.h"
#include "store/storedprops.h"

class QAction;
class QDialog;
class QFileDialog;
class QLabel;
class QMenu;
class QMenuBar;
class QPrinter;
class QToolButton;
class TKeyStore;
class TPreferences;
class TWindowPlacement;

class TEditForm : public QMainWindow {
  Q_OBJECT
 public:
  // store: where the "EditForm" section lives; nullptr for the user's store.
  explicit TEditForm(TPreferences& preferences, TKeyStore* store = nullptr,
                     QWidget* parent = nullptr);
  ~TEditForm() override;

  // Loads a picture; true on success.  The caller shows the window.  On
  // failure the status bar shows the error and the viewer is empty.
  bool OpenImage(const QString& fileName);
  // The main window's View/Edit Images: the open dialog, then the window
  // shown when the chosen picture loads.
  bool ViewEditImages();
  QFileDialog* PGOpenDialog();
  QFileDialog* PGSaveDialog();
  TPGImage* PGImage() const { return image_; }
  QPrinter& Printer();
  // The shown picture's file: the loaded one, or the name it was last saved under.
  const QString& FileName() const { return currentFile_; }

  // How every modal dialog of the window (file, font, colour, text, print)
  // is run: by default exec(); tests install a script.  True for OK.
  std::function<bool(QDialog& dialog)> DialogRunner;
  // The slide show's pause between pictures.
  int SlideShowDelayMs = 1000;

  // ---- command handlers (menu items, tool buttons, pop-up menu) ----
  void doOpenClick();
  void doSaveClick();
  void doSaveAsClick();
  void doPrintClick();
  void doPrintSetupClick();
  void doExitClick();
  void Undo1Click() { UndoOps(true); }
  void doCropClick();
  void doZoomInClick();
  void doZoomOutClick();
  void doPrevImgClick();
  void doNextImgClick();
  void doAutoNextClick();
  void doAddTextClick();
  void doTextFontClick();
  void doAddBorderClick();
  void doSetBorderColourClick();
  void BCGClick() { PointFilter(BCGFilterDialog); }
  void RGBClick() { PointFilter(RGBFilterDialog); }
  void CMYClick() { PointFilter(CMYFilterDialog); }
  void YCbCrClick() { PointFilter(YCbCrFilterDialog); }
  void HLSClick() { PointFilter(HLSFilterDialog); }
  void HSVClick() { PointFilter(HSVFilterDialog); }
  void GrayscaleClick() { PointFilter(GrayScaleFilterDialog); }
  void NegativeClick() { PointFilter(NegativeFilterDialog); }
  void SharpenClick() { ConvolutionFilter(SharpenFilterDialog); }
  void DetailClick() { ConvolutionFilter(DetailFilterDialog); }
  void SmoothClick() { ConvolutionFilter(SmoothFilterDialog); }
  void BlurClick() { ConvolutionFilter(BlurFilterDialog); }
  void ContourClick() { ConvolutionFilter(ContourFilterDialog); }
  void Contents1Click();

  // Saves an undo step (restore false) or takes the newest one back.
  void UndoOps(bool restore);
  void PGImagePicBoxOnDblClick();
  void PGImagePicBoxOnMouseMove(int x, int y);

  // ---- state, readable by tests and the main window ----
  static constexpr int kUndoSteps = 9;
  int UndoTop() const { return undoTop_; }
  bool Modified() const { return modified_; }
  double Zoom() const { return zoom_; }
  bool PlacingText() const { return placingText_; }
  bool SlideShowRunning() const { return slideShow_.Running(); }
  const QString& TextToAdd() const { return textToAdd_; }
  QString StatusText() const;
  QFont TextFont() const { return textFont_; }
  void SetTextFont(const QFont& font) { textFont_ = font; }
  TColor BorderColor() const { return borderColor_; }
  void SetBorderColor(TColor color) { borderColor_ = color; }
  // Sorted names of the current directory's entries with the current extension.
  const QStringList& DirectoryFiles() const { return directoryFiles_; }

  // The dialogs, with the settings the user left in them.
  TBCGFilterDialog BCGFilterDialog;
  TRGBFilterDialog RGBFilterDialog;
  TCMYFilterDialog CMYFilterDialog;
  TYCbCrFilterDialog YCbCrFilterDialog;
  THLSFilterDialog HLSFilterDialog;
  THSVFilterDialog HSVFilterDialog;
  TGrayScaleFilterDialog GrayScaleFilterDialog;
  TNegativeFilterDialog NegativeFilterDialog;
  TSharpenFilterDialog SharpenFilterDialog;
  TDetailFilterDialog DetailFilterDialog;
  TSmoothFilterDialog SmoothFilterDialog;
  TBlurFilterDialog BlurFilterDialog;
  TContourFilterDialog ContourFilterDialog;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAction* AddItem(QMenu* menu, const QString& name, const QString& caption,
                   void (TEditForm::*handler)(), const QKeySequence& shortcut = {});
  void BuildMenus();
  void BuildToolBar();
  void BuildStorage(TKeyStore* store);
  bool RunDialog(QDialog& dialog);
  // The open dialog, then the chosen picture loaded; true when it loaded.
  bool OpenChosen();
  void SetStatus(const QString& text);
  void Beep();
  bool Loaded() const;
  void EndSlideShow() { slideShow_.Stop(); }
  void ApplyZoom();
  bool SavePicture(const QString& fileName);
  void ShowError(const std::exception& e);
  // Runs an edit; its errors become an error box, the saved step stays.
  void RunEdit(const std::function<void()>& change);
  void PointFilter(TFilterDialog& dialog);
  void ConvolutionFilter(TConvFilterDialog& dialog);
  void BuildDirectoryFiles();
  // The name after (step 1) or before (step -1) the current one; empty at the ends.
  QString Neighbour(int step);
  void WaitForNextSlide();
  bool PageKey(QKeyEvent* event);
  void ProgressStart();
  void ShowProgress(int step, int max);
  void ProgressEnd();

  TPreferences& preferences_;
  TPGImage* image_;
  QLabel* status_;
  QWidget* panel_;
  QMenuBar* menuBar_ = nullptr;
  QToolButton* btSave_ = nullptr;
  QToolButton* btExit_ = nullptr;
  QAction* saveItem_ = nullptr;
  QMenu* popup_;
  QFileDialog* openDialog_ = nullptr;
  QFileDialog* saveDialog_ = nullptr;
  std::unique_ptr<QPrinter> printer_;

  std::array<std::unique_ptr<TPixelGraphic>, kUndoSteps> undoStack_;
  int undoTop_ = 0;
  bool modified_ = false;
  double zoom_ = 0;
  QString textToAdd_;
  bool placingText_ = false;
  int mouseX_ = 0, mouseY_ = 0;
  TSlideShow slideShow_;
  qint64 lastProgressTick_ = 0;
  QString currentFile_;
  QStringList directoryFiles_;
  bool haveDirectoryFiles_ = false;

  QFont textFont_;
  TColor textColor_ = 0;
  TColor borderColor_ = 0;

  // The "EditForm" section: placement and the dialogs' lasting settings.
  TPropertyBag bag_;
  TFormStorage storage_;
  std::unique_ptr<TWindowPlacement> placement_;
  TStoredFont storedFont_;
  QStringList customColors_;
  QString openInitialDir_;
  QString openFileName_;
  int storedColor_ = 0;
};
