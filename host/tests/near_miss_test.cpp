// Names one letter away from a known verb, key or answer of the script language, or from a user of
// the users file: each is refused rather than read as its neighbour, while the known name is read.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include <unistd.h>

#include <filesystem>

#include "script.h"
#include "users.h"
#include "testsupport/scratch.h"
#include "testsupport/users_file.h"

namespace {

using host::script::Parse;

// Parse returns a variant, and the list of steps is the alternative that stands for a line it
// could read.
bool Accepted(const std::string& line) { return std::holds_alternative<std::vector<host::script::Step>>(Parse(line)); }

struct NearMiss {
  const char* known;                // a line the language reads
  std::vector<const char*> misses;  // one letter longer, shorter or changed
};

// Where the verb is misspelt, the argument stays as in the known line, so the refusal can only
// come from the verb.
const NearMiss VerbMisses[] = {
    {"cerrar", {"cerrarr", "cerra", "errar", "cerrar-menu"}},
    {"pulsar ?Button7", {"pulsarr ?Button7", "pulsa ?Button7", "ulsar ?Button7"}},
    {"mostrar-menu", {"mostrar-menuu", "mostrar-men", "mostrar_menu", "mostrar"}},
    {"ventana Tulva001", {"ventanas Tulva001", "ventan Tulva001"}},
    {"resaltar ?List1 3", {"resaltarr ?List1 3", "resalta ?List1 3"}},
    {"elegir ?List1 3", {"elegirr ?List1 3", "elegi ?List1 3"}},
    {"escribir ?loc:find \"x\"", {"escribirr ?loc:find \"x\"", "escribi ?loc:find \"x\""}},
    {"tecla Alt+F12", {"tecla Alt+F122", "tecla Alt+F12x", "tecla Alt-F12", "tecla AltF12", "teclas Alt+F12"}},
    {"tecla Esc", {"tecla Escc", "tecla Es", "tecla Esc+"}},
    {"tecla Enter", {"tecla Enterr", "tecla Ente"}},
    {"responder Si", {"responder Sii", "responder S", "responder Sí"}},
    {"responder Cancelar", {"responder Cancelarr", "responder Cancela"}},
    {"responder Aceptar", {"responder Aceptarr", "responder Acepta"}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NearMiss; without it a failure would print the raw bytes.
void PrintTo(const NearMiss& c, std::ostream* out) { *out << c.known; }

class ScriptNearMiss : public testing::TestWithParam<NearMiss> {};

TEST_P(ScriptNearMiss, ReadsTheKnownNameAndRefusesItsNeighbours) {
  const NearMiss& c = GetParam();
  // The known line is checked too, as a parser that refused everything would pass the loop below.
  EXPECT_TRUE(Accepted(c.known)) << c.known;
  for (const char* miss : c.misses) EXPECT_FALSE(Accepted(miss)) << miss << " (cerca de " << c.known << ")";
}

// Test names may hold only letters, digits and underscores, and these lines have spaces and
// question marks, so the index names them: caso0 is the case of "cerrar".
INSTANTIATE_TEST_SUITE_P(Names, ScriptNearMiss, testing::ValuesIn(VerbMisses),
                         [](const auto& info) { return "caso" + std::to_string(info.index); });

TEST(UserNearMiss, OnlyTheKnownUserIsAdmittedWithItsPassword) {
  const testsupport::ScratchFolder folder("h5-casi");
  const auto path = folder / "usuarios.txt";
  testsupport::WriteUsersFile(path, {{"ana", "demo"}, {"luis", "demo"}});
  const auto users = host::UsersFile::Read(path);
  EXPECT_TRUE(users.Verify("ana", "demo"));
  EXPECT_TRUE(users.Verify("luis", "demo"));
  // The password is right for both users, so a refusal can only come from the name. With " ana" a
  // leading space must count as part of the name.
  for (const char* near : {"anaa", "an", "nana", " ana", "luiss", "lui", "luis:"}) {
    EXPECT_FALSE(users.Verify(near, "demo")) << near;
  }
}

}  // namespace
