/*
 * Builds the block for one provider: a header, a row for each usage window and an optional footer.
 * content() makes the decisions about status, extras, rows and footer as plain data, without
 * touching a widget; the constructor calls it and turns the answer into labels and layouts. The
 * window rows are the exception: the constructor builds them from `usage.windows`, not from the
 * rows in the content, so both places must give UsageWindowRow the same time, detail flag and
 * locale.
 */
#include "Shared/Usage/ProviderUsageView.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Core/Text/AppLocale.h"
#include "Core/Text/LocaleFormat.h"
#include "Core/Usage/PlanName.h"
#include "Platform/StringTable.h"
#include "PlatformUI/Symbols.h"
#include "Shared/Usage/ProviderLogo.h"
#include "Shared/Usage/UsageFonts.h"

namespace vesk {
namespace {

// Half an hour; older data counts as outdated.
constexpr double kStaleSeconds = 1800;

std::vector<ProviderUsageContent::Extra> extras(const ProviderUsage& usage, bool compact, const std::string& locale) {
  std::vector<ProviderUsageContent::Extra> result;
  // Credits are listed when they are unlimited or the balance is above zero; a zero or negative
  // balance is left out.
  if (usage.credits && (usage.credits->unlimited || (!usage.credits->balance.isZero() && !usage.credits->balance.isNegative()))) {
    std::string number = usage.credits->unlimited ? "\u221E" : LocaleFormat::decimal(usage.credits->balance.toDouble(), 0, 2, locale);
    std::string described = usage.credits->unlimited ? localized("Unlimited credits")
                                                     : LocaleFormat::fill(localized("Credits: %@"), {number});
    // In an English locale a balance of 12.5 is titled "12.5" when compact and "Credits: 12.5"
    // otherwise. The longer wording is the tooltip and accessible text in both cases, so the bare
    // number stays explained.
    std::string title = usage.credits->unlimited || compact ? number : described;
    result.push_back({"creditcard", title, described, described});
  }
  if (usage.resetCredits >= 1) {
    std::string number = LocaleFormat::integer(usage.resetCredits, locale);
    result.push_back({"arrow.counterclockwise", number,
                      LocaleFormat::fill(localized("Available limit resets: %@"), {number}), ""});
  }
  return result;
}

// The symbol from the desktop's icon theme, or our own drawing of it, in the text's colour.
QLabel* symbolLabel(const std::string& symbol, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(parent);
  // The symbol is a square as tall as a line of the small caption it stands beside.
  const int size = QFontMetrics(UsageFonts::smallCaption()).height();
  label->setPixmap(Symbols::tinted(QString::fromStdString(symbol), QSize(size, size), parent->devicePixelRatioF(), color));
  return label;
}

void addExtras(QHBoxLayout* row, const std::vector<ProviderUsageContent::Extra>& extras, const QColor& color,
               QWidget* parent) {
  for (const auto& extra : extras) {
    row->addWidget(symbolLabel(extra.symbol, color, parent));
    auto* title = new QLabel(parent);
    UsageFonts::setText(title, extra.title, color);
    title->setFont(UsageFonts::smallCaption());
    title->setAccessibleName(QString::fromStdString(extra.accessibilityText));
    // A tooltip shows text that looks like markup as rich text, so the help is escaped to keep a
    // tag in it from taking effect.
    if (!extra.help.empty()) title->setToolTip(QString::fromStdString(extra.help).toHtmlEscaped());
    row->addWidget(title);
  }
}

}  // namespace

bool ProviderUsageView::isStale(const ProviderUsage& usage, Dates::Date now) {
  // Data without a timestamp is stale. The limit itself is still fresh: 1800 seconds pass, 1801 do
  // not, and a time ahead of `now` gives a negative age, which passes too.
  return !usage.updatedAt || std::chrono::duration<double>(now - *usage.updatedAt).count() > kStaleSeconds;
}

bool ProviderUsageView::errorShown(const ProviderUsage& usage, Dates::Date now, bool showsTransientErrors) {
  // Without transient errors, an error stays hidden until the data is stale: with the last update
  // ten minutes ago it is held back, at 31 minutes it is shown.
  return usage.error && (showsTransientErrors || isStale(usage, now));
}

ProviderUsageContent ProviderUsageView::content(const ProviderUsage& usage, Dates::Date now, const Options& options) {
  const std::string locale = options.locale.empty() ? AppLocale::processLocale() : options.locale;
  ProviderUsageContent content;
  content.name = displayName(usage.provider);
  content.plan = PlanName::display(usage.provider, usage.plan, usage.planMultiplier);
  content.logoFullColor = options.fullColor;
  const bool shownError = errorShown(usage, now, options.showsTransientErrors);
  // A provider that needs setup and has no windows gets no status, since the footer explains it.
  // Otherwise an error to be shown wins over the outdated mark.
  if (!usage.setup || !usage.windows.empty()) {
    if (shownError) {
      content.status = ProviderUsageContent::Status::error;
      content.statusSymbol = "exclamationmark.triangle.fill";
      content.statusText = *usage.error;
    } else if (isStale(usage, now)) {
      content.status = ProviderUsageContent::Status::outdated;
      content.statusSymbol = "clock.badge.exclamationmark";
      content.statusText = localized("Outdated data");
    }
  }
  content.extras = extras(usage, options.isCompact, locale);
  content.extrasInHeader = !options.isCompact;
  // Compact views move the extras from the header to a row of their own, and only when there are
  // some, so no empty row adds spacing.
  content.extrasRow = options.isCompact && !content.extras.empty();
  for (const auto& window : usage.windows) {
    content.rows.push_back(UsageWindowRow::content(window, now, !options.isCompact, locale));
  }
  // The setup hint appears only while there are no windows to show. An error gets a footer in the
  // regular size alone; compact views leave it to the header's symbol and tooltip.
  if (usage.setup && usage.windows.empty()) {
    content.footer = ProviderUsageContent::Footer::setup;
    content.footerText = options.isCompact ? shortMessage(*usage.setup) : message(*usage.setup);
    content.footerMaxLines = options.isCompact ? 2 : 3;
  } else if (!options.isCompact && shownError) {
    content.footer = ProviderUsageContent::Footer::error;
    content.footerText = *usage.error;
    content.footerMaxLines = 2;
  }
  return content;
}

ProviderUsageView::ProviderUsageView(const ProviderUsage& usage, Dates::Date now, Options options, QWidget* parent)
    : QWidget(parent) {
  const auto shown = content(usage, now, options);
  // Resolved by the same rule as in content(); if the two differed, the rows would be formatted
  // unlike the extras.
  const std::string locale = options.locale.empty() ? AppLocale::processLocale() : options.locale;
  const QColor foreground = palette().color(QPalette::WindowText);
  const QColor secondary = UsageStyle::color(UsageStyle::Tone::secondary, foreground);
  const QColor orange = UsageStyle::color(UsageStyle::Tone::orange, foreground);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);

