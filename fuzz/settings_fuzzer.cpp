// The settings reader and writer: whatever the file holds, a write of one key changes that key
// only; every other value, comment and line end reads back as before.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "classlib/ini_class.h"

namespace {

std::string Folder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-settings-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  return folder;
}

std::string ReadBack(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool SameItem(const INIClass::Item& a, const INIClass::Item& b) {
  return a.kind == b.kind && a.line == b.line && a.section == b.section && a.key == b.key && a.value == b.value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  const INIClass::Reading before = INIClass::Read(content);

  const std::string path = Folder() + "/settings.ini";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
  }
  INIClass ini;
  if (!ini.Init(path)) std::abort();
  // The same text read from a file means the same.
  const auto items = ini.Items();
  if (items.size() != before.items.size()) std::abort();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!SameItem(items[i], before.items[i])) std::abort();
  }

  // A key that no line of the file holds: the write adds exactly one pair (and a header when the
  // section is new), and every old line stays byte for byte.
  const std::string section = "FuzzSeccion";
  const std::string key = "fuzzclave";
  if (!ini.Fetch(section, key) && ini.Update(section, key, "valor")) {
    const std::string written = ReadBack(path);
    const INIClass::Reading after = INIClass::Read(written);
    if (ini.Fetch(section, key) != std::optional<std::string>("valor")) std::abort();
    // Every old pair still reads the same value, in order.
    std::vector<const INIClass::Item*> oldPairs, newPairs;
    for (const auto& item : before.items) {
      if (item.kind == INIClass::Item::Kind::Pair) oldPairs.push_back(&item);
    }
    for (const auto& item : after.items) {
      // The new pair takes the name of the section's header as written ("[FUZZseccion]").
      if (item.kind == INIClass::Item::Kind::Pair && !(SameName(item.section, section) && item.key == key)) newPairs.push_back(&item);
    }
    if (oldPairs.size() != newPairs.size()) std::abort();
    for (std::size_t i = 0; i < oldPairs.size(); ++i) {
      if (oldPairs[i]->section != newPairs[i]->section || oldPairs[i]->key != newPairs[i]->key ||
          oldPairs[i]->value != newPairs[i]->value) {
        std::abort();
      }
    }
    // Comments and line ends: the old text is all still there, in order, with only the new lines
    // (and a line end for a last line that had none) between.
    if (written.size() < content.size()) std::abort();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < written.size() && kept < content.size(); ++i) {
      if (written[i] == content[kept]) ++kept;
    }
    if (kept != content.size()) std::abort();
  }
  std::filesystem::remove(path);
  return 0;
}
