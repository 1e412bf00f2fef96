// The search of the tree: the next row whose caption contains the search text, over 36, 10,000
// and 1,000,000 rows where only the last row matches, against a bare loop that makes the same
// comparisons (folded to upper case without accents, trailing blanks clipped, substring search)
// on the same rows.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "benches.h"
#include "harness.h"
#include "runtime/queue.h"
#include "runtime/text.h"
#include "suite/menu_entry.h"
#include "treeapp/tree_app.h"

namespace bench {
namespace {

constexpr const char* Needle = "objetivo final";
constexpr const char* LastCaption = "Revision del Objetivo Final";
constexpr std::array<std::string_view, 8> Words = {"Evaluacion", "Competencias", "Planes de Accion", "Factores",
                                                   "Consultas",  "Informes",     "Tabla de Valoraciones", "Registro"};

// `rows` entries of the menu's shape; only the last one contains the needle.
void Fill(rt::Queue<MenuEntry>& queue, long rows) {
  queue.Free();
  auto& entry = queue.Buffer();
  entry.MODULO = "Evaluacion";
  entry.PROCESO = "QAR";
  for (long i = 1; i <= rows; ++i) {
    const auto word = Words[static_cast<std::size_t>(i) % Words.size()];
    entry.TEXTO = i == rows ? std::string(LastCaption) : std::string(word) + " " + std::to_string(i);
    entry.LEVEL = i % 5 == 1 ? -1 : 3;
    entry.PROCEDIMIENTO = "DUNF:SLCHEVE";
    entry.ORDEN = rt::ZeroPadded(i % 1000, 3);
    queue.Add();
  }
}

// The letter a search compares for each of U+00C0..U+00FF (C3 80..C3 BF), small letters
// included; 0 where the letter keeps its own capital (Æ, Ð, Þ; ß and the signs stay as they are).
constexpr char Plain[64] = {
    'A', 'A', 'A', 'A', 'A', 'A', 0,   'C', 'E', 'E', 'E', 'E', 'I', 'I', 'I', 'I',
    0,   'N', 'O', 'O', 'O', 'O', 'O', 0,   'O', 'U', 'U', 'U', 'U', 'Y', 0,   0,
    'A', 'A', 'A', 'A', 'A', 'A', 0,   'C', 'E', 'E', 'E', 'E', 'I', 'I', 'I', 'I',
    0,   'N', 'O', 'O', 'O', 'O', 'O', 0,   'O', 'U', 'U', 'U', 'U', 'Y', 0,   'Y',
};

// Folds `text` as the search folds it (upper case, without accents) into `out`, which holds at
// least text.size() bytes; returns the folded size. ASCII in one pass; a second one only when the
// text has a byte beyond ASCII.
std::size_t BareFold(std::string_view text, char* out) {
  unsigned char high = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    high |= static_cast<unsigned char>(c);
    out[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  if ((high & 0x80) == 0) return text.size();
  std::size_t to = 0;
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(out[at]);
    const auto next = at + 1 < text.size() ? static_cast<unsigned char>(out[at + 1]) : 0;
    if (c == 0xC3 && (next & 0xC0) == 0x80) {
      if (const char plain = Plain[next - 0x80]; plain != 0) {
        out[to++] = plain;
      } else {
        out[to++] = out[at];
        out[to++] = static_cast<char>(next >= 0xA0 && next != 0xB7 ? next - 0x20 : next);  // æ to Æ
      }
      at += 2;
    } else if (c == 0xC5 && next == 0xB8) {
      out[to++] = 'Y';
      at += 2;
    } else {
      out[to++] = out[at++];
    }
  }
  return to;
}

// The bare loop's comparisons on rows `from`..`n`, the caption of each row given by `caption`.
template <class Caption>
long FoldedFind(long from, long n, std::string_view find, Caption caption) {
  std::array<char, 255> needle{};
  const auto clippedFind = rt::Clip(find);
  const std::string_view key(needle.data(), BareFold(clippedFind, needle.data()));
  std::array<char, 100> text{};
  for (long row = from; row <= n; ++row) {
    // Folded whole, front to back, then clipped in the copy: the row's memory is read in order.
    const std::size_t size = BareFold(caption(row), text.data());
    if (rt::Clip(std::string_view(text.data(), size)).find(key) != std::string_view::npos) return row;
  }
  return 0;
}

// The bare loop: rows `from`..N of the queue, read in place.
long BareFind(const rt::Queue<MenuEntry>& queue, long from, std::string_view find) {
  return FoldedFind(from, queue.Records(), find, [&queue](long row) { return queue.At(row).TEXTO.View(); });
}

// The bare loop, but each row read into the queue's record buffer first, as the menu's routine
// reads it: what copying the whole record adds to the same comparisons.
long BufferedFind(rt::Queue<MenuEntry>& queue, long from, std::string_view find) {
  return FoldedFind(from, queue.Records(), find, [&queue](long row) {
    queue.Get(row);
    return queue.Buffer().TEXTO.View();
  });
}

// Times `find` on the queue of state.range(0) rows filled as above, which must find the last row.
template <class Find>
void TimeFindLast(benchmark::State& state, Find find, const char* missed) {
  const long rows = state.range(0);
  rt::Queue<MenuEntry> queue;
  Fill(queue, rows);
  for (auto _ : state) {
    const auto begun = Clock::now();
    const long found = find(queue);
    state.SetIterationTime(Seconds(Clock::now() - begun));
    if (found != rows) {
      state.SkipWithError(missed);
      break;
    }
  }
  state.counters["filas"] = static_cast<double>(rows);
}

void BufferedLoop(benchmark::State& state) {
  TimeFindLast(state, [](rt::Queue<MenuEntry>& queue) { return BufferedFind(queue, 1, Needle); },
               "el bucle con copia no encontro la ultima fila");
}

// The bare loop's folding is the search's: the same result on texts of every kind.
bool FoldsAsTheSearch() {
  for (const std::string_view text : {"Plan de Accion", "acci\u00f3n ACCI\u00d3N", "\u00f1and\u00fa ping\u00fcino",
                                      "\u00e6 \u00f0 \u00fe \u00ff \u00f7 \u00df \u20ac", "\xc3z \xc3"}) {
    std::array<char, 64> out{};
    if (std::string_view(out.data(), BareFold(text, out.data())) != rt::SearchFold(text)) return false;
  }
  return true;
}

void BareLoop(benchmark::State& state) {
  if (!FoldsAsTheSearch()) {
    state.SkipWithError("el bucle base no pliega como la busqueda");
    return;
  }
  TimeFindLast(state, [](rt::Queue<MenuEntry>& queue) { return BareFind(queue, 1, Needle); },
               "el bucle base no encontro la ultima fila");
}

// Through the menu's window: the search box is typed and confirmed with row 1 highlighted, until
// thread 1 holds the snapshot with the find (the last row) highlighted.
constexpr const char* MenuNeedle = "generar ayuda";

void MenuWindowSearch(benchmark::State& state) {
  const auto menu = MenuOrSkip(state);
  if (!menu) return;
  auto& headless = *TheWorld().headless;
  const auto first = menu->Latest();
  const rt::FieldNo list = TreeList(*first)->layout.no;
  const auto* box = first->Control("?loc:find");
  if (box == nullptr) {
    state.SkipWithError("el menu no tiene ?loc:find");
    return;
  }
  const rt::FieldNo find = box->layout.no;
  const long last = static_cast<long>(TreeRows(*first));
  for (auto _ : state) {
    rt::Input::Highlight(menu->Window(), list, 1);
    const bool ready = headless.WaitUntil(menu->Window(), [list](const rt::WindowSnapshot& s) {
      const auto* tree = s.Control(list);
      return tree != nullptr && tree->selectedRow == 1;
    }, Bound) != nullptr;
    if (!ready) {
      state.SkipWithError("el menu no marco la fila 1");
      break;
    }
    const auto begun = Clock::now();
    rt::Input::Type(menu->Window(), find, MenuNeedle);
    const auto found = headless.WaitUntil(menu->Window(), [list, last](const rt::WindowSnapshot& s) {
      const auto* tree = s.Control(list);
      return tree != nullptr && tree->selectedRow == last;
    }, Bound);
    state.SetIterationTime(Seconds(Clock::now() - begun));
    if (!found) {
      state.SkipWithError("la busqueda no marco la ultima fila");
      break;
    }
    // Untimed: the new selection puts the find's caption into the search box.
    headless.WaitUntil(menu->Window(), [find](const rt::WindowSnapshot& s) {
      const auto* entry = s.Control(find);
      return entry != nullptr && rt::Upper(entry->value).find("GENERAR AYUDA") != std::string::npos;
    }, Bound);
  }
  state.counters["filas"] = static_cast<double>(last - 1);
}

// The bare loop over the menu's own 36 captions, from row 2 on, with the same search text.
void MenuRowsBareLoop(benchmark::State& state) {
  rt::Queue<MenuEntry> queue;
  {
    const auto menu = MenuOrSkip(state);
    if (!menu) return;
    for (const auto& row : TreeList(*menu->Latest())->rows) {
      queue.Buffer().TEXTO = row.text;
      queue.Add();
    }
  }
  const long last = queue.Records();
  for (auto _ : state) {
    const auto begun = Clock::now();
    const long found = BareFind(queue, 2, MenuNeedle);
    state.SetIterationTime(Seconds(Clock::now() - begun));
    if (found != last) {
      const auto why = "el bucle base encontro la fila " + std::to_string(found) + " de " + std::to_string(last);
      state.SkipWithError(why.c_str());
      break;
    }
  }
  state.counters["filas"] = static_cast<double>(last - 1);
}

// The menu's own routine on a tree queue filled here, in a menu window prepared on this thread.
// Shown (`shown` true) the window publishes its snapshot after the one-row scroll, as in the
// menu; not shown, the routine runs without publishing (the loop and the selection alone).
void MenuRoutine(benchmark::State& state, bool shown) {
  const long rows = state.range(0);
  auto app = std::make_unique<TULVA::treeapp::TreeApp>();
  app->PrepareWindow();
  Fill(app->MenuQueue, rows);
  rt::Window& window = *app->TreeWindowHandle;
  if (shown) window.Open();
  app->LOC.FIND = Needle;
  app->LOC.EXACT = 0;
  using TULVA::treeapp::Field::List1;
  for (auto _ : state) {
    window.SetSelectedRow(List1, 0);
    const auto begun = Clock::now();
    app->FindNextEntry();
    state.SetIterationTime(Seconds(Clock::now() - begun));
    DrainThreadOne();  // the new selection that the find posts
    if (window.SelectedRow(List1) != rows) {
      state.SkipWithError("la busqueda del menu no encontro la ultima fila");
      break;
    }
  }
  if (shown) window.Close();
  app->TreeWindowHandle.reset();
  state.counters["filas"] = static_cast<double>(rows);
}

void MenuRoutineShown(benchmark::State& state) { MenuRoutine(state, true); }
void MenuRoutineAlone(benchmark::State& state) { MenuRoutine(state, false); }

}  // namespace

void RegisterSearch(std::vector<Figure>& figures) {
  RegisterTimed("Busqueda/BucleBase", BareLoop)->Arg(36)->Arg(10000)->Arg(1000000);
  RegisterTimed("Busqueda/BucleConCopia", BufferedLoop)->Arg(36)->Arg(10000)->Arg(1000000);
  RegisterTimed("Busqueda/Menu", MenuRoutineShown)->Arg(36)->Arg(10000)->Arg(1000000);
  RegisterTimed("Busqueda/MenuSinMostrar", MenuRoutineAlone)->Arg(36)->Arg(10000)->Arg(1000000);
  RegisterTimed("Busqueda/BucleBaseMenu", MenuRowsBareLoop);
  RegisterTimed("Busqueda/VentanaMenu", MenuWindowSearch);
  for (const long rows : {36L, 10000L, 1000000L}) {
    const auto n = std::to_string(rows);
    figures.push_back({"FindNextEntry, " + n + " filas (por fila)", "Busqueda/Menu/" + n, "Busqueda/BucleBase/" + n,
                       rows == 36 ? 2.0 : 1.5, rows});
    figures.push_back({"  (la rutina sin publicar la imagen, " + n + " filas)", "Busqueda/MenuSinMostrar/" + n,
                       "Busqueda/BucleBase/" + n, 0, rows});
    figures.push_back({"  (el bucle base leyendo cada fila en el registro, " + n + " filas)",
                       "Busqueda/BucleConCopia/" + n, "Busqueda/BucleBase/" + n, 0, rows});
  }
  figures.push_back({"Linealidad: por fila a 1.000.000 / a 10.000, menu frente a base", "Busqueda/Menu/1000000",
                     "Busqueda/BucleBase/1000000", 1.5, 1000000, "Busqueda/Menu/10000", "Busqueda/BucleBase/10000",
                     10000});
  figures.push_back({"  (por la ventana del menu: teclear y confirmar, 35 filas)", "Busqueda/VentanaMenu",
                     "Busqueda/BucleBaseMenu", 0, 35});
}

}  // namespace bench
