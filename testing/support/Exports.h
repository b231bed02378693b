#pragma once
// Checks a shared library's dynamic exports against its committed list (cmake/QxExports.cmake):
// the names `nm -D --defined-only` shows must be exactly the list's.

#include <set>
#include <string>

namespace testing_support {

// The defined dynamic symbols of the library, by name.
std::set<std::string> DefinedDynamicSymbols(const std::string &libraryPath);
// The names of an export list: one a line, "#" begins a comment.
std::set<std::string> ExportListNames(const std::string &listPath);
// A test failure naming every export missing from the library and every one the list lacks.
void ExpectExportsMatchList(const std::string &libraryPath, const std::string &listPath);

} // namespace testing_support
