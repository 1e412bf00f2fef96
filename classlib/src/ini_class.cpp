#include "classlib/ini_class.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view Blanks = " \t";
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(Blanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(Blanks);
  return text.substr(first, last - first + 1);
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

bool IsComment(std::string_view trimmed) { return trimmed.front() == ';' || trimmed.front() == '#'; }

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// Where a comment starts in the text after '=': a ';' or '#' that opens it or follows a blank.
std::size_t CommentStart(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((text[i] == ';' || text[i] == '#') && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '\t')) return i;
  }
  return std::string_view::npos;
}

std::string_view WithoutComment(std::string_view text) {
  text = Trim(text);
  return Trim(text.substr(0, CommentStart(text)));
}

// What can be written so that it reads back as the same section and key.
bool WritableSection(std::string_view section) {
  return !section.empty() && !HasLineBreak(section) && section.find(']') == std::string_view::npos;
}
bool WritableKey(std::string_view key) {
  return !key.empty() && !HasLineBreak(key) && key.find('=') == std::string_view::npos && key.front() != '[' &&
         !IsComment(key);
}

// Where the value of a pair line starts: after the '=' and the blanks that follow it.
std::size_t ValueStart(const std::string& text) {
  const auto equals = text.find('=');
  const auto value = text.find_first_not_of(Blanks, equals + 1);
  return value == std::string::npos ? text.size() : value;
}

// A name for the temporary file that no other writer picks.
std::string TemporaryPath(const std::string& path) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  std::ostringstream name;
  name << path << ".tmp" << std::hex << random();
  return name.str();
}

}  // namespace

bool INIClass::Init(std::string path) {
  std::lock_guard lock(mutex_);
  path_ = std::move(path);
  return Load();
}

void INIClass::Kill() {
  std::lock_guard lock(mutex_);
  path_.clear();
  exists_ = false;
  lines_.clear();
  problems_.clear();
}

bool INIClass::Reload() {
  std::lock_guard lock(mutex_);
  return Load();
}

std::string INIClass::Path() const {
  std::lock_guard lock(mutex_);
  return path_;
}

bool INIClass::Exists() const {
  std::lock_guard lock(mutex_);
  return exists_;
}

std::vector<INIClass::Problem> INIClass::Problems() const {
  std::lock_guard lock(mutex_);
  return problems_;
}

std::optional<std::string> INIClass::Fetch(std::string_view section, std::string_view key) const {
  std::lock_guard lock(mutex_);
  const auto at = FindPair(Trim(section), Trim(key));
  if (!at) return std::nullopt;
  return lines_[*at].value;
}

std::string INIClass::Fetch(std::string_view section, std::string_view key, std::string_view fallback) const {
  auto value = Fetch(section, key);
  return value ? std::move(*value) : std::string(fallback);
}

std::vector<std::string> INIClass::Sections() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const Line& line : lines_) {
    if (line.kind != Line::Kind::Section) continue;
    const bool known = std::any_of(names.begin(), names.end(), [&](const std::string& n) { return SameName(n, line.section); });
    if (!known) names.push_back(line.section);
  }
  return names;
}

std::vector<std::string> INIClass::Keys(std::string_view section) const {
  std::lock_guard lock(mutex_);
  section = Trim(section);
  std::vector<std::string> keys;
  for (const Line& line : lines_) {
    if (line.kind != Line::Kind::Pair || !SameName(line.section, section)) continue;
    const bool known = std::any_of(keys.begin(), keys.end(), [&](const std::string& k) { return SameName(k, line.key); });
    if (!known) keys.push_back(line.key);
  }
  return keys;
}

bool INIClass::Update(std::string_view section, std::string_view key, std::string_view value) {
  section = Trim(section);
  key = Trim(key);
  value = Trim(value);
  if (!WritableSection(section) || !WritableKey(key) || HasLineBreak(value) ||
      CommentStart(value) != std::string_view::npos) {
    return false;
  }

  std::lock_guard lock(mutex_);
  if (path_.empty()) return false;
  std::vector<Line> before = lines_;

  if (const auto at = FindPair(section, key)) {
    Line& line = lines_[*at];
    // The line's own comment stays behind the new value.
    const auto start = ValueStart(line.text);
    const std::string_view old = std::string_view(line.text).substr(start);
    const auto comment = CommentStart(old);
    std::string kept;
    if (comment != std::string_view::npos) {
      const auto valueEnd = comment == 0 ? std::string_view::npos : old.find_last_not_of(Blanks, comment - 1);
      kept = valueEnd == std::string_view::npos ? " " + std::string(old) : std::string(old.substr(valueEnd + 1));
    }
    line.text = line.text.substr(0, start) + std::string(value) + kept;
    line.value = value;
  } else {
    Line pair{std::string(key) + "=" + std::string(value), "", std::string(key), std::string(value), Line::Kind::Pair};
    // The section's last block ends with its last header or pair; what follows (blank lines,
    // comments) belongs to whatever comes next.
    std::optional<std::size_t> lastOfBlock;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      const Line& line = lines_[i];
      if (line.kind == Line::Kind::Section) {
        if (SameName(line.section, section)) {
          lastOfBlock = i;
          pair.section = line.section;
        }
      } else if (line.kind == Line::Kind::Pair && lastOfBlock && SameName(line.section, section)) {
        lastOfBlock = i;
      }
    }
    if (lastOfBlock) {
      lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(*lastOfBlock + 1), std::move(pair));
    } else {
      pair.section = section;
      lines_.push_back({"[" + std::string(section) + "]", std::string(section), "", "", Line::Kind::Section});
      lines_.push_back(std::move(pair));
    }
  }

  if (!Save()) {
    lines_ = std::move(before);
    return false;
  }
  exists_ = true;
  return true;
}

