/*
 * Reads, queries, changes, compares and writes property lists, binary or XML, through libplist.
 * parse() first scans the raw bytes against limits, then lets libplist build the tree, then
 * measures that tree. A list is a node pointer plus a shared owner of the whole tree, so a list
 * taken out of another points into the same tree and keeps it alive. Only a dictionary at the root
 * of its tree can be changed, and set() copies a shared tree first. The walks over nested nodes
 * here keep their own stack instead of recursing.
 */
#include "Platform/PropertyList.h"

#include <plist/plist.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace vesk {
namespace {

// The class holds its nodes as void*; this gives them back the type libplist's functions take.
plist_t node(void* value) { return static_cast<plist_t>(value); }

// Binary lists: the trailer's fields, read big-endian.
std::uint64_t bigEndian(std::string_view bytes, std::size_t at, std::size_t width) {
  // The caller must have checked that `at + width` lies within `bytes`, and a width above 8 would
  // push bits out. The bytes 01 02 give 1, then 1 * 256 + 2 = 258.
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Walks the object graph of a binary list the way libplist will copy it out, without
// recursing: every reference is one more object, so a cycle, a nesting deeper than the limit
// or a graph that expands beyond one object per byte of input is refused before libplist
// builds anything.
bool boundedBinary(std::string_view bytes) {
  constexpr std::size_t kTrailer = 32;
  constexpr std::size_t kHeader = 8;
  if (bytes.size() < kHeader + kTrailer) return false;
  const std::size_t trailer = bytes.size() - kTrailer;
  // The trailer is the last 32 bytes: the two widths sit at bytes 6 and 7, followed by three
  // 8-byte numbers, namely the object count, the index of the top object and the start of the
  // offset table.
  const std::size_t offsetSize = static_cast<unsigned char>(bytes[trailer + 6]);
  const std::size_t referenceSize = static_cast<unsigned char>(bytes[trailer + 7]);
  const std::uint64_t objects = bigEndian(bytes, trailer + 8, 8);
  const std::uint64_t top = bigEndian(bytes, trailer + 16, 8);
  const std::uint64_t table = bigEndian(bytes, trailer + 24, 8);
  // Widths up to 8 fit the 64-bit result of bigEndian, and ruling out 0 keeps the divisions below
  // defined.
  if (offsetSize < 1 || offsetSize > 8 || referenceSize < 1 || referenceSize > 8) return false;
  if (objects < 1 || top >= objects || table < kHeader || table > trailer) return false;
  // Dividing avoids the overflow that `objects * offsetSize` could have. With the table at 60, the
  // trailer at 100 and 2-byte offsets, at most 20 objects pass. This also bounds the size of
  // `onPath` by the input.
  if (objects > (trailer - table) / offsetSize) return false;

  auto offsetOf = [&](std::uint64_t object) -> std::optional<std::size_t> {
    const std::uint64_t offset = bigEndian(bytes, static_cast<std::size_t>(table + object * offsetSize), offsetSize);
    // An object has to start between the header and the offset table, so its marker byte can be
    // read without another check.
    if (offset < kHeader || offset >= table) return std::nullopt;
    return static_cast<std::size_t>(offset);
  };
  // The references of a container object: where they start and how many there are; no
  // references for anything else.
  struct References {
    std::size_t start = 0;
    std::uint64_t count = 0;
  };
  auto referencesOf = [&](std::size_t offset) -> std::optional<References> {
    const auto marker = static_cast<unsigned char>(bytes[offset]);
    // The high four bits of a marker give the kind (0xA array, 0xC set, 0xD dictionary) and the
    // low four the count. 0xD2 is a dictionary of 2 entries, hence 4 references.
    const unsigned kind = marker >> 4;
    if (kind != 0xA && kind != 0xC && kind != 0xD) return References{};
    std::uint64_t count = marker & 0xF;
    std::size_t start = offset + 1;
    // A count of 15 means that the real count follows as an integer object. In DF 10 14 the second
    // byte announces one byte of number, the third gives 20 entries, and the references start 3
    // bytes after the object's offset.
    if (count == 0xF) {
      if (start >= table) return std::nullopt;
      const auto sizeMarker = static_cast<unsigned char>(bytes[start]);
      // Only an integer marker is accepted, with a width of 1, 2, 4 or 8 bytes.
      if ((sizeMarker >> 4) != 0x1 || (sizeMarker & 0xF) > 3) return std::nullopt;
      const std::size_t width = std::size_t{1} << (sizeMarker & 0xF);
      if (start + 1 + width > table) return std::nullopt;
      count = bigEndian(bytes, start + 1, width);
      start += 1 + width;
    }
    // This check comes before the doubling so that `count * 2` cannot overflow; the one after it
    // covers the doubled number.
    if (start > table || count > (table - start) / referenceSize) return std::nullopt;
    if (kind == 0xD) count *= 2;  // keys, then values
    if (count > (table - start) / referenceSize) return std::nullopt;
    return References{start, count};
  };

  // One object on the way from the top to the current one, with the index of its next reference to
  // follow.
  struct Frame {
    std::uint64_t object;
    References references;
    std::uint64_t next = 0;
  };
  // Marks only the objects on the current path, not those seen before: an object may be referenced
  // twice side by side, but one that contains itself is a cycle.
  std::vector<bool> onPath(static_cast<std::size_t>(objects), false);
  std::vector<Frame> path;
  std::uint64_t expanded = 0;
  auto enter = [&](std::uint64_t object) {
    if (object >= objects || onPath[object]) return false;
    // `expanded` counts an object again each time it is reached. Thirty arrays that each refer
    // twice to the next one take little space but would unfold into over a billion nodes; the
    // count stops that at the input's length.
    if (++expanded > bytes.size() || path.size() > static_cast<std::size_t>(PropertyList::kMaximumDepth)) return false;
    const auto offset = offsetOf(object);
    if (!offset) return false;
    const auto references = referencesOf(*offset);
    if (!references) return false;
    onPath[object] = true;
    path.push_back({object, *references});
    return true;
  };
  if (!enter(top)) return false;
  while (!path.empty()) {
    Frame& frame = path.back();
    // Objects without references also get a frame, and it is dropped here on the next turn.
    // Clearing the mark lets a sibling refer to the same object again.
    if (frame.next == frame.references.count) {
      onPath[frame.object] = false;
      path.pop_back();
      continue;
    }
    const std::uint64_t child = bigEndian(
        bytes, static_cast<std::size_t>(frame.references.start + frame.next * referenceSize), referenceSize);
    // This has to happen before enter(): its push_back may move the frames in memory and leave
    // `frame` dangling.
    ++frame.next;
    if (!enter(child)) return false;
  }
  return true;
}

// Skips from `at` past the first `end`; false when there is none.
bool skipPast(std::string_view bytes, std::size_t& at, std::string_view end) {
  const std::size_t found = bytes.find(end, at);
  if (found == std::string_view::npos) return false;
  at = found + end.size();
  return true;
}

// The element nesting of an XML list, counted before libplist parses it: comments, CDATA,
// processing instructions and declarations are skipped, quoted attribute values cannot end a
// tag, and anything the scan cannot follow is refused.
bool boundedXml(std::string_view bytes) {
  int depth = 0;
  std::size_t at = 0;
  while ((at = bytes.find('<', at)) != std::string_view::npos) {
    // `at` still points at the '<' here, and each branch below moves it past the construct it
    // recognised, so the search goes on behind it.
    const std::string_view rest = bytes.substr(at);
    if (rest.starts_with("<!--")) {
      if (!skipPast(bytes, at, "-->")) return false;
      continue;
    }
    if (rest.starts_with("<![CDATA[")) {
      if (!skipPast(bytes, at, "]]>")) return false;
      continue;
    }
    if (rest.starts_with("<?")) {
      if (!skipPast(bytes, at, "?>")) return false;
      continue;
    }
    if (rest.starts_with("<!")) {
      if (!skipPast(bytes, at, ">")) return false;
      continue;
    }
    const bool closing = rest.starts_with("</");
    char quote = 0;
    std::size_t end = at + 1;
    for (; end < bytes.size(); ++end) {
      const char c = bytes[end];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        break;
      }
    }
    if (end >= bytes.size()) return false;
    // A self-closing tag leaves the depth as it is: <plist><array><string/></array></plist> counts
    // 1, 2, 2, 1, 0.
    const bool selfClosing = bytes[end - 1] == '/';
    if (closing) {
      --depth;
    } else if (!selfClosing && ++depth > PropertyList::kMaximumDepth + 1) {  // +1 for <plist>
      return false;
    }
    at = end + 1;
  }
  return true;
}

// The parsed tree stays within the bounds too (the scan above is a guard for the parser; this
// is the exact count that later copies, comparisons and writes rely on).
bool boundedTree(plist_t root, std::size_t limit) {
  // The root has depth 0, so nodes up to kMaximumDepth levels below it pass.
  struct Frame {
    plist_t node;
    int depth;
  };
  std::vector<Frame> stack{{root, 0}};
  std::size_t seen = 0;
  while (!stack.empty()) {
    const Frame frame = stack.back();
    stack.pop_back();
    if (++seen > limit || frame.depth > PropertyList::kMaximumDepth) return false;
    const plist_type type = plist_get_node_type(frame.node);
    if (type == PLIST_ARRAY) {
      const std::uint32_t size = plist_array_get_size(frame.node);
      for (std::uint32_t i = 0; i < size; ++i) stack.push_back({plist_array_get_item(frame.node, i), frame.depth + 1});
    } else if (type == PLIST_DICT) {
      plist_dict_iter iter = nullptr;
      plist_dict_new_iter(frame.node, &iter);
      for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        // libplist hands out a copy of the key, which has to be freed on each turn, while the
        // value still belongs to the tree. A null value marks the end.
        plist_dict_next_item(frame.node, iter, &key, &value);
        std::free(key);
        if (!value) break;
        stack.push_back({value, frame.depth + 1});
      }
      std::free(iter);
    }
  }
  return true;
}

