#include "search/key_string.h"

#include <array>
#include <optional>

namespace qr {
namespace {

constexpr uint16_t kVkShift = 0x10, kVkControl = 0x11, kVkMenu = 0x12;
constexpr uint16_t kVkReturn = 0x0D, kVkTab = 0x09;
// A repeat count larger than this is unreadable rather than a flood of keystrokes.
constexpr unsigned kMaxRepeat = 1000;
// Groups nested deeper than this are unreadable (keeps the recursion bounded).
constexpr int kMaxGroupDepth = 64;

struct KeyName {
  std::u16string_view name;
  uint16_t vk;
};
constexpr std::array<KeyName, 35> kKeyNames{{
    {u"ENTER", 0x0D},     {u"TAB", 0x09},        {u"BACKSPACE", 0x08},  {u"BS", 0x08},
    {u"BKSP", 0x08},      {u"DELETE", 0x2E},     {u"DEL", 0x2E},        {u"ESC", 0x1B},
    {u"HOME", 0x24},      {u"END", 0x23},        {u"LEFT", 0x25},       {u"RIGHT", 0x27},
    {u"UP", 0x26},        {u"DOWN", 0x28},       {u"INSERT", 0x2D},     {u"INS", 0x2D},
    {u"PGUP", 0x21},      {u"PGDN", 0x22},       {u"BREAK", 0x03},      {u"CAPSLOCK", 0x14},
    {u"NUMLOCK", 0x90},   {u"SCROLLLOCK", 0x91}, {u"PRTSC", 0x2C},      {u"HELP", 0x2F},
    {u"ADD", 0x6B},       {u"SUBTRACT", 0x6D},   {u"MULTIPLY", 0x6A},   {u"DIVIDE", 0x6F},
    {u"ESCAPE", 0x1B},    {u"PAGEUP", 0x21},     {u"PAGEDOWN", 0x22},   {u"PRINTSCREEN", 0x2C},
    {u"CAPS", 0x14},      {u"RETURN", 0x0D},     {u"SPACE", 0x20},
}};

char16_t Upper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

std::optional<uint16_t> LookUpKeyName(std::u16string_view name) {
  std::u16string upper;
  for (char16_t c : name) upper.push_back(Upper(c));
  for (const auto& k : kKeyNames)
    if (k.name == upper) return k.vk;
  // F1 … F16
  if (upper.size() >= 2 && upper.size() <= 3 && upper[0] == u'F') {
    unsigned n = 0;
    for (size_t i = 1; i < upper.size(); ++i) {
      if (upper[i] < u'0' || upper[i] > u'9') return std::nullopt;
      n = n * 10 + (upper[i] - u'0');
    }
    if (n >= 1 && n <= 16 && upper[1] != u'0') return static_cast<uint16_t>(0x70 + n - 1);
  }
  return std::nullopt;
}

void Press(std::vector<KeyAction>& out, uint16_t vk) {
  out.push_back({KeyAction::Kind::Down, vk, 0});
  out.push_back({KeyAction::Kind::Up, vk, 0});
}

class Parser {
 public:
  explicit Parser(std::u16string_view keys) : keys_(keys) {}

  KeyStringResult Run() {
    ParseSequence(false);
    if (error_) return *error_;
    return std::move(out_);
  }

 private:
  bool Fail(size_t position, std::u16string what) {
    if (!error_) error_ = KeyStringError{position, std::move(what)};
    return false;
  }

