/*
 * Checks JSON values against a schema held in memory and returns Spanish messages, each led by the
 * path of the spot that fails. Building a JsonSchema first runs Vet over the whole schema, so an
 * unknown keyword throws before a value is looked at. Problems then starts Check at the root, and
 * Check calls itself for references, elements, members and alternatives, handing the path and the
 * list of problems along. A value that breaks the schema adds to that list, while an unknown type
 * name or an unsupported reference throws.
 */
#include "json_schema.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <stdexcept>

namespace host::testing {
namespace {

using nlohmann::json;

// Check never reads $schema, $id, title or description; they are let through without effect. A
// keyword added here also needs its branch in Check, and one in Vet if it holds schemas.
const std::set<std::string>& Known() {
  static const std::set<std::string> known{"$schema", "$id",      "$defs",      "$ref",       "title",
                                           "description", "type", "const",      "enum",       "minimum",
                                           "maximum",  "maxItems", "properties", "required",   "additionalProperties",
                                           "items",    "oneOf"};
  return known;
}

// Every keyword of every schema inside `schema` is one the check knows.
void Vet(const json& schema, const std::string& at) {
  if (schema.is_boolean()) return;
  if (!schema.is_object()) throw std::runtime_error("esquema no valido en " + at);
  for (const auto& [key, value] : schema.items()) {
    if (Known().count(key) == 0) throw std::runtime_error("palabra de esquema no admitida '" + key + "' en " + at);
    // The keys at this level are free names, not keywords, so only their values are vetted. What
    // const, enum and required hold is data and is not walked.
    if (key == "$defs" || key == "properties") {
      for (const auto& [name, inner] : value.items()) Vet(inner, at + "/" + key + "/" + name);
    } else if (key == "items" || key == "additionalProperties") {
      Vet(value, at + "/" + key);
    } else if (key == "oneOf") {
      for (std::size_t i = 0; i < value.size(); ++i) Vet(value[i], at + "/oneOf/" + std::to_string(i));
    }
  }
}

bool HasType(const json& value, const std::string& type) {
  if (type == "object") return value.is_object();
  if (type == "array") return value.is_array();
  if (type == "string") return value.is_string();
  // Goes by how the number was parsed: 3 is an integer and 3.0 is not, though both are a number.
  if (type == "integer") return value.is_number_integer();
  if (type == "number") return value.is_number();
  if (type == "boolean") return value.is_boolean();
  if (type == "null") return value.is_null();
  throw std::runtime_error("tipo de esquema desconocido '" + type + "'");
}

}  // namespace

JsonSchema JsonSchema::Load(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("no se puede leer el esquema " + file.string());
  return JsonSchema(json::parse(in));
}

// Parentheses matter here, since braces could wrap the schema in a one-element array. Vet reads
// schema_ because the parameter has been moved from.
JsonSchema::JsonSchema(json schema) : schema_(std::move(schema)) { Vet(schema_, "#"); }

std::vector<std::string> JsonSchema::Problems(const json& value) const {
  std::vector<std::string> problems;
  Check(schema_, value, "", problems);
  return problems;
}

// Turns "#/$defs/punto" into the entry "punto" by cutting the 8 characters of the prefix. The
// search starts at the root schema_, however deep the reference stands, and at() throws when the
// entry is absent.
const json& JsonSchema::Resolve(const json& schema) const {
  const auto& ref = schema.at("$ref").get_ref<const std::string&>();
  const std::string prefix = "#/$defs/";
  if (ref.rfind(prefix, 0) != 0) throw std::runtime_error("referencia no admitida " + ref);
  return schema_.at("$defs").at(ref.substr(prefix.size()));
}

void JsonSchema::Check(const json& schema, const json& value, const std::string& at,
                       std::vector<std::string>& problems) const {
  const std::string where = at.empty() ? "/" : at;
  if (schema.is_boolean()) {
    if (!schema.get<bool>()) problems.push_back(where + ": no se admite");
    return;
  }
  // Keywords beside a $ref still apply, so the check goes on after it.
  if (schema.contains("$ref")) Check(Resolve(schema), value, at, problems);
  if (const auto type = schema.find("type"); type != schema.end()) {
    bool any = false;
    if (type->is_array()) {
      for (const auto& t : *type) any = any || HasType(value, t.get<std::string>());
    } else {
      any = HasType(value, type->get<std::string>());
    }
    if (!any) {
      problems.push_back(where + ": se esperaba " + type->dump() + " y hay " + value.dump());
      // A wrong type ends the check here, so one mistake does not also show up as a failed const
      // or enum.
      return;
    }
  }
  if (const auto constant = schema.find("const"); constant != schema.end() && *constant != value) {
    problems.push_back(where + ": se esperaba " + constant->dump() + " y hay " + value.dump());
  }
  if (const auto options = schema.find("enum"); options != schema.end()) {
    bool found = false;
    for (const auto& option : *options) found = found || option == value;
    if (!found) problems.push_back(where + ": " + value.dump() + " no esta entre " + options->dump());
  }
  if (value.is_number()) {
    if (const auto low = schema.find("minimum"); low != schema.end() && value.get<double>() < low->get<double>()) {
      problems.push_back(where + ": " + value.dump() + " es menor que " + low->dump());
    }
    if (const auto high = schema.find("maximum"); high != schema.end() && value.get<double>() > high->get<double>()) {
      problems.push_back(where + ": " + value.dump() + " es mayor que " + high->dump());
    }
  }
  if (value.is_array()) {
    if (const auto most = schema.find("maxItems"); most != schema.end() && value.size() > most->get<std::size_t>()) {
      problems.push_back(where + ": mas de " + most->dump() + " elementos");
    }
    if (const auto items = schema.find("items"); items != schema.end()) {
      for (std::size_t i = 0; i < value.size(); ++i) Check(*items, value[i], at + "/" + std::to_string(i), problems);
    }
  }
  if (value.is_object()) {
    if (const auto required = schema.find("required"); required != schema.end()) {
      for (const auto& name : *required) {
        if (!value.contains(name.get<std::string>())) problems.push_back(where + ": falta " + name.dump());
      }
    }
    const auto properties = schema.find("properties");
    const auto extra = schema.find("additionalProperties");
    // nlohmann::json keeps its keys sorted, so problems come in key order, not in that of the
    // text. A name with no entry in properties is admitted when there is no additionalProperties.
    for (const auto& [name, inner] : value.items()) {
      if (properties != schema.end() && properties->contains(name)) {
        Check(properties->at(name), inner, at + "/" + name, problems);
      } else if (extra != schema.end()) {
        Check(*extra, inner, at + "/" + name, problems);
      }
    }
  }
  if (const auto options = schema.find("oneOf"); options != schema.end()) {
    int matched = 0;
    std::vector<std::string> closest;
    for (const auto& option : *options) {
      // Each form fills a list of its own, so the failures of forms that do not fit stay out of
      // the caller's.
      std::vector<std::string> found;
      Check(option, value, at, found);
      // The form of another "tipo" is no candidate for the nearest one.
      const bool otherKind = std::any_of(found.begin(), found.end(), [&](const std::string& problem) {
        return problem.rfind(at + "/tipo:", 0) == 0;
      });
      // An empty closest means no candidate yet, as a candidate has at least one problem. On a tie
      // the earlier form stays: with 3, 1 and 1 problems the second is kept.
      if (found.empty()) {
        ++matched;
      } else if (!otherKind && (closest.empty() || found.size() < closest.size())) {
        closest = std::move(found);
      }
    }
    // Only the first problem of the nearest form is quoted. When every form fell out by its
    // "tipo", nothing follows the colon.
    if (matched == 0) {
      problems.push_back(where + ": no sigue ninguna de las formas; la mas cercana: " +
                         (closest.empty() ? std::string() : closest.front()));
    } else if (matched > 1) {
      problems.push_back(where + ": sigue " + std::to_string(matched) + " formas a la vez");
    }
  }
}

}  // namespace host::testing
