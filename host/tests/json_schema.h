// A check of JSON values against a JSON Schema, for the subset of keywords that the host's line
// schema uses: $ref to "#/$defs/...", type, const, enum, minimum, maximum, maxItems, properties,
// required, additionalProperties, items and oneOf. A schema with any other keyword is refused, so
// that a keyword the check would ignore never passes unseen.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace host::testing {

class JsonSchema {
 public:
  // Throws std::runtime_error when the file cannot be read or uses a keyword outside the subset.
  static JsonSchema Load(const std::filesystem::path& file);
  explicit JsonSchema(nlohmann::json schema);

  // Where `value` breaks the schema ("/controles/0/tipo: ..."); empty when it follows it.
  std::vector<std::string> Problems(const nlohmann::json& value) const;

 private:
  void Check(const nlohmann::json& schema, const nlohmann::json& value, const std::string& at,
             std::vector<std::string>& problems) const;
  const nlohmann::json& Resolve(const nlohmann::json& schema) const;
  nlohmann::json schema_;
};

}  // namespace host::testing
