#!/usr/bin/env bash
# Checks docs/json-lines.schema.json with a full JSON Schema implementation (python3-jsonschema):
# the schema itself, and every line of a headless run of the demonstration script with the
# security trace, against it.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:?uso: tools/ci/json-schema.sh <carpeta de compilacion>}"
lines="$(mktemp)"
trap 'rm -f "$lines"' EXIT
TULVA_PASSWORD=demo "$build/bin/evaluacion" --headless --trace security \
  --script "$build/bin/settings/demo.script" >"$lines" 2>/dev/null || true
/usr/bin/python3 - docs/json-lines.schema.json "$lines" <<'PY'
import json, sys
import jsonschema
schema = json.load(open(sys.argv[1]))
jsonschema.Draft202012Validator.check_schema(schema)
validator = jsonschema.Draft202012Validator(schema)
count = 0
for number, text in enumerate(open(sys.argv[2]), 1):
    errors = sorted(validator.iter_errors(json.loads(text)), key=lambda e: e.path)
    if errors:
        sys.exit(f"linea {number}: {errors[0].message}")
    count += 1
if count == 0:
    sys.exit("la ejecucion no escribio ninguna linea")
print(f"{count} lineas conformes al esquema")
PY
