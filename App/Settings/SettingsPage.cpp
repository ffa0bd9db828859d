/*
 * Packs a tab's sections into a closure that builds the form's widgets only when it is called.
 */
#include "App/Settings/SettingsPage.h"

#include "App/Settings/SettingsForm.h"
#include "Platform/StringTable.h"

namespace vesk {

SettingsPage SettingsPage::form(std::string title, QString symbol, std::vector<SettingsSection> sections) {
  auto make = [sections = std::move(sections)]() -> QWidget* {
    auto* form = new SettingsForm;
    for (const auto& section : sections) {
      QVBoxLayout* rows = form->section(section.title.empty() ? QString() : QString::fromStdString(localized(section.title)));
      for (const auto& add : section.rows) add(*form, rows);
    }
    form->finish();
    // Runs after all rows have registered their bindings, so the form is filled before it is
    // handed over.
    form->refresh();
    return scrolling(form);
  };
  return {std::move(title), std::move(symbol), std::move(make), {}};
}

}  // namespace vesk
