/*
 * Holds an INI file as a list of lines that keep their exact text and line end beside the parsed
 * names, so joining them gives the file back. Parse builds that list, lookups scan it, and a key
 * it lacks is looked for in the files beneath. Update and Remove hand an edit to Rewrite, which
 * locks the file, parses it afresh, applies the edit and replaces the file. The public methods
 * that touch the state take mutex_; Load, Rewrite and FindPair rely on their caller holding it.
 */
#include "classlib/ini_class.h"

#include "classlib/whole_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_set>
#include <utility>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view Blanks = " \t";
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// The result is a view into the caller's text, so it must not outlive it; text of blanks alone
// gives an empty view.
std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(Blanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(Blanks);
  return text.substr(first, last - first + 1);
}

// Folds ASCII letters only, whatever the locale; the bytes of accented letters must match exactly.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerName(std::string_view name) {
  std::string lowered(name);
  for (char& c : lowered) c = Lower(c);
  return lowered;
}

bool SameName(std::string_view a, std::string_view b) {
  // The sizes are compared first because this form of std::equal would read past the end of a
  // shorter b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

// Needs a non-empty text, since front() of an empty view is undefined; callers test for emptiness
// first.
bool IsComment(std::string_view trimmed) { return trimmed.front() == ';' || trimmed.front() == '#'; }

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// Where a comment starts in the text after '=': a ';' or '#' that opens it or follows a blank.
std::size_t CommentStart(std::string_view text) {
  // In "a;b ;c" the first ';' follows a letter and belongs to the value; the one at index 4
  // follows a blank and is returned.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((text[i] == ';' || text[i] == '#') && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '\t')) return i;
  }
  return std::string_view::npos;
}

std::string_view WithoutComment(std::string_view text) {
  // Trimming first puts a comment that stands alone at index 0, so " ; note" gives an empty value
  // and " red ; warm" gives "red".
  text = Trim(text);
  return Trim(text.substr(0, CommentStart(text)));
}

// What can be written so that it reads back as the same section and key.
bool WritableSection(std::string_view section) {
  // Parse ends a section name at the first ']', so a name holding one would come back cut short.
  return !section.empty() && !HasLineBreak(section) && section.find(']') == std::string_view::npos;
}
bool WritableKey(std::string_view key) {
  // Parse splits at the first '=' and takes a leading '[', ';' or '#' for a header or comment. The
  // emptiness test must stay first, as front() needs a character.
  return !key.empty() && !HasLineBreak(key) && key.find('=') == std::string_view::npos && key.front() != '[' &&
         !IsComment(key);
}

// Where the value of a pair line starts: after the '=' and the blanks that follow it.
std::size_t ValueStart(const std::string& text) {
  // The text must hold an '=', as every Pair line does. For "key =  5" the result is 7; with
  // nothing after the '=' it is the text's length, so a new value is appended.
  const auto equals = text.find('=');
  const auto value = text.find_first_not_of(Blanks, equals + 1);
  return value == std::string::npos ? text.size() : value;
}

std::string CannotRead(const std::string& path, const std::string& why) {
  return "No se puede leer el archivo de configuracion " + path + ": " + why + ".";
}
std::string CannotWrite(const std::string& path, const std::string& why) {
  return "No se puede guardar el archivo de configuracion " + path + ": " + why + ".";
}

enum class Opened { Read, Missing, Failed };

Opened ReadFile(const std::string& path, std::string& content, std::string& failure) {
  auto reading = wholefile::Read(path, INIClass::MaxFileSize);
  // A missing file is kept apart from a failed read because Load treats it as an empty file and
  // leaves the failure text empty.
  if (reading.status == wholefile::Reading::Status::Missing) return Opened::Missing;
  if (reading.status != wholefile::Reading::Status::Read) {
    failure = CannotRead(path, reading.reason);
    return Opened::Failed;
  }
  content = std::move(reading.content);
  return Opened::Read;
}

