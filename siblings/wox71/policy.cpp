/*
 * Turns the text of a security policy into a Policy and answers questions from it. ParsePolicy
 * lets INIClass split the text into sections and keys, and feeds them in file order to a
 * PolicyBuilder, which opens a section at its header, adds its pairs, and checks and stores it
 * when the next header or the end of the text arrives. Faults do not stop the pass, so one run
 * gathers them from the whole text. Names go through NameKey both when stored and when asked for,
 * so the lookups in the maps ignore case and trailing blanks. The answers carry the section, key
 * and line they rest on, or NoRule.
 */
#include "policy.h"

#include <algorithm>
#include <unordered_map>

#include "classlib/ini_class.h"
#include "runtime/text.h"

namespace security_service {

namespace {

// Section, key and list texts here are compared with names already put in upper case, so they must
// stay in upper case themselves.
constexpr std::string_view UserPrefix = "USUARIO:";
constexpr std::string_view GroupPrefix = "GRUPO:";
constexpr std::string_view ProcedurePrefix = "PROCEDIMIENTO:";
constexpr std::string_view HelpSection = "AYUDA";
constexpr std::string_view RulePrefix = "REGLA.";
// As an entry of a Procedimientos list this matches whatever procedure is asked for; Listed gives
// it that meaning.
constexpr std::string_view Everything = "*";

// The widest value that each field of the security record holds; a longer one would be cut there
// and then compare unequal to what the policy says.
constexpr std::size_t MaxUser = 30;
// The limits are compared with std::string sizes, so they count bytes: a group "ADMI" fits,
// "ADMIN" is a fault.
constexpr std::size_t MaxGroup = 4;
constexpr std::size_t MaxApplication = 12;
constexpr std::size_t MaxVersion = 60;
constexpr std::size_t MaxStep = 1;
constexpr std::size_t MaxHideTree = 10;

// The keys of a user's section, in the order the page lists them.
constexpr std::string_view UserKeys[] = {"GRUPO", "APLICACION", "DERECHOS", "OCULTAARBOL", "PASO", "VERSION", "PROCEDIMIENTOS"};

// Removes blanks and tabs at both ends and returns a view into the same text. A text of blanks
// alone gives an empty view, which callers use to tell that nothing was written.
std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool StartsBlank(std::string_view text) { return !text.empty() && (text.front() == ' ' || text.front() == '\t'); }

bool IsAscii(std::string_view text) {
  // The cast matters where char is signed: a byte such as 0xF1 would be negative there and pass
  // for ASCII.
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Gives one part more than there are separators, empty ones included: "A,,B" gives "A", "" and
// "B", and an empty text gives one empty part. The parts are views, so the text must outlive them.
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
    // Empty parts are dropped, so "A,,B," lists just two procedures and a stray comma never
    // becomes an empty key.
    if (!part.empty()) keys.push_back(NameKey(part));
  }
  return keys;
}

// A text quoted in a report: a long one is cut, so that a report stays a line whatever the file
// holds.
constexpr std::size_t MaxQuoted = 40;
std::string Quoted(std::string_view text) {
  if (text.size() <= MaxQuoted) return "'" + std::string(text) + "'";
  return "'" + std::string(text.substr(0, MaxQuoted)) + "...' (" + std::to_string(text.size()) + " caracteres)";
}
std::string Bracketed(std::string_view section) { return "[" + std::string(section) + "]"; }

// "1,1,0,0": four whole numbers 0..255.
std::optional<std::array<std::uint8_t, 4>> Rights(std::string_view text) {
  const auto parts = Split(text, ',');
  if (parts.size() != 4) return std::nullopt;
  std::array<std::uint8_t, 4> rights{};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string_view part = parts[i];
    // The limit of three digits keeps std::stoi from overflowing, and the digit test from throwing
    // or taking a sign. "256" gets past both and is refused by the range test below; "007" is
    // taken as 7.
    if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    const int value = std::stoi(std::string(part));
    if (value > 255) return std::nullopt;
    rights[i] = static_cast<std::uint8_t>(value);
  }
  return rights;
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The words that name a password, written in ASCII: a key outside ASCII is refused before.
constexpr std::string_view PasswordWords[] = {"PASSWORD", "PASSWD", "CLAVE", "CONTRASENA"};

// A name that is nothing but a password word: in help topics and control rules a longer name
// ("CambioClave", "?Clave") names a thing rather than holding a secret.
bool IsBarePasswordWord(std::string_view name) {
  // Trim comes first because NameKey keeps leading blanks, and " Clave" must still match.
  const std::string key = NameKey(Trim(name));
  return key == "PWD" || std::any_of(std::begin(PasswordWords), std::end(PasswordWords),
                                     [&](std::string_view word) { return key == word; });
}

// Regla.<grupo>.<control>: the control's name may hold dots of its own.
struct RuleKey {
  std::string_view group;
  std::string_view control;
};

// Cuts at the first dot after the prefix: "Regla.G1.Tab.Ok" gives group "G1" and control "Tab.Ok",
// while "Regla.G1" gives nothing. The key must already be known to start with the prefix, in
// whatever case, since only its length is used here. The views point into the key.
std::optional<RuleKey> SplitRule(std::string_view key) {
  const std::string_view rest = key.substr(RulePrefix.size());
  const auto dot = rest.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  return RuleKey{rest.substr(0, dot), rest.substr(dot + 1)};
}

}  // namespace

