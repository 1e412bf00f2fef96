// A settings file in INI form: [sections] of key=value lines, with ; or # comments, on a line of
// their own or after a value (a ';' or '#' that follows a blank). Sections and keys compare
// case-insensitively. Writing keeps comments, blank lines, line ends and the order of the file.
//
// Lines end with LF, CRLF or a lone CR, each read alike and written back as it was. A write
// re-reads the file under an advisory lock (flock) and changes only the key it was asked to, so
// another writer's change or a hand edit made since the last read is kept.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class INIClass {
 public:
  struct Problem {
    int line = 0;  // 1-based
    std::string what;
  };

  // A section header or a key=value line as read, with the line it stands on.
  struct Item {
    enum class Kind { Section, Pair } kind = Kind::Section;
    int line = 0;          // 1-based
    std::string section;   // the header's name, or the section the pair belongs to (blanks around it removed)
    std::string header;    // headers only: the text between the brackets exactly as written
    std::string key;       // pairs only, blanks around it removed
    std::string value;     // pairs only, without its comment and the blanks around it
  };

  // Every header and pair in file order, repeated ones included, and the lines that are neither.
  struct Reading {
    std::vector<Item> items;
    std::vector<Problem> problems;
  };

  // The largest settings file read; a larger one is refused.
  static constexpr std::size_t MaxFileSize = 16u * 1024u * 1024u;

  INIClass() = default;
  explicit INIClass(std::string path) { Init(std::move(path)); }
  INIClass(const INIClass&) = delete;
  INIClass& operator=(const INIClass&) = delete;

  // Reads a text as a settings file would be read; nothing touches the disk.
  static Reading Read(std::string_view content);

  // Reads the file; a file that does not exist reads as empty and is created on the first Update.
  // False when the file exists but cannot be read, is not a regular file or is too large
  // (Failure says why).
  bool Init(std::string path);
  void Kill();
  // Reads the file again, and the files beneath it.
  bool Reload();

  std::string Path() const;
  bool Exists() const;  // the file was there when last read
  // Lines that are neither a section, a key=value pair, a comment nor blank.
  std::vector<Problem> Problems() const;
  // Why the last read or write failed, in a sentence that names the file; empty after a success.
  std::string Failure() const;
  // Every header and pair as last read or written, repeated ones included, with their lines.
  std::vector<Item> Items() const;

  std::optional<std::string> Fetch(std::string_view section, std::string_view key) const;
  std::string Fetch(std::string_view section, std::string_view key, std::string_view fallback) const;

  // Files read beneath this one, nearest first: a key this file lacks is fetched from the first of
  // them that has it. A missing file reads as empty; false when one cannot be read (Failure says
  // which), and then none is kept. Writes, Items, Sections and Keys concern this file alone.
  bool Beneath(const std::vector<std::string>& paths);
  // The file that Fetch takes the key from: Path() or one of the files beneath; empty when none
  // has it. A relative path in a value belongs to the folder of this file.
  std::string Origin(std::string_view section, std::string_view key) const;
  std::vector<std::string> Sections() const;
  std::vector<std::string> Keys(std::string_view section) const;

  // Sets the value and writes the file (whole, through a temporary file and a rename), after
  // reading it again under the file's lock. Afterwards the object holds the file as written.
  bool Update(std::string_view section, std::string_view key, std::string_view value);
  bool Remove(std::string_view section, std::string_view key);

 private:
  struct Line {
    std::string text;     // the line as read or written, without its line end
    std::string ending;   // "\n", "\r\n", "\r", or empty for a last line without one
    std::string section;  // for section headers and pairs: the section's name
    std::string key;      // for pairs
    std::string value;
    std::string header;   // for section headers: the text between the brackets as written
    enum class Kind { Other, Section, Pair } kind = Kind::Other;
  };

  static void Parse(std::string_view content, std::vector<Line>& lines, std::vector<Problem>& problems);
  // The headers and pairs among the lines, each with its line number.
  static std::vector<Item> ItemsOf(const std::vector<Line>& lines);
  static std::optional<std::size_t> FindPairIn(const std::vector<Line>& lines, std::string_view section,
                                               std::string_view key);
  bool Load();
  // Reads the file again under its lock, lets `change` edit the lines (false: nothing to write),
  // and writes the result in place of the file.
  template <typename Change>
  bool Rewrite(Change&& change);
  std::optional<std::size_t> FindPair(std::string_view section, std::string_view key) const;

  mutable std::mutex mutex_;
  std::string path_;
  bool exists_ = false;
  std::vector<Line> lines_;
  std::vector<Problem> problems_;
  std::string failure_;
  std::vector<std::unique_ptr<INIClass>> beneath_;
};
