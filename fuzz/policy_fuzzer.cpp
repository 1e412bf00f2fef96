// The policy reader: no crash or hang on any text, and a policy comes out only when no line is
// doubtful. A second, plain check of the lines stands behind the reader's verdict.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "classlib/ini_class.h"
#include "policy.h"

namespace {

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string Clip(const std::string& text) {
  const auto end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

bool Ascii(const std::string& text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Faults that a valid policy can never have, found without the reader's own rules.
bool PlainlyDoubtful(const INIClass::Reading& reading) {
  if (!reading.problems.empty()) return true;
  std::set<std::string> sections;
  std::set<std::string> keys;
  std::string kind;
  for (const auto& item : reading.items) {
    if (item.kind == INIClass::Item::Kind::Section) {
      const std::string upper = Upper(item.section);
      kind = upper.rfind("USUARIO:", 0) == 0 ? "U" : upper.rfind("GRUPO:", 0) == 0 ? "G"
           : upper.rfind("PROCEDIMIENTO:", 0) == 0 ? "P" : upper == "AYUDA" ? "A" : "";
      if (kind.empty()) return true;
      if (!item.header.empty() && (item.header[0] == ' ' || item.header[0] == '\t')) return true;
      if (!sections.insert(Clip(upper)).second) return true;
      keys.clear();
      continue;
    }
    if (!Ascii(item.key)) return true;
    const std::string key = Upper(item.key);
    if (kind != "A" && key.rfind("REGLA.", 0) != 0 &&
        (key.find("PASSWORD") != std::string::npos || key.find("PASSWD") != std::string::npos ||
         key.find("CLAVE") != std::string::npos || key.find("CONTRASENA") != std::string::npos || key == "PWD")) {
      return true;
    }
    if (kind == "G" && key != "PROCEDIMIENTOS") return true;
    if (kind == "U" && key != "GRUPO" && key != "APLICACION" && key != "DERECHOS" && key != "OCULTAARBOL" && key != "PASO" &&
        key != "VERSION" && key != "PROCEDIMIENTOS") {
      return true;
    }
    if (kind == "P" && key != "CONTROLES" && key.rfind("REGLA.", 0) != 0) return true;
    if (kind != "P" && !keys.insert(Clip(key)).second) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  const security_service::ParsedPolicy parsed = security_service::ParsePolicy(content);
  // All or nothing: a fault leaves no policy, and no policy comes without a fault to say why.
  if (parsed.faults.empty() != parsed.policy.has_value()) std::abort();
  for (const auto& fault : parsed.faults) {
    if (fault.what.empty() || fault.line < 0) std::abort();
  }
  if (parsed.policy && PlainlyDoubtful(INIClass::Read(content))) std::abort();
  if (parsed.policy) {
    // Questions on any policy answer without failing.
    (void)parsed.policy->Verify("JPEREZ", "RRHH", "KOPRE");
    (void)parsed.policy->Rule("Tulva:TreeApp", "?Button7", "EVAL");
    (void)parsed.policy->HelpOf("Tulva_TreeApp");
  }
  return 0;
}