std::string NameKey(std::string_view name) { return rt::Upper(rt::Clip(name)); }

std::string Describe(const PolicyPlace& place) {
  return Bracketed(place.section) + " " + place.key + ", linea " + std::to_string(place.line);
}

bool IsPasswordKey(std::string_view key) {
  // A key outside ASCII cannot be compared with the ASCII word list, so it counts as a password
  // rather than slip past it.
  if (!IsAscii(key)) return true;
  const std::string name = NameKey(Trim(key));
  // "PWD" must be the whole key, while the other words count anywhere in it: "MiClaveWeb" is
  // refused, "PWD2" is not.
  return name == "PWD" ||
         std::any_of(std::begin(PasswordWords), std::end(PasswordWords), [&](std::string_view word) { return Contains(name, word); });
}

// Reads the first two characters after trimming: "1D" gives "deshabilitado", "1" or "1X" gives
// "oculto", "2X" gives "deshabilitado al modificar". A lone "2", an empty rule or another first
// character restricts nothing.
std::string_view RuleMeaning(std::string_view rule) {
  rule = Trim(rule);
  const char how = rule.size() > 1 ? rule[1] : ' ';
  if (!rule.empty() && rule[0] == '1') return how == 'D' || how == 'd' ? "deshabilitado" : "oculto";
  // A "2" rule restricts only windows opened to change a record, and only when it says how.
  if (!rule.empty() && rule[0] == '2' && how != ' ') return "deshabilitado al modificar";
  return "sin restriccion";
}

// Builds a Policy in one pass over the file's sections and keys, in file order, and collects
// every fault on the way. A section is checked whole when the next one starts.
struct PolicyBuilder {
  // Unusable marks a section whose header had a fault. Its keys are still searched for passwords,
  // but nothing of it is stored.
  enum class Kind { User, Group, Procedure, Help, Unusable };

  // Keeps the place beside the text, so that a fault found when the section ends can still blame
  // the key's own line.
  struct Value {
    std::string text;
    PolicyPlace at;
  };

  struct Section {
    // User-provided, so that clang sees it as constructible within the unfinished builder.
    Section() {}
    // Starts as Unusable, so a header that returns early with a fault leaves the section in that
    // state without setting it.
    Kind kind = Kind::Unusable;
    std::string written;  // "Usuario:JPEREZ"
    std::string name;     // "JPEREZ"
    int line = 0;
    std::unordered_map<std::string, int> keys;  // each key's identity and the line it stands on
    std::unordered_map<std::string, Value> values;
    Policy::Procedure procedure;
  };

