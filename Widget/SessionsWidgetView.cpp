/*
 * Draws one sessions entry and turns clicks on it into actions. The static layout() decides what
 * to show from the entry, the family and the room available; geometry() splits the widget into
 * header and content boxes; hitAreas() combines the two into clickable rectangles. Painting and
 * mouse handling compute these afresh from entry_ and options_ rather than caching them, so what
 * is drawn and what is clickable match only while paintEvent and hitAreas use the same arithmetic.
 * Actions go to the handler given at construction when the left button is released.
 */
#include "Widget/SessionsWidgetView.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "Core/Agents/SessionLink.h"
#include "Core/Sessions/SessionPaging.h"
#include "Platform/StringTable.h"
#include "PlatformUI/Symbols.h"
#include "Shared/Style/Emphasis.h"
#include "Shared/Style/SystemColors.h"
#include "Shared/Usage/ProviderLogo.h"
#include "Shared/Usage/UpdateRequiredPlaceholder.h"
#include "Shared/Usage/UsageFonts.h"
#include "Widget/ProviderOption.h"
#include "Shared/Style/WidgetStyle.h"

namespace vesk {
namespace {


constexpr int kHeaderSpacing = 8;
constexpr int kLogoSize = 14;
constexpr int kControlsSpacing = 10;

// Follows the caption font, so symbols scale with the text beside them. hitAreas and paintEvent
// must both use it for header and page symbols.
int symbolSize() { return QFontMetrics(UsageFonts::caption()).ascent() + 2; }

}  // namespace

// The floor of 16 keeps rows from collapsing under a small font. Paging, hit rectangles and
// painting share this height, so the page size is computed for the rows that get drawn.
int SessionsWidgetView::rowHeight() { return std::max(16, QFontMetrics(UsageFonts::caption()).height()); }

// Fills the header fields whatever the body is, picks one body, then fills the page fields only
// for Body::page. It reads no widget state: even the time comes in as an argument.
SessionsWidgetView::Layout SessionsWidgetView::layout(const SessionsEntry& entry, WidgetFamily family,
                                                      bool updateRequired, double contentHeight, double rowHeight,
                                                      Dates::Date now, const std::string& locale) {
  Layout layout;
  const bool small = family == WidgetFamily::small;
  const std::string name(displayName(entry.provider));
  layout.name = name;
  if (!small && entry.isInstalled) layout.newSession = SessionLink::newSessionWidgetURL(entry.provider);
  layout.showsClearFinished = std::any_of(entry.sessions.begin(), entry.sessions.end(), [](const AgentSession& s) {
    return s.state == AgentSession::State::done;
  });
  layout.spacing = small ? 5 : 6;
  // The small family has one link for its whole area, so its rows get none further down. It is set
  // before the body is chosen and therefore also applies beside a notice.
  if (small && !entry.sessions.empty())
    layout.widgetURL = SessionLink::widgetURL(entry.sessions.front().provider, entry.sessions.front().sessionID);

  // The first match wins, so the order is the priority: sessions appear only once the update,
  // installation, tracking and approval checks have all passed, even if the entry holds some.
  if (updateRequired) {
    layout.body = Body::updateRequired;
  } else if (!entry.isInstalled) {
    layout.body = Body::notInstalled;
    layout.messageText = name + localized(" isn't installed on this computer");
    layout.messageSymbol = "questionmark.app.dashed";
  } else if (!entry.isTracking) {
    layout.body = Body::notTracking;
    layout.messageText = localized("Enable session tracking in Vesk's Settings → General");
    layout.messageSymbol = "switch.2";
  } else if (entry.needsApproval) {
    layout.body = Body::needsApproval;
  } else if (!entry.sessions.empty()) {
    layout.body = Body::page;
  } else {
    layout.body = Body::empty;
    layout.messageText = localized("No active tasks");
    layout.messageSymbol = "moon.zzz";
  }
  // The other bodies leave the page fields at their defaults: no rows, no controls and no targets.
  if (layout.body != Body::page) return layout;

  const int count = static_cast<int>(entry.sessions.size());
  const int size = SessionPaging::pageSize(contentHeight, rowHeight, layout.spacing, count);
  layout.count = count;
  layout.pageSize = size;
  layout.start = SessionPaging::pageStart(entry.pageOffset, size, count);
  // The end is exclusive and the last page may be short: start 10, size 5 and count 12 give end
  // 12, hence two rows.
  layout.end = std::min(layout.start + size, count);
  for (int i = layout.start; i < layout.end; ++i) {
    const AgentSession& session = entry.sessions[static_cast<std::size_t>(i)];
    Row row;
    row.id = session.id();
    row.sessionID = session.sessionID;
    row.content = SessionRow::content(session, small, now, locale);
    if (!small) {
      row.link = SessionLink::widgetURL(session.provider, session.sessionID);
      row.dismissable = session.state == AgentSession::State::done;
    }
    layout.rows.push_back(std::move(row));
  }
  // Controls appear only when one page cannot hold every session.
  layout.showsControls = size < count;
  if (layout.showsControls) {
    // The start is zero-based and the end exclusive, so only the start needs + 1. With start 5,
    // size 5 and count 12 the text reads 6–10 / 12, the previous target is 0 and the next is 10.
    layout.position = std::to_string(layout.start + 1) + "\u2013" + std::to_string(layout.end) + " / " + std::to_string(count);
    // A start need not be a multiple of the page size: start 3 with size 5 goes back to 0, not -2.
    // At the first row the target stays unset, which marks the control as disabled.
    if (layout.start > 0) layout.previousTarget = std::max(layout.start - size, 0);
    if (layout.start + size < count) layout.nextTarget = layout.start + size;
  }
  return layout;
}

SessionsWidgetView::SessionsWidgetView(SessionsEntry entry, Options options, WidgetActionHandler onAction, QWidget* parent)
    : QWidget(parent), entry_(std::move(entry)), options_(std::move(options)), onAction_(std::move(onAction)) {
  // Calling an empty std::function throws, and currentLayout() calls this one without checking.
  if (!options_.now) options_.now = [] { return std::chrono::system_clock::now(); };
}

SessionsWidgetView::Geometry SessionsWidgetView::geometry() const {
  const int headerHeight = std::max(kLogoSize, QFontMetrics(UsageFonts::caption()).height());
  Geometry geometry;
  geometry.header = QRect(WidgetStyle::kPadding, WidgetStyle::kPadding, width() - 2 * WidgetStyle::kPadding, headerHeight);
  // QRect::bottom() is the last row inside the rectangle, so + 1 gives the first row below the
  // header before the gap is added.
  const int top = geometry.header.bottom() + 1 + kHeaderSpacing;
  // A widget too short for its header gets a content height of 0 instead of a negative one, which
  // would otherwise reach the paging.
  geometry.content = QRect(WidgetStyle::kPadding, top, width() - 2 * WidgetStyle::kPadding, std::max(0, height() - WidgetStyle::kPadding - top));
  return geometry;
}

SessionsWidgetView::Layout SessionsWidgetView::currentLayout() const {
  // Reads the clock on each call. The time affects only the row contents, so layouts taken moments
  // apart from the same entry and size keep their rectangles in place.
  return layout(entry_, options_.family, options_.updateRequired, geometry().content.height(), rowHeight(),
                options_.now(), options_.locale);
}

// The order of the result matters, because hitAt takes the first area containing the point.
std::vector<SessionsWidgetView::HitArea> SessionsWidgetView::hitAreas() const {
  const Layout shown = currentLayout();
  const Geometry box = geometry();
  const ProviderOption option = providerOption(entry_.provider);
  const int symbol = symbolSize();
  std::vector<HitArea> areas;
  // Header buttons from the trailing edge: clear finished, then new session before it.
  int right = box.header.right() + 1;
  // The right variable is the exclusive edge still free. From 300 with 12-wide symbols, clear
  // finished starts at 288 and new session at 272; without the former, new session moves to 288.
  if (shown.showsClearFinished) {
    right -= symbol;
    areas.push_back({QRect(right, box.header.center().y() - symbol / 2, symbol, symbol),
                     ClearFinishedSessionsIntent{option}, localized("Clear finished"), "checkmark.circle"});
    right -= 4;
  }
  if (shown.newSession) {
    right -= symbol;
    areas.push_back({QRect(right, box.header.center().y() - symbol / 2, symbol, symbol), OpenLink{*shown.newSession},
                     localized("New session"), "plus.circle"});
  }
  if (shown.body == Body::page) {
    const int rowH = rowHeight();
    int y = box.content.top();
    for (const auto& row : shown.rows) {
      QRect rowBox(box.content.left(), y, box.content.width(), rowH);
      if (row.dismissable) {
        const int size = QFontMetrics(UsageFonts::smallCaption()).ascent() + 2;
        areas.push_back({QRect(rowBox.right() + 1 - size, rowBox.center().y() - size / 2, size, size),
                         DismissSessionIntent{option, row.sessionID}, localized("Dismiss task"), "xmark.circle"});
        // Cuts the button and a gap of 4 off the row's link, so the two areas do not overlap.
        // paintEvent shortens the row by the same amount.
        rowBox.setRight(rowBox.right() - size - 4);
      }
      if (row.link) areas.push_back({rowBox, OpenLink{*row.link}, row.content.accessibilityLabel, ""});
      y += rowH + shown.spacing;
    }
    if (shown.showsControls) {
      // Counts the rows of a full page, not those shown, so the controls stay put on a short last
      // page. With 3 rows of 16 and spacing 6 they start 12 + 48 + 6 = 66 below the content's top.
      const int controlsTop = box.content.top() + (shown.pageSize - 1) * shown.spacing + shown.pageSize * rowH + shown.spacing;
      const int nextLeft = box.content.right() + 1 - symbol;
      const int previousLeft = nextLeft - kControlsSpacing - symbol;
      // A control without a target gets no area, so a click on it does no paging; paintEvent draws
      // its symbol separately.
      if (shown.previousTarget)
        areas.push_back({QRect(previousLeft, controlsTop, symbol, rowH), ShowSessionsPageIntent{option, *shown.previousTarget},
                         localized("Previous page"), "chevron.up"});
      if (shown.nextTarget)
        areas.push_back({QRect(nextLeft, controlsTop, symbol, rowH), ShowSessionsPageIntent{option, *shown.nextTarget},
                         localized("Next page"), "chevron.down"});
    }
  }
  // Covers the whole widget, so it must stay last or it would swallow clicks meant for the header
  // buttons.
  if (shown.widgetURL) areas.push_back({rect(), OpenLink{*shown.widgetURL}, "", ""});
  return areas;
}

// The result points into the caller's vector, which is refilled here and must outlive the use of
// the pointer. Null means that nothing clickable lies under the point.
const SessionsWidgetView::HitArea* SessionsWidgetView::hitAt(QPoint point, std::vector<HitArea>& areas) const {
  areas = hitAreas();
  for (const auto& area : areas)
    if (area.rect.contains(point)) return &area;
  return nullptr;
}

// A press on a button or row is ours; anywhere else it goes to the window, which drags.
void SessionsWidgetView::mousePressEvent(QMouseEvent* event) {
  std::vector<HitArea> areas;
  // Without a handler nothing counts as clickable. Accepting the press makes Qt send the matching
  // release here, where the action runs.
  if (event->button() == Qt::LeftButton && onAction_ && hitAt(event->position().toPoint(), areas)) {
    event->accept();
    return;
  }
  event->ignore();
}

void SessionsWidgetView::mouseReleaseEvent(QMouseEvent* event) {
  std::vector<HitArea> areas;
  if (event->button() != Qt::LeftButton || !onAction_) return;
  // Looks the area up again at the release point in a fresh layout; nothing is remembered from the
  // press.
  if (const HitArea* area = hitAt(event->position().toPoint(), areas)) {
    const WidgetAction action = area->action;
    // Must remain the last statement, since members may be gone once the handler returns.
    onAction_(action);  // may replace this view
  }
}

// Paints the header and all active buttons first, then the body. The notices return from the
// switch; only a page goes on to the rows and controls.
void SessionsWidgetView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor foreground = palette().color(QPalette::WindowText);
  const Geometry box = geometry();
  const Layout shown = currentLayout();
  const qreal dpr = devicePixelRatioF();
  const int symbol = symbolSize();

