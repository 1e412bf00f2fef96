// The users file: salted hashes only, mode 0600, a wrong password refused, a doubtful file refused
// whole.
#include "users.h"
#include "testsupport/files.h"
#include "testsupport/scratch.h"
#include "testsupport/wait.h"
#include "testsupport/users_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>

#include <fstream>
#include <iostream>
#include <optional>
#include <thread>
#include <vector>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Each test starts in an empty folder of its own, with path_ naming a file that isn't there yet.
// Tests get one in two ways: through SetPassword, which writes what the program would write, or
// through WriteRaw, which can write lines and modes that SetPassword wouldn't.
class UsersFileTest : public testing::Test {
 protected:
  // The mode is set after writing because the mode of a newly created file depends on the
  // process's umask. With 0600 as the default, a case about the text isn't refused for its
  // permissions instead.
  void WriteRaw(const std::string& text, mode_t mode = 0600) {
    testsupport::WriteFile(path_, text);
    ::chmod(path_.c_str(), mode);
  }
  std::string Content() const { return testsupport::ReadFile(path_); }
  // A valid hash of `password`, as the file holds one.
  static std::string HashOf(const std::string& password) { return testsupport::PasswordHash(password); }

  testsupport::ScratchFolder scratch_{"h5-usuarios"};
  const fs::path folder_ = scratch_.Path();
  const fs::path path_ = folder_ / "usuarios.txt";
};

