#include "rpc/procedure_registry.hpp"

#include <stdexcept>

namespace morvik::rpc {

void ProcedureRegistry::add(std::string path, ProcedureKind kind, ProcedureHandler handler) {
  if (!procedures_.emplace(path, Procedure{kind, std::move(handler)}).second)
    throw std::logic_error("procedure registered twice: " + path);
}

const Procedure* ProcedureRegistry::find(std::string_view path) const {
  auto it = procedures_.find(path);
  return it == procedures_.end() ? nullptr : &it->second;
}

}  // namespace morvik::rpc
