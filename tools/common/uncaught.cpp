#include "tools/common/uncaught.h"

#include <cstdio>
#include <exception>
#include <new>

namespace tool {

int ReportUncaught(std::string_view Tool, int Status) noexcept {
  const char *What = "an exception of unknown type";
  const char *Kind = "internal error: ";
  try {
    throw;
  } catch (const std::bad_alloc &) {
    Kind = "";
    What = "out of memory";
  } catch (const std::exception &Error) {
    What = Error.what();
  } catch (...) {
  }
  // No allocation here: the exception may be that memory ran out.
  std::fprintf(stderr, "%.*s: %s%s\n", static_cast<int>(Tool.size()), Tool.data(), Kind, What);
  return Status;
}

}  // namespace tool
