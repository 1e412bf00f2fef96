#!/usr/bin/python3
"""Plants one fault at a time in C++ sources and lists the faults that the tests let through.

  tools/mutate.py SOURCE... --target TARGET [--test-filter GTEST_FILTER] [--build-dir build/default]
                  [--jobs 8] [--timeout 120] [--sample N] [--seed S] [--only ID,ID] [--list]

Each mutant changes one place of one file: a dropped statement that calls something or assigns,
two adjacent statements swapped, a comparison, a logical operator or a boolean flipped, a negation
dropped, a numeric constant changed by one, two adjacent arguments of the same kind swapped. The
script builds TARGET, runs its test binary (build dir/bin/TARGET) with the filter under a time
bound, and restores the file whatever happens (also on Ctrl+C or a termination signal). A mutant
that does not compile counts as killed by the compiler; one whose tests run past the bound counts
as killed by the bound and is named, since a test that hangs is a fault of the tests too. The
tests of a mutant stop at the first that fails; each verdict says how long they ran and the first
failure they reported. The survivors are listed at the end. A developer's tool: no score, no gate.
"""

import argparse
import dataclasses
import os
import pathlib
import random
import re
import shutil
import signal
import subprocess
import sys
import time

BACKUP_SUFFIX = ".mutate-original"


@dataclasses.dataclass
class Mutant:
    path: pathlib.Path
    line: int  # 1-based, the first line changed
    kind: str
    original: list  # the lines replaced
    mutated: list  # the lines put in their place
    ident: int = 0

    def describe(self):
        return f"{self.path}:{self.line} {self.kind}"


def mask(lines):
    """The lines with the insides of string and character literals and of comments turned into
    '_', so that the scanners below see only code; positions stay where they are."""
    masked = []
    in_block = False
    for text in lines:
        out = []
        i = 0
        n = len(text)
        while i < n:
            c = text[i]
            if in_block:
                if text.startswith("*/", i):
                    in_block = False
                    out.append("__")
                    i += 2
                else:
                    out.append("_")
                    i += 1
                continue
            if text.startswith("//", i):
                out.append("_" * (n - i))
                break
            if text.startswith("/*", i):
                in_block = True
                out.append("__")
                i += 2
                continue
            if c in "\"'":
                # A digit separator (1'000) is not a literal.
                if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
                    out.append(c)
                    i += 1
                    continue
                out.append(c)
                i += 1
                while i < n and text[i] != c:
                    if text[i] == "\\" and i + 1 < n:
                        out.append("__")
                        i += 2
                        continue
                    out.append("_")
                    i += 1
                if i < n:
                    out.append(c)
                    i += 1
                continue
            out.append(c)
            i += 1
        masked.append("".join(out))
    return masked


STATEMENT_ENDS = (";", "{", "}", ":")
SKIP_STARTS = ("#", "return", "case ", "default:", "using ", "namespace ", "template", "}", "{", "//",
               "static_assert", "break;", "continue;", "public:", "private:", "protected:", "else")


def single_statements(lines, code):
    """Indices of lines that hold one whole statement of their own, ending with ';'."""
    found = []
    for i, line in enumerate(code):
        stripped = line.strip()
        if not stripped.endswith(";") or stripped.startswith(SKIP_STARTS):
            continue
        if stripped.count("(") != stripped.count(")") or stripped.count("{") != stripped.count("}"):
            continue
        # The line before must close a statement or open a block, so this one starts a statement.
        j = i - 1
        while j >= 0 and not code[j].strip().strip("_"):
            j -= 1
        if j >= 0 and not code[j].rstrip().rstrip("_").rstrip().endswith(STATEMENT_ENDS):
            continue
        # Inside a list of initialisers the previous line ends with ','; those were skipped above.
        found.append(i)
    return found


ASSIGNMENT = re.compile(r"(?<![=!<>+\-*/%&|^])(=|\+=|-=|\*=|/=|%=|\|=|&=|\+\+|--)(?![=])")
CALL = re.compile(r"[\w\]>)]\s*\(")


def is_action(code_line):
    """A statement that calls something or assigns, not a bare declaration with no initialiser."""
    return bool(CALL.search(code_line) or ASSIGNMENT.search(code_line))


def declares(code_line):
    """A declaration: dropping or moving it only breaks the build, so it is not tried."""
    stripped = code_line.strip()
    return bool(re.match(r"(const |constexpr |static |auto |std::|rt::|[A-Z]\w*(<[^;]*>)?[&*]? +\w+ *(=|\(|\{|;))",
                         stripped)) and not re.match(r"[\w:.\->\[\]]+\s*(=|\+=|-=|\(|\.)", stripped)


COMPARISONS = [(" == ", " != "), (" != ", " == "), (" <= ", " > "), (" >= ", " < "), (" < ", " >= "),
               (" > ", " <= "), (" && ", " || "), (" || ", " && ")]
NUMBER = re.compile(r"(?<![\w.])(\d+)(?![\w.'])")
BOOLEAN = re.compile(r"\b(true|false)\b")
NEGATION = re.compile(r"!(?=[\w(])")