// The file that a write replaces: a linked settings file stays linked.
std::optional<fs::path> WriteTarget(const std::string& path) {
  std::error_code error;
  fs::path target = path;
  // symlink_status looks at the link itself instead of following it. Renaming over the link's own
  // path would put a plain file in its place.
  if (fs::symlink_status(target, error).type() == fs::file_type::symlink) {
    target = fs::weakly_canonical(target, error);
    if (error) return std::nullopt;
  }
  return target;
}

// The line end that new lines get: the file's own, LF for a file that has none yet.
template <typename Lines>
std::string UsualEnding(const Lines& lines) {
  // In a file of mixed line ends the first one found decides.
  for (const auto& line : lines) {
    if (!line.ending.empty()) return line.ending;
  }
  return "\n";
}

}  // namespace

// Both lists are emptied first, so content must not point into them. Each line of input gives one
// Line, malformed ones too; "a\n" gives one line, not a second empty one.
void INIClass::Parse(std::string_view content, std::vector<Line>& lines, std::vector<Problem>& problems) {
  lines.clear();
  problems.clear();
  std::string current;        // the section that pairs belong to; empty before the first header
  bool brokenHeader = false;  // pairs under a malformed header belong to no known section
  std::size_t start = 0;
  for (int number = 1; start < content.size(); ++number) {
    // LF, CRLF and a lone CR each end a line.
    const auto end = content.find_first_of("\r\n", start);
    std::string ending;
    std::string text;
    if (end == std::string_view::npos) {
      text = content.substr(start);
      start = content.size();
    } else {
      text = content.substr(start, end - start);
      // A CR as the very last byte has no next character to look at. In "a\r\nb" the break is at
      // 1, its ending takes two bytes and the next line starts at 3.
      const bool crlf = content[end] == '\r' && end + 1 < content.size() && content[end + 1] == '\n';
      ending = crlf ? "\r\n" : std::string(1, content[end]);
      start = end + ending.size();
    }

    std::string_view view = text;
    // The mark is skipped for parsing only; the line's text keeps it, so it is written back.
    if (number == 1 && view.starts_with(ByteOrderMark)) view.remove_prefix(ByteOrderMark.size());
    const std::string_view trimmed = Trim(view);
    // The text is copied, not moved, because view and trimmed still point into it below.
    Line line{text, std::move(ending), "", "", "", "", Line::Kind::Other};
    auto problem = [&](std::string what) { problems.push_back({number, std::move(what)}); };

    if (trimmed.empty() || IsComment(trimmed)) {
      // blank or comment: kept as it is
    } else if (trimmed.front() == '[') {
      // Assumed broken until each check passes, so that pairs under a bad header are not credited
      // to the section before it.
      brokenHeader = true;
      const auto close = trimmed.find(']');
      const std::string_view rest = close == std::string_view::npos ? std::string_view{} : Trim(trimmed.substr(close + 1));
      if (close == std::string_view::npos) {
        problem("encabezado de seccion sin ']'");
      } else if (!rest.empty() && !IsComment(rest)) {
        problem("texto despues del encabezado de seccion");
      } else if (Trim(trimmed.substr(1, close - 1)).empty()) {
        problem("encabezado de seccion sin nombre");
      } else {
        brokenHeader = false;
        // "[ Net ]" gives the section "Net" and the header " Net ".
        current = Trim(trimmed.substr(1, close - 1));
        line.kind = Line::Kind::Section;
        line.section = current;
        line.header = trimmed.substr(1, close - 1);
      }
    } else if (const auto equals = trimmed.find('='); equals == std::string_view::npos) {
      problem("la linea no es un par clave=valor: le falta '='");
    } else if (Trim(trimmed.substr(0, equals)).empty()) {
      problem("par sin clave antes de '='");
    } else if (brokenHeader) {
      // Tested before current, which may still hold the name of the last good section.
      problem("par bajo un encabezado de seccion mal formado");
    } else if (current.empty()) {
      problem("par antes de toda seccion");
    } else {
      line.kind = Line::Kind::Pair;
      line.section = current;
      // The first '=' divides the pair: "url=a=b" has the key "url" and the value "a=b".
      line.key = Trim(trimmed.substr(0, equals));
      line.value = WithoutComment(trimmed.substr(equals + 1));
    }
    // Lines with a problem are stored as Other, so a rewrite leaves their text as it was.
    lines.push_back(std::move(line));
  }
}

