#pragma once
#include <QString>
#include <string>

class QAbstractButton;
class QMessageBox;
class QWidget;

// The question a window asks before it acts on the user's files: a window-modal warning whose
// title is also its text, with a message under it, both always plain text (they may hold names
// and paths from the disk), and two buttons: `confirm` (destructive, named "confirm") and
// `cancel` (named "cancel"), which is the default and Escape's.
namespace vesk::QuestionBox {

// Made, not shown: the caller connects to it and opens it.
QMessageBox* make(QWidget* parent, const QString& objectName, const std::string& title, const std::string& message,
                  const std::string& confirm, const std::string& cancel);
// The box's confirming button.
QAbstractButton* confirmButton(const QMessageBox& box);

}  // namespace vesk::QuestionBox