  auto* header = new QHBoxLayout();
  header->setSpacing(4);
  header->addWidget(new ProviderLogo(usage.provider, shown.logoFullColor, 14, this));
  auto* name = new QLabel(this);
  QFont nameFont = UsageFonts::caption();
  nameFont.setWeight(QFont::DemiBold);
  name->setFont(nameFont);
  UsageFonts::setText(name, shown.name, foreground);
  header->addWidget(name);
  if (shown.plan) {
    auto* plan = new QLabel(this);
    plan->setFont(UsageFonts::smallCaption());
    UsageFonts::setText(plan, *shown.plan, secondary);
    header->addWidget(plan);
  }
  // Takes up the free width, which pushes the extras and the status symbol to the trailing edge.
  header->addStretch(1);
  if (shown.extrasInHeader) addExtras(header, shown.extras, secondary, this);
  if (shown.status != ProviderUsageContent::Status::none) {
    auto* status = symbolLabel(shown.statusSymbol, orange, this);
    status->setAccessibleName(QString::fromStdString(shown.statusText));
    // The status text can be the usage's error message, so it is escaped like the help of the
    // extras.
    status->setToolTip(QString::fromStdString(shown.statusText).toHtmlEscaped());
    header->addWidget(status);
  }
  column->addLayout(header);

  if (shown.extrasRow) {
    auto* extrasRow = new QHBoxLayout();
    extrasRow->setSpacing(6);
    addExtras(extrasRow, shown.extras, secondary, this);
    extrasRow->addStretch(1);
    column->addLayout(extrasRow);
  }
  for (const auto& window : usage.windows) column->addWidget(new UsageWindowRow(window, now, !options.isCompact, locale, this));

  if (shown.footer != ProviderUsageContent::Footer::none) {
    auto* footer = new QHBoxLayout();
    footer->setSpacing(4);
    const bool setup = shown.footer == ProviderUsageContent::Footer::setup;
    const QColor color = setup ? secondary : UsageStyle::color(UsageStyle::Tone::red, foreground);
    // Aligned to the top so the symbol stays beside the first line when the text wraps.
    if (setup) footer->addWidget(symbolLabel("info.circle", secondary, this), 0, Qt::AlignTop);
    auto* text = new QLabel(this);
    text->setFont(UsageFonts::smallCaption());
    text->setWordWrap(true);
    UsageFonts::setText(text, shown.footerText, color);
    // Limits the wrapped text to whole lines: at a line spacing of 15, two lines allow 30 pixels,
    // and text beyond that is not shown.
    text->setMaximumHeight(QFontMetrics(text->font()).lineSpacing() * shown.footerMaxLines);
    footer->addWidget(text, 1);
    column->addLayout(footer);
  }
}

}  // namespace vesk