bool INIClass::Remove(std::string_view section, std::string_view key) {
  section = Trim(section);
  key = Trim(key);
  std::lock_guard lock(mutex_);
  if (path_.empty() || !FindPair(section, key)) return false;
  std::vector<Line> before = lines_;
  // Every pair of the key goes, or a later duplicate would take the removed one's place.
  std::erase_if(lines_, [&](const Line& line) {
    return line.kind == Line::Kind::Pair && SameName(line.section, section) && SameName(line.key, key);
  });
  if (!Save()) {
    lines_ = std::move(before);
    return false;
  }
  exists_ = true;
  return true;
}

bool INIClass::Load() {
  exists_ = false;
  lines_.clear();
  problems_.clear();

  std::error_code error;
  const fs::file_status status = fs::status(path_, error);
  if (status.type() == fs::file_type::not_found) return true;
  if (error || status.type() == fs::file_type::directory) return false;

  std::ifstream in(path_, std::ios::binary);
  if (!in) return false;
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  exists_ = true;

  std::string current;  // the section that pairs belong to; empty before the first header
  bool brokenHeader = false;  // pairs under a malformed header belong to no known section
  std::size_t start = 0;
  for (int number = 1; start < content.size(); ++number) {
    auto end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string text = content.substr(start, end - start);
    start = end + 1;
    if (!text.empty() && text.back() == '\r') text.pop_back();

    std::string_view view = text;
    if (number == 1 && view.starts_with(ByteOrderMark)) view.remove_prefix(ByteOrderMark.size());
    const std::string_view trimmed = Trim(view);
    Line line{text, "", "", "", Line::Kind::Other};
    auto problem = [&](std::string what) { problems_.push_back({number, std::move(what)}); };

    if (trimmed.empty() || IsComment(trimmed)) {
      // blank or comment: kept as it is
    } else if (trimmed.front() == '[') {
      brokenHeader = true;
      const auto close = trimmed.find(']');
      const std::string_view rest = close == std::string_view::npos ? std::string_view{} : Trim(trimmed.substr(close + 1));
      if (close == std::string_view::npos) {
        problem("section header without ']'");
      } else if (!rest.empty() && !IsComment(rest)) {
        problem("text after the section header");
      } else if (Trim(trimmed.substr(1, close - 1)).empty()) {
        problem("section header without a name");
      } else {
        brokenHeader = false;
        current = Trim(trimmed.substr(1, close - 1));
        line.kind = Line::Kind::Section;
        line.section = current;
      }
    } else if (const auto equals = trimmed.find('='); equals == std::string_view::npos) {
      problem("no '=' in the line");
    } else if (Trim(trimmed.substr(0, equals)).empty()) {
      problem("pair without a key");
    } else if (brokenHeader) {
      problem("pair under a malformed section header");
    } else if (current.empty()) {
      problem("pair before any section");
    } else {
      line.kind = Line::Kind::Pair;
      line.section = current;
      line.key = Trim(trimmed.substr(0, equals));
      line.value = WithoutComment(trimmed.substr(equals + 1));
    }
    lines_.push_back(std::move(line));
  }
  return true;
}

bool INIClass::Save() const {
  std::string content;
  for (const Line& line : lines_) {
    content += line.text;
    content += '\n';
  }

  // A linked settings file stays linked: the file it points to is the one replaced.
  std::error_code error;
  fs::path target = path_;
  if (fs::symlink_status(target, error).type() == fs::file_type::symlink) {
    target = fs::weakly_canonical(target, error);
    if (error) return false;
  }

  const std::string temporary = TemporaryPath(target.string());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      return false;
    }
  }
  // The file keeps the permissions it had.
  const fs::file_status old = fs::status(target, error);
  if (!error && old.type() == fs::file_type::regular) fs::permissions(temporary, old.permissions(), error);
  fs::rename(temporary, target, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return false;
  }
  return true;
}

std::optional<std::size_t> INIClass::FindPair(std::string_view section, std::string_view key) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    if (line.kind == Line::Kind::Pair && SameName(line.section, section) && SameName(line.key, key)) return i;
  }
  return std::nullopt;
}
