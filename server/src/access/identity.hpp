// Who may call a procedure or endpoint.
#pragma once

#include "shop/staff.hpp"

namespace morvik::access {

enum class Access { Public, Customer, Staff };

}  // namespace morvik::access
