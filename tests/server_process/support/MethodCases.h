#pragma once
// Every IQXSP method once, with fixed arguments, called through the vtable or by dispatch id,
// and what the recording controller must record for them and what they must answer.

#include "server_process/contract/IQXSP.h"

#include <string>
#include <vector>

namespace qxsp_test {

// The answers of the methods that return something, in call order; the cookie is left out.
std::vector<std::string> CallEveryMethodThroughTheVtable(IQXSP *object);
std::vector<std::string> CallEveryMethodByDispid(IDispatch *object);

const std::vector<std::string> &ExpectedProviderRecords();
const std::vector<std::string> &ExpectedAnswers();

} // namespace qxsp_test
