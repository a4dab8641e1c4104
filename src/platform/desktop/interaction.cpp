#include "platform/desktop/interaction.h"

#include <QApplication>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QFontMetrics>
#include <QSpacerItem>
#include <QGridLayout>
#include <QPushButton>

namespace qv::desktop {
namespace {
std::unique_ptr<Interaction>& current() {
  static std::unique_ptr<Interaction> service = std::make_unique<QtInteraction>();
  return service;
}
} // namespace

Interaction& interaction() { return *current(); }

std::unique_ptr<Interaction> setInteraction(std::unique_ptr<Interaction> service) {
  auto old = std::move(current());
  current() = service ? std::move(service) : std::make_unique<QtInteraction>();
  return old;
}

ScriptedInteraction* scripted() { return dynamic_cast<ScriptedInteraction*>(current().get()); }

int defaultButton(int style) {
  int buttons = style & Style::ButtonMask;
  int index = (style & Style::DefButton3) ? 2 : (style & Style::DefButton2) ? 1 : 0;
  static const QVector<QVector<int>> order = {
      {Ok}, {Ok, Cancel}, {Abort, Retry, Ignore}, {Yes, No, Cancel}, {Yes, No}, {Retry, Cancel}};
  if (buttons >= order.size()) return Ok;
  const auto& row = order[buttons];
  return row[std::min<int>(index, row.size() - 1)];
}

namespace {
QString& programCaptionText() {
  static QString caption;
  return caption;
}
} // namespace

void setProgramCaption(const QString& caption) { programCaptionText() = caption; }
QString boxCaption(const QString& caption) {
  if (!caption.trimmed().isEmpty()) return caption;
  return programCaptionText().isEmpty() ? QStringLiteral("Hinweis") : programCaptionText();
}

QWidget* visibleAnchor(QWidget* owner) {
  for (QWidget* w = owner; w; w = w->parentWidget())
    if (w->isVisible()) return w->window();
  if (QWidget* active = QApplication::activeWindow()) return active;
  QWidget* any = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible() || top->windowType() == Qt::Popup || top->windowType() == Qt::ToolTip) continue;
    if (qobject_cast<QMainWindow*>(top)) return top;
    if (!any) any = top;
  }
  return any;
}

// Room the window manager's title bar takes beside its caption: the icon and
// the close, minimise and maximise buttons.
constexpr int kTitleBarExtra = 140;

int QtInteraction::message(QWidget* owner, const QString& caption, const QString& text, int style) {
  // A box asked for while its window is still opening belongs over the window
  // the clerk sees: Qt centres a dialog on its parent even when that parent is
  // not on screen yet, which puts the box into the corner of the screen.
  QMessageBox box(visibleAnchor(owner));
  box.setWindowTitle(boxCaption(caption));
  box.setText(text);
  switch (style & Style::IconMask) {
    case Style::IconHand: box.setIcon(QMessageBox::Critical); break;
    case Style::IconQuestion: box.setIcon(QMessageBox::Question); break;
    case Style::IconExclamation: box.setIcon(QMessageBox::Warning); break;
    case Style::IconInformation: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
  }
  struct B { int code; const char* text; QMessageBox::ButtonRole role; };
  static const QVector<QVector<B>> sets = {
      {{Ok, "OK", QMessageBox::AcceptRole}},
      {{Ok, "OK", QMessageBox::AcceptRole}, {Cancel, "Abbrechen", QMessageBox::RejectRole}},
      {{Abort, "Abbrechen", QMessageBox::RejectRole}, {Retry, "&Wiederholen", QMessageBox::AcceptRole},
       {Ignore, "&Ignorieren", QMessageBox::AcceptRole}},
      {{Yes, "&Ja", QMessageBox::YesRole}, {No, "&Nein", QMessageBox::NoRole},
       {Cancel, "Abbrechen", QMessageBox::RejectRole}},
      {{Yes, "&Ja", QMessageBox::YesRole}, {No, "&Nein", QMessageBox::NoRole}},
      {{Retry, "&Wiederholen", QMessageBox::AcceptRole}, {Cancel, "Abbrechen", QMessageBox::RejectRole}}};
  int buttons = style & Style::ButtonMask;
  const auto& set = sets[buttons < sets.size() ? buttons : 0];
  QVector<QPair<QAbstractButton*, int>> made;
  int def = defaultButton(style);
  for (const B& b : set) {
    QPushButton* pb = box.addButton(QString::fromUtf8(b.text), b.role);
    made.append({pb, b.code});
    if (b.code == def) box.setDefaultButton(pb);
    if (b.code == Cancel || (set.size() == 1)) box.setEscapeButton(pb);
  }
  if (buttons == Style::YesNo) box.setEscapeButton(made[1].first);
  // The title bar shows the caption whole: a box whose text is narrower than
  // its caption (a long warning title over a few lines) is widened to hold it,
  // with room for the title bar's own icon and buttons.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    QFont title = box.font();
    title.setBold(true);
    const int width = QFontMetrics(title).horizontalAdvance(box.windowTitle().trimmed()) + kTitleBarExtra;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0, 1,
                  grid->columnCount());
  }
  // The size is settled before the box is placed: Qt centres a dialog by the
  // size it has when shown and widens a message box only afterwards.
  box.adjustSize();
  box.exec();
  for (const auto& [button, code] : made)
    if (box.clickedButton() == button) return code;
  return set.size() == 1 ? Ok : Cancel;
}

