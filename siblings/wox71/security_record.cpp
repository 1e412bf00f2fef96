/*
 * Copies one user's policy entry into the shared WOX record field by field, with an empty entry
 * used when the policy or the user is missing.
 */
#include "security_record.h"

#include "policy.h"
#include "suite/data.h"

namespace security_service {

void FillSecurityRecord(const Policy* policy, std::string_view user) {
  static const PolicyUser Nobody;
  const PolicyUser* entry = policy != nullptr ? policy->FindUser(user) : nullptr;
  // The empty entry is written too, so no earlier user's rights remain.
  if (entry == nullptr) entry = &Nobody;

  WOX::USUARIO.Set(rt::CString<31>(user));
  WOX::APLICACION.Set(rt::String<12>(entry->application));
  WOX::GRUPO.Set(rt::String<4>(entry->group));
  WOX::CNFOPCION.Set(rt::String<60>(entry->version));
  WOX::PASO.Set(rt::String<1>(entry->step));
  WOX::OCULTAARBOL.Set(rt::CString<11>(entry->hideTree));
  WOX::A_ADI.Set(entry->rights[0]);
  WOX::A_MOD.Set(entry->rights[1]);
  WOX::A_BOR.Set(entry->rights[2]);
  WOX::A_VERONLY.Set(entry->rights[3]);
}

}  // namespace security_service