  // Header
  const QImage logo = ProviderLogo::image(entry_.provider, options_.fullColor, kLogoSize, foreground, dpr);
  painter.drawImage(QPointF(box.header.left(), box.header.center().y() - kLogoSize / 2.0), logo);
  QFont nameFont = UsageFonts::caption();
  nameFont.setWeight(QFont::DemiBold);
  painter.setFont(nameFont);
  painter.setPen(foreground);
  painter.drawText(box.header.adjusted(kLogoSize + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromStdString(shown.name));
  const QColor secondary = emphasized(foreground, Emphasis::secondary);
  const QColor tertiary = emphasized(foreground, Emphasis::tertiary);
  // Active page and dismiss buttons are drawn here too, as they come from the same list as the
  // header's. Rows and the whole-widget link carry no symbol and are skipped.
  for (const auto& area : hitAreas()) {
    if (area.symbol.empty()) continue;
    const QColor color = std::holds_alternative<DismissSessionIntent>(area.action) ? tertiary : secondary;
    const QString name = QString::fromStdString(area.symbol);
    // Page buttons are as tall as a row but only a symbol wide; taking the shorter side keeps the
    // icon square.
    const int size = std::min(area.rect.width(), area.rect.height());
    const QPixmap icon = Symbols::tinted(name, QSize(size, size), dpr, color);
    if (!icon.isNull()) painter.drawPixmap(area.rect.left(), area.rect.center().y() - size / 2, icon);
  }

  switch (shown.body) {
    case Body::updateRequired:
      ContentUnavailableView::paint(painter, box.content, UpdateRequiredPlaceholder::content(), foreground);
      return;
    // layout() supplies no message for this body, so its texts are chosen here.
    case Body::needsApproval: {
      QFont title = UsageFonts::caption();
      title.setWeight(QFont::DemiBold);
      painter.setFont(title);
      painter.setPen(SystemColors::orange());
      const int titleHeight = QFontMetrics(title).height();
      const QPixmap shield = Symbols::tinted("exclamationmark.shield", QSize(symbol, symbol), dpr, SystemColors::orange());
      if (!shield.isNull()) painter.drawPixmap(box.content.left(), box.content.top() + (titleHeight - symbol) / 2, shield);
      painter.drawText(QRect(box.content.left() + symbol + 4, box.content.top(), box.content.width() - symbol - 4, titleHeight),
                       Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(localized("Codex hooks need approval")));
      painter.setFont(UsageFonts::smallCaption());
      painter.setPen(secondary);
      painter.drawText(box.content.adjusted(0, titleHeight + 4, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                       QString::fromStdString(localized(
                           "Run codex, type /hooks and trust the vesk-hook entries, then restart the Codex app.")));
      return;
    }
    case Body::notInstalled:
    case Body::notTracking:
    case Body::empty: {
      painter.setFont(UsageFonts::caption());
      const QString text = QString::fromStdString(shown.messageText);
      const QFontMetrics metrics(painter.font());
      const QPixmap icon = Symbols::tinted(QString::fromStdString(shown.messageSymbol), QSize(symbol, symbol), dpr, secondary);
      // If the symbol cannot be drawn, its space is given up and the text is centred alone.
      const int iconWidth = icon.isNull() ? 0 : symbol + 4;
      // The height of 1000 only leaves room for wrapping while measuring. Icon and text are then
      // centred as one group: width 200, icon 18 and text 100 put the left edge at 41.
      const QRect textBox = metrics.boundingRect(QRect(0, 0, box.content.width() - iconWidth, 1000),
                                                 Qt::AlignCenter | Qt::TextWordWrap, text);
      const int left = box.content.left() + (box.content.width() - iconWidth - textBox.width()) / 2;
      const int top = box.content.top() + (box.content.height() - textBox.height()) / 2;
      // Centres the icon on the first line when the text wraps: for text 32 high with lines of 16,
      // it is placed within the top 16.
      if (!icon.isNull()) painter.drawPixmap(left, top + (std::min(textBox.height(), metrics.height()) - symbol) / 2, icon);
      painter.setPen(secondary);
      painter.drawText(QRect(left + iconWidth, top, textBox.width(), textBox.height()), Qt::AlignCenter | Qt::TextWordWrap, text);
      return;
    }
    case Body::page: break;
  }

  const int rowH = rowHeight();
  // One width, measured from a sample text, serves all rows so that their elapsed column does not
  // shift from row to row.
  const int elapsedWidth = QFontMetrics(UsageFonts::smallCaption()).horizontalAdvance(QStringLiteral("00h 00m")) + 4;
  int y = box.content.top();
  for (const auto& row : shown.rows) {
    QRect rowBox(box.content.left(), y, box.content.width(), rowH);
    // Same reduction as in hitAreas, which keeps the row's content clear of the dismiss button.
    if (row.dismissable) rowBox.setRight(rowBox.right() - (QFontMetrics(UsageFonts::smallCaption()).ascent() + 2) - 4);
    SessionRow::paint(painter, rowBox, row.content, foreground, elapsedWidth);
    y += rowH + shown.spacing;
  }
  if (shown.showsControls) {
    // Repeats the formula in hitAreas; change both together or the symbols drift from their click
    // areas.
    const int controlsTop = box.content.top() + (shown.pageSize - 1) * shown.spacing + shown.pageSize * rowH + shown.spacing;
    painter.setFont(UsageFonts::smallCaption());
    painter.setPen(tertiary);
    painter.drawText(QRect(box.content.left(), controlsTop, box.content.width(), rowH), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromStdString(shown.position));
    // Disabled controls are bare symbols in the faintest style.
    const QColor quaternary = emphasized(foreground, Emphasis::quaternary);
    const int nextLeft = box.content.right() + 1 - symbol;
    const int previousLeft = nextLeft - kControlsSpacing - symbol;
    // Only missing targets are drawn here, since active controls were already painted from the hit
    // areas.
    if (!shown.previousTarget) {
      const QPixmap icon = Symbols::tinted("chevron.up", QSize(symbol, symbol), dpr, quaternary);
      if (!icon.isNull()) painter.drawPixmap(previousLeft, controlsTop + (rowH - symbol) / 2, icon);
    }
    if (!shown.nextTarget) {
      const QPixmap icon = Symbols::tinted("chevron.down", QSize(symbol, symbol), dpr, quaternary);
      if (!icon.isNull()) painter.drawPixmap(nextLeft, controlsTop + (rowH - symbol) / 2, icon);
    }
  }
}

}  // namespace vesk
