/*
 * Parses one session record straight from its text with a cursor that only moves forward. The
 * reader's read drives the grammar of the outer object and sends each value to string, number or
 * skipValue, which share at_ and on success leave it just past what they took. A failed value ends
 * the whole read, so the cursor need not be restored. The raw provider and state names and the
 * times are converted only after the whole text has been accepted.
 */
#include "Core/Sessions/FlatRecord.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace vesk::FlatRecord {
namespace {

// Holds a view, not a copy, so the text must outlive the reader. One instance serves one read,
// since at_ is not reset.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::optional<AgentSession> read() {
    // One bit for each known member, so that seen can catch both repeats and gaps. The required
    // bits add up to 119; title, with the value 8, is left out because a record may lack it.
    enum Member : unsigned { provider = 1, sessionID = 2, project = 4, title = 8, state = 16, updated = 32, turn = 64 };
    constexpr unsigned kRequired = provider | sessionID | project | state | updated | turn;
    AgentSession session;
    std::string providerText, stateText;
    std::string_view key;
    double updatedAt = 0, turnStartedAt = 0;
    unsigned seen = 0;
    skipSpace();
    if (!take('{')) return std::nullopt;
    skipSpace();
    if (!take('}')) {
      for (;;) {
        if (!take('"') || !name(key)) return std::nullopt;
        skipSpace();
        if (!take(':')) return std::nullopt;
        skipSpace();
        // Marks the member before reading it, so a second occurrence fails instead of overwriting
        // the first.
        const auto into = [&](unsigned member, std::string& text) {
          if (seen & member) return false;
          seen |= member;
          return take('"') && string(text);
        };
        const auto numberInto = [&](unsigned member, double& value) {
          if (seen & member) return false;
          seen |= member;
          return number(value);
        };
        bool good;
        if (key == "provider") good = into(provider, providerText);
        else if (key == "sessionID") good = into(sessionID, session.sessionID);
        else if (key == "project") good = into(project, session.project);
        else if (key == "title") good = into(title, session.title.emplace());
        else if (key == "state") good = into(state, stateText);
        else if (key == "updatedAt") good = numberInto(updated, updatedAt);
        else if (key == "turnStartedAt") good = numberInto(turn, turnStartedAt);
        else good = skipValue();
        if (!good) return std::nullopt;
        skipSpace();
        if (take('}')) break;
        // After a comma the loop demands an opening quote, so a trailing comma as in
        // {"title":"a",} is rejected.
        if (!take(',')) return std::nullopt;
        skipSpace();
      }
    }
    skipSpace();
    // Text after the closing brace fails, and so does an empty object, which gets here with no
    // bits set.
    if (at_ != text_.size() || (seen & kRequired) != kRequired) return std::nullopt;
    auto providerValue = providerFromRaw(providerText);
    auto stateValue = sessionStateFromRaw(stateText);
    if (!providerValue || !stateValue) return std::nullopt;
    session.provider = *providerValue;
    session.state = *stateValue;
    session.updatedAt = Dates::fromSecondsSince1970(updatedAt);
    session.turnStartedAt = Dates::fromSecondsSince1970(turnStartedAt);
    return session;
  }

 private:
  bool take(char c) {
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  void skipSpace() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t'))
      ++at_;
  }
  // Looks ahead without a bounds check at the call: past the end it gives 0, which lies outside
  // the ranges utf8Length accepts, so a sequence cut off by the end of the text fails there.
  unsigned char byte(std::size_t offset) const {
    return at_ + offset < text_.size() ? static_cast<unsigned char>(text_[at_ + offset]) : 0;
  }

  // A member's name after its opening quote, as it stands in the text: one with an escape is
  // the parser's.
  bool name(std::string_view& out) {
    const std::size_t start = at_;
    while (at_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        // The postfix step cuts the name before the quote yet leaves the cursor after it.
        out = text_.substr(start, at_++ - start);
        return true;
      }
      if (c == '\\' || c < 0x20) return false;
      const std::size_t length = c < 0x80 ? 1 : utf8Length();
      if (length == 0) return false;
      at_ += length;
    }
    return false;
  }

  // The rest of a string after its opening quote. Non-ASCII must be well-formed UTF-8 (no
  // overlong forms, no surrogates, nothing past U+10FFFF), as the parser requires.
  bool string(std::string& out) {
    out.clear();
    for (;;) {
      const std::size_t start = at_;
      while (at_ < text_.size()) {
        const auto c = static_cast<unsigned char>(text_[at_]);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++at_;
      }
      out.append(text_.substr(start, at_ - start));
      if (at_ >= text_.size()) return false;
      const auto c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        // The tables pair by position: the letter n is at index 5 of kFrom, and index 5 of kTo
        // holds the line feed.
        static constexpr std::string_view kFrom = "\"\\/bfnrt", kTo = "\"\\/\b\f\n\r\t";
        const auto which = kFrom.find(static_cast<char>(byte(1)));
        if (byte(1) == 0 || which == std::string_view::npos) return false;  // \u and the rest: the parser's
        out.push_back(kTo[which]);
        at_ += 2;
        continue;
      }
      const std::size_t length = utf8Length();
      if (length == 0) return false;
      out.append(text_.substr(at_, length));
      at_ += length;
    }
  }
  // Length in bytes of the non-ASCII sequence at the cursor, or 0 if it is ill-formed. Four lead
  // bytes narrow the range of the second byte: E0 and F0 to shut out overlong forms, ED for
  // surrogates, F4 for values past U+10FFFF. So E2 82 AC gives 3, while C0 80 gives 0 because C0
  // is not an accepted lead.
  std::size_t utf8Length() const {
    const unsigned char lead = byte(0);
    auto within = [&](std::size_t offset, unsigned char low, unsigned char high) {
      return byte(offset) >= low && byte(offset) <= high;
    };
    auto tail = [&](std::size_t from, std::size_t to) {
      for (std::size_t i = from; i < to; ++i)
        if (!within(i, 0x80, 0xBF)) return false;
      return true;
    };
    if (lead >= 0xC2 && lead <= 0xDF) return tail(1, 2) ? 2 : 0;
    if (lead == 0xE0) return within(1, 0xA0, 0xBF) && tail(2, 3) ? 3 : 0;
    if (lead == 0xED) return within(1, 0x80, 0x9F) && tail(2, 3) ? 3 : 0;
    if (lead >= 0xE1 && lead <= 0xEF) return tail(1, 3) ? 3 : 0;
    if (lead == 0xF0) return within(1, 0x90, 0xBF) && tail(2, 4) ? 4 : 0;
    if (lead >= 0xF1 && lead <= 0xF3) return tail(1, 4) ? 4 : 0;
    if (lead == 0xF4) return within(1, 0x80, 0x8F) && tail(2, 4) ? 4 : 0;
    return 0;
  }

  // A JSON number, read as the parser does: its nearest double (a whole number the parser keeps
  // as an integer converts to that same double); none past the double's range.
  bool number(double& value) {
    const std::size_t start = at_;
    auto digits = [&] {
      const std::size_t from = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      return at_ - from;
    };
    take('-');
    if (take('0')) {
      // JSON forbids leading zeros, so 0 and 0.5 pass but 05 does not.
      if (byte(0) >= '0' && byte(0) <= '9') return false;
    } else if (digits() == 0) {
      return false;
    }
    if (take('.') && digits() == 0) return false;
    if (take('e') || take('E')) {
      if (!take('+')) take('-');
      if (digits() == 0) return false;
    }
    // from_chars alone would also take forms such as 05 or inf, hence the grammar check above. A
    // number like 1e999 comes back as out of range and fails.
    const auto [end, error] = std::from_chars(text_.data() + start, text_.data() + at_, value);
    return error == std::errc() && end == text_.data() + at_ && std::isfinite(value);
  }

  // A member this record does not use: a string or a number; anything else is the parser's.
  bool skipValue() {
    if (take('"')) {
      std::string ignored;
      return string(ignored);
    }
    double ignored;
    return number(ignored);
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<AgentSession> read(std::string_view text) { return Reader(text).read(); }

}  // namespace vesk::FlatRecord