  // Types one character. Under a held modifier a letter, digit or blank is sent as its key, so
  // that "^C" is the copy command rather than a typed C.
  void TypeChar(char16_t c) {
    const char16_t u = Upper(c);
    if (heldModifiers_ > 0 && ((u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u' ')) {
      Press(out_, u);
    } else {
      out_.push_back({KeyAction::Kind::Char, 0, c});
    }
  }

  // A sequence up to the end (top level) or the closing parenthesis of a group.
  bool ParseSequence(bool inGroup) {
    while (pos_ < keys_.size()) {
      if (keys_[pos_] == u')') {
        if (!inGroup) return Fail(pos_, u"unmatched )");
        return true;
      }
      if (!ParseItem()) return false;
    }
    if (inGroup) return Fail(keys_.size(), u"unmatched (");
    return true;
  }

  // One key, one braced key, one group, each with any modifier prefixes.
  bool ParseItem() {
    std::vector<uint16_t> modifiers;
    while (pos_ < keys_.size()) {
      const char16_t c = keys_[pos_];
      uint16_t vk = c == u'+' ? kVkShift : c == u'^' ? kVkControl : c == u'%' ? kVkMenu : 0;
      if (!vk) break;
      bool repeated = false;
      for (uint16_t m : modifiers) repeated = repeated || m == vk;
      if (!repeated) modifiers.push_back(vk);
      ++pos_;
    }
    if (pos_ >= keys_.size()) {
      if (!modifiers.empty()) return Fail(pos_, u"modifier without a key");
      return true;
    }
    for (uint16_t m : modifiers) out_.push_back({KeyAction::Kind::Down, m, 0});
    heldModifiers_ += static_cast<int>(modifiers.size());
    const bool ok = ParseKey();
    heldModifiers_ -= static_cast<int>(modifiers.size());
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
      out_.push_back({KeyAction::Kind::Up, *it, 0});
    return ok;
  }

  bool ParseKey() {
    const char16_t c = keys_[pos_];
    switch (c) {
      case u'(': {
        if (depth_ >= kMaxGroupDepth) return Fail(pos_, u"groups nested too deeply");
        ++pos_;
        ++depth_;
        const bool ok = ParseSequence(true);
        --depth_;
        if (!ok) return false;
        ++pos_;  // the closing parenthesis
        return true;
      }
      case u')':
        return Fail(pos_, u"unmatched )");
      case u'}':
        return Fail(pos_, u"unmatched }");
      case u'~':
        ++pos_;
        Press(out_, kVkReturn);
        return true;
      case u'{':
        return ParseBraces();
      default:
        ++pos_;
        TypeChar(c);
        return true;
    }
  }

  // "{NAME}", "{NAME n}", "{c}", "{c n}"; the first character inside may itself be "}".
  bool ParseBraces() {
    const size_t open = pos_;
    const size_t close = keys_.find(u'}', open + 2);
    if (open + 1 >= keys_.size() || close == std::u16string_view::npos)
      return Fail(open, u"unmatched {");
    std::u16string_view inner = keys_.substr(open + 1, close - open - 1);
    unsigned count = 1;
    const size_t blank = inner.rfind(u' ');
    if (inner.size() > 1 && blank != std::u16string_view::npos && blank > 0 && blank + 1 < inner.size()) {
      std::u16string_view digits = inner.substr(blank + 1);
      count = 0;
      for (char16_t d : digits) {
        if (d < u'0' || d > u'9') return Fail(open, u"bad repeat count");
        count = count * 10 + (d - u'0');
        if (count > kMaxRepeat) return Fail(open, u"repeat count too large");
      }
      inner = inner.substr(0, blank);
    }
    pos_ = close + 1;
    if (inner.size() == 1) {
      for (unsigned i = 0; i < count; ++i) TypeChar(inner[0]);
      return true;
    }
    const std::optional<uint16_t> vk = LookUpKeyName(inner);
    if (!vk) return Fail(open, u"unknown key name " + std::u16string(inner));
    for (unsigned i = 0; i < count; ++i) Press(out_, *vk);
    return true;
  }

  std::u16string_view keys_;
  size_t pos_ = 0;
  int heldModifiers_ = 0;
  int depth_ = 0;
  std::vector<KeyAction> out_;
  std::optional<KeyStringError> error_;
};

}  // namespace

KeyStringResult ParseKeyString(std::u16string_view keys) { return Parser(keys).Run(); }

std::vector<KeyAction> LiteralKeys(std::u16string_view text) {
  std::vector<KeyAction> out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      Press(out, kVkReturn);
    } else if (c == u'\t') {
      Press(out, kVkTab);
    } else {
      out.push_back({KeyAction::Kind::Char, 0, c});
    }
  }
  return out;
}

}  // namespace qr
