/*
 * Loads a help topic's HTML from the maintenance_help Qt resource, registering it on every call
 * before the lookup. It shows the page in a non-modal dialog that deletes itself when closed. An
 * empty topic, or one without a page, gives an empty string and no window.
 */
#include "maintenance/helppages.h"

#include <QDialog>
#include <QFile>
#include <QTextBrowser>
#include <QVBoxLayout>

// Q_INIT_RESOURCE must be used outside any namespace, hence this file-level helper.
static void initHelpResources() { Q_INIT_RESOURCE(maintenance_help); }

namespace qv {

QString helpPage(const QString& topic) {
  initHelpResources();
  QFile f(QStringLiteral(":/maintenance/help/") + topic + QStringLiteral(".html"));
  if (topic.isEmpty() || !f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

bool showHelpPage(QWidget* parent, const QString& topic) {
  const QString html = helpPage(topic);
  if (html.isEmpty()) return false;
  auto* box = new QDialog(parent);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowTitle(QStringLiteral("Hilfe"));
  auto* text = new QTextBrowser(box);
  text->setHtml(html);
  (new QVBoxLayout(box))->addWidget(text);
  box->resize(520, 420);
  box->show();
  return true;
}

} // namespace qv