def split_arguments(code, start):
    """The top-level arguments of the call whose '(' is at code[start]: (begin, end) spans."""
    depth = 0
    spans = []
    begin = start + 1
    for k in range(start, len(code)):
        c = code[k]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                spans.append((begin, k))
                return spans
        elif c == "," and depth == 1:
            spans.append((begin, k))
            begin = k + 1
    return None  # the call goes on past this line


def argument_kind(text):
    t = text.strip()
    if re.fullmatch(r'"([^"\\]|\\.)*"', t):
        return "text"
    if re.fullmatch(r"-?\d+", t):
        return "number"
    m = re.match(r"((?:std::string|rt::Upper|std::string_view)\()", t)
    if m:
        return m.group(1)
    return None


def mutants_of(path):
    lines = path.read_text().split("\n")
    code = mask(lines)
    found = []

    def add(i, kind, new_lines, count=1):
        found.append(Mutant(path, i + 1, kind, lines[i:i + count], new_lines))

    statements = single_statements(lines, code)
    statement_set = set(statements)
    for i in statements:
        if is_action(code[i]) and not declares(code[i]):
            indent = lines[i][:len(lines[i]) - len(lines[i].lstrip())]
            add(i, "se quita la sentencia", [indent + ";"])
        if i + 1 in statement_set and not declares(code[i]) and not declares(code[i + 1]):
            if lines[i].strip() != lines[i + 1].strip():
                add(i, "se cambia con la sentencia siguiente", [lines[i + 1], lines[i]], 2)

    for i, line in enumerate(code):
        stripped = line.strip()
        if stripped.startswith(("#", "//")) or "operator" in line:
            continue
        if stripped.startswith("template"):
            continue
        for old, new in COMPARISONS:
            start = 0
            while (k := line.find(old, start)) >= 0:
                text = lines[i][:k] + new + lines[i][k + len(old):]
                add(i, f"'{old.strip()}' pasa a '{new.strip()}'", [text])
                start = k + 1
        for m in BOOLEAN.finditer(line):
            flipped = "false" if m.group(1) == "true" else "true"
            add(i, f"{m.group(1)} pasa a {flipped}", [lines[i][:m.start()] + flipped + lines[i][m.end():]])
        for m in NEGATION.finditer(line):
            add(i, "se quita la negacion", [lines[i][:m.start()] + lines[i][m.end():]])
        for m in NUMBER.finditer(line):
            value = int(m.group(1))
            for delta in (1, -1):
                if value + delta < 0:
                    continue
                text = lines[i][:m.start()] + str(value + delta) + lines[i][m.end():]
                add(i, f"{value} pasa a {value + delta}", [text])
        for m in re.finditer(r"[\w>]\(", line):
            spans = split_arguments(line, m.start() + 1)
            if not spans or len(spans) < 2:
                continue
            for (a0, a1), (b0, b1) in zip(spans, spans[1:]):
                ka, kb = argument_kind(lines[i][a0:a1]), argument_kind(lines[i][b0:b1])
                first, second = lines[i][a0:a1], lines[i][b0:b1]
                if ka is None or ka != kb or first.strip() == second.strip():
                    continue
                lead_a = first[:len(first) - len(first.lstrip())]
                lead_b = second[:len(second) - len(second.lstrip())]
                text = (lines[i][:a0] + lead_a + second.strip() + lines[i][a1:b0] + lead_b + first.strip() +
                        lines[i][b1:])
                add(i, "se cambian dos argumentos", [text])
    return found, lines


class Restorer:
    """Puts every touched file back as it was, on any way out."""

    def __init__(self):
        self.saved = {}

    def keep(self, path):
        if path in self.saved:
            return
        backup = path.with_name(path.name + BACKUP_SUFFIX)
        if backup.exists():
            sys.exit(f"{backup} existe: una corrida anterior no termino; compare y restaure el archivo a mano")
        data = path.read_bytes()
        backup.write_bytes(data)
        self.saved[path] = data

    def restore(self, path):
        path.write_bytes(self.saved[path])

    def restore_all(self):
        for path, data in self.saved.items():
            path.write_bytes(data)
            backup = path.with_name(path.name + BACKUP_SUFFIX)
            if backup.exists():
                backup.unlink()


def stop_group(process):
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass  # it had ended already


def run(command, timeout, cwd):
    """(exit code or None when the bound ran out, output)."""
    process = subprocess.Popen(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               start_new_session=True, text=True, errors="replace")
    try:
        out, _ = process.communicate(timeout=timeout)
        return process.returncode, out
    except subprocess.TimeoutExpired:
        stop_group(process)
        out, _ = process.communicate()
        return None, out
    except BaseException:
        stop_group(process)
        process.communicate()
        raise


def build(args, root):
    code, out = run(["cmake", "--build", args.build_dir, "--target", args.target, "-j", str(args.jobs)],
                    args.build_timeout, root)
    return code == 0, out


def test(args, root, binary):
    # The first failing test kills the mutant: the rest need not run, nor wait out their bounds.
    command = [str(binary), "--gtest_brief=1", "--gtest_fail_fast"]
    if args.test_filter:
        command.append(f"--gtest_filter={args.test_filter}")
    return run(command, args.timeout, root)


