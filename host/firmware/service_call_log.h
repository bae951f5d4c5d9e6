// The driver's calls through the tables as the boot's timeline shows them:
// each call's place among the boot's events, its arguments in terms that
// hold for every build of the driver, and the status it returned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "host/firmware/service.h"
#include "uefi/uefi.h"

namespace sim {

// One argument: a number with the width of its type, a null pointer, a
// pointer or a function (whose values differ from build to build and run to
// run, so only that they are there is kept), the GUID a pointer points to,
// or the text of a CHAR16 pointer.
struct NullArgument {
  bool operator==(const NullArgument &) const = default;
};
struct NumberArgument {
  uint64_t Value;
  size_t Bytes;
  bool operator==(const NumberArgument &) const = default;
};
struct PointerArgument {
  bool operator==(const PointerArgument &) const = default;
};
struct FunctionArgument {
  bool operator==(const FunctionArgument &) const = default;
};
struct GuidArgument {
  EFI_GUID Guid;
  bool operator==(const GuidArgument &Other) const {
    return std::memcmp(&Guid, &Other.Guid, sizeof(EFI_GUID)) == 0;
  }
};
using CallArgument = std::variant<NullArgument, NumberArgument, PointerArgument, FunctionArgument,
                                  GuidArgument, std::u16string>;

template <typename Type>
CallArgument ArgumentOf(Type Value) {
  if constexpr (std::is_integral_v<Type> || std::is_enum_v<Type>) {
    return NumberArgument{static_cast<uint64_t>(Value), sizeof(Type)};
  } else if constexpr (std::is_pointer_v<Type>) {
    if (Value == nullptr) {
      return NullArgument{};
    }
    using Pointee = std::remove_cv_t<std::remove_pointer_t<Type>>;
    if constexpr (std::is_function_v<Pointee>) {
      return FunctionArgument{};
    } else if constexpr (std::is_same_v<Pointee, EFI_GUID>) {
      return GuidArgument{*Value};
    } else if constexpr (std::is_same_v<Pointee, CHAR16>) {
      return std::u16string(Value);
    } else {
      return PointerArgument{};
    }
  } else {
    static_assert(std::is_pointer_v<Type>, "an argument type the log cannot show");
  }
}

struct ServiceCallRecord {
  Service Called;
  uint64_t Seq;
  std::vector<CallArgument> Arguments;  // in the order of the table member's parameters
  std::optional<EFI_STATUS> Status;     // none until it returns, or for a service without one
};

// The first kCapacity calls of a boot: a boot makes about a hundred, so a
// boot's are whole, and a long-lived firmware's log stops growing.
class ServiceCallLog {
 public:
  static constexpr size_t kCapacity = 4096;

  // The index of the new record; none once the log is full.
  std::optional<size_t> Begin(Service Called, uint64_t Seq, std::vector<CallArgument> Arguments) {
    if (Full()) {
      return std::nullopt;
    }
    Records.push_back({Called, Seq, std::move(Arguments), std::nullopt});
    return Records.size() - 1;
  }
  bool Full() const { return Records.size() >= kCapacity; }
  void Returned(std::optional<size_t> Index, EFI_STATUS Status) {
    if (Index) {
      Records[*Index].Status = Status;
    }
  }
  const std::vector<ServiceCallRecord> &Calls() const { return Records; }

 private:
  std::vector<ServiceCallRecord> Records;
};

}  // namespace sim