// An integer or a real as a double, none for other types. libplist gives a negative integer as its
// 64 bits, so all bits set becomes -1.0.
std::optional<double> numberOf(plist_t value) {
  const plist_type type = plist_get_node_type(value);
  if (type == PLIST_REAL) {
    double real = 0;
    plist_get_real_val(value, &real);
    return real;
  }
  if (type == PLIST_UINT) {
    std::uint64_t raw = 0;
    plist_get_uint_val(value, &raw);
    return static_cast<double>(static_cast<std::int64_t>(raw));
  }
  return std::nullopt;
}

bool sameScalar(plist_t a, plist_t b) {
  const plist_type type = plist_get_node_type(a);
  const plist_type other = plist_get_node_type(b);
  // Two integers are compared by their bits, since doubles would merge large neighbours such as
  // 2^53 and 2^53 + 1.
  if (type == PLIST_UINT && other == PLIST_UINT) {
    std::uint64_t x = 0, y = 0;
    plist_get_uint_val(a, &x);
    plist_get_uint_val(b, &y);
    return x == y;
  }
  // With a real on either side both become doubles, so the integer 1 equals the real 1.0.
  if ((type == PLIST_UINT || type == PLIST_REAL) && (other == PLIST_UINT || other == PLIST_REAL))
    return numberOf(a) == numberOf(b);
  if (type != other) return false;
  switch (type) {
    case PLIST_BOOLEAN: {
      std::uint8_t x = 0, y = 0;
      plist_get_bool_val(a, &x);
      plist_get_bool_val(b, &y);
      return (x != 0) == (y != 0);
    }
    case PLIST_DATE: {
      std::int32_t xs = 0, xu = 0, ys = 0, yu = 0;
      plist_get_date_val(a, &xs, &xu);
      plist_get_date_val(b, &ys, &yu);
      return xs == ys && xu == yu;
    }
    case PLIST_STRING:
    case PLIST_KEY:
    case PLIST_DATA:
    case PLIST_UID: return plist_compare_node_value(a, b) != 0;
    default: return false;
  }
}

}  // namespace

