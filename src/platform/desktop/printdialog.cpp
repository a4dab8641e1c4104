// The program's print dialog: output (printer, file or preview), printer,
// copies, pages and target file. Bad input is answered with a German message
// and the dialog stays open.
#include "platform/desktop/interaction.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace qv::desktop {

// Runs the dialog modally on the stack and writes the choices back into r only when it is
// accepted; on cancel it returns false and r keeps its values.
bool QtInteraction::print(QWidget* owner, PrintRequest& r) {
  QDialog dlg(visibleAnchor(owner));
  dlg.setWindowTitle(QStringLiteral("Drucken"));
  auto* layout = new QVBoxLayout(&dlg);

  auto* toPrinter = new QRadioButton(QStringLiteral("&Drucker"), &dlg);
  auto* toFile = new QRadioButton(QStringLiteral("&Datei (PDF)"), &dlg);
  auto* toPreview = new QRadioButton(QStringLiteral("&Vorschau"), &dlg);
  toPreview->setEnabled(r.previewOffered);
  auto* modes = new QButtonGroup(&dlg);
  // The button ids are the PrintRequest modes, so checkedId() gives the mode to store in r.mode
  // without any mapping.
  modes->addButton(toPrinter, PrintRequest::Printer);
  modes->addButton(toFile, PrintRequest::File);
  modes->addButton(toPreview, PrintRequest::Preview);
  auto* modeRow = new QHBoxLayout;
  modeRow->addWidget(toPrinter);
  modeRow->addWidget(toFile);
  modeRow->addWidget(toPreview);
  layout->addLayout(modeRow);

  auto* form = new QFormLayout;
  auto* printer = new QComboBox(&dlg);
  printer->addItems(r.printers);
  // A printer not in the list leaves the box on its first entry, or empty when no printers are
  // given, which OK then refuses.
  if (r.printers.contains(r.printer)) printer->setCurrentText(r.printer);
  auto* copies = new QSpinBox(&dlg);
  copies->setRange(1, 999);
  // Zero or negative copies show as 1; the spin box keeps any value within 1 to 999.
  copies->setValue(std::max(1, r.copies));
  auto* pages = new QLineEdit(r.pages, &dlg);
  pages->setPlaceholderText(QStringLiteral("alle, z. B. 1-3,5"));
  auto* file = new QLineEdit(r.fileName, &dlg);
  auto* browse = new QPushButton(QStringLiteral("..."), &dlg);
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(file);
  fileRow->addWidget(browse);
  form->addRow(QStringLiteral("Dru&cker:"), printer);
  form->addRow(QStringLiteral("&Exemplare:"), copies);
  form->addRow(QStringLiteral("&Seiten:"), pages);
  auto* fileLabel = new QLabel(QStringLiteral("Datei&name:"), &dlg);
  fileLabel->setBuddy(file);
  form->addRow(fileLabel, fileRow);
  layout->addLayout(form);

  auto* buttons = new QDialogButtonBox(&dlg);
  buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
  layout->addWidget(buttons);

  // Pages stay enabled for printer and file output; printer and copies apply only to the printer,
  // and the file name only to file output.
  auto update = [&] {
    int m = modes->checkedId();
    printer->setEnabled(m == PrintRequest::Printer);
    copies->setEnabled(m == PrintRequest::Printer);
    pages->setEnabled(m != PrintRequest::Preview);
    file->setEnabled(m == PrintRequest::File);
    browse->setEnabled(m == PrintRequest::File);
  };
  // A mode with no button, or preview while it is disabled, falls back to the printer.
  if (auto* b = modes->button(r.mode); b && b->isEnabled()) b->setChecked(true);
  else toPrinter->setChecked(true);
  // idClicked comes only from user clicks, not from setChecked, so update() is called once by hand
  // for the starting mode.
  QObject::connect(modes, &QButtonGroup::idClicked, &dlg, update);
  update();

  QObject::connect(browse, &QPushButton::clicked, &dlg, [&] {
    FileRequest fr;
    fr.kind = FileRequest::Save;
    fr.caption = QStringLiteral("Drucken in Datei");
    // The current file name seeds the save dialog's start location.
    fr.directory = file->text();
    fr.filter = QStringLiteral("PDF-Dateien (*.pdf)");
    QString chosen = interaction().file(&dlg, fr);
    if (!chosen.isEmpty()) file->setText(chosen);
  });
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  // The checks run in order; the first failure shows its message, puts the focus where it applies
  // and returns without accept(), so the dialog stays open.
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, [&] {
    int m = modes->checkedId();
    if (m == PrintRequest::Printer && printer->currentText().isEmpty()) {
      errorBox(&dlg, QStringLiteral("Drucken"), QStringLiteral("Es ist kein Drucker eingerichtet."));
      return;
    }
    // Without a checkPages callback any page text passes; preview skips the check because its
    // pages field is disabled.
    if (m != PrintRequest::Preview && r.checkPages && !r.checkPages(pages->text())) {
      errorBox(&dlg, QStringLiteral("Drucken"),
               QStringLiteral("Die Seitenangabe ist ungültig. Beispiel: 1-3,5"));
      pages->setFocus();
      return;
    }
    if (m == PrintRequest::File && file->text().trimmed().isEmpty()) {
      errorBox(&dlg, QStringLiteral("Drucken"), QStringLiteral("Bitte geben Sie einen Dateinamen an."));
      file->setFocus();
      return;
    }
    dlg.accept();
  });

  if (dlg.exec() != QDialog::Accepted) return false;
  // The widgets are still alive here because dlg lives until the function returns; names and pages
  // are stored trimmed.
  r.mode = modes->checkedId();
  r.printer = printer->currentText();
  r.copies = copies->value();
  r.pages = pages->text().trimmed();
  r.fileName = file->text().trimmed();
  return true;
}

} // namespace qv::desktop
