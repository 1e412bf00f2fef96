// A settings file in INI form: [sections] of key=value lines, with ; or # comments, on a line of
// their own or after a value (a ';' or '#' that follows a blank). Sections and keys compare
// case-insensitively. Writing keeps comments, blank lines and the order of the file.
#pragma once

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

  INIClass() = default;
  explicit INIClass(std::string path) { Init(std::move(path)); }
  INIClass(const INIClass&) = delete;
  INIClass& operator=(const INIClass&) = delete;

  // Reads the file; a file that does not exist reads as empty and is created on the first Update.
  // False when the file exists but cannot be read.
  bool Init(std::string path);
  void Kill();
  // Reads the file again.
  bool Reload();

  std::string Path() const;
  bool Exists() const;  // the file was there when last read
  // Lines that are neither a section, a key=value pair, a comment nor blank.
  std::vector<Problem> Problems() const;

  std::optional<std::string> Fetch(std::string_view section, std::string_view key) const;
  std::string Fetch(std::string_view section, std::string_view key, std::string_view fallback) const;
  std::vector<std::string> Sections() const;
  std::vector<std::string> Keys(std::string_view section) const;

  // Sets the value and writes the file (whole, through a temporary file and a rename).
  bool Update(std::string_view section, std::string_view key, std::string_view value);
  bool Remove(std::string_view section, std::string_view key);

 private:
  struct Line {
    std::string text;     // the line as read or written
    std::string section;  // for section headers and pairs: the section's name
    std::string key;      // for pairs
    std::string value;
    enum class Kind { Other, Section, Pair } kind = Kind::Other;
  };
  bool Load();
  bool Save() const;
  std::optional<std::size_t> FindPair(std::string_view section, std::string_view key) const;

  mutable std::mutex mutex_;
  std::string path_;
  bool exists_ = false;
  std::vector<Line> lines_;
  std::vector<Problem> problems_;
};
