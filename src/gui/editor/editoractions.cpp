// The picture editor's menus, pop-up menu and tool bar: every command it
// offers, with its caption, shortcut and handler, and the tool bar's pictures.
#include "gui/editor/pictureeditor.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Side of the square pixmap each glyph is painted on; every coordinate in Glyph assumes this 20 by
// 20 canvas.
constexpr int kGlyphSide = 20;
// Fixed size of every tool button, leaving a margin of five pixels around the 20-pixel icon.
constexpr int kToolButtonSide = 30;

enum class TGlyph { Open, Save, SaveAs, Print, ZoomIn, ZoomOut, Prev, Next, Play, Exit };

// The tool bar's pictures, drawn so that they look the same on every desktop theme.
QIcon Glyph(TGlyph kind) {
  // The pixmap starts fully transparent, so only the drawn shapes show against the tool bar.
  QPixmap pixmap(kGlyphSide, kGlyphSide);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink(40, 40, 40);
  p.setPen(QPen(ink, 1.4));
  // Shared by Save and SaveAs, which differ only in body colour and the extra stroke SaveAs draws
  // afterwards.
  auto disk = [&](QColor body) {
    p.setBrush(body);
    p.drawRoundedRect(QRectF(3.5, 3.5, 13, 13), 1.5, 1.5);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(6.5, 3.5, 7, 4.5));
    p.drawRect(QRectF(5.5, 11, 9, 5.5));
  };
  // Changes the pen for the handle and the bars and does not restore it, so it must be the last
  // drawing of its glyph; plus adds the vertical bar that turns the minus sign into a plus.
  auto lens = [&](bool plus) {
    p.setBrush(QColor(220, 235, 250));
    p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    p.setPen(QPen(ink, 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 12), QPointF(17, 17));
    p.setPen(QPen(ink, 1.6));
    p.drawLine(QPointF(5.5, 8), QPointF(10.5, 8));
    if (plus) p.drawLine(QPointF(8, 5.5), QPointF(8, 10.5));
  };
  // right picks the direction: with right true the tip is at x + 8, otherwise at x, and the shape
  // spans y 4 to 16; for example triangle(true, 3) has its tip at (11, 10).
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
    // Two right-pointing triangles spanning x 3 to 11 and 10 to 18, overlapping by one pixel.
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

