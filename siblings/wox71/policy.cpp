#include "policy.h"

#include <algorithm>

#include "runtime/text.h"

namespace wox71 {

namespace {

constexpr std::string_view UserPrefix = "USUARIO:";
constexpr std::string_view GroupPrefix = "GRUPO:";
constexpr std::string_view ProcedurePrefix = "PROCEDIMIENTO:";
constexpr std::string_view HelpSection = "AYUDA";
constexpr std::string_view RulePrefix = "REGLA.";
constexpr std::string_view Everything = "*";

// The widest value that each field of the security record holds; a longer one would be cut there
// and then compare unequal to what the policy says.
constexpr std::size_t MaxUser = 30;
constexpr std::size_t MaxGroup = 4;
constexpr std::size_t MaxApplication = 12;
constexpr std::size_t MaxVersion = 60;
constexpr std::size_t MaxStep = 1;
constexpr std::size_t MaxHideTree = 10;

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const auto end = text.find(separator, start);
    parts.push_back(Trim(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

std::vector<std::string> ProcedureList(std::string_view text) {
  std::vector<std::string> keys;
  for (const std::string_view part : Split(text, ',')) {
    if (!part.empty()) keys.push_back(NameKey(part));
  }
  return keys;
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// "1,1,0,0": four whole numbers 0..255.
std::optional<std::array<std::uint8_t, 4>> Rights(std::string_view text) {
  const auto parts = Split(text, ',');
  if (parts.size() != 4) return std::nullopt;
  std::array<std::uint8_t, 4> rights{};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string_view part = parts[i];
    if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    const int value = std::stoi(std::string(part));
    if (value > 255) return std::nullopt;
    rights[i] = static_cast<std::uint8_t>(value);
  }
  return rights;
}

const PolicyEntry* Find(const PolicySection& section, std::string_view key) {
  const std::string wanted = NameKey(key);
  for (const PolicyEntry& entry : section.entries) {
    if (NameKey(entry.key) == wanted) return &entry;
  }
  return nullptr;
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

std::string NameKey(std::string_view name) { return rt::Upper(rt::Clip(name)); }

bool IsPasswordKey(std::string_view key) {
  const std::string name = NameKey(Trim(key));
  static constexpr std::string_view Words[] = {"PASSWORD", "PASSWD", "CLAVE", "CONTRASENA", "CONTRASE\xC3\xB1" "A",
                                               "CONTRASE\xC3\x91" "A"};
  return name == "PWD" ||
         std::any_of(std::begin(Words), std::end(Words), [&](std::string_view word) { return Contains(name, word); });
}

std::string_view RuleMeaning(std::string_view rule) {
  rule = Trim(rule);
  const char how = rule.size() > 1 ? rule[1] : ' ';
  if (!rule.empty() && rule[0] == '1') return how == 'D' || how == 'd' ? "deshabilitado" : "oculto";
  // A "2" rule restricts only windows opened to change a record, and only when it says how.
  if (!rule.empty() && rule[0] == '2' && how != ' ') return "deshabilitado al modificar";
  return "sin restriccion";
}

// Fills a Policy section by section and collects every fault on the way.
struct PolicyBuilder {
  Policy policy;
  std::vector<PolicyFault> faults;

  void Fault(int line, std::string what) { faults.push_back({line, std::move(what)}); }

  void CheckPasswords(const PolicySection& section, bool helpSection) {
    for (const PolicyEntry& entry : section.entries) {
      const std::string key = NameKey(entry.key);
      // A rule's key names a control ("Regla.EVAL.?Clave") and a help key names a frame; only the
      // bare word there can be an attempt to store a password.
      if (key.starts_with(RulePrefix)) continue;
      const bool suspicious = helpSection ? (key == "PASSWORD" || key == "CLAVE" || key == "CONTRASENA" || key == "PWD")
                                          : IsPasswordKey(key);
      if (suspicious) {
        Fault(entry.line, "la clave " + Quoted(entry.key) +
                              " parece una contrasena; la politica no guarda contrasenas: quitela");
      }
    }
  }

  // A value of the user's section that a field of the security record must hold whole.
  std::string Field(const PolicySection& section, const std::string& user, std::string_view key, std::size_t width,
                    bool required) {
    const PolicyEntry* entry = Find(section, key);
    const std::string value = entry ? std::string(Trim(entry->value)) : std::string();
    if (value.empty()) {
      if (required) Fault(entry ? entry->line : section.line, "el usuario " + Quoted(user) + " no tiene " + std::string(key));
      return value;
    }
    if (value.size() > width) {
      Fault(entry->line, std::string(key) + " " + Quoted(value) + " del usuario " + Quoted(user) + " tiene mas de " +
                             std::to_string(width) + (width == 1 ? " caracter" : " caracteres"));
    }
    return value;
  }

  void User(const PolicySection& section, std::string_view name) {
    const std::string user(Trim(name));
    if (user.empty()) return Fault(section.line, "seccion de usuario sin nombre");
    if (user.size() > MaxUser) {
      return Fault(section.line, "el nombre de usuario " + Quoted(user) + " tiene mas de " + std::to_string(MaxUser) + " caracteres");
    }
    PolicyUser entry;
    entry.name = user;
    entry.group = Field(section, user, "Grupo", MaxGroup, true);
    entry.application = Field(section, user, "Aplicacion", MaxApplication, true);
    entry.version = Field(section, user, "Version", MaxVersion, false);
    entry.step = Field(section, user, "Paso", MaxStep, false);
    entry.hideTree = Field(section, user, "OcultaArbol", MaxHideTree, false);
    if (const PolicyEntry* rights = Find(section, "Derechos")) {
      if (const auto parsed = Rights(rights->value)) {
        entry.rights = *parsed;
      } else {
        Fault(rights->line, "Derechos " + Quoted(Trim(rights->value)) + " del usuario " + Quoted(user) +
                                " no son cuatro numeros de 0 a 255 separados por comas");
      }
    }
    if (const PolicyEntry* list = Find(section, "Procedimientos")) entry.procedures = ProcedureList(list->value);
    policy.users_.insert_or_assign(NameKey(user), std::move(entry));
  }

  void Group(const PolicySection& section, std::string_view name) {
    if (Trim(name).empty()) return Fault(section.line, "seccion de grupo sin nombre");
    const PolicyEntry* list = Find(section, "Procedimientos");
    policy.groups_.insert_or_assign(NameKey(Trim(name)), list ? ProcedureList(list->value) : std::vector<std::string>{});
  }

  void Procedure(const PolicySection& section, std::string_view name) {
    if (Trim(name).empty()) return Fault(section.line, "seccion de procedimiento sin nombre");
    Policy::Procedure procedure;
    for (const PolicyEntry& entry : section.entries) {
      const std::string key = NameKey(entry.key);
      if (key == "CONTROLES") {
        procedure.controls = Trim(entry.value);
      } else if (key.starts_with(RulePrefix)) {
        // Regla.<grupo>.<control>: the control's name may hold dots of its own.
        const std::string_view rest = std::string_view(entry.key).substr(RulePrefix.size());
        const auto dot = rest.find('.');
        const std::string_view group = dot == std::string_view::npos ? std::string_view{} : Trim(rest.substr(0, dot));
        const std::string_view control = dot == std::string_view::npos ? std::string_view{} : Trim(rest.substr(dot + 1));
        if (group.empty() || control.empty()) {
          Fault(entry.line, "la regla " + Quoted(entry.key) + " no tiene la forma Regla.<grupo>.<control>");
          continue;
        }
        procedure.rules.insert_or_assign(std::pair{NameKey(group), NameKey(control)}, std::string(Trim(entry.value)));
      }
    }
    policy.procedures_.insert_or_assign(NameKey(Trim(name)), std::move(procedure));
  }

  void Help(const PolicySection& section) {
    for (const PolicyEntry& entry : section.entries) {
      policy.help_.try_emplace(NameKey(Trim(entry.key)), std::string(Trim(entry.value)));
    }
  }

  void Section(const PolicySection& section) {
    const std::string name(Trim(section.name));
    const std::string key = rt::Upper(name);
    CheckPasswords(section, key == HelpSection);
    if (key.starts_with(UserPrefix)) {
      User(section, std::string_view(name).substr(UserPrefix.size()));
    } else if (key.starts_with(GroupPrefix)) {
      Group(section, std::string_view(name).substr(GroupPrefix.size()));
    } else if (key.starts_with(ProcedurePrefix)) {
      Procedure(section, std::string_view(name).substr(ProcedurePrefix.size()));
    } else if (key == HelpSection) {
      Help(section);
    }
    // Other sections carry nothing that the service reads.
  }
};

ParsedPolicy ParsePolicy(const PolicySource& source) {
  PolicyBuilder builder;
  builder.faults = source.unreadableLines;
  for (const PolicySection& section : source.sections) builder.Section(section);

  ParsedPolicy parsed;
  parsed.faults = std::move(builder.faults);
  // Faults without a line (0) come first: they concern the file as a whole.
  std::stable_sort(parsed.faults.begin(), parsed.faults.end(),
                   [](const PolicyFault& a, const PolicyFault& b) { return a.line < b.line; });
  if (parsed.faults.empty()) parsed.policy = std::move(builder.policy);
  return parsed;
}

const PolicyUser* Policy::FindUser(std::string_view user) const {
  const auto it = users_.find(NameKey(user));
  return it == users_.end() ? nullptr : &it->second;
}

bool Policy::Listed(const std::vector<std::string>& procedures, const std::string& key) const {
  return std::any_of(procedures.begin(), procedures.end(),
                     [&](const std::string& listed) { return listed == key || listed == Everything; });
}

bool Policy::Allows(std::string_view user, std::string_view application, std::string_view procedure) const {
  const PolicyUser* entry = FindUser(user);
  if (entry == nullptr || NameKey(application) != NameKey(entry->application)) return false;
  const std::string key = NameKey(procedure);
  if (key.empty()) return false;
  if (Listed(entry->procedures, key)) return true;
  const auto group = groups_.find(NameKey(entry->group));
  return group != groups_.end() && Listed(group->second, key);
}

std::string Policy::ProcedureControls(std::string_view procedure) const {
  const auto it = procedures_.find(NameKey(procedure));
  return it == procedures_.end() ? std::string() : it->second.controls;
}

std::string Policy::ControlRule(std::string_view procedure, std::string_view control, std::string_view group) const {
  const auto it = procedures_.find(NameKey(procedure));
  if (it == procedures_.end()) return {};
  const auto rule = it->second.rules.find({NameKey(group), NameKey(control)});
  return rule == it->second.rules.end() ? std::string() : rule->second;
}

std::optional<std::string> Policy::Help(std::string_view name) const {
  const auto it = help_.find(NameKey(name));
  if (it == help_.end()) return std::nullopt;
  return it->second;
}

}  // namespace wox71
