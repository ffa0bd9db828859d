/*
 * Describes two pickers as blocks and turns their chosen indexes back into sort values. bound()
 * wires row() to stored state: a choice is written through a pointer, then the redraw runs.
 */
#include "App/FileLists/CleanupSortControls.h"

#include <utility>

#include "Platform/StringTable.h"

namespace vesk::CleanupSortControls {

CleanupBlock row(Field field, CleanupSortDirection direction, const std::optional<std::string>& activityTitle,
                 std::function<void(Field)> setField, std::function<void(CleanupSortDirection)> setDirection) {
  // The entries have to stand in the order of Field's values, because the index is cast to Field
  // and back: index 0 is size, and activity comes last so that leaving it out shifts nothing.
  std::vector<std::string> fields{localized("Size"), localized("Name")};
  if (activityTitle) fields.push_back(*activityTitle);
  // Without the activity choice a stored activity field shows as size.
  const int chosenField = field == Field::activity && !activityTitle ? 0 : static_cast<int>(field);
  std::vector<std::string> directions;
  // The same array turns an index back into a direction below. It must keep the enum's order,
  // since the current choice is shown by the enum's number.
  for (const CleanupSortDirection each : kCleanupSortDirections) directions.push_back(title(each));
  return CleanupBlock::row(
             {CleanupBlock::picker(localized("Sort by"), std::move(fields), chosenField, 220,
                                   [setField = std::move(setField)](int index) { setField(static_cast<Field>(index)); })
                  .named("sortBy"),
              CleanupBlock::picker(localized("Order"), std::move(directions), static_cast<int>(direction), 160,
                                   [setDirection = std::move(setDirection)](int index) {
                                     setDirection(kCleanupSortDirections[static_cast<std::size_t>(index)]);
                                   })
                  .named("order"),
              CleanupBlock::spacer()},
             12)
      .named("sortControls");
}

CleanupBlock bound(Field shown, Field* field, CleanupSortDirection* direction,
                   const std::optional<std::string>& activityTitle, std::function<void()> redraw) {
  return row(
      shown, *direction, activityTitle,
      [field, redraw](Field chosen) {
        *field = chosen;
        // Runs after the store, so a redraw that reads the state finds the new value.
        redraw();
      },
      [direction, redraw](CleanupSortDirection chosen) {
        *direction = chosen;
        redraw();
      });
}

}  // namespace vesk::CleanupSortControls