  // Filled even after a fault; ParsePolicy hands it out only when the list of faults is empty.
  Policy policy;
  std::vector<PolicyFault> faults;
  std::unordered_map<std::string, int> sections;  // each section's identity and its line
  // Empty before the first header and after Finish.
  std::optional<Section> current;

  void Fault(int line, std::string what) { faults.push_back({line, std::move(what)}); }

  void Header(const INIClass::Item& item) {
    // The previous section must be stored before emplace below overwrites it.
    Finish();
    current.emplace();
    Section& section = *current;
    section.written = item.section;
    section.line = item.line;
    const int line = item.line;
    const std::string shown = Bracketed(item.section);
    if (StartsBlank(item.header)) {
      return Fault(line, "el nombre de la seccion " + Bracketed(item.header) + " empieza con un blanco");
    }

    // The prefix is matched on the upper-case copy, but the name is cut from the text as written,
    // so that messages and PolicyUser::name keep the file's spelling.
    const std::string upper = rt::Upper(item.section);
    std::string_view prefix;
    if (upper.starts_with(UserPrefix)) {
      section.kind = Kind::User;
      prefix = UserPrefix;
    } else if (upper.starts_with(GroupPrefix)) {
      section.kind = Kind::Group;
      prefix = GroupPrefix;
    } else if (upper.starts_with(ProcedurePrefix)) {
      section.kind = Kind::Procedure;
      prefix = ProcedurePrefix;
    } else if (upper == HelpSection) {
      section.kind = Kind::Help;
    } else {
      return Fault(line, "seccion desconocida " + shown +
                             "; las secciones son [Usuario:<nombre>], [Grupo:<nombre>], [Procedimiento:<nombre>] y [Ayuda]");
    }

    // For the help section the prefix is empty, so the name is the whole section text and the test
    // for a missing name does not apply.
    section.name = item.section.substr(prefix.size());
    const std::string_view name = section.name;
    const char* what = section.kind == Kind::User ? "usuario" : section.kind == Kind::Group ? "grupo" : "procedimiento";
    if (section.kind != Kind::Help && Trim(name).empty()) {
      section.kind = Kind::Unusable;
      return Fault(line, std::string("seccion de ") + what + " sin nombre");
    }
    // NameKey keeps leading blanks, so " JPEREZ" would be stored as a user other than "JPEREZ".
    if (StartsBlank(name)) {
      section.kind = Kind::Unusable;
      return Fault(line, "el nombre " + Quoted(name) + " de la seccion " + shown + " empieza con un blanco");
    }
    if (section.kind == Kind::User && name.size() > MaxUser) {
      section.kind = Kind::Unusable;
      return Fault(line, "el nombre de usuario " + Quoted(name) + " tiene mas de " + std::to_string(MaxUser) + " caracteres");
    }
    // [Usuario:jperez] and [USUARIO:JPEREZ] both give "USUARIO:JPEREZ", so the second is a fault.
    // The prefix keeps a user and a group of the same name apart. The repeated section becomes
    // Unusable, so its keys do not mix with the first one's.
    const std::string identity = std::string(prefix.empty() ? HelpSection : prefix) + NameKey(name);
    if (const auto [seen, fresh] = sections.try_emplace(identity, line); !fresh) {
      section.kind = Kind::Unusable;
      return Fault(line, "la seccion " + shown + " repite la de la linea " + std::to_string(seen->second));
    }
  }

