/*
 * Supplies the entries behind the websites widget, either from the injected loader or from a fixed
 * sample. placeholder() and the gallery path of snapshot() use the sample without calling the
 * loader, while getTimeline() passes on exactly what the loader returned, even nothing. The loader
 * is called unchecked, so it must hold a function.
 */
#include "Widget/WebsitesTimelineProvider.h"

#include <chrono>

namespace vesk::WebsitesTimelineProvider {
namespace {

WebsitesSnapshot buildPreview(Dates::Date now) {
  using Health = WebsitesSnapshot::Health;
  WebsitesSnapshot sample;
  sample.date = now;
  sample.isSignedIn = true;
  // Each build makes new random ids; the one static copy in preview() keeps them steady for the
  // process.
  sample.sites = {
      {Uuid::random(), "example.com", Health::up, std::nullopt, 84, std::nullopt, 1.0, std::nullopt},
      {Uuid::random(), "shop.example.com", Health::up, std::nullopt, 212, now + std::chrono::hours(24 * 12), 0.998,
       std::nullopt},
      {Uuid::random(), "api.example.com", Health::down, 502, std::nullopt, std::nullopt, 0.941, std::nullopt},
  };
  return sample;
}

}  // namespace

const WebsitesSnapshot& preview() {
  static const WebsitesSnapshot sample = buildPreview(std::chrono::system_clock::now());
  return sample;
}

WebsitesEntry placeholder(Dates::Date now) { return {now, preview()}; }

WebsitesEntry snapshot(bool isPreview, Dates::Date now, const SnapshotLoader& load) {
  if (isPreview) return {now, preview()};
  auto stored = load();
  // Both arms need the same type, hence the explicit optional around the sample.
  return {now, stored ? std::move(stored) : std::optional<WebsitesSnapshot>(preview())};
}

Timeline<WebsitesEntry> getTimeline(const Clock& clock, const SnapshotLoader& load) {
  const auto now = clock.now();
  auto loaded = load();
  Timeline<WebsitesEntry> timeline;
  timeline.entries.push_back({now, std::move(loaded)});
  timeline.policy = ReloadPolicy::after(
      clock.now() + std::chrono::duration_cast<Dates::Date::duration>(std::chrono::duration<double>(kReloadAfterSeconds)));
  return timeline;
}

}  // namespace vesk::WebsitesTimelineProvider
