/*
 * Builds the warning box and finds its confirming button again by object name, so the name set in
 * make() and the one looked up in confirmButton() must stay the same.
 */
#include "PlatformUI/QuestionBox.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace vesk::QuestionBox {

QMessageBox* make(QWidget* parent, const QString& objectName, const std::string& title, const std::string& message,
                  const std::string& confirm, const std::string& cancel) {
  const QString heading = QString::fromStdString(title);
  auto* box = new QMessageBox(QMessageBox::Warning, heading, heading, QMessageBox::NoButton, parent);
  box->setObjectName(objectName);
  box->setTextFormat(Qt::PlainText);
  box->setInformativeText(QString::fromStdString(message));
  // The informative text has its own label, created by setInformativeText(), so this loop has to
  // come after that call; otherwise markup in a file name could be rendered.
  for (auto* label : box->findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
  box->setWindowModality(Qt::WindowModal);
  QPushButton* no = box->addButton(QString::fromStdString(cancel), QMessageBox::RejectRole);
  no->setObjectName(QStringLiteral("cancel"));
  QPushButton* yes = box->addButton(QString::fromStdString(confirm), QMessageBox::DestructiveRole);
  yes->setObjectName(QStringLiteral("confirm"));
  box->setDefaultButton(no);
  box->setEscapeButton(no);
  return box;
}

// Returns null for a box that has no child button of that name.
QAbstractButton* confirmButton(const QMessageBox& box) {
  return box.findChild<QAbstractButton*>(QStringLiteral("confirm"));
}

}  // namespace vesk::QuestionBox
