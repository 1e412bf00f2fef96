// The data module RD71: the suite's shared variables, the per-thread variables of window
// procedures, and one file manager per data file. Process-wide values are guarded by their owner;
// per-thread ones are reached through the runtime's per-thread look-up.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "classlib/file_manager.h"
#include "runtime/per_thread.h"
#include "runtime/shared.h"
#include "runtime/text.h"
#include "suite/data_files.h"

// The suite's variable record of the current session; other modules agree on a LONG 317 bytes in.
// The data module hides what it does not export (cmake/Linkage.cmake); these are its variables.
#pragma GCC visibility push(default)

struct SessionVariables {
  static constexpr std::size_t Size = 512;
  static constexpr std::size_t HostRequestOffset = 317;
  std::array<unsigned char, Size> bytes{};

  std::int32_t LongAt(std::size_t offset) const noexcept {
    std::int32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
  }
  void SetLongAt(std::size_t offset, std::int32_t value) noexcept {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
  }
};

namespace GLO {
extern rt::Shared<rt::CString<31>> USUARIO;
extern rt::Shared<rt::CString<65>> PASSWORD;
extern rt::Shared<rt::CString<11>> GRUPO;
extern rt::Shared<rt::CString<31>> COMPANIA;
extern rt::Shared<rt::CString<9>> MODULO;
extern rt::Shared<SessionVariables> QVARIA;
}  // namespace GLO

// The security record of the current user, filled by the security service.
namespace WOX {
extern rt::Shared<rt::CString<31>> USUARIO;
extern rt::Shared<rt::String<12>> APLICACION;
extern rt::Shared<rt::String<4>> GRUPO;
extern rt::Shared<rt::String<25>> PROCESO;
extern rt::Shared<rt::String<60>> CNFOPCION;
extern rt::Shared<rt::String<1>> PASO;
extern rt::Shared<rt::CString<11>> OCULTAARBOL;
extern rt::Shared<std::uint8_t> A_ADI;
extern rt::Shared<std::uint8_t> A_MOD;
extern rt::Shared<std::uint8_t> A_BOR;
extern rt::Shared<std::uint8_t> A_VERONLY;
}  // namespace WOX

namespace RD71 {
extern rt::PerThread<std::uint8_t> GLOBALREQUEST;
extern rt::PerThread<std::uint8_t> GLOBALRESPONSE;
extern rt::PerThread<long> VCRREQUEST;
}  // namespace RD71

namespace suite {

// The suite's data files, in the order of SUITE_DATA_FILES.
enum class DataFile : std::size_t {
#define SUITE_DATA_FILE_NUMBER(label) label,
  SUITE_DATA_FILES(SUITE_DATA_FILE_NUMBER)
#undef SUITE_DATA_FILE_NUMBER
};
#define SUITE_DATA_FILE_ONE(label) +1
inline constexpr std::size_t DataFileCount = 0 SUITE_DATA_FILES(SUITE_DATA_FILE_ONE);
#undef SUITE_DATA_FILE_ONE

// The labels of the data files, in the order of DataFile.
#define SUITE_DATA_FILE_LABEL(label) #label,
inline constexpr const char* DataFileLabels[] = {SUITE_DATA_FILES(SUITE_DATA_FILE_LABEL)};
#undef SUITE_DATA_FILE_LABEL
static_assert(std::size(DataFileLabels) == DataFileCount);

// One thread's managers of every data file, made together in the order of DataFile, and their
// addresses as ThreadFileManagers gives them: what a data module keeps per thread.
template <class Manager>
struct FileManagerSet {
  std::vector<Manager> managers;
  std::vector<FileManager*> pointers;
  FileManagerSet() {
    // Reserved first: the addresses handed out stay valid.
    managers.reserve(DataFileCount);
    pointers.reserve(DataFileCount);
    for (const char* label : DataFileLabels) pointers.push_back(&managers.emplace_back(label));
  }
};

// The calling thread's file managers, one per data file in the order of DataFile. A thread's
// managers are made together on its first look-up and end with the thread: one look-up of the
// thread's instance, however many managers it uses.
std::span<FileManager* const> ThreadFileManagers();

// ACCESS::<label>.Get(): the calling thread's file manager of one data file.
class FileManagerOf {
 public:
  constexpr explicit FileManagerOf(DataFile file) noexcept : file_(file) {}
  FileManager& Get() const { return *ThreadFileManagers()[static_cast<std::size_t>(file_)]; }

 private:
  DataFile file_;
};

}  // namespace suite

namespace ACCESS {
#define SUITE_DECLARE_FILE_MANAGER(label) inline constexpr suite::FileManagerOf label{suite::DataFile::label};
SUITE_DATA_FILES(SUITE_DECLARE_FILE_MANAGER)
#undef SUITE_DECLARE_FILE_MANAGER
}  // namespace ACCESS

#pragma GCC visibility pop
