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

namespace security_service {

// The text as the policy compares names: trailing blanks removed, ASCII letters in upper case.
// Leading blanks count.
std::string NameKey(std::string_view name);

// A fault that makes the whole policy unusable.
struct PolicyFault {
  int line = 0;  // 0 when no line is to blame
  std::string what;
};

// Where an answer comes from: a key of a section, as the file writes them, and its line.
struct PolicyPlace {
  std::string section;  // "Usuario:JPEREZ"
  std::string key;      // "Procedimientos"
  int line = 0;
};

// "[Usuario:JPEREZ] Procedimientos, linea 9".
std::string Describe(const PolicyPlace& place);

// Why a question found nothing in a valid policy.
inline constexpr std::string_view NoRule = "sin regla que lo permita";

struct PolicyUser {
  std::string name;
  std::string group;
  std::string application;
  std::string version;
  std::string step;
  std::string hideTree;
  std::array<std::uint8_t, 4> rights{};  // alta, modificacion, baja, solo consulta
  std::vector<std::string> procedures;   // name keys
  std::optional<PolicyPlace> listedAt;   // where Procedimientos stands
};

// A yes or no, and which line of the policy gave it (or NoRule).
struct Decision {
  bool allowed = false;
  std::string reason;
};

// A text answer, and which line of the policy gave it (or NoRule).
struct Answer {
  std::string value;
  std::string reason;
};

class Policy {
 public:
  // Whether the user may open the procedure within the application.
  Decision Verify(std::string_view user, std::string_view application, std::string_view procedure) const;
  bool Allows(std::string_view user, std::string_view application, std::string_view procedure) const {
    return Verify(user, application, procedure).allowed;
  }
  const PolicyUser* FindUser(std::string_view user) const;
  // The procedure's Controles value; empty when it has none.
  Answer Controls(std::string_view procedure) const;
  std::string ProcedureControls(std::string_view procedure) const { return Controls(procedure).value; }
  // The rule of a control of a procedure for a group; empty when there is none.
  Answer Rule(std::string_view procedure, std::string_view control, std::string_view group) const;
  std::string ControlRule(std::string_view procedure, std::string_view control, std::string_view group) const {
    return Rule(procedure, control, group).value;
  }
  // The help text of a frame; nothing when the policy has none.
  std::optional<Answer> HelpOf(std::string_view name) const;
  std::optional<std::string> Help(std::string_view name) const;

 private:
  friend struct PolicyBuilder;
  struct Group {
    std::vector<std::string> procedures;
    std::optional<PolicyPlace> listedAt;
  };
  struct Placed {
    std::string value;
    PolicyPlace at;
  };
  struct Procedure {
    std::optional<Placed> controls;
    std::map<std::pair<std::string, std::string>, Placed> rules;  // (group, control) keys
  };

  std::map<std::string, PolicyUser> users_;
  std::map<std::string, Group> groups_;
  std::map<std::string, Procedure> procedures_;
  std::map<std::string, Placed> help_;
};

struct ParsedPolicy {
  std::optional<Policy> policy;     // absent when there is a fault
  std::vector<PolicyFault> faults;  // in line order
};

// Reads the policy in one pass over the settings reader's sections and keys, each with its line.
// Any doubtful line is a fault, and any fault leaves no policy at all.
ParsedPolicy ParsePolicy(std::string_view content);

// Whether a key is named like a password, which the policy never holds.
bool IsPasswordKey(std::string_view key);

// What a control rule does to its control: "oculto", "deshabilitado" or "sin restriccion".
std::string_view RuleMeaning(std::string_view rule);

}  // namespace security_service
