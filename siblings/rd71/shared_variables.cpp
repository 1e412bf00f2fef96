// The suite's shared variables and the per-thread variables of window procedures.
#include "suite/data.h"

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