std::vector<INIClass::Item> INIClass::ItemsOf(const std::vector<Line>& lines) {
  std::vector<Item> items;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    // Every line of the file has an entry, so index plus one is its line number.
    const int number = static_cast<int>(i + 1);
    if (line.kind == Line::Kind::Section) items.push_back({Item::Kind::Section, number, line.section, line.header, "", ""});
    if (line.kind == Line::Kind::Pair) items.push_back({Item::Kind::Pair, number, line.section, "", line.key, line.value});
  }
  return items;
}

INIClass::Reading INIClass::Read(std::string_view content) {
  std::vector<Line> lines;
  Reading reading;
  Parse(content, lines, reading.problems);
  reading.items = ItemsOf(lines);
  return reading;
}

bool INIClass::Init(std::string path) {
  std::lock_guard lock(mutex_);
  // Files set by an earlier Beneath stay in place; Kill is what drops them.
  path_ = std::move(path);
  return Load();
}

void INIClass::Kill() {
  std::lock_guard lock(mutex_);
  // With no path, Rewrite refuses to write until Init is called again.
  path_.clear();
  exists_ = false;
  lines_.clear();
  problems_.clear();
  failure_.clear();
  beneath_.clear();
}

bool INIClass::Reload() {
  std::lock_guard lock(mutex_);
  bool read = Load();
  for (const auto& lower : beneath_) {
    if (!lower->Reload()) {
      // One failure does not stop the others from being read again; the last one to fail leaves
      // its reason here.
      failure_ = lower->Failure();
      read = false;
    }
  }
  return read;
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

std::string INIClass::Failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

std::vector<INIClass::Item> INIClass::Items() const {
  std::lock_guard lock(mutex_);
  return ItemsOf(lines_);
}

std::optional<std::string> INIClass::Fetch(std::string_view section, std::string_view key) const {
  std::lock_guard lock(mutex_);
  const auto at = FindPair(Trim(section), Trim(key));
  // A pair with an empty value counts as found, so "key=" here hides a value in the files beneath.
  if (at) return lines_[*at].value;
  for (const auto& lower : beneath_) {
    if (auto value = lower->Fetch(section, key)) return value;
  }
  return std::nullopt;
}

bool INIClass::Beneath(const std::vector<std::string>& paths) {
  std::vector<std::unique_ptr<INIClass>> files;
  // The files are read before the mutex is taken, so lookups go on with the old set until the new
  // one is swapped in.
  for (const auto& path : paths) {
    auto file = std::make_unique<INIClass>();
    if (!file->Init(path)) {
      std::lock_guard lock(mutex_);
      beneath_.clear();
      failure_ = file->Failure();
      return false;
    }
    files.push_back(std::move(file));
  }
  std::lock_guard lock(mutex_);
  beneath_ = std::move(files);
  return true;
}

std::string INIClass::Origin(std::string_view section, std::string_view key) const {
  std::lock_guard lock(mutex_);
  if (FindPair(Trim(section), Trim(key))) return path_;
  for (const auto& lower : beneath_) {
    auto origin = lower->Origin(section, key);
    // Searches in the same order as Fetch, so both settle on the same file.
    if (!origin.empty()) return origin;
  }
  return {};
}

std::string INIClass::Fetch(std::string_view section, std::string_view key, std::string_view fallback) const {
  // The mutex is taken inside this call; taking it here as well would deadlock.
  auto value = Fetch(section, key);
  return value ? std::move(*value) : std::string(fallback);
}

std::vector<std::string> INIClass::Sections() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  for (const Line& line : lines_) {
    // The first spelling is the one listed: [Net] followed by [NET] gives "Net" alone.
    if (line.kind == Line::Kind::Section && seen.insert(LowerName(line.section)).second) names.push_back(line.section);
  }
  return names;
}