TEST_F(UsersFileTest, KeepsASaltedHashNeverThePasswordForItsOwnerAlone) {
  auto file = host::UsersFile::Empty(path_);
  // SetPassword returns nullopt on success and the problem otherwise, and it writes the file
  // itself: there is no separate save. The minimum cost is asked for because argon2id is slow by
  // design and these tests make many hashes.
  ASSERT_EQ(file.SetPassword("ana", "Cl4ve-de-Ana", std::string("ADM"), std::string("ACME"), host::HashCost::Minimum),
            std::nullopt);
  struct stat info {};
  ASSERT_EQ(::stat(path_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const auto text = Content();
  EXPECT_EQ(text.find("Cl4ve-de-Ana"), std::string::npos);
  // A line is name:group:company:hash, and the $argon2id$ prefix shows which algorithm made the
  // hash.
  EXPECT_NE(text.find("ana:ADM:ACME:$argon2id$"), std::string::npos) << text;

  // The same password set twice gives two different hashes: each has its own salt.
  ASSERT_EQ(file.SetPassword("luis", "Cl4ve-de-Ana", std::string("EVA"), std::nullopt, host::HashCost::Minimum),
            std::nullopt);
  const auto read = host::UsersFile::Read(path_);
  // Checked before the entries are used; the count below in turn comes before the two Find
  // results, which are read with no null check.
  ASSERT_EQ(read.Fault(), std::nullopt);
  ASSERT_EQ(read.Entries().size(), 2u);
  EXPECT_NE(read.Find("ana")->hash, read.Find("luis")->hash);
  // No file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

// A rewrite keeps the group of the file that was there and lets that group go on reading it;
// nothing more than reading is ever given to the group, and nothing to others.
struct KeptModeCase {
  const char* label;
  mode_t before;
  mode_t after;
};

class UsersFileKeepsMode : public UsersFileTest, public testing::WithParamInterface<KeptModeCase> {};

// Writes the file once, gives it the mode and group of the case, then has SetPassword write it
// again and looks at what is left. The rewrite has to carry the old file's group over and work its
// mode out from the old one.
TEST_P(UsersFileKeepsMode, ARewriteKeepsTheGroupAndItsReading) {
  const auto& c = GetParam();
  auto file = host::UsersFile::Empty(path_);
  ASSERT_EQ(file.SetPassword("ana", "primera", std::nullopt, std::nullopt, host::HashCost::Minimum), std::nullopt);
  ::chmod(path_.c_str(), c.before);
  // As root the file is given to another group first, to see that the group is what is kept.
  const gid_t group = ::geteuid() == 0 ? 12345 : ::getegid();
  // An owner of -1 tells chown to leave the owner alone, so only the group changes.
  ASSERT_EQ(::chown(path_.c_str(), static_cast<uid_t>(-1), group), 0);

  auto again = host::UsersFile::Empty(path_);
  ASSERT_EQ(again.SetPassword("luis", "segunda", std::nullopt, std::nullopt, host::HashCost::Minimum), std::nullopt);
  struct stat info {};
  ASSERT_EQ(::stat(path_.c_str(), &info), 0);
  // The mask is 07777, not 0777, so that a setuid, setgid or sticky bit that appeared in the
  // rewrite would fail too.
  EXPECT_EQ(info.st_mode & 07777, c.after);
  EXPECT_EQ(info.st_gid, group);
}

INSTANTIATE_TEST_SUITE_P(Modes, UsersFileKeepsMode,
                         testing::Values(KeptModeCase{"owner_only", 0600, 0600}, KeptModeCase{"group_reads", 0640, 0640},
                                         KeptModeCase{"owner_reads_only", 0400, 0600},
                                         KeptModeCase{"group_reads_and_runs", 0650, 0640},
                                         KeptModeCase{"others_read", 0644, 0640},
                                         KeptModeCase{"others_read_and_run", 0755, 0640}),
                         [](const auto& info) { return std::string(info.param.label); });

struct VerifyCase {
  const char* user;
  const char* password;
  bool admitted;
};

class UsersFileVerify : public UsersFileTest, public testing::WithParamInterface<VerifyCase> {};

// The file is read anew from disk for the check, so this covers the stored form of the hash and
// not what the writing object still had in memory.
TEST_P(UsersFileVerify, AdmitsOnlyTheRightPasswordOfAKnownUser) {
  const auto& c = GetParam();
  auto file = host::UsersFile::Empty(path_);
  ASSERT_EQ(file.SetPassword("ana", "demo", std::nullopt, std::nullopt, host::HashCost::Minimum), std::nullopt);
  ASSERT_EQ(file.SetPassword("luis", "otra-clave", std::nullopt, std::nullopt, host::HashCost::Minimum), std::nullopt);
  EXPECT_EQ(host::UsersFile::Read(path_).Verify(c.user, c.password), c.admitted) << c.user << " / " << c.password;
}

// The name is matched without regard to letter case but the password is matched exactly: "ANA"
// gets in with "demo", while "Demo" and "demo " with a blank after it don't. Each user's password
// works for that user alone.
INSTANTIATE_TEST_SUITE_P(Cases, UsersFileVerify,
                         testing::Values(VerifyCase{"ana", "demo", true}, VerifyCase{"ANA", "demo", true},
                                         VerifyCase{"ana", "Demo", false}, VerifyCase{"ana", "demo ", false},
                                         VerifyCase{"ana", "", false}, VerifyCase{"ana", "otra-clave", false},
                                         VerifyCase{"luis", "otra-clave", true}, VerifyCase{"pedro", "demo", false},
                                         VerifyCase{"", "demo", false}));

// A user's name is a name key of the suite: letter case (ñ and Ñ too) and trailing blanks aside,
// never an accent or a leading blank.
TEST_F(UsersFileTest, FindsAUserByTheSuitesNameKey) {
  auto file = host::UsersFile::Empty(path_);
  ASSERT_EQ(file.SetPassword("Peña", "demo", std::string("ADM"), std::nullopt, host::HashCost::Minimum), std::nullopt);
  ASSERT_EQ(file.SetPassword("luis", "otra-clave", std::string("EVA"), std::nullopt, host::HashCost::Minimum),
            std::nullopt);
  const auto read = host::UsersFile::Read(path_);
  struct Case {
    const char* name;
    const char* found;  // the name as the file holds it; null: nobody
  };
  // In UTF-8 ñ and Ñ take two bytes each, so folding just the ASCII letters would miss "PEÑA".
  // "Pena" must stay a different name, or two users could collide.
  const Case cases[] = {{"Peña", "Peña"}, {"PEÑA", "Peña"},  {"peña", "Peña"}, {"Peña  ", "Peña"},
                        {"LUIS", "luis"}, {" Peña", nullptr}, {"Pena", nullptr}, {"PEÑAS", nullptr}};
  for (const auto& c : cases) {
    const auto* entry = read.Find(c.name);
    // Fatal, so that past this line a null entry means that null was expected, and the name is
    // compared only for a user who was found.
    ASSERT_EQ(entry != nullptr, c.found != nullptr) << "'" << c.name << "'";
    if (entry != nullptr) {
      EXPECT_EQ(entry->name, c.found) << "'" << c.name << "'";
    }
  }
  EXPECT_TRUE(read.Verify("PEÑA", "demo"));
  // A second password for the same name key changes that user, it adds nobody.
  auto again = host::UsersFile::Read(path_);
  // Given as "PEÑA" with no group. The entry keeps its place, its spelling "Peña" and its group
  // ADM, and only the hash changes.
  ASSERT_EQ(again.SetPassword("PEÑA", "nueva", std::nullopt, std::nullopt, host::HashCost::Minimum), std::nullopt);
  const auto changed = host::UsersFile::Read(path_);
  ASSERT_EQ(changed.Entries().size(), 2u);
  EXPECT_EQ(changed.Entries()[0].name, "Peña");
  EXPECT_EQ(changed.Entries()[0].group, "ADM");
  EXPECT_TRUE(changed.Verify("peña", "nueva"));
  EXPECT_FALSE(changed.Verify("peña", "demo"));
}

TEST_F(UsersFileTest, ANewPasswordReplacesTheOldOneAndKeepsTheOtherUsers) {
  auto file = host::UsersFile::Empty(path_);
  ASSERT_EQ(file.SetPassword("ana", "vieja", std::string("ADM"), std::string("ACME"), host::HashCost::Minimum),
            std::nullopt);
  ASSERT_EQ(file.SetPassword("luis", "suya", std::string("EVA"), std::string("ACME"), host::HashCost::Minimum),
            std::nullopt);
  auto again = host::UsersFile::Read(path_);
  // nullopt for the group and company means "leave as it is", so changing a password doesn't need
  // the rest of the identity to be repeated.
  ASSERT_EQ(again.SetPassword("ana", "nueva", std::nullopt, std::nullopt, host::HashCost::Minimum), std::nullopt);
  const auto read = host::UsersFile::Read(path_);
  EXPECT_FALSE(read.Verify("ana", "vieja"));
  EXPECT_TRUE(read.Verify("ana", "nueva"));
  EXPECT_TRUE(read.Verify("luis", "suya"));
  EXPECT_EQ(read.Find("ana")->group, "ADM");  // not given: kept
  EXPECT_EQ(read.Find("ana")->company, "ACME");
}

// The administrator's comments and blank lines stay where they were: only the line of the user
// whose password changes is written again, and a new user comes after the others.
TEST_F(UsersFileTest, ARewriteKeepsEveryOtherLineInPlace) {
  const std::string ana = "ana:ADM:ACME:" + HashOf("de-ana");
  const std::string luis = "luis:EVA:ACME:" + HashOf("de-luis");
  const std::vector<std::string> before{"# Usuarios de la oficina de Lima", "", ana, "  # luis vuelve en marzo",
                                        luis, "", "# fin"};
  std::string text;
  for (const auto& line : before) text += line + "\n";
  WriteRaw(text);

  auto file = host::UsersFile::Read(path_);
  ASSERT_EQ(file.Fault(), std::nullopt);
  ASSERT_EQ(file.SetPassword("luis", "nueva", std::nullopt, std::nullopt, host::HashCost::Minimum), std::nullopt);
  auto after = testsupport::Lines(Content());
  ASSERT_EQ(after.size(), before.size()) << Content();
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (i == 4) continue;
    EXPECT_EQ(after[i], before[i]) << "line " << i + 1;
  }
  EXPECT_NE(after[4], luis);
  EXPECT_EQ(after[4].rfind("luis:EVA:ACME:$argon2id$", 0), 0u) << after[4];
  EXPECT_TRUE(host::UsersFile::Read(path_).Verify("luis", "nueva"));

  // A new user, then the first again through the same object: each line where it belongs.
  ASSERT_EQ(file.SetPassword("rosa", "suya", std::string("EVA"), std::nullopt, host::HashCost::Minimum), std::nullopt);
  ASSERT_EQ(file.SetPassword("ana", "otra", std::nullopt, std::nullopt, host::HashCost::Minimum), std::nullopt);
  after = testsupport::Lines(Content());
  ASSERT_EQ(after.size(), before.size() + 1) << Content();
  EXPECT_EQ(after[6], "# fin");
  EXPECT_EQ(after[7].rfind("rosa:EVA::$argon2id$", 0), 0u) << after[7];
  EXPECT_EQ(after[2].rfind("ana:ADM:ACME:$argon2id$", 0), 0u) << after[2];
  EXPECT_NE(after[2], ana);
  EXPECT_EQ(after[3], before[3]);
  const auto read = host::UsersFile::Read(path_);
  EXPECT_TRUE(read.Verify("ana", "otra"));
  EXPECT_TRUE(read.Verify("luis", "nueva"));
  EXPECT_TRUE(read.Verify("rosa", "suya"));
}

struct BadFileCase {
  const char* name;
  std::string text;  // "@" stands for a valid hash of "demo"
  mode_t mode;
};

class UsersFileFault : public UsersFileTest, public testing::WithParamInterface<BadFileCase> {};

// Each bad text is otherwise close to a valid file with the right hash for "demo", so if the fault
// went unnoticed Verify could admit ana. The message has to contain the path, so that whoever
// reads it knows which file to mend.
TEST_P(UsersFileFault, ADoubtfulFileAdmitsNobody) {
  const auto& c = GetParam();
  std::string text = c.text;
  const auto hash = HashOf("demo");
  // Searches from the start again after each replacement. This ends because an argon2id text has
  // no @ of its own: its base64 part and its parameters don't use that character.
  for (auto at = text.find('@'); at != std::string::npos; at = text.find('@')) text.replace(at, 1, hash);
  WriteRaw(text, c.mode);
  const auto file = host::UsersFile::Read(path_);
  ASSERT_TRUE(file.Fault().has_value()) << c.name;
  EXPECT_NE(file.Fault()->find(path_.string()), std::string::npos) << *file.Fault();
  EXPECT_FALSE(file.Verify("ana", "demo")) << c.name;
}

// One bad line spoils the whole file, even after a good one. ADMINISTRACION has 14 characters
// where a group holds 10. The oversized file is made of well-formed lines, a comment of
// MaxUsersFile characters being what takes it over the limit. The lengths 16 and 21 count the NUL
// and are taken before @ is replaced. Unlike a script, a users file may not start with a byte
// order mark; it is split from "ana" because a is a hex digit.
INSTANTIATE_TEST_SUITE_P(
    Files, UsersFileFault,
    testing::Values(BadFileCase{"sin compania", "ana:ADM:@\n", 0600},
                    BadFileCase{"campo de mas", "ana:ADM:ACME:@:x\n", 0600},
                    BadFileCase{"clave en claro", "ana:ADM:ACME:demo\n", 0600},
                    BadFileCase{"hash de otro algoritmo", "ana:ADM:ACME:$argon2i$v=19$m=8,t=1,p=1$abc$def\n", 0600},
                    BadFileCase{"usuario repetido", "ana:ADM:ACME:@\nANA:EVA:ACME:@\n", 0600},
                    BadFileCase{"usuario repetido en mayusculas con enie", "ana:ADM:ACME:@\npeña:ADM:ACME:@\nPEÑA:EVA:ACME:@\n",
                                0600},
                    BadFileCase{"grupo largo", "ana:ADMINISTRACION:ACME:@\n", 0600},
                    BadFileCase{"sin nombre", ":ADM:ACME:@\n", 0600},
                    BadFileCase{"linea mala tras una buena", "# usuarios\nana:ADM:ACME:@\nbasura\n", 0600},
                    BadFileCase{"otros pueden escribir", "ana:ADM:ACME:@\n", 0666},
                    BadFileCase{"el grupo puede escribir", "ana:ADM:ACME:@\n", 0620},
                    BadFileCase{"demasiado grande",
                                "ana:ADM:ACME:@\n" + std::string(host::MaxUsersFile, '#') + "\n", 0600},
                    BadFileCase{"hash sin su parte final", "ana:ADM:ACME:$argon2id$v=19$m=8,t=1,p=1$c2FsdA\n", 0600},
                    BadFileCase{"hash sin parametros", "ana:ADM:ACME:$argon2id$c2FsdGFsdA$aGFzaGhhc2g\n", 0600},
                    BadFileCase{"hash con basura detras", "ana:ADM:ACME:@!\n", 0600},
                    BadFileCase{"hash con un blanco", "ana:ADM:ACME:@ \n", 0600},
                    BadFileCase{"marca BOM", "\xEF\xBB\xBF" "ana:ADM:ACME:@\n", 0600},
                    BadFileCase{"nulo tras el hash", std::string("ana:ADM:ACME:@\0\n", 16), 0600},
                    BadFileCase{"nulo en un comentario", std::string("# a\0b\nana:ADM:ACME:@\n", 21), 0600}));

// An owner of 0 stands for whoever runs the test, which the chown below puts in its place; any
// other number is used as it is.
struct TrustCase {
  const char* name;
  uid_t owner;         // of the file
  mode_t folderMode;   // of its folder
  bool admits;
  const char* says;    // in the fault, when it refuses
};

class UsersFileTrust : public UsersFileTest, public testing::WithParamInterface<TrustCase> {};

TEST_P(UsersFileTrust, BelievesOnlyAFileNobodyElseCouldHaveWritten) {
  const auto& c = GetParam();
  if (::geteuid() != 0 && c.owner != ::geteuid()) GTEST_SKIP() << "giving a file away needs the administrator";
  // Mode 0644 lets everybody read the file and only its owner write it, so a refusal here comes
  // from the owner or the folder and not from the file's own mode.
  WriteRaw("ana:ADM:ACME:" + HashOf("demo") + "\n", 0644);
  ASSERT_EQ(::chown(path_.c_str(), c.owner == 0 ? ::geteuid() : c.owner, static_cast<gid_t>(-1)), 0);
  // The folder's mode is put back right after the read and before the checks, so a failed check
  // can't leave the folder open to others.
  ASSERT_EQ(::chmod(folder_.c_str(), c.folderMode), 0);
  const auto file = host::UsersFile::Read(path_);
  ::chmod(folder_.c_str(), 0700);
  EXPECT_EQ(file.Verify("ana", "demo"), c.admits) << c.name;
  // A fault and an admitted user exclude each other: each case expects exactly one of the two.
  EXPECT_EQ(file.Fault().has_value(), !c.admits) << c.name;
  if (file.Fault()) {
    EXPECT_NE(file.Fault()->find(c.says), std::string::npos) << *file.Fault();
    EXPECT_NE(file.Fault()->find("Nadie puede entrar"), std::string::npos) << *file.Fault();
  }
}

// Whoever can write in a folder can swap a file in it for another, whatever the file's own mode.
// That is why 0777 is refused and 01777 is not: with the sticky bit, a file can be renamed or
// removed only by its owner, the folder's owner or the administrator. A folder that its group can
// write in is still accepted.
INSTANTIATE_TEST_SUITE_P(
    Owners, UsersFileTrust,
    testing::Values(TrustCase{"del que ejecuta", 0, 0755, true, ""},
                    TrustCase{"de otro usuario", 4321, 0755, false, "usuario numero 4321"},
                    TrustCase{"carpeta de escritura del grupo", 0, 0775, true, ""},
                    TrustCase{"carpeta de escritura de todos", 0, 0777, false, "bit pegajoso"},
                    TrustCase{"carpeta de todos con bit pegajoso", 0, 01777, true, ""}));

// The file as another account reads it: a child process drops to nobody:nogroup and reads it,
// and the parent gets its fault ("" for none) and whether "ana" gets in with "demo".
struct ReadAsNobody {
  bool finished = false;
  std::string fault;
  bool admits = false;
};

constexpr uid_t Nobody = 65534;
constexpr gid_t NoGroup = 65534;

ReadAsNobody ReadAs(const fs::path& path) {
  ReadAsNobody result;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return result;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    if (::setgroups(0, nullptr) != 0 || ::setresgid(NoGroup, NoGroup, NoGroup) != 0 ||
        ::setresuid(Nobody, Nobody, Nobody) != 0) {
      ::_exit(3);
    }
    const auto file = host::UsersFile::Read(path);
    const std::string said = std::string(file.Verify("ana", "demo") ? "1" : "0") + file.Fault().value_or("");
    const bool written = ::write(ends[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
    ::_exit(written ? 0 : 4);
  }
  ::close(ends[1]);
  std::string said;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool ended = false;
  while (child > 0 && !ended && std::chrono::steady_clock::now() < until) {
    pollfd wait{ends[0], POLLIN, 0};
    if (::poll(&wait, 1, 200) <= 0) continue;
    char bytes[512];
    const auto n = ::read(ends[0], bytes, sizeof bytes);
    if (n > 0) said.append(bytes, static_cast<std::size_t>(n));
    ended = n == 0;
  }
  ::close(ends[0]);
  if (child <= 0) return result;
  if (!ended) ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  result.finished = ended && WIFEXITED(status) && WEXITSTATUS(status) == 0 && !said.empty();
  if (result.finished) {
    result.admits = said[0] == '1';
    result.fault = said.substr(1);
  }
  return result;
}

struct OtherReaderCase {
  const char* name;
  uid_t owner;
  gid_t group;
  mode_t mode;
  // The whole fault, with {P} for the file's path and {G} for its group's name; "" when it admits.
  std::string fault;
};

class UsersFileOtherReader : public UsersFileTest, public testing::WithParamInterface<OtherReaderCase> {};

// Who may read and who owns the file, seen by an account that is neither the administrator nor,
// in most cases, the owner.
TEST_P(UsersFileOtherReader, TellsTheReaderWhatKeepsItOut) {
  const auto& c = GetParam();
  if (::geteuid() != 0) GTEST_SKIP() << "reading as another account needs the administrator, who gives files away";
  ASSERT_EQ(::getgrgid(54321), nullptr) << "the case of a group without a name needs gid 54321 unused";
  const struct group* named = ::getgrgid(0);
  ASSERT_NE(named, nullptr);
  const std::string groupName = c.group == 0 ? named->gr_name : std::to_string(c.group);
  ASSERT_NE(groupName, "0");
  ASSERT_EQ(::chmod(folder_.c_str(), 0755), 0);
  WriteRaw("ana:ADM:ACME:" + HashOf("demo") + "\n", c.mode);
  ASSERT_EQ(::chown(path_.c_str(), c.owner, c.group), 0);
  const auto read = ReadAs(path_);
  ASSERT_TRUE(read.finished) << c.name << ": the child that reads as nobody did not report";
  std::string fault = c.fault;
  for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{P}", path_.string()}, {"{G}", groupName}}) {
    for (auto at = fault.find(mark); at != std::string::npos; at = fault.find(mark, at + value.size())) {
      fault.replace(at, mark.size(), value);
    }
  }
  EXPECT_EQ(read.fault, fault) << c.name;
  EXPECT_EQ(read.admits, c.fault.empty()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Accounts, UsersFileOtherReader,
    testing::Values(
        OtherReaderCase{"del administrador, legible por todos", 0, 0, 0644, ""},
        OtherReaderCase{"de quien lee", Nobody, NoGroup, 0600, ""},
        OtherReaderCase{"de otro usuario, legible por todos", 1, 0, 0644,
                        "El archivo de usuarios {P} es del usuario numero 1 (debe ser de quien ejecuta el programa o "
                        "del administrador). Nadie puede entrar hasta que se corrija."},
        OtherReaderCase{"del administrador, solo para su grupo", 0, 0, 0640,
                        "Este usuario no puede leer el archivo de usuarios {P}: solo lo leen root y los miembros del "
                        "grupo {G}. Pida al administrador que le anada al grupo (sudo adduser nobody {G}) y vuelva a "
                        "entrar en la sesion."},
        OtherReaderCase{"de otro usuario, solo para un grupo sin nombre", 4321, 54321, 0640,
                        "Este usuario no puede leer el archivo de usuarios {P}: solo lo leen su dueno y los miembros "
                        "del grupo {G}. Pida al administrador que le anada al grupo (sudo adduser nobody {G}) y vuelva "
                        "a entrar en la sesion."}));

// A hash check that counts its calls and which hashes it was asked about.
std::vector<std::string> checkedHashes;
// Stands in for the real check and keeps its convention: 0 for a match, anything else for none. It
// says yes to "demo" whatever the hash, which the cases for unknown users need. The length is
// passed apart, so the password isn't read as a C string.
int CountingCheck(const char* hash, const char* password, unsigned long long length) {
  checkedHashes.emplace_back(hash);
  return std::string_view(password, length) == "demo" ? 0 : -1;
}

struct TimingCase {
  const char* user;
  const char* password;
  bool admitted;
  const char* hashOf;  // the user whose hash is checked
};

class UsersFileTiming : public UsersFileTest, public testing::WithParamInterface<TimingCase> {};

// Swaps the hash check for the counting one during a single Verify. The work done must be one
// check for a known and for an unknown user alike; otherwise the time taken would tell which names
// exist.
TEST_P(UsersFileTiming, AnUnknownUserCostsOneHashLikeAKnownOne) {
  const auto& c = GetParam();
  auto file = host::UsersFile::Empty(path_);
  ASSERT_EQ(file.SetPassword("ana", "demo", std::nullopt, std::nullopt, host::HashCost::Minimum), std::nullopt);
  ASSERT_EQ(file.SetPassword("luis", "demo", std::nullopt, std::nullopt, host::HashCost::Minimum), std::nullopt);
  const auto read = host::UsersFile::Read(path_);
  // The list is shared by all the cases, so what an earlier one left has to go before the call
  // that is counted.
  checkedHashes.clear();
  // SetHashCheck returns the check that was in use. It is put back before the assertions, so later
  // tests get the real one even if these fail.
  const auto before = host::SetHashCheck(&CountingCheck);
  const bool admitted = read.Verify(c.user, c.password);
  host::SetHashCheck(before);
  EXPECT_EQ(admitted, c.admitted) << c.user;
  // Comparing the whole list checks two things at once: there was exactly one call, and it was
  // about the expected user's hash.
  EXPECT_EQ(checkedHashes, std::vector<std::string>{read.Find(c.hashOf)->hash}) << c.user;
}

// For a name that isn't in the file the hash of the first entry, ana's, is checked in its place.
// The case of pedro with "demo" has that check succeed, so being refused must depend on the name
// having been found and not just on the result of the check.
INSTANTIATE_TEST_SUITE_P(Users, UsersFileTiming,
                         testing::Values(TimingCase{"luis", "demo", true, "luis"},
                                         TimingCase{"luis", "mala", false, "luis"},
                                         TimingCase{"pedro", "mala", false, "ana"},
                                         // the check matches, and still an unknown user is refused
                                         TimingCase{"pedro", "demo", false, "ana"},
                                         TimingCase{"", "demo", false, "ana"}));

// second still holds ana's old hash when it writes. If SetPassword wrote out the list it had read,
// ana would go back to "vieja-a"; it has to apply its one change to what the file holds at that
// moment.
TEST_F(UsersFileTest, TwoWritersThatReadTheSameFileKeepBothChanges) {
  auto file = host::UsersFile::Empty(path_);
  ASSERT_EQ(file.SetPassword("ana", "vieja-a", std::string("ADM"), std::string("ACME"), host::HashCost::Minimum),
            std::nullopt);
  ASSERT_EQ(file.SetPassword("luis", "vieja-l", std::string("EVA"), std::string("ACME"), host::HashCost::Minimum),
            std::nullopt);
  // Both read before either writes, as two --set-password started at once do.
  auto first = host::UsersFile::Read(path_);
  auto second = host::UsersFile::Read(path_);
  ASSERT_EQ(first.SetPassword("ana", "nueva-a", std::nullopt, std::nullopt, host::HashCost::Minimum), std::nullopt);
  ASSERT_EQ(second.SetPassword("luis", "nueva-l", std::nullopt, std::nullopt, host::HashCost::Minimum), std::nullopt);
  const auto read = host::UsersFile::Read(path_);
  ASSERT_EQ(read.Fault(), std::nullopt);
  EXPECT_TRUE(read.Verify("ana", "nueva-a"));
  EXPECT_TRUE(read.Verify("luis", "nueva-l"));
  EXPECT_FALSE(read.Verify("ana", "vieja-a"));
  EXPECT_EQ(read.Find("luis")->group, "EVA");
}

// Twelve users from four threads, each writing three of its own. Reading, changing and replacing
// the file must happen as one step between writers: if two of them started from the same content,
// the later one would drop the earlier one's user and the count below would fall short of 12.
TEST_F(UsersFileTest, WritersOnThreadsAtOnceLoseNoUser) {
  constexpr int Writers = 4, UsersEach = 3;
  std::vector<std::thread> threads;
  // Sized beforehand so that no thread makes it grow. Each writes just its own places, w *
  // UsersEach + u: thread 2 with user 1 writes place 7.
  std::vector<std::optional<std::string>> faults(Writers * UsersEach);
  for (int w = 0; w < Writers; ++w) {
    // w is captured by value because the loop changes it while the threads run. The rest is
    // captured by reference and outlives them, as they are joined before the test ends.
    threads.emplace_back([&, w] {
      for (int u = 0; u < UsersEach; ++u) {
        auto file = host::UsersFile::Read(path_);
        // Several threads may find no file and start from an empty one at the same time. That is
        // allowed, since SetPassword doesn't rely on the object's own list being up to date.
        if (!file.Exists()) file = host::UsersFile::Empty(path_);
        faults[w * UsersEach + u] = file.SetPassword("u" + std::to_string(w) + "x" + std::to_string(u),
                                                     "clave-" + std::to_string(w * 10 + u), std::nullopt, std::nullopt,
                                                     host::HashCost::Minimum);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Checked in the main thread after the joins, when nobody writes to the list any more.
  for (const auto& fault : faults) EXPECT_EQ(fault, std::nullopt);
  const auto read = host::UsersFile::Read(path_);
  ASSERT_EQ(read.Fault(), std::nullopt);
  ASSERT_EQ(read.Entries().size(), static_cast<std::size_t>(Writers * UsersEach));
  for (int w = 0; w < Writers; ++w) {
    for (int u = 0; u < UsersEach; ++u) {
      EXPECT_TRUE(read.Verify("u" + std::to_string(w) + "x" + std::to_string(u), "clave-" + std::to_string(w * 10 + u)));
    }
  }
  // The users file must be the one entry left in the folder: whatever the writers used to take
  // turns or to replace the file may not remain beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(UsersFileTest, AFileThatIsNotThereOrNotAFileAdmitsNobody) {
  EXPECT_TRUE(host::UsersFile::Read(path_).Fault().has_value());
  fs::create_directory(path_);
  EXPECT_TRUE(host::UsersFile::Read(path_).Fault().has_value());
  // A pipe in its place is refused at once: nobody ever writes to it.
  const auto pipe = folder_ / "tuberia";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::optional<host::UsersFile> read;
  // A writer that comes and goes releases a read that blocks, which fails the test.
  EXPECT_TRUE(testsupport::FinishesWithin([&] { read.emplace(host::UsersFile::Read(pipe)); }, "the read of the pipe",
                                          std::chrono::seconds(5), [&] {
                                            const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                                            if (writer >= 0) ::close(writer);
                                          }));
  ASSERT_TRUE(read.has_value());
  const auto& file = *read;
  ASSERT_TRUE(file.Fault().has_value());
  EXPECT_NE(file.Fault()->find("no es un archivo normal"), std::string::npos) << *file.Fault();
}

// A path that cannot be opened at all is refused for what keeps it shut, not taken for a file of
// another kind: nothing was found there to be of a kind.
TEST_F(UsersFileTest, APathThatCannotBeOpenedSaysWhy) {
  const auto loop = folder_ / "bucle";
  ASSERT_EQ(::symlink("otro", loop.c_str()), 0);
  ASSERT_EQ(::symlink("bucle", (folder_ / "otro").c_str()), 0);
  testsupport::WriteFile(folder_ / "archivo", "no es una carpeta\n");
  const struct {
    fs::path path;
    const char* reason;
  } cases[] = {
      {loop, "hay demasiados enlaces en la ruta"},
      {folder_ / "archivo" / "usuarios.txt", "una parte de la ruta no es una carpeta"},
  };
  for (const auto& c : cases) {
    auto file = host::UsersFile::Read(c.path);
    const std::string fault = "No se puede leer el archivo de usuarios " + c.path.string() + ": " + c.reason +
                              ". Nadie puede entrar hasta que se corrija.";
    EXPECT_EQ(file.Fault(), fault);
    EXPECT_FALSE(file.Verify("ana", "demo")) << c.path;
    // Nor is a password set through it.
    EXPECT_EQ(file.SetPassword("ana", "demo", std::nullopt, std::nullopt, host::HashCost::Minimum), fault);
  }
}

// A new group and company replace the old ones, in the file and in the object that wrote it.
TEST_F(UsersFileTest, SetPasswordChangesTheGroupAndCompanyGivenEverywhere) {
  WriteRaw("ana:ADM:ACME:" + HashOf("vieja") + "\n");
  auto file = host::UsersFile::Read(path_);
  ASSERT_EQ(file.Fault(), std::nullopt);
  ASSERT_EQ(file.SetPassword("ana", "nueva", std::string("EVA"), std::string("OTRA"), host::HashCost::Minimum),
            std::nullopt);
  for (const host::UsersFile* seen : {static_cast<const host::UsersFile*>(&file), static_cast<const host::UsersFile*>(nullptr)}) {
    const auto again = host::UsersFile::Read(path_);
    const auto& which = seen != nullptr ? *seen : again;
    const auto* ana = which.Find("ana");
    ASSERT_NE(ana, nullptr);
    EXPECT_EQ(ana->group, "EVA");
    EXPECT_EQ(ana->company, "OTRA");
    EXPECT_TRUE(which.Verify("ana", "nueva"));
    EXPECT_FALSE(which.Verify("ana", "vieja"));
  }
}

// One doubtful line makes the whole file unusable: no entry is kept, nobody logs in, and no
// password is set in it; the file stays as it was.
TEST_F(UsersFileTest, ADoubtfulLineLeavesNoEntryAndNoWrite) {
  const std::string longHash = "$argon2id$v=19$m=8,t=1,p=1$" + std::string(200, 'A');
  const std::string text = "ana:ADM:ACME:" + HashOf("demo") + "\nluis:EVA:ACME:" + longHash + "\n";
  WriteRaw(text);
  auto file = host::UsersFile::Read(path_);
  ASSERT_TRUE(file.Fault().has_value());
  EXPECT_NE(file.Fault()->find("el hash es demasiado largo"), std::string::npos) << *file.Fault();
  EXPECT_TRUE(file.Entries().empty());
  EXPECT_FALSE(file.Verify("ana", "demo"));
  EXPECT_TRUE(file.SetPassword("ana", "otra", std::nullopt, std::nullopt, host::HashCost::Minimum).has_value());
  EXPECT_EQ(Content(), text);
}

// Each doubtful line is refused for its own reason, named with its line: the reason tells the
// administrator what to mend.
TEST_F(UsersFileTest, EachDoubtfulLineIsRefusedForItsOwnReason) {
  const std::string hash = HashOf("demo");
  const std::string good = "ana:ADM:ACME:" + hash + "\n";
  // The hash's own parts, each spoiled in turn after a valid head.
  const std::string tail = hash.substr(hash.find(",t="));
  const auto parts = hash.substr(hash.find(",p=1$") + 4);
  const std::string salt = parts.substr(0, parts.find('$', 1));  // with its '$' before it
  const std::string digest = parts.substr(parts.find('$', 1) + 1);
  const struct {
    const char* name;
    std::string line;
    std::string reason;
  } cases[] = {
      {"sin nombre", ":ADM:ACME:" + hash, "falta el nombre del usuario"},
      {"usuario de 31 caracteres", std::string(31, 'u') + ":ADM:ACME:" + hash, "el usuario '" + std::string(31, 'u') + "' tiene mas de 30"},
      {"usuario con un control", "an\x01" "a:ADM:ACME:" + hash, "el usuario 'an\x01" "a' tiene ':' o caracteres de control"},
      {"compania de 31 caracteres", "luis:ADM:" + std::string(31, 'c') + ":" + hash, "la compania '" + std::string(31, 'c') + "' tiene mas de 30"},
      {"compania con un control", "luis:ADM:AC\x7F" "ME:" + hash, "la compania 'AC\x7F" "ME' tiene ':' o caracteres de control"},
      {"hash de otra familia", "luis:ADM:ACME:$2y$10$abcdefghijklmnopqrstuv", "el hash no es de la forma Argon2id"},
      {"otra version", "luis:ADM:ACME:$argon2id$v=16$m=8" + tail, "el hash esta incompleto o mal formado"},
      {"sin la memoria", "luis:ADM:ACME:$argon2id$v=19$x=8" + tail, "el hash esta incompleto o mal formado"},
      {"sin el tiempo", "luis:ADM:ACME:$argon2id$v=19$m=8,x=" + tail.substr(3), "el hash esta incompleto o mal formado"},
      // A form the hashing library still reads, of a version before the one it writes.
      {"sin la version", "luis:ADM:ACME:$argon2id" + hash.substr(hash.find("$m=")), "el hash esta incompleto o mal formado"},
      {"usuario con un blanco al final", "luis :ADM:ACME:" + hash, "el usuario 'luis ' empieza o termina con blancos"},
      {"grupo con un blanco al principio", "luis: ADM:ACME:" + hash, "el grupo ' ADM' empieza o termina con blancos"},
      // Of the right shape, with what the hashing library cannot take: no pass, a salt cut short.
      {"sin pasadas", "luis:ADM:ACME:$argon2id$v=19$m=8,t=0,p=1" + salt + "$" + digest, "el hash esta incompleto o mal formado"},
      {"sal cortada", "luis:ADM:ACME:$argon2id$v=19$m=8,t=1,p=1" + salt.substr(0, 14) + "$" + digest,
       "el hash esta incompleto o mal formado"},
  };
  for (const auto& c : cases) {
    WriteRaw(good + c.line + "\n");
    const auto file = host::UsersFile::Read(path_);
    ASSERT_TRUE(file.Fault().has_value()) << c.name;
    EXPECT_NE(file.Fault()->find("linea 2: " + c.reason), std::string::npos) << c.name << ": " << *file.Fault();
    EXPECT_FALSE(file.Verify("ana", "demo")) << c.name;
  }
}

// A hash's costs are 32-bit numbers: ten digits are read, up to the largest; eleven are refused.
TEST_F(UsersFileTest, AHashsCostsAreReadUpToTenDigits) {
  const std::string hash = HashOf("demo");
  const std::string costs = "$m=8,t=1,p=1$";
  const auto at = hash.find(costs);
  ASSERT_NE(at, std::string::npos) << hash;
  const struct {
    const char* costs;
    bool read;
  } cases[] = {
      {"$m=8,t=4294967295,p=1$", true},
      {"$m=1000000000,t=1,p=1$", true},
      {"$m=8,t=10000000000,p=1$", false},
      {"$m=10000000000,t=1,p=1$", false},
  };
  for (const auto& c : cases) {
    const std::string line = "ana:ADM:ACME:" + std::string(hash).replace(at, costs.size(), c.costs);
    WriteRaw(line + "\n");
    const auto file = host::UsersFile::Read(path_);
    if (c.read) {
      EXPECT_EQ(file.Fault(), std::nullopt) << line;
      EXPECT_NE(file.Find("ana"), nullptr) << line;
    } else {
      EXPECT_EQ(file.Fault(), "Archivo de usuarios " + path_.string() +
                                  ", linea 1: el hash esta incompleto o mal formado. Nadie puede entrar hasta que se corrija.")
          << line;
    }
  }
}

// A file written with carriage returns reads as one without them, and a rewrite keeps them on
// every line it does not change.
TEST_F(UsersFileTest, AFileWithCarriageReturnsIsReadAndKeptAsItWas) {
  const std::string ana = "ana:ADM:ACME:" + HashOf("de-ana");
  WriteRaw("# usuarios\r\n" + ana + "\r\nluis:EVA:ACME:" + HashOf("de-luis") + "\r\n");
  auto file = host::UsersFile::Read(path_);
  ASSERT_EQ(file.Fault(), std::nullopt);
  EXPECT_TRUE(file.Verify("ana", "de-ana"));
  ASSERT_EQ(file.SetPassword("luis", "nueva", std::nullopt, std::nullopt, host::HashCost::Minimum), std::nullopt);
  const auto after = testsupport::Lines(Content());
  ASSERT_EQ(after.size(), 3u) << Content();
  EXPECT_EQ(after[0], "# usuarios\r");
  EXPECT_EQ(after[1], ana + "\r");
  EXPECT_TRUE(host::UsersFile::Read(path_).Verify("luis", "nueva"));
}

// A file read while it was missing is mended by the first password set through it: the same
// object then admits the user, with no fault left.
TEST_F(UsersFileTest, AMissingFileReadBeforeIsMendedByThePasswordSetInIt) {
  auto file = host::UsersFile::Read(path_);
  ASSERT_TRUE(file.Fault().has_value());
  EXPECT_FALSE(file.Exists());
  ASSERT_EQ(file.SetPassword("ana", "demo", std::string("ADM"), std::string("ACME"), host::HashCost::Minimum),
            std::nullopt);
  EXPECT_EQ(file.Fault(), std::nullopt);
  EXPECT_TRUE(file.Exists());
  EXPECT_TRUE(file.Verify("ana", "demo"));
  EXPECT_FALSE(file.Verify("ana", "otra"));
}

// A regular file past the bound is refused for its size, not as something other than a file.
TEST_F(UsersFileTest, AFileTooLargeIsRefusedForWhatItIs) {
  WriteRaw("ana:ADM:ACME:" + HashOf("demo") + "\n" + std::string(host::MaxUsersFile, '#') + "\n");
  const auto file = host::UsersFile::Read(path_);
  ASSERT_TRUE(file.Fault().has_value());
  EXPECT_EQ(file.Fault()->rfind("No se puede leer el archivo de usuarios " + path_.string() + ": ", 0), 0u) << *file.Fault();
  EXPECT_EQ(file.Fault()->find("no es un archivo normal"), std::string::npos) << *file.Fault();
}

// Each cost writes a hash of its own parameters: the interactive one the library's interactive
// limits (64 MiB, two passes), the minimum one its least (8 KiB, one pass).
TEST_F(UsersFileTest, EachHashCostWritesItsOwnParameters) {
  const struct {
    host::HashCost cost;
    const char* parameters;
  } cases[] = {{host::HashCost::Interactive, "$m=65536,t=2,p=1$"}, {host::HashCost::Minimum, "$m=8,t=1,p=1$"}};
  for (const auto& c : cases) {
    fs::remove(path_);
    auto file = host::UsersFile::Empty(path_);
    ASSERT_EQ(file.SetPassword("ana", "demo", std::nullopt, std::nullopt, c.cost), std::nullopt);
    const auto read = host::UsersFile::Read(path_);
    const auto* ana = read.Find("ana");
    ASSERT_NE(ana, nullptr);
    EXPECT_NE(ana->hash.find(c.parameters), std::string::npos) << ana->hash;
  }
}

// A sound file that names nobody admits nobody, and is no fault.
TEST_F(UsersFileTest, AFileOfCommentsAloneAdmitsNobody) {
  WriteRaw("# usuarios\n\n");
  const auto file = host::UsersFile::Read(path_);
  ASSERT_EQ(file.Fault(), std::nullopt);
  EXPECT_FALSE(file.Verify("ana", "demo"));
  EXPECT_FALSE(file.Verify("", ""));
}

// A password is never set without a name, nor where the file cannot be locked; nothing is written.
// A line with two faults is refused for the first, in the order of its fields, so the reader mends
// them from the left.
TEST_F(UsersFileTest, ALineWithTwoFaultsIsRefusedForTheFirstField) {
  const auto hash = HashOf("demo");
  const struct {
    std::string line;
    std::string problem;
  } cases[] = {
      {" ana: ADM:ACME:" + hash, "el usuario ' ana' empieza o termina con blancos"},
      {"ana: ADM: ACME:" + hash, "el grupo ' ADM' empieza o termina con blancos"},
      {"ana:ADM: ACME:xyz", "la compania ' ACME' empieza o termina con blancos"},
      {"ana:ADM:ACME:" + std::string(200, 'x'), "el hash no es de la forma Argon2id"},
  };
  for (const auto& c : cases) {
    WriteRaw(c.line + "\n");
    const auto file = host::UsersFile::Read(path_);
    ASSERT_TRUE(file.Fault().has_value()) << c.line;
    EXPECT_EQ(*file.Fault(), "Archivo de usuarios " + path_.string() + ", linea 1: " + c.problem +
                                 ". Nadie puede entrar hasta que se corrija.")
        << c.line;
  }
}

// A file read as doubtful stays refused for a change made through what was read, even when it is
// mended on disk since: the change is made on the file its reader saw and vouched for.
TEST_F(UsersFileTest, AFileReadAsDoubtfulRefusesAChangeThroughThatReading) {
  WriteRaw("basura\n");
  auto file = host::UsersFile::Read(path_);
  ASSERT_TRUE(file.Fault().has_value());
  const std::string seen = *file.Fault();
  EXPECT_EQ(seen, "Archivo de usuarios " + path_.string() +
                      ", linea 1: no tiene la forma usuario:grupo:compania:hash. Nadie puede entrar hasta que se corrija.");
  const std::string mended = "ana:ADM:ACME:" + HashOf("demo") + "\n";
  WriteRaw(mended);
  const auto refused = file.SetPassword("luis", "otra", std::nullopt, std::nullopt, host::HashCost::Minimum);
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(*refused, seen);
  EXPECT_EQ(Content(), mended);
}

TEST_F(UsersFileTest, SetPasswordSaysWhyItWritesNothing) {
  auto file = host::UsersFile::Empty(path_);
  const auto noName = file.SetPassword("", "demo", std::nullopt, std::nullopt, host::HashCost::Minimum);
  ASSERT_TRUE(noName.has_value());
  EXPECT_EQ(*noName, "falta el nombre del usuario");
  EXPECT_FALSE(fs::exists(path_));

  const auto away = folder_ / "no-existe" / "usuarios.txt";
  auto elsewhere = host::UsersFile::Empty(away);
  const auto locked = elsewhere.SetPassword("ana", "demo", std::nullopt, std::nullopt, host::HashCost::Minimum);
  ASSERT_TRUE(locked.has_value());
  EXPECT_EQ(locked->rfind("no se puede bloquear el archivo de usuarios " + away.string() + ": ", 0), 0u) << *locked;
  EXPECT_FALSE(fs::exists(away.parent_path()));
}

// Files of this process held to `bytes` while the object lives, a write past it refused (EFBIG)
// rather than ending the process: a disk that fills up, for the administrator too. The signal
// that comes with the refusal looks at `watched`: Seen() is its mode at that instant.
class FileSizeLimit {
 public:
  FileSizeLimit(rlim_t bytes, const fs::path& watched) {
    const auto name = watched.string();
    name.copy(watched_, sizeof watched_ - 1);
    watched_[std::min(name.size(), sizeof watched_ - 1)] = '\0';
    seen_ = 0;
    struct sigaction action {};
    action.sa_handler = [](int) {
      struct stat info {};
      seen_ = ::stat(watched_, &info) == 0 ? info.st_mode : 0;
    };
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGXFSZ, &action, &handled_);
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit lower = saved_;
    lower.rlim_cur = bytes;
    ready_ = ::setrlimit(RLIMIT_FSIZE, &lower) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::sigaction(SIGXFSZ, &handled_, nullptr);
  }
  bool Ready() const { return ready_; }
  static mode_t Seen() { return seen_; }

 private:
  static inline char watched_[4096];
  static inline std::atomic<mode_t> seen_{0};
  rlimit saved_{};
  struct sigaction handled_ {};
  bool ready_ = false;
};

// A password that cannot be written changes nothing: a file that was there keeps its content and
// its users, the object keeps what it read, and a file that was not there is not left behind
// empty (its next reader would find a file of nobody instead of a missing one). The file the lock
// creates is its owner's alone from its first instant.
TEST_F(UsersFileTest, AWriteThatFailsLeavesEverythingAsItWas) {
  const struct {
    const char* name;
    fs::path path;
    rlim_t limit;  // 0: none
    const char* reason;
  } cases[] = {
      // The temporary file beside it cannot be named.
      {"nombre al limite", folder_ / std::string(250, 'u'), 0, "la ruta es demasiado larga"},
      {"disco lleno", path_, 16, "el archivo es demasiado grande"},
  };
  // Files made with the usual umask, whatever the test was started with.
  const struct Umask {
    mode_t saved = ::umask(022);
    ~Umask() { ::umask(saved); }
  } umask;
  const std::string ana = "ana:ADM:ACME:" + HashOf("demo") + "\n";
  for (const auto& c : cases) {
    const std::string said = "no se puede escribir el archivo de usuarios " + c.path.string() + ": " + c.reason;
    const auto setPassword = [&](host::UsersFile& file, const char* name, const char* password) {
      std::optional<FileSizeLimit> limit;
      if (c.limit != 0) {
        limit.emplace(c.limit, c.path);
        if (!limit->Ready()) return std::optional<std::string>("sin limite de tamano");
      }
      auto problem = file.SetPassword(name, password, std::string("EVA"), std::nullopt, host::HashCost::Minimum);
      if (limit) {
        EXPECT_EQ(FileSizeLimit::Seen() & 07777, 0600u) << c.name << ": the file while it is written";
      }
      return problem;
    };

    auto empty = host::UsersFile::Empty(c.path);
    EXPECT_EQ(setPassword(empty, "luis", "nueva"), said) << c.name;
    EXPECT_FALSE(fs::exists(c.path)) << c.name << ": the file the lock created is left behind";
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 0) << c.name;
    EXPECT_TRUE(empty.Entries().empty()) << c.name;

    auto missing = host::UsersFile::Read(c.path);
    ASSERT_TRUE(missing.Fault().has_value()) << c.name;
    const std::string notThere = *missing.Fault();
    EXPECT_EQ(setPassword(missing, "luis", "nueva"), said) << c.name;
    EXPECT_EQ(missing.Fault(), notThere) << c.name;
    EXPECT_FALSE(missing.Exists()) << c.name;
    EXPECT_FALSE(missing.Verify("luis", "nueva")) << c.name;
    EXPECT_EQ(host::UsersFile::Read(c.path).Fault(), notThere) << c.name;

    testsupport::WriteFile(c.path, ana);
    ASSERT_EQ(::chmod(c.path.c_str(), 0600), 0);
    auto there = host::UsersFile::Read(c.path);
    ASSERT_EQ(there.Fault(), std::nullopt) << c.name;
    EXPECT_EQ(setPassword(there, "luis", "nueva"), said) << c.name;
    EXPECT_EQ(setPassword(there, "ana", "nueva"), said) << c.name;
    EXPECT_EQ(testsupport::ReadFile(c.path), ana) << c.name;
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1) << c.name;
    EXPECT_EQ(there.Find("luis"), nullptr) << c.name;
    ASSERT_EQ(there.Entries().size(), 1u) << c.name;
    EXPECT_EQ(there.Find("ana")->group, "ADM") << c.name;
    EXPECT_TRUE(there.Verify("ana", "demo")) << c.name;
    EXPECT_FALSE(there.Verify("ana", "nueva")) << c.name;
    fs::remove(c.path);
  }
}

// Being readable by others isn't a fault, as the file holds hashes and no passwords; being
// writable by them is, as UsersFileFault shows. The comment and the blank line are skipped.
TEST_F(UsersFileTest, AReadableFileOfItsOwnerIsFine) {
  WriteRaw("# usuarios\n\nana:ADM:ACME:" + HashOf("demo") + "\n", 0644);
  const auto file = host::UsersFile::Read(path_);
  EXPECT_EQ(file.Fault(), std::nullopt);
  EXPECT_TRUE(file.Verify("ana", "demo"));
}

// The password is a std::string so that cases can be built by length, as the ones of 64 and 65
// characters are.
struct PasswordCase {
  std::string password;
  bool usable;
};

class PasswordRules : public testing::TestWithParam<PasswordCase> {};

// PasswordProblem returns a description of what is wrong, or nullopt for a password that can be
// used, hence the negation.
TEST_P(PasswordRules, KeepsOnlyWhatTheAdministrationCommandLineCarries) {
  const auto& c = GetParam();
  EXPECT_EQ(!host::PasswordProblem(c.password).has_value(), c.usable) << c.password;
}

// 64 characters are accepted and 65 are not. Blanks, tabs, commas and double quotes are refused
// wherever they stand, while letters outside ASCII are allowed.
INSTANTIATE_TEST_SUITE_P(Passwords, PasswordRules,
                         testing::Values(PasswordCase{"demo", true}, PasswordCase{std::string(64, 'x'), true},
                                         PasswordCase{std::string(65, 'x'), false}, PasswordCase{"", false},
                                         PasswordCase{"con blanco", false}, PasswordCase{"con,coma", false},
                                         PasswordCase{"con\"comilla", false}, PasswordCase{"tab\tulador", false},
                                         PasswordCase{"ñandú-2", true}));

// Each call breaks one rule. The colon in "a:b" would be read back as the end of the name, and
// "GRUPO-LARGO" has 11 characters, one more than a group may have. The file must not exist
// afterwards, so the checks have to come before anything is written.
TEST_F(UsersFileTest, AnUnusablePasswordOrNameChangesNothing) {
  auto file = host::UsersFile::Empty(path_);
  EXPECT_TRUE(file.SetPassword("ana", "con,coma", std::nullopt, std::nullopt, host::HashCost::Minimum).has_value());
  EXPECT_TRUE(file.SetPassword("a:b", "demo", std::nullopt, std::nullopt, host::HashCost::Minimum).has_value());
  EXPECT_TRUE(file.SetPassword("ana", "demo", std::string("GRUPO-LARGO"), std::nullopt, host::HashCost::Minimum)
                  .has_value());
  EXPECT_FALSE(fs::exists(path_));
}

// The suite's identity texts hold 30 characters of user, 10 of group and 30 of company.
struct NameLengthCase {
  std::size_t user, group, company;
  bool kept;
};

class UsersFileNameLength : public UsersFileTest, public testing::WithParamInterface<NameLengthCase> {};

// Builds each name from one repeated letter at the length under test. A refused name must leave no
// file behind, so the result and the file's existence are both compared with kept.
TEST_P(UsersFileNameLength, NamesAsLongAsTheSuitesTextsHoldAndNoLonger) {
  const auto& c = GetParam();
  auto file = host::UsersFile::Empty(path_);
  const auto problem = file.SetPassword(std::string(c.user, 'u'), "demo", std::string(c.group, 'g'),
                                        std::string(c.company, 'c'), host::HashCost::Minimum);
  EXPECT_EQ(!problem.has_value(), c.kept) << problem.value_or("");
  EXPECT_EQ(fs::exists(path_), c.kept);
}

// The first case has all three names at their limit. The next three each go over a single limit by
// one character, so a failure points to the field whose check is wrong.
INSTANTIATE_TEST_SUITE_P(Limits, UsersFileNameLength,
                         testing::Values(NameLengthCase{30, 10, 30, true}, NameLengthCase{31, 10, 30, false},
                                         NameLengthCase{30, 11, 30, false}, NameLengthCase{30, 10, 31, false},
                                         NameLengthCase{1, 1, 1, true}));

// What held a password is zeroed before it is let go, a byte as well as a long text, and nothing
// past what was named.
TEST(Wipe, ZeroesTheBytesThatHeldASecret) {
  for (const std::string& secret : {std::string("x"), std::string("Cl4ve-de-Ana"), std::string(40, 'k')}) {
    std::string text = secret;
    const char* held = text.data();  // the text's own buffer, which a clear keeps
    const auto size = text.size();
    host::Wipe(text);
    EXPECT_TRUE(text.empty()) << secret;
    EXPECT_EQ(std::string(held, size), std::string(size, '\0')) << secret;

    std::vector<char> bytes(secret.begin(), secret.end());
    bytes.push_back('z');
    host::WipeBytes(bytes.data(), size);
    EXPECT_EQ(std::string(bytes.data(), size), std::string(size, '\0')) << secret;
    EXPECT_EQ(bytes.back(), 'z') << secret;
  }
}

// Standard input replaced, for one test, by a pseudo-terminal that the test types into.
class TypedTerminal {
 public:
  TypedTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    saved_ = ::dup(STDIN_FILENO);
    if (slave_ >= 0 && saved_ >= 0) ready_ = ::dup2(slave_, STDIN_FILENO) == STDIN_FILENO;
  }
  ~TypedTerminal() {
    if (ready_) ::dup2(saved_, STDIN_FILENO);
    for (int fd : {saved_, slave_, master_}) {
      if (fd >= 0) ::close(fd);
    }
  }
  bool Ready() const { return ready_; }
  // Whether the terminal takes keys one by one without echo, as a password is read.
  bool Quiet() const {
    termios now{};
    return ::tcgetattr(slave_, &now) == 0 && (now.c_lflag & (ECHO | ICANON)) == 0;
  }
  bool Echoes() const {
    termios now{};
    return ::tcgetattr(slave_, &now) == 0 && (now.c_lflag & ECHO) != 0 && (now.c_lflag & ICANON) != 0;
  }
  // The terminal's own keys to erase a key, to erase the line and to end the input.
  bool SetKeys(cc_t erase, cc_t kill, cc_t end) const {
    termios now{};
    if (::tcgetattr(slave_, &now) != 0) return false;
    now.c_cc[VERASE] = erase;
    now.c_cc[VKILL] = kill;
    now.c_cc[VEOF] = end;
    return ::tcsetattr(slave_, TCSANOW, &now) == 0;
  }
  std::string Keys() const {
    termios now{};
    if (::tcgetattr(slave_, &now) != 0) return "";
    return {static_cast<char>(now.c_cc[VERASE]), static_cast<char>(now.c_cc[VKILL]), static_cast<char>(now.c_cc[VEOF])};
  }
  // The terminal's far end goes away: a read that waits on it ends.
  void HangUp() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  void Type(std::string_view keys) const {
    for (std::size_t done = 0; done < keys.size();) {
      const auto n = ::write(master_, keys.data() + done, keys.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }
  // What the terminal has shown so far.
  std::string Shown() const {
    std::string shown;
    const int flags = ::fcntl(master_, F_GETFL);
    ::fcntl(master_, F_SETFL, flags | O_NONBLOCK);
    char buffer[256];
    for (ssize_t n; (n = ::read(master_, buffer, sizeof buffer)) > 0;) shown.append(buffer, static_cast<std::size_t>(n));
    ::fcntl(master_, F_SETFL, flags);
    return shown;
  }

 private:
  int master_ = -1, slave_ = -1, saved_ = -1;
  bool ready_ = false;
};

// A pipe that the test writes into and the code reads from.
struct Pipe {
  Pipe() { ok = ::pipe2(fds, O_CLOEXEC) == 0; }
  ~Pipe() {
    for (int fd : fds) {
      if (fd >= 0) ::close(fd);
    }
  }
  void Say(std::string_view text) const { ASSERT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size())); }
  void CloseWriter() {
    ::close(fds[1]);
    fds[1] = -1;
  }
  int fds[2] = {-1, -1};
  bool ok = false;
};

// The password as typed on the terminal, once it reads key by key without echo. A read that does
// not end within its bound is released: the cancel pipe says close and the terminal hangs up.
std::optional<std::string> TypedPassword(TypedTerminal& terminal, const std::string& keys, Pipe& cancel) {
  std::atomic<bool> done{false};
  std::thread typist([&] {
    if (testsupport::Eventually([&] { return done.load() || terminal.Quiet(); }, "the terminal without echo",
                                std::chrono::seconds(3))) {
      if (!done) terminal.Type(keys);
    }
  });
  std::optional<std::string> got = "sin leer";
  const auto finished = testsupport::FinishesWithin(
      [&] { got = host::ReadPassword("Clave: ", cancel.fds[0]); }, "the read of the password", std::chrono::seconds(5),
      [&] {
        done = true;
        cancel.Say("x");
        terminal.HangUp();
      });
  done = true;
  typist.join();
  EXPECT_TRUE(finished);
  return got;
}

// On a terminal the password is read key by key without echo: the erase keys take back a key,
// the kill key the whole line, Ctrl+D gives up; the terminal is as it was afterwards. A request to
// close that never comes holds nothing up.
TEST(ReadPassword, OnATerminalReadsKeysWithoutEchoAndTheirEdits) {
  const struct {
    const char* name;
    std::string keys;
    std::optional<std::string> password;
    // The terminal's keys to erase a key, the line and to end (Ctrl+W, Ctrl+X, Ctrl+A), in place of
    // its usual DEL, Ctrl+U and Ctrl+D; DEL and Ctrl+H erase a key whatever the terminal says.
    bool ownKeys = false;
  } cases[] = {
      {"una linea", "demo\n", "demo"},
      {"borrar con DEL y con Ctrl+H, fin con CR", "dx\x7f" "emx\x08" "o\r", "demo"},
      {"borrar de mas", "\x7f\x7f" "demo\n", "demo"},
      {"Ctrl+U borra lo escrito", "basura\x15" "demo\n", "demo"},
      {"Ctrl+D abandona", "de\x04", std::nullopt},
      {"teclas propias: borrar", "dx\x17" "emx\x7f" "ox\x08" "\n", "demo", true},
      {"teclas propias: borrar la linea", "basura\x18" "demo\n", "demo", true},
      {"teclas propias: abandonar", "de\x01", std::nullopt, true},
      {"teclas propias: Ctrl+U y Ctrl+D son teclas", "d\x15" "e\x04" "\n", "d\x15" "e\x04", true},
  };
  for (const auto& c : cases) {
    TypedTerminal terminal;
    ASSERT_TRUE(terminal.Ready()) << "sin pseudoterminal";
    ASSERT_TRUE(terminal.Echoes());
    if (c.ownKeys) {
      ASSERT_TRUE(terminal.SetKeys(0x17, 0x18, 0x01));
    }
    const auto keys = terminal.Keys();
    Pipe cancel;
    ASSERT_TRUE(cancel.ok);
    EXPECT_EQ(TypedPassword(terminal, c.keys, cancel), c.password) << c.name;
    EXPECT_EQ(terminal.Shown(), "") << c.name;
    EXPECT_TRUE(terminal.Echoes()) << c.name;
    EXPECT_EQ(terminal.Keys(), keys) << c.name;
    if (::testing::Test::HasFailure()) return;  // each case after a read that hung waits its bound again
  }
}

// A request to close, readable before any key, ends the wait at once with no password.
TEST(ReadPassword, ARequestToCloseEndsTheWait) {
  Pipe cancel;
  ASSERT_TRUE(cancel.ok);
  cancel.Say("x");
  TypedTerminal terminal;
  ASSERT_TRUE(terminal.Ready()) << "sin pseudoterminal";
  std::optional<std::string> got = "sin leer";
  EXPECT_TRUE(testsupport::FinishesWithin([&] { got = host::ReadPassword("Clave: ", cancel.fds[0]); },
                                          "the read of the password", std::chrono::seconds(5),
                                          [&] { terminal.HangUp(); }));
  EXPECT_EQ(got, std::nullopt);
  EXPECT_TRUE(terminal.Echoes());
}

// Whether the thread `tid` of `process` (0: this one) sleeps in one of the system calls `calls`.
bool SleepsIn(pid_t tid, const std::vector<long>& calls, pid_t process = 0) {
  const std::string task =
      "/proc/" + (process != 0 ? std::to_string(process) : std::string("self")) + "/task/" + std::to_string(tid);
  std::ifstream stat(task + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'S') return false;
  std::ifstream syscall(task + "/syscall");
  long number = -1;
  if (!(syscall >> number)) return false;
  return std::find(calls.begin(), calls.end(), number) != calls.end();
}

const std::vector<long> PollCalls = {
#ifdef SYS_poll
    SYS_poll,
#endif
    SYS_ppoll};

// SIGUSR1 handled, for one test, by a handler that counts and writes a byte into `fd` (when it
// is not -1), as the host's request to close does.
class SignalToPipe {
 public:
  SignalToPipe(int fd, int flags) {
    fd_ = fd;
    count_ = 0;
    struct sigaction action {};
    action.sa_handler = [](int) {
      ++count_;
      if (fd_ >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(fd_, &byte, 1);
      }
    };
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    ::sigaction(SIGUSR1, &action, &saved_);
  }
  ~SignalToPipe() { ::sigaction(SIGUSR1, &saved_, nullptr); }
  static int Count() { return count_; }

 private:
  static inline std::atomic<int> fd_{-1};
  static inline std::atomic<int> count_{0};
  struct sigaction saved_ {};
};

// A signal that comes while the password is awaited: one that asks to close (its handler writes
// the descriptor watched, and restarts reads, as the host's does) ends the wait at once; one that
// does not, with a handler that restarts nothing, leaves the read going on to the line typed.
TEST(ReadPassword, ASignalWhileWaitingEndsTheWaitOnlyWhenItAsksToClose) {
  const struct {
    const char* name;
    bool asksToClose;
  } cases[] = {{"pide cerrar durante la espera", true}, {"otra senal durante la lectura", false}};
  for (const auto& c : cases) {
    TypedTerminal terminal;
    ASSERT_TRUE(terminal.Ready()) << "sin pseudoterminal";
    Pipe cancel;
    ASSERT_TRUE(cancel.ok);
    SignalToPipe handler(c.asksToClose ? cancel.fds[1] : -1, c.asksToClose ? SA_RESTART : 0);
    // Asked to close, the read waits on both descriptors; otherwise it waits in the read alone.
    const auto calls = c.asksToClose ? PollCalls : std::vector<long>{SYS_read};
    std::atomic<pid_t> reader{0};
    std::atomic<bool> done{false};
    std::atomic<bool> signalled{false};
    std::thread signaller([&] {
      signalled = testsupport::Eventually(
                      [&] { return done || (reader != 0 && terminal.Quiet() && SleepsIn(reader, calls)); },
                      "the read of the password asleep in its system call", std::chrono::seconds(3)) &&
                  !done && ::syscall(SYS_tgkill, ::getpid(), reader.load(), SIGUSR1) == 0;
      if (!signalled || c.asksToClose) return;
      // Typed once the signal has interrupted the read.
      if (testsupport::Eventually([&] { return done || SignalToPipe::Count() == 1; }, "the signal handled",
                                  std::chrono::seconds(3))) {
        terminal.Type("demo\n");
      }
    });
    std::optional<std::string> got = "sin leer";
    const auto finished = testsupport::FinishesWithin(
        [&] {
          reader = ::gettid();
          got = host::ReadPassword("Clave: ", c.asksToClose ? cancel.fds[0] : -1);
        },
        "the read of the password", std::chrono::seconds(5),
        [&] {
          done = true;
          terminal.HangUp();
        });
    done = true;
    signaller.join();
    EXPECT_TRUE(signalled) << c.name;
    EXPECT_TRUE(finished) << c.name;
    EXPECT_EQ(SignalToPipe::Count(), 1) << c.name;
    EXPECT_EQ(got, c.asksToClose ? std::nullopt : std::optional<std::string>("demo")) << c.name;
    EXPECT_TRUE(terminal.Echoes()) << c.name;
    if (::testing::Test::HasFailure()) return;
  }
}

// A terminal that hangs up after a signal has interrupted the read still ends it: the mark the
// signal left is not taken for why the read came back empty. In a child process, so that a read
// that never ends is ended with it.
TEST(ReadPassword, AHangUpAfterASignalEndsTheRead) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string terminal = ::ptsname(master);
  // The child's handler says it runs through `handled` and returns once `resume` closes: the
  // terminal hangs up between the read that the signal ended and the next one.
  int handled[2], resume[2];
  ASSERT_EQ(::pipe2(handled, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(resume, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(master);
    ::close(handled[0]);
    ::close(resume[1]);
    const int fd = ::open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 || ::dup2(fd, STDIN_FILENO) != STDIN_FILENO) ::_exit(3);
    static int report = -1, until = -1;
    report = handled[1];
    until = resume[0];
    struct sigaction action {};
    action.sa_handler = [](int) {
      char byte = 1;
      [[maybe_unused]] const auto written = ::write(report, &byte, 1);
      [[maybe_unused]] const auto read = ::read(until, &byte, 1);
    };
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGUSR1, &action, nullptr);  // without SA_RESTART: the read comes back with EINTR
    ::_exit(host::ReadPassword("Clave: ").has_value() ? 1 : 0);
  }
  ::close(handled[1]);
  ::close(resume[0]);
  ASSERT_GT(child, 0);
  const bool asleep = testsupport::Eventually([&] { return SleepsIn(child, {SYS_read}, child); },
                                              "the child's read of the password asleep", std::chrono::seconds(5));
  bool signalled = false;
  if (asleep && ::kill(child, SIGUSR1) == 0) {
    pollfd wait{handled[0], POLLIN, 0};
    signalled = ::poll(&wait, 1, 5000) == 1;
  }
  ::close(master);  // the terminal hangs up
  ::close(resume[1]);
  int status = 0;
  const bool ended = testsupport::Eventually([&] { return ::waitpid(child, &status, WNOHANG) == child; },
                                             "the child's read to end once the terminal hung up",
                                             std::chrono::seconds(5));
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  ::close(handled[0]);
  EXPECT_TRUE(asleep);
  EXPECT_TRUE(signalled) << "waited 5000 ms for the child's signal handled";
  EXPECT_TRUE(ended);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's status " << status;
}

// Standard input replaced, for one test, by the reading end of a pipe.
class PipedInput {
 public:
  explicit PipedInput(int fd) : saved_(::dup(STDIN_FILENO)) { ready_ = saved_ >= 0 && ::dup2(fd, STDIN_FILENO) == STDIN_FILENO; }
  ~PipedInput() {
    if (ready_) ::dup2(saved_, STDIN_FILENO);
    if (saved_ >= 0) ::close(saved_);
    std::cin.clear();
  }
  bool Ready() const { return ready_; }

 private:
  int saved_;
  bool ready_ = false;
};

// Not a terminal: a line at a time, its CR dropped; a second line the stream already holds is
// read at once, with the writer still there; a request to close that is there first wins.
TEST(ReadPassword, FromAPipeALineAtATime) {
  Pipe input;
  ASSERT_TRUE(input.ok);
  input.Say("uno\r\ndos\n");
  {
    PipedInput piped(input.fds[0]);
    ASSERT_TRUE(piped.Ready());
    std::vector<std::optional<std::string>> got;
    EXPECT_TRUE(testsupport::FinishesWithin(
        [&] {
          got.push_back(host::ReadPassword("Clave: "));
          got.push_back(host::ReadPassword("Repita la clave: "));
        },
        "the two lines", std::chrono::seconds(5), [&] { input.CloseWriter(); }));
    EXPECT_EQ(got, (std::vector<std::optional<std::string>>{"uno", "dos"}));
  }

  Pipe more, cancel;
  ASSERT_TRUE(more.ok && cancel.ok);
  more.Say("tres\n");
  cancel.Say("x");
  PipedInput piped(more.fds[0]);
  ASSERT_TRUE(piped.Ready());
  std::optional<std::string> got = "sin leer";
  EXPECT_TRUE(testsupport::FinishesWithin([&] { got = host::ReadPassword("Clave: ", cancel.fds[0]); },
                                          "the read of the password", std::chrono::seconds(5),
                                          [&] { more.CloseWriter(); }));
  EXPECT_EQ(got, std::nullopt);
}

}  // namespace