// Runs once the last list sharing the tree is gone, and frees the root with everything below it.
void PropertyList::Free::operator()(void* value) const { plist_free(node(value)); }

// Takes ownership of `root`; the new list stands for the whole tree.
PropertyList::PropertyList(void* root) : root_(root, Free()), node_(root) {}

std::optional<PropertyList> PropertyList::parse(std::string_view bytes) {
  // libplist takes the length as 32 bits, so longer input is refused rather than cut short by the
  // cast below.
  if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  const auto length = static_cast<std::uint32_t>(bytes.size());
  const bool binary = plist_is_binary(bytes.data(), length) != 0;
  if (binary ? !boundedBinary(bytes) : !boundedXml(bytes)) return std::nullopt;
  plist_t root = nullptr;
  if (binary)
    plist_from_bin(bytes.data(), length, &root);
  else
    plist_from_xml(bytes.data(), length, &root);
  if (!root) return std::nullopt;
  // Wrapped before the last check, so that a tree refused there is freed on return.
  PropertyList list(root);
  if (!boundedTree(root, bytes.size())) return std::nullopt;
  return list;
}

PropertyList PropertyList::parseOrThrow(std::string_view bytes) {
  auto list = parse(bytes);
  if (!list) throw Error();
  return std::move(*list);
}

