// The data module's variables. They behave as the real ones; only the file managers record what
// they are given.
#include <memory>
#include <string>
#include <utility>

#include "doubles/call_log.h"
#include "suite/data.h"

namespace {

class RecordingFileManager final : public FileManager {
 public:
  explicit RecordingFileManager(std::string label) : FileManager(std::move(label)) {}

  void SetErrors(ErrorClass* errors) override {
    doubles::Record({.what = "SetErrors", .label = Label(), .errors = errors});
    FileManager::SetErrors(errors);
  }
};

}  // namespace

namespace GLO {
rt::Shared<rt::CString<31>> USUARIO;
rt::Shared<rt::CString<65>> PASSWORD;
rt::Shared<rt::CString<11>> GRUPO;
rt::Shared<rt::CString<31>> COMPANIA;
rt::Shared<rt::CString<9>> MODULO;
rt::Shared<SessionVariables> QVARIA;
}  // namespace GLO

namespace WOX {
rt::Shared<rt::CString<31>> USUARIO;
rt::Shared<rt::String<12>> APLICACION;
rt::Shared<rt::String<4>> GRUPO;
rt::Shared<rt::String<25>> PROCESO;
rt::Shared<rt::String<60>> CNFOPCION;
rt::Shared<rt::String<1>> PASO;
rt::Shared<rt::CString<11>> OCULTAARBOL;
rt::Shared<std::uint8_t> A_ADI;
rt::Shared<std::uint8_t> A_MOD;
rt::Shared<std::uint8_t> A_BOR;
rt::Shared<std::uint8_t> A_VERONLY;
}  // namespace WOX

namespace RD71 {
rt::PerThread<std::uint8_t> GLOBALREQUEST;
rt::PerThread<std::uint8_t> GLOBALRESPONSE;
rt::PerThread<long> VCRREQUEST;
}  // namespace RD71

namespace ACCESS {
#define DOUBLES_DEFINE_FILE_MANAGER(label) \
  rt::PerThread<FileManager> label{[] { return std::make_unique<RecordingFileManager>(#label); }};
SUITE_DATA_FILES(DOUBLES_DEFINE_FILE_MANAGER)
#undef DOUBLES_DEFINE_FILE_MANAGER
}  // namespace ACCESS
