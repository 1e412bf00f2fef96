/*
 * Builds a scratch settings folder from files kept beside the executable, adding a users section,
 * a users file and a one-line script.
 */
#include "host_settings.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "paths.h"
#include "users.h"

namespace bench {

namespace fs = std::filesystem;

std::optional<fs::path> HostSettings(const std::string& name, const std::string& password) {
  const auto folder = fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
  // A folder left by an earlier process with the same id would make copy_file throw on the
  // existing file.
  fs::remove_all(folder);
  fs::create_directories(folder);
  const auto source = host::ExecutableFolder() / "bench";
  fs::copy_file(source / "seguridad.ini", folder / "seguridad.ini");
  // Set explicitly, as a fresh copy would look newly changed.
  fs::last_write_time(folder / "seguridad.ini", fs::file_time_type::clock::now() - std::chrono::hours(1));
  {
    std::ifstream in(source / "suite.ini");
    std::stringstream text;
    text << in.rdbuf() << "\n[Usuarios]\nArchivo=usuarios.txt\n";
    std::ofstream(folder / "suite.ini") << text.str();
  }
  auto users = host::UsersFile::Empty(folder / "usuarios.txt");
  // SetPassword returns a value on failure, hence the empty result.
  if (users.SetPassword("BANCO", password, std::string("BNC"), std::string("ACME"), host::HashCost::Minimum)) {
    return std::nullopt;
  }
  std::ofstream(folder / "cerrar.script") << "cerrar\n";
  return folder;
}

}  // namespace bench