  void Pair(const INIClass::Item& item) {
    if (!current) return;  // the reader gives no pair outside a section
    Section& section = *current;
    const std::string& key = item.key;
    const int line = item.line;
    const std::string shown = Bracketed(section.written);
    const std::string upper = rt::Upper(key);
    const bool rule = section.kind == Kind::Procedure && upper.starts_with(RulePrefix);
    // Empty for a key that is not a rule, and also for a rule without its second dot; the latter
    // is reported further down.
    const std::optional<RuleKey> parts = rule ? SplitRule(key) : std::nullopt;

    // Comes before the password test, because IsPasswordKey also says yes to a key outside ASCII
    // and the message would then name the wrong reason.
    if (!IsAscii(key)) {
      return Fault(line, "la clave " + Quoted(key) + " tiene letras fuera de ASCII; las claves se escriben sin tildes ni enes");
    }
    // Help topics and rules name things; elsewhere any key with a password word is refused.
    const bool password = section.kind == Kind::Help ? IsBarePasswordWord(key)
                          : rule ? (parts && (IsBarePasswordWord(parts->group) || IsBarePasswordWord(parts->control)))
                                 : IsPasswordKey(key);
    if (password) {
      return Fault(line, "la clave " + Quoted(key) + " parece una contrasena; la politica no guarda contrasenas: quitela");
    }
    // Placed after the password test, so that a password is reported even in an unknown section.
    // Other keys there add no faults, since the header already has one.
    if (section.kind == Kind::Unusable) return;

    std::string identity = NameKey(key);
    switch (section.kind) {
      case Kind::User:
        if (std::find(std::begin(UserKeys), std::end(UserKeys), identity) == std::end(UserKeys)) {
          return Fault(line, "clave desconocida " + Quoted(key) + " en la seccion " + shown +
                                 "; un usuario lleva Grupo, Aplicacion, Derechos, OcultaArbol, Paso, Version y Procedimientos");
        }
        break;
      case Kind::Group:
        if (identity != "PROCEDIMIENTOS") {
          return Fault(line, "clave desconocida " + Quoted(key) + " en la seccion " + shown + "; un grupo lleva solo Procedimientos");
        }
        break;
      case Kind::Procedure:
        if (rule) {
          if (!parts || Trim(parts->group).empty() || Trim(parts->control).empty()) {
            return Fault(line, "la regla " + Quoted(key) + " no tiene la forma Regla.<grupo>.<control>");
          }
          if (StartsBlank(parts->group) || StartsBlank(parts->control)) {
            return Fault(line, "la regla " + Quoted(key) + " tiene un blanco al principio del grupo o del control");
          }
          // Built from the two parts, because NameKey on the whole key would leave a blank before
          // the dot: "Regla.G1 .Ok" and "REGLA.G1.OK" must count as the same rule.
          identity = std::string(RulePrefix) + NameKey(parts->group) + "." + NameKey(parts->control);
        } else if (identity != "CONTROLES") {
          return Fault(line, "clave desconocida " + Quoted(key) + " en la seccion " + shown +
                                 "; un procedimiento lleva Controles y reglas Regla.<grupo>.<control>");
        }
        break;
      case Kind::Help:
      case Kind::Unusable: break;
    }
    // The first key keeps its place and a repeat is never stored. This is why the emplace calls
    // below meet no earlier entry and Controles is set at most once.
    if (const auto [seen, fresh] = section.keys.try_emplace(identity, line); !fresh) {
      return Fault(line, "la clave " + Quoted(key) + " de la seccion " + shown + " repite la de la linea " +
                             std::to_string(seen->second));
    }

    const PolicyPlace at{section.written, key, line};
    std::string value(Trim(item.value));
    switch (section.kind) {
      case Kind::User:
      case Kind::Group: section.values.emplace(identity, Value{std::move(value), at}); break;
      case Kind::Procedure:
        if (rule) {
          section.procedure.rules.emplace(std::pair{NameKey(parts->group), NameKey(parts->control)}, Policy::Placed{std::move(value), at});
        } else {
          section.procedure.controls = Policy::Placed{std::move(value), at};
        }
        break;
      // Help goes straight into the policy, so Finish has nothing left to do for that section.
      case Kind::Help: policy.help_.emplace(identity, Policy::Placed{std::move(value), at}); break;
      case Kind::Unusable: break;
    }
  }