def show(mutant):
    print(f"#{mutant.ident} {mutant.describe()}")
    for old in mutant.original:
        print(f"    - {old.strip()}")
    for new in mutant.mutated:
        print(f"    + {new.strip()}")


def main():
    parser = argparse.ArgumentParser(
        description="Siembra un fallo a la vez en fuentes C++, compila el objetivo, corre sus pruebas con un "
        "limite de tiempo, restaura el archivo pase lo que pase y lista los mutantes que sobreviven.")
    parser.add_argument("sources", nargs="+", type=pathlib.Path, help="los archivos que se mutan")
    parser.add_argument("--target", required=True, help="el objetivo de pruebas que se compila y se corre")
    parser.add_argument("--test-filter", default="", help="un filtro de GoogleTest para sus pruebas")
    parser.add_argument("--build-dir", default="build/default", help="la carpeta de compilacion")
    parser.add_argument("--jobs", type=int, default=8, help="trabajos de compilacion, 8 como mucho")
    parser.add_argument("--timeout", type=float, default=120, help="segundos para una corrida de las pruebas")
    parser.add_argument("--build-timeout", type=float, default=600, help="segundos para una compilacion")
    parser.add_argument("--sample", type=int, default=0, help="probar solo tantos mutantes, sacados al azar")
    parser.add_argument("--seed", type=int, default=1, help="la semilla del muestreo")
    parser.add_argument("--only", default="", help="los numeros de los mutantes que se prueban, como los muestra --list")
    parser.add_argument("--list", action="store_true", help="listar los mutantes y terminar")
    args = parser.parse_args()
    args.jobs = max(1, min(args.jobs, 8))

    root = pathlib.Path.cwd()
    mutants = []
    originals = {}
    for source in args.sources:
        path = source.resolve()
        found, lines = mutants_of(path)
        originals[path] = lines
        mutants.extend(found)
    for number, mutant in enumerate(mutants, 1):
        mutant.ident = number

    if args.only:
        wanted = {int(x) for x in args.only.split(",") if x}
        mutants = [m for m in mutants if m.ident in wanted]
    elif args.sample and args.sample < len(mutants):
        mutants = sorted(random.Random(args.seed).sample(mutants, args.sample), key=lambda m: m.ident)

    if args.list:
        for mutant in mutants:
            show(mutant)
        return 0

    binary = pathlib.Path(args.build_dir) / "bin" / args.target
    restorer = Restorer()

    def on_signal(signum, _frame):
        raise KeyboardInterrupt(f"senal {signum}")

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGHUP, on_signal)

    ok, out = build(args, root)
    if not ok:
        print(out)
        sys.exit("el objetivo no compila sin mutantes")
    code, out = test(args, root, binary)
    if code != 0:
        print(out)
        sys.exit("las pruebas fallan sin mutantes")

    survivors, hung = [], []
    counts = {"muerto por las pruebas": 0, "muerto por el compilador": 0, "muerto por el limite": 0, "sobrevive": 0}
    started = time.monotonic()
    try:
        for k, mutant in enumerate(mutants, 1):
            restorer.keep(mutant.path)
            lines = list(originals[mutant.path])
            index = mutant.line - 1
            lines[index:index + len(mutant.original)] = mutant.mutated
            mutant.path.write_text("\n".join(lines))
            took = ""
            try:
                ok, _ = build(args, root)
                if not ok:
                    verdict = "muerto por el compilador"
                else:
                    began = time.monotonic()
                    code, out = test(args, root, binary)
                    took = f" en {time.monotonic() - began:.1f} s"
                    # The first failure the tests report, so that a bounded wait shows what it waited for.
                    lines = out.splitlines()
                    failed = next((line.strip() for line in lines if "waited " in line),
                                  next((line.strip() for line in lines if "Failure" in line or "FAILED" in line), ""))
                    if code is None:
                        verdict = "muerto por el limite"
                        hung.append(mutant)
                    elif code == 0:
                        verdict = "sobrevive"
                        survivors.append(mutant)
                    else:
                        verdict = "muerto por las pruebas"
                        if failed:
                            took += f" ({failed[:160]})"
            finally:
                restorer.restore(mutant.path)
            counts[verdict] += 1
            print(f"[{k}/{len(mutants)}] #{mutant.ident} {mutant.describe()}: {verdict}{took}", flush=True)
    except KeyboardInterrupt as stop:
        print(f"interrumpido ({stop}); los archivos se restauran", file=sys.stderr)
    finally:
        restorer.restore_all()

    # The build folder follows the restored sources again.
    build(args, root)

    print(f"\n{sum(counts.values())} mutantes en {time.monotonic() - started:.0f} s: " +
          ", ".join(f"{v} {k}" for k, v in counts.items()))
    for title, group in (("Colgados (las pruebas pasaron el limite)", hung), ("Sobrevivientes", survivors)):
        if not group:
            continue
        print(f"\n{title}:")
        for mutant in group:
            show(mutant)
    return 0


if __name__ == "__main__":
    sys.exit(main())
