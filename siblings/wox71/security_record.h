// The WOX security record of the current user, as the other modules read it.
#pragma once

#include <string_view>

namespace security_service {

class Policy;

// Fills the record for `user` from the policy; without a policy or without the user in it, every
// right is 0 and every text blank, and only the user's name stays. WOX::PROCESO is not touched.
void FillSecurityRecord(const Policy* policy, std::string_view user);

}  // namespace security_service