  // A value of the user's section that a field of the security record must hold whole.
  std::string Field(const Section& section, std::string_view key, std::string_view shown, std::size_t width, bool required) {
    // A missing key and a key with an empty value are treated alike, except that the missing one
    // is blamed on the section's header line.
    const auto it = section.values.find(NameKey(key));
    const std::string value = it != section.values.end() ? it->second.text : std::string();
    const int line = it != section.values.end() ? it->second.at.line : section.line;
    if (value.empty()) {
      if (required) Fault(line, "el usuario " + Quoted(section.name) + " no tiene " + std::string(shown));
      return value;
    }
    // The value is returned even when too long; the fault alone is enough to withhold the policy.
    if (value.size() > width) {
      Fault(line, std::string(shown) + " " + Quoted(value) + " del usuario " + Quoted(section.name) + " tiene mas de " +
                      std::to_string(width) + (width == 1 ? " caracter" : " caracteres"));
    }
    return value;
  }

  void FinishUser(Section& section) {
    PolicyUser entry;
    entry.name = section.name;
    entry.group = Field(section, "GRUPO", "Grupo", MaxGroup, true);
    entry.application = Field(section, "APLICACION", "Aplicacion", MaxApplication, true);
    entry.version = Field(section, "VERSION", "Version", MaxVersion, false);
    entry.step = Field(section, "PASO", "Paso", MaxStep, false);
    entry.hideTree = Field(section, "OCULTAARBOL", "OcultaArbol", MaxHideTree, false);
    // Without this key the four rights stay 0. With the key written but left empty, Rights finds
    // one part instead of four and it is a fault.
    if (const auto rights = section.values.find("DERECHOS"); rights != section.values.end()) {
      if (const auto parsed = Rights(rights->second.text)) {
        entry.rights = *parsed;
      } else {
        Fault(rights->second.at.line, "Derechos " + Quoted(rights->second.text) + " del usuario " + Quoted(section.name) +
                                          " no son cuatro numeros de 0 a 255 separados por comas");
      }
    }
    // The user's group is not looked up here, as its section may come later in the file; a group
    // that has no section simply grants nothing in Verify.
    if (const auto list = section.values.find("PROCEDIMIENTOS"); list != section.values.end()) {
      entry.procedures = ProcedureList(list->second.text);
      entry.listedAt = list->second.at;
    }
    policy.users_.emplace(NameKey(section.name), std::move(entry));
  }

  // Does nothing without an open section, so it can be called before the first header. Checks that
  // need the whole section, such as a user lacking Grupo, happen here.
  void Finish() {
    if (!current) return;
    Section& section = *current;
    switch (section.kind) {
      case Kind::User: FinishUser(section); break;
      case Kind::Group: {
        Policy::Group group;
        if (const auto list = section.values.find("PROCEDIMIENTOS"); list != section.values.end()) {
          group.procedures = ProcedureList(list->second.text);
          group.listedAt = list->second.at;
        }
        policy.groups_.emplace(NameKey(section.name), std::move(group));
        break;
      }
      case Kind::Procedure: policy.procedures_.emplace(NameKey(section.name), std::move(section.procedure)); break;
      case Kind::Help:
      case Kind::Unusable: break;
    }
    current.reset();
  }
};