std::vector<std::string> INIClass::Keys(std::string_view section) const {
  std::lock_guard lock(mutex_);
  section = Trim(section);
  std::vector<std::string> keys;
  std::unordered_set<std::string> seen;
  for (const Line& line : lines_) {
    // Pairs from every block of a repeated section are gathered into one list.
    if (line.kind != Line::Kind::Pair || !SameName(line.section, section)) continue;
    if (seen.insert(LowerName(line.key)).second) keys.push_back(line.key);
  }
  return keys;
}

bool INIClass::Update(std::string_view section, std::string_view key, std::string_view value) {
  section = Trim(section);
  key = Trim(key);
  value = Trim(value);
  // A value that would read back shorter is refused: "a ;b" would return as "a", while "a;b" is
  // accepted.
  if (!WritableSection(section) || !WritableKey(key) || HasLineBreak(value) ||
      CommentStart(value) != std::string_view::npos) {
    return false;
  }

  std::lock_guard lock(mutex_);
  return Rewrite([&](std::vector<Line>& lines) {
    const std::string ending = UsualEnding(lines);

    // With duplicates this is the first pair, the same one that Fetch reads.
    if (const auto at = FindPairIn(lines, section, key)) {
      Line& line = lines[*at];
      // The line's own comment stays behind the new value.
      const auto start = ValueStart(line.text);
      const std::string_view old = std::string_view(line.text).substr(start);
      const auto comment = CommentStart(old);
      std::string kept;
      if (comment != std::string_view::npos) {
        // For "k=5  ; note" the value ends at 0 and "  ; note" is kept, blanks included. For "k= ;
        // note" there is no old value, so a blank is added; without it the comment would run into
        // the new value.
        const auto valueEnd = comment == 0 ? std::string_view::npos : old.find_last_not_of(Blanks, comment - 1);
        kept = valueEnd == std::string_view::npos ? " " + std::string(old) : std::string(old.substr(valueEnd + 1));
      }
      line.text = line.text.substr(0, start) + std::string(value) + kept;
      line.value = value;
      return true;
    }

    Line pair{std::string(key) + "=" + std::string(value), ending, "", std::string(key), std::string(value), "", Line::Kind::Pair};
    // The section's last block ends with its last header or pair; what follows (blank lines,
    // comments) belongs to whatever comes next.
    std::optional<std::size_t> lastOfBlock;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const Line& line = lines[i];
      if (line.kind == Line::Kind::Section) {
        // A repeated section moves the spot onward, so the new pair lands in its last block, under
        // that header's spelling.
        if (SameName(line.section, section)) {
          lastOfBlock = i;
          pair.section = line.section;
        }
      } else if (line.kind == Line::Kind::Pair && lastOfBlock && SameName(line.section, section)) {
        lastOfBlock = i;
      }
    }
    // The line that the new ones follow gets a line end if it had none.
    const std::optional<std::size_t> before =
        lastOfBlock ? lastOfBlock : (lines.empty() ? std::nullopt : std::optional<std::size_t>(lines.size() - 1));
    // Otherwise a last line "[A]" and the new "k=1" would be joined as "[A]k=1".
    if (before && lines[*before].ending.empty()) lines[*before].ending = ending;
    if (lastOfBlock) {
      // A lone CR before an empty LF line would read back as one CRLF.
      const std::size_t next = *lastOfBlock + 1;
      if (pair.ending == "\r" && next < lines.size() && lines[next].text.empty() && lines[next].ending == "\n") pair.ending = "\n";
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(next), std::move(pair));
    } else {
      pair.section = section;
      lines.push_back({"[" + std::string(section) + "]", ending, std::string(section), "", "", std::string(section), Line::Kind::Section});
      lines.push_back(std::move(pair));
    }
    return true;
  });
}

