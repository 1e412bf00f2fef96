/*
 * Rebuilds the policy file as a list of sections and entries, each with its line number.
 * SourceFrom takes names and values from an INI reader already loaded and passes over the raw text
 * once more, through LineIndex, to learn where they stand. The two are joined by NameKey, so case
 * and outer blanks do not matter.
 */
#include "policy_source.h"

#include <map>

#include "classlib/ini_class.h"

namespace wox71 {

namespace {

std::string_view Trim(std::string_view text) {
  // The carriage return is trimmed too, because lines are split at the line feed alone.
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The first line of each section header and of each key within its section, as the INI reader
// would read them.
class LineIndex {
 public:
  explicit LineIndex(std::string_view content) {
    std::string section;
    int number = 0;
    for (std::size_t start = 0; start < content.size(); ++number) {
      auto end = content.find('\n', start);
      // The last line may lack a line feed; it then runs to the end of the content.
      if (end == std::string_view::npos) end = content.size();
      const std::string_view line = Trim(content.substr(start, end - start));
      start = end + 1;
      if (line.empty() || line.front() == ';' || line.front() == '#') continue;
      if (line.front() == '[') {
        const auto close = line.find(']');
        if (close == std::string_view::npos) continue;
        section = NameKey(Trim(line.substr(1, close - 1)));
        // A repeated header keeps its first line. The counter starts at 0, hence the 1 added.
        sections_.try_emplace(section, number + 1);
      } else if (const auto equals = line.find('='); equals != std::string_view::npos) {
        keys_.try_emplace({section, NameKey(Trim(line.substr(0, equals)))}, number + 1);
      }
    }
  }
  int Section(std::string_view name) const {
    const auto it = sections_.find(NameKey(Trim(name)));
    return it == sections_.end() ? 0 : it->second;
  }
  int Key(std::string_view section, std::string_view key) const {
    const auto it = keys_.find({NameKey(Trim(section)), NameKey(Trim(key))});
    return it == keys_.end() ? 0 : it->second;
  }

 private:
  std::map<std::string, int> sections_;
  std::map<std::pair<std::string, std::string>, int> keys_;
};

}  // namespace

// The content must be the text that the reader was loaded from, or the lines will not match.
PolicySource SourceFrom(const INIClass& ini, std::string_view content) {
  const LineIndex lines(content);
  PolicySource source;
  for (const INIClass::Problem& problem : ini.Problems()) source.unreadableLines.push_back({problem.line, problem.what});
  for (const std::string& name : ini.Sections()) {
    PolicySection section{name, lines.Section(name), {}};
    for (const std::string& key : ini.Keys(name)) {
      section.entries.push_back({key, ini.Fetch(name, key, ""), lines.Key(name, key)});
    }
    source.sections.push_back(std::move(section));
  }
  return source;
}

}  // namespace wox71