ParsedPolicy ParsePolicy(std::string_view content) {
  const INIClass::Reading reading = INIClass::Read(content);
  PolicyBuilder builder;
  // The reader's problems go in first, and the stable sort keeps them ahead of the builder's
  // faults on the same line.
  for (const INIClass::Problem& problem : reading.problems) builder.Fault(problem.line, problem.what);
  for (const INIClass::Item& item : reading.items) {
    if (item.kind == INIClass::Item::Kind::Section) {
      builder.Header(item);
    } else {
      builder.Pair(item);
    }
  }
  // No header follows the last section, so without this call it would be neither checked nor
  // stored. It must run before the faults are moved out.
  builder.Finish();

  ParsedPolicy parsed;
  parsed.faults = std::move(builder.faults);
  // Faults without a line (0) come first: they concern the file as a whole.
  std::stable_sort(parsed.faults.begin(), parsed.faults.end(),
                   [](const PolicyFault& a, const PolicyFault& b) { return a.line < b.line; });
  if (parsed.faults.empty()) parsed.policy = std::move(builder.policy);
  return parsed;
}

// The pointer leads into this Policy's own map, so it is good only while the Policy lives; an
// unknown user gives null.
const PolicyUser* Policy::FindUser(std::string_view user) const {
  const auto it = users_.find(NameKey(user));
  return it == users_.end() ? nullptr : &it->second;
}

namespace {

// The key must already have gone through NameKey, as the listed ones have.
bool Listed(const std::vector<std::string>& procedures, const std::string& key) {
  return std::any_of(procedures.begin(), procedures.end(),
                     [&](const std::string& listed) { return listed == key || listed == Everything; });
}

}  // namespace

// The user's own list is tried first, then the group's, so a group can only add to what the user
// has. If JPEREZ lists VENTAS and his group G1 lists "*", VENTAS is allowed by the user's line and
// COMPRAS by the group's.
Decision Policy::Verify(std::string_view user, std::string_view application, std::string_view procedure) const {
  const PolicyUser* entry = FindUser(user);
  const std::string key = NameKey(procedure);
  // The empty name must be refused here, since a "*" in a list would otherwise allow it. An
  // unknown user, another application and an empty procedure all get the same reason.
  if (entry == nullptr || NameKey(application) != NameKey(entry->application) || key.empty()) {
    return {false, std::string(NoRule)};
  }
  if (entry->listedAt && Listed(entry->procedures, key)) return {true, Describe(*entry->listedAt)};
  const auto group = groups_.find(NameKey(entry->group));
  if (group != groups_.end() && group->second.listedAt && Listed(group->second.procedures, key)) {
    return {true, Describe(*group->second.listedAt)};
  }
  return {false, std::string(NoRule)};
}

Answer Policy::Controls(std::string_view procedure) const {
  const auto it = procedures_.find(NameKey(procedure));
  if (it == procedures_.end() || !it->second.controls) return {"", std::string(NoRule)};
  // A Controles key with an empty value also gives an empty text, but its reason names the line;
  // only the reason tells it from a missing key.
  return {it->second.controls->value, Describe(it->second.controls->at)};
}

Answer Policy::Rule(std::string_view procedure, std::string_view control, std::string_view group) const {
  const auto it = procedures_.find(NameKey(procedure));
  if (it == procedures_.end()) return {"", std::string(NoRule)};
  // The map is keyed by group first and control second, the reverse of this method's parameters.
  // The match is exact: "*" has no special meaning as a group or control here.
  const auto rule = it->second.rules.find({NameKey(group), NameKey(control)});
  if (rule == it->second.rules.end()) return {"", std::string(NoRule)};
  return {rule->second.value, Describe(rule->second.at)};
}

// A topic written with an empty text gives an Answer with an empty value, and only an absent topic
// gives nothing.
std::optional<Answer> Policy::HelpOf(std::string_view name) const {
  const auto it = help_.find(NameKey(name));
  if (it == help_.end()) return std::nullopt;
  return Answer{it->second.value, Describe(it->second.at)};
}

std::optional<std::string> Policy::Help(std::string_view name) const {
  auto help = HelpOf(name);
  if (!help) return std::nullopt;
  return std::move(help->value);
}

}  // namespace security_service