QString QtInteraction::file(QWidget* requester, const FileRequest& r) {
  QWidget* owner = visibleAnchor(requester);
  switch (r.kind) {
    case FileRequest::Open: return QFileDialog::getOpenFileName(owner, r.caption, r.directory, r.filter);
    case FileRequest::Save: return QFileDialog::getSaveFileName(owner, r.caption, r.directory, r.filter);
    case FileRequest::Folder: return QFileDialog::getExistingDirectory(owner, r.caption, r.directory);
  }
  return {};
}

QStringList Interaction::files(QWidget* owner, const FileRequest& request) {
  const QString one = file(owner, request);
  return one.isEmpty() ? QStringList() : QStringList{one};
}

QStringList QtInteraction::files(QWidget* requester, const FileRequest& r) {
  return QFileDialog::getOpenFileNames(visibleAnchor(requester), r.caption, r.directory, r.filter);
}

QStringList ScriptedInteraction::files(QWidget* owner, const FileRequest& request) {
  if (fileLists_.empty()) return Interaction::files(owner, request);
  shown_.append({Shown::File, request.caption, request.directory, int(request.kind), request.filter});
  QStringList f = fileLists_.front();
  fileLists_.pop_front();
  return f;
}

int ScriptedInteraction::message(QWidget*, const QString& caption, const QString& text, int style) {
  shown_.append({Shown::Message, caption, text, style});
  if (answers_.empty()) return defaultButton(style);
  int a = answers_.front();
  answers_.pop_front();
  return a;
}

QString ScriptedInteraction::file(QWidget*, const FileRequest& request) {
  shown_.append({Shown::File, request.caption, request.directory, int(request.kind), request.filter});
  if (files_.empty()) return {};
  QString f = files_.front();
  files_.pop_front();
  return f;
}

bool ScriptedInteraction::print(QWidget*, PrintRequest& request) {
  shown_.append({Shown::Print, QStringLiteral("Drucken"), request.pages, request.mode});
  printRequests_.append(request);
  if (prints_.empty()) return false;
  PrintRequest choice = prints_.front();
  prints_.pop_front();
  request.mode = choice.mode;
  request.copies = choice.copies;
  request.pages = choice.pages;
  request.fileName = choice.fileName;
  if (!choice.printer.isEmpty()) request.printer = choice.printer;
  return true;
}

QStringList ScriptedInteraction::captions() const {
  QStringList out;
  for (const auto& s : shown_) out << s.caption;
  return out;
}

void infoBox(QWidget* owner, const QString& caption, const QString& text) {
  interaction().message(owner, caption, text, Style::OkOnly | Style::IconInformation);
}
void errorBox(QWidget* owner, const QString& caption, const QString& text) {
  interaction().message(owner, caption.isEmpty() ? QStringLiteral("Fehler") : caption, text, Style::OkOnly | Style::IconHand);
}
void warnBox(QWidget* owner, const QString& caption, const QString& text) {
  interaction().message(owner, caption, text, Style::OkOnly | Style::IconExclamation);
}
bool askYesNo(QWidget* owner, const QString& caption, const QString& text) {
  return interaction().message(owner, caption, text, Style::YesNo | Style::IconQuestion) == Yes;
}

} // namespace qv::desktop