PropertyList PropertyList::dictionary() { return PropertyList(plist_new_dict()); }

// Types without a counterpart here, such as a UID, become `other`.
PropertyList::Type PropertyList::type() const {
  switch (plist_get_node_type(node(node_))) {
    case PLIST_DICT: return Type::dictionary;
    case PLIST_ARRAY: return Type::array;
    case PLIST_STRING: return Type::string;
    case PLIST_UINT: return Type::integer;
    case PLIST_REAL: return Type::real;
    case PLIST_BOOLEAN: return Type::boolean;
    case PLIST_DATE: return Type::date;
    case PLIST_DATA: return Type::data;
    default: return Type::other;
  }
}

bool PropertyList::isDictionary() const { return type() == Type::dictionary; }

std::size_t PropertyList::count() const {
  switch (type()) {
    case Type::dictionary: return plist_dict_get_size(node(node_));
    case Type::array: return plist_array_get_size(node(node_));
    default: return 0;
  }
}

std::vector<std::string> PropertyList::keys() const {
  std::vector<std::string> result;
  if (!isDictionary()) return result;
  plist_dict_iter iter = nullptr;
  plist_dict_new_iter(node(node_), &iter);
  for (;;) {
    char* key = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(node(node_), iter, &key, &value);
    if (!value) {
      std::free(key);
      break;
    }
    if (key) result.emplace_back(key);
    std::free(key);
  }
  std::free(iter);
  return result;
}

