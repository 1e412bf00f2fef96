// The security policy as read from its file, and the decisions taken from it. Nothing here touches
// files, windows or shared variables.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wox71 {

// The text as the policy compares names: trailing blanks removed, ASCII letters in upper case.
std::string NameKey(std::string_view name);

// One key=value pair of the policy file, with the line it stands on (0 when unknown).
struct PolicyEntry {
  std::string key;
  std::string value;
  int line = 0;
};

struct PolicySection {
  std::string name;
  int line = 0;
  std::vector<PolicyEntry> entries;
};

// A fault that makes the whole policy unusable.
struct PolicyFault {
  int line = 0;  // 0 when no line is to blame
  std::string what;
};

// What the file reader hands to the parser: the sections in file order, and the lines that the
// reader could not make sense of.
struct PolicySource {
  std::vector<PolicySection> sections;
  std::vector<PolicyFault> unreadableLines;
};

struct PolicyUser {
  std::string name;
  std::string group;
  std::string application;
  std::string version;
  std::string step;
  std::string hideTree;
  std::array<std::uint8_t, 4> rights{};  // alta, modificacion, baja, solo consulta
  std::vector<std::string> procedures;   // name keys
};

class Policy {
 public:
  // Whether the user may open the procedure within the application.
  bool Allows(std::string_view user, std::string_view application, std::string_view procedure) const;
  const PolicyUser* FindUser(std::string_view user) const;
  // The procedure's Controles value; empty when it has none.
  std::string ProcedureControls(std::string_view procedure) const;
  // The rule of a control of a procedure for a group; empty when there is none.
  std::string ControlRule(std::string_view procedure, std::string_view control, std::string_view group) const;
  std::optional<std::string> Help(std::string_view name) const;

 private:
  friend struct PolicyBuilder;
  struct Procedure {
    std::string controls;
    std::map<std::pair<std::string, std::string>, std::string> rules;  // (group, control) keys
  };
  bool Listed(const std::vector<std::string>& procedures, const std::string& key) const;

  std::map<std::string, PolicyUser> users_;
  std::map<std::string, std::vector<std::string>> groups_;
  std::map<std::string, Procedure> procedures_;
  std::map<std::string, std::string> help_;
};

struct ParsedPolicy {
  std::optional<Policy> policy;  // absent when there is a fault
  std::vector<PolicyFault> faults;  // in line order
};

ParsedPolicy ParsePolicy(const PolicySource& source);

// Whether a key is named like a password, which the policy never holds.
bool IsPasswordKey(std::string_view key);

// What a control rule does to its control: "oculto", "deshabilitado" or "sin restriccion".
std::string_view RuleMeaning(std::string_view rule);

}  // namespace wox71