bool INIClass::Remove(std::string_view section, std::string_view key) {
  section = Trim(section);
  key = Trim(key);
  std::lock_guard lock(mutex_);
  return Rewrite([&](std::vector<Line>& lines) {
    // Rewrite then returns false with an empty failure text, which tells an absent key from a
    // failed write. A key also set in a file beneath is fetched from there after its removal here.
    if (!FindPairIn(lines, section, key)) return false;
    // Every pair of the key goes, or a later duplicate would take the removed one's place.
    std::erase_if(lines, [&](const Line& line) {
      return line.kind == Line::Kind::Pair && SameName(line.section, section) && SameName(line.key, key);
    });
    return true;
  });
}

template <typename Change>
bool INIClass::Rewrite(Change&& change) {
  if (path_.empty()) {
    failure_ = "No hay archivo de configuracion donde guardar.";
    return false;
  }
  const std::optional<fs::path> target = WriteTarget(path_);
  if (!target) {
    failure_ = CannotWrite(path_, "no se encuentra el archivo al que lleva el enlace");
    return false;
  }
  std::string failure;
  // The lock comes before the read, so no other writer using it can slip a change in between;
  // locked lives until the function returns.
  auto locked = wholefile::Lock::Take(target->string(), 0666, failure);
  if (!locked) {
    failure_ = CannotWrite(target->string(), failure);
    return false;
  }
  // A file made only to be locked goes again when nothing is written into it.
  auto giveUp = [&] {
    locked->DropIfCreatedEmpty(target->string());
    // Each caller sets failure first. lines_ and problems_ stay as they were last read.
    failure_ = failure;
    return false;
  };

  auto reading = wholefile::ReadOpen(locked->Fd(), MaxFileSize);
  if (reading.status != wholefile::Reading::Status::Read) {
    failure = CannotRead(target->string(), reading.reason);
    return giveUp();
  }
  // Parsed into local lists so that a failed write leaves the object's own lines untouched.
  std::vector<Line> lines;
  std::vector<Problem> problems;
  Parse(reading.content, lines, problems);
  if (!change(lines)) {
    // Nothing to write; what was read is the file as it stands.
    locked->DropIfCreatedEmpty(target->string());
    // A file that the lock itself created has just been dropped, so it counts as absent.
    exists_ = !locked->Created();
    lines_ = std::move(lines);
    problems_ = std::move(problems);
    failure_.clear();
    return false;
  }

  std::string written;
  for (const Line& line : lines) {
    written += line.text;
    written += line.ending;
  }
  // The reader's own limit applies, or the next Load would refuse the file just written.
  if (written.size() > MaxFileSize) {
    failure = CannotWrite(target->string(), "ocuparia mas de " + std::to_string(MaxFileSize / (1024 * 1024)) + " MiB");
    return giveUp();
  }
  if (auto why = wholefile::Replace(target->string(), written, locked->Info())) {
    failure = CannotWrite(target->string(), *why);
    return giveUp();
  }
  // Parsing the written text again renews the line numbers in problems_, which an added or removed
  // line shifts.
  Parse(written, lines_, problems_);
  exists_ = true;
  failure_.clear();
  return true;
}

bool INIClass::Load() {
  // Everything is cleared before reading, so a failed read leaves no lines from the earlier one.
  exists_ = false;
  lines_.clear();
  problems_.clear();
  failure_.clear();
  std::string content;
  switch (ReadFile(path_, content, failure_)) {
    case Opened::Missing: return true;
    case Opened::Failed: return false;
    case Opened::Read: break;
  }
  exists_ = true;
  Parse(content, lines_, problems_);
  return true;
}

std::optional<std::size_t> INIClass::FindPairIn(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    // The first match wins, which decides between duplicates for both lookups and updates.
    if (line.kind == Line::Kind::Pair && SameName(line.section, section) && SameName(line.key, key)) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> INIClass::FindPair(std::string_view section, std::string_view key) const {
  // Names must come already trimmed, since SameName ignores case but not blanks.
  return FindPairIn(lines_, section, key);
}