// Adds one menu entry under an object name that tests and windows find it by. With a null handler
// the entry is disabled instead of connected, which is how Copy, Paste and Paste Special appear.
// The form is the connection's context object, so the connection ends when the form is destroyed.
QAction* TEditForm::AddItem(QMenu* menu, const QString& name, const QString& caption,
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

// Uses menuBar_ and image_, so both must already exist; menuBar_ is created by BuildToolBar, which
// therefore has to run first.
void TEditForm::BuildMenus() {
  QMenu* file = menuBar_->addMenu(tr("&File"));
  file->setObjectName("File1");
  AddItem(file, "doOpen", tr("&Open..."), &TEditForm::doOpenClick);
  // Kept in saveItem_ so the form can reach the Save entry later, as it does the tool bar's Save
  // button.
  saveItem_ = AddItem(file, "doSave", tr("&Save"), &TEditForm::doSaveClick);
  AddItem(file, "doSaveAs", tr("Save &As..."), &TEditForm::doSaveAsClick);
  file->addSeparator();
  AddItem(file, "doPrint", tr("&Print..."), &TEditForm::doPrintClick);
  AddItem(file, "doPrintSetup", tr("P&rint Setup..."), &TEditForm::doPrintSetupClick);
  file->addSeparator();
  AddItem(file, "doExit", tr("E&xit"), &TEditForm::doExitClick);

  QMenu* edit = menuBar_->addMenu(tr("&Edit"));
  edit->setObjectName("Edit1");
  AddItem(edit, "Undo1", tr("&Undo"), &TEditForm::Undo1Click, QKeySequence("Ctrl+Z"));
  edit->addSeparator();
  // Shown with their shortcuts but disabled, so the shortcuts do nothing.
  AddItem(edit, "Copy1", tr("&Copy"), nullptr, QKeySequence("Ctrl+C"));
  AddItem(edit, "Paste1", tr("&Paste"), nullptr, QKeySequence("Ctrl+V"));
  AddItem(edit, "PasteSpecial1", tr("Paste &Special..."), nullptr);
  edit->addSeparator();
  AddItem(edit, "doCrop", tr("C&rop"), &TEditForm::doCropClick, QKeySequence(Qt::Key_F12));

  QMenu* view = menuBar_->addMenu(tr("&View"));
  view->setObjectName("View1");
  AddItem(view, "doZoomIn", tr("Zoom &In"), &TEditForm::doZoomInClick, QKeySequence(Qt::Key_F9));
  AddItem(view, "doZoomOut", tr("Zoom &Out"), &TEditForm::doZoomOutClick, QKeySequence(Qt::Key_F10));
  view->addSeparator();
  AddItem(view, "doPrevImg", tr("&Prev Image"), &TEditForm::doPrevImgClick, QKeySequence(Qt::Key_F7));
  AddItem(view, "doNextImg", tr("&Next Image"), &TEditForm::doNextImgClick, QKeySequence(Qt::Key_F8));
  AddItem(view, "doAutoNext", tr("Slide Show"), &TEditForm::doAutoNextClick);

  // The Operations menu and the pop-up menu offer the same edits.
  auto operations = [this](QMenu* menu, const QString& prefix, const QString& luminosity) {
    // The prefix keeps object names unique between the two menus: the Operations menu passes none
    // and the pop-up passes Pop, giving doAddText and PopdoAddText.
    AddItem(menu, prefix + "doAddText", tr("Add &Text"), &TEditForm::doAddTextClick);
    AddItem(menu, prefix + "doTextFont", tr("Set Text &Font"), &TEditForm::doTextFontClick);
    menu->addSeparator();
    AddItem(menu, prefix + "doAddBorder", tr("Add &Border"), &TEditForm::doAddBorderClick);
    AddItem(menu, prefix + "doSetBorderColour", tr("Set Borde&r Colour"), &TEditForm::doSetBorderColourClick);
    menu->addSeparator();
    AddItem(menu, prefix + "BCG", tr("&Brightness, Contrast, Gamma..."), &TEditForm::BCGClick);
    AddItem(menu, prefix + "RGB", tr("&Red, Green, Blue..."), &TEditForm::RGBClick);
    AddItem(menu, prefix + "CMY", tr("&Cyan, Magenta, Yellow..."), &TEditForm::CMYClick);
    // Its caption is passed in because the two callers give different texts for this entry.
    AddItem(menu, prefix + "YCbCr", luminosity, &TEditForm::YCbCrClick);
    AddItem(menu, prefix + "HLS", tr("&Hue, Luminosity, Saturation..."), &TEditForm::HLSClick);
    AddItem(menu, prefix + "HSV", tr("Hue, Saturation, &Value..."), &TEditForm::HSVClick);
    AddItem(menu, prefix + "Grayscale", tr("&Grayscale..."), &TEditForm::GrayscaleClick);
    AddItem(menu, prefix + "Negative", tr("&Negative..."), &TEditForm::NegativeClick);
    menu->addSeparator();
    AddItem(menu, prefix + "Sharpen", tr("&Sharpen..."), &TEditForm::SharpenClick);
    AddItem(menu, prefix + "Detail", tr("&Detail..."), &TEditForm::DetailClick);
    AddItem(menu, prefix + "Smooth", tr("S&mooth..."), &TEditForm::SmoothClick);
    AddItem(menu, prefix + "Blur", tr("Bl&ur..."), &TEditForm::BlurClick);
    AddItem(menu, prefix + "Contour", tr("Con&tour..."), &TEditForm::ContourClick);
  };
  QMenu* ops = menuBar_->addMenu(tr("&Operations"));
  ops->setObjectName("Operations1");
  // An empty prefix gives the Operations entries their bare names.
  operations(ops, QString(), tr("&Luminosity, Blue, Red.."));

  QMenu* help = menuBar_->addMenu(tr("&Help"));
  help->setObjectName("Help1");
  AddItem(help, "Contents1", tr("&View/Edit Images"), &TEditForm::Contents1Click);

  // Parented to the form, which owns it for the form's lifetime.
  popup_ = new QMenu(this);
  popup_->setObjectName("PopupMenu1");
  AddItem(popup_, "PopCrop", tr("Cro&p"), &TEditForm::doCropClick);
  operations(popup_, "Pop", tr("&Luminosity, Blue, Red..."));
  // With a custom policy the picture box emits customContextMenuRequested instead of showing a
  // default menu. The point arrives in the box's own coordinates, hence the mapToGlobal before
  // popup.
  image_->PicBox()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(image_->PicBox(), &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { popup_->popup(image_->PicBox()->mapToGlobal(at)); });
}

// Builds the tool panel and the menu bar and installs both as the window's menu widget. menuBar_
// is created here, so BuildMenus can only run after this.
void TEditForm::BuildToolBar() {
  panel_ = new QWidget(this);
  panel_->setObjectName("Panel1");
  // 35 pixels fit the 30-pixel buttons plus the 2-pixel top and bottom margins, with one pixel to
  // spare.
  panel_->setFixedHeight(35);
  auto* row = new QHBoxLayout(panel_);
  row->setContentsMargins(4, 2, 4, 2);
  row->setSpacing(1);
  // Every button gets a name, a drawn icon, a tooltip that doubles as its accessible name, and
  // keyboard focus. Unlike AddItem, the handler is always connected, so each call passes one.
  auto add = [&](const char* name, TGlyph glyph, const QString& hint, void (TEditForm::*handler)()) {
    auto* b = new QToolButton(panel_);
    b->setObjectName(name);
    b->setIcon(Glyph(glyph));
    b->setIconSize(QSize(kGlyphSide, kGlyphSide));
    b->setFixedSize(kToolButtonSide, kToolButtonSide);
    b->setAutoRaise(true);
    b->setToolTip(hint);
    b->setAccessibleName(hint);
    // Lets the buttons take focus by Tab and by click, so they can be used from the keyboard.
    b->setFocusPolicy(Qt::StrongFocus);
    connect(b, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
    row->addWidget(b);
    return b;
  };
  add("btOpen", TGlyph::Open, tr("Open Image"), &TEditForm::doOpenClick);
  btSave_ = add("btSave", TGlyph::Save, tr("Save Image"), &TEditForm::doSaveClick);
  // Save starts disabled; btSave_ keeps the pointer so the form can enable it later.
  btSave_->setEnabled(false);
  add("btSaveAs", TGlyph::SaveAs, tr("Save Image As "), &TEditForm::doSaveAsClick);
  add("btPrint", TGlyph::Print, tr("Print Image"), &TEditForm::doPrintClick);
  row->addSpacing(8);
  add("btZoomIn", TGlyph::ZoomIn, tr("Zoom In (Enlarge)"), &TEditForm::doZoomInClick);
  add("btZoomOut", TGlyph::ZoomOut, tr("Zoom Out (Shrink)"), &TEditForm::doZoomOutClick);
  row->addSpacing(8);
  add("btPrevImg", TGlyph::Prev, tr("View Previous Image"), &TEditForm::doPrevImgClick);
  add("btNextImg", TGlyph::Next, tr("View Next Image"), &TEditForm::doNextImgClick);
  add("btAutoNext", TGlyph::Play, tr("Slide Show forward from Current Image"), &TEditForm::doAutoNextClick);
  // The stretch takes the free width, pushing Exit to the right end of the panel.
  row->addStretch(1);
  btExit_ = add("btExit", TGlyph::Exit, tr("Exit"), &TEditForm::doExitClick);
  // The tool panel sits under the menu bar, above the viewer.
  auto* top = new QWidget(this);
  auto* column = new QVBoxLayout(top);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The menu bar is a child of the container rather than the window's own, so the bar and the
  // panel both sit in the single slot setMenuWidget fills.
  menuBar_ = new QMenuBar(top);
  menuBar_->setObjectName("MainMenu1");
  column->addWidget(menuBar_);
  column->addWidget(panel_);
  // Replaces whatever menu widget the window had with the column, placing it above the central
  // widget.
  setMenuWidget(top);
}