std::optional<PropertyList> PropertyList::value(std::string_view key) const {
  // The lookup takes a C string, which would end at an embedded NUL: a key of "a", NUL, "b" would
  // find the entry "a".
  if (!isDictionary() || key.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string name(key);
  const plist_t item = plist_dict_get_item(node(node_), name.c_str());
  if (!item) return std::nullopt;
  // The entry is not copied: the result shares `root_` and so stays valid after this list is gone.
  return PropertyList(root_, item);
}

std::vector<PropertyList> PropertyList::elements() const {
  std::vector<PropertyList> result;
  if (type() != Type::array) return result;
  const std::uint32_t size = plist_array_get_size(node(node_));
  for (std::uint32_t i = 0; i < size; ++i) result.push_back(PropertyList(root_, plist_array_get_item(node(node_), i)));
  return result;
}

std::optional<std::string> PropertyList::text() const {
  if (type() != Type::string) return std::nullopt;
  // libplist allocates this string for the caller, so it is copied and then freed.
  char* value = nullptr;
  plist_get_string_val(node(node_), &value);
  if (!value) return std::nullopt;
  std::string result(value);
  std::free(value);
  return result;
}

std::optional<std::int64_t> PropertyList::integer() const {
  if (type() != Type::integer) return std::nullopt;
  std::uint64_t raw = 0;
  plist_get_uint_val(node(node_), &raw);
  return static_cast<std::int64_t>(raw);
}

// Strict about the type: an integer gives none here, although numberOf would convert it.
std::optional<double> PropertyList::real() const {
  if (type() != Type::real) return std::nullopt;
  return numberOf(node(node_));
}

std::optional<bool> PropertyList::boolean() const {
  if (type() != Type::boolean) return std::nullopt;
  std::uint8_t value = 0;
  plist_get_bool_val(node(node_), &value);
  return value != 0;
}

std::optional<std::string> PropertyList::data() const {
  if (type() != Type::data) return std::nullopt;
  std::uint64_t length = 0;
  // The pointer leads into the tree and must not be freed. The length is passed on because data
  // may contain zero bytes; empty data gives an empty string, not none.
  const char* bytes = plist_get_data_ptr(node(node_), &length);
  return std::string(bytes ? bytes : "", bytes ? static_cast<std::size_t>(length) : 0);
}

std::optional<std::string> PropertyList::string(std::string_view key) const {
  const auto item = value(key);
  return item ? item->text() : std::nullopt;
}

std::optional<Dates::Date> PropertyList::date(std::string_view key) const {
  const auto item = value(key);
  if (!item || item->type() != Type::date) return std::nullopt;
  std::int32_t seconds = 0, microseconds = 0;
  plist_get_date_val(node(item->node_), &seconds, &microseconds);
  // libplist counts dates from the start of 2001 too, with the fraction apart: 10 seconds and
  // 500000 microseconds make 10.5.
  return Dates::fromSecondsSince2001(seconds + microseconds / 1e6);
}

void PropertyList::set(std::string_view key, const PropertyList& value) {
  // A list taken out of another one is not the root of its tree, and changing it would change the
  // list it came from; such a call does nothing, silently.
  if (!isDictionary() || node_ != root_.get() || key.find('\0') != std::string_view::npos) return;
  // Copies share one tree: the first change gives this one a tree of its own.
  if (root_.use_count() > 1) {
    // `node_` has to follow the new root, or the change would land in the old tree, which the
    // other lists still use.
    root_ = std::shared_ptr<void>(plist_copy(node(node_)), Free());
    node_ = root_.get();
  }
  const std::string name(key);
  // The dictionary takes ownership of the node it is given, so it gets a copy and `value` keeps
  // its own tree. Setting a list into itself therefore inserts a snapshot. An existing entry under
  // the key is replaced.
  plist_dict_set_item(node(node_), name.c_str(), plist_copy(node(value.node_)));
}

std::string PropertyList::binary() const {
  char* bytes = nullptr;
  std::uint32_t length = 0;
  // Writing starts at `node_`, so a list taken out of another one writes its own part only.
  // Without a result from libplist the string is empty.
  plist_to_bin(node(node_), &bytes, &length);
  if (!bytes) return {};
  std::string result(bytes, length);
  std::free(bytes);
  return result;
}

// Pairs still to be compared wait in `pending`, and the first difference ends the walk. Arrays
// must match in order; dictionaries may list their keys differently, so {a: 1, b: 2} equals {b: 2,
// a: 1.0}.
bool operator==(const PropertyList& left, const PropertyList& right) {
  std::vector<std::pair<plist_t, plist_t>> pending{{node(left.node_), node(right.node_)}};
  while (!pending.empty()) {
    const auto [a, b] = pending.back();
    pending.pop_back();
    const plist_type type = plist_get_node_type(a);
    if (type == PLIST_ARRAY || type == PLIST_DICT) {
      if (plist_get_node_type(b) != type) return false;
      if (type == PLIST_ARRAY) {
        const std::uint32_t size = plist_array_get_size(a);
        if (plist_array_get_size(b) != size) return false;
        for (std::uint32_t i = 0; i < size; ++i) pending.emplace_back(plist_array_get_item(a, i), plist_array_get_item(b, i));
        continue;
      }
      // With equal sizes, finding each key of `a` in `b` is enough: `b` then has no room for a key
      // of its own.
      if (plist_dict_get_size(a) != plist_dict_get_size(b)) return false;
      plist_dict_iter iter = nullptr;
      plist_dict_new_iter(a, &iter);
      bool same = true;
      for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(a, iter, &key, &value);
        if (!value) {
          std::free(key);
          break;
        }
        const plist_t other = key ? plist_dict_get_item(b, key) : nullptr;
        std::free(key);
        // Leaves the loop instead of returning, so that the iterator is still freed below.
        if (!other) {
          same = false;
          break;
        }
        pending.emplace_back(value, other);
      }
      std::free(iter);
      if (!same) return false;
      continue;
    }
    // Also ends the case of a scalar against an array or dictionary, since the types differ there.
    if (!sameScalar(a, b)) return false;
  }
  return true;
}

}  // namespace vesk
